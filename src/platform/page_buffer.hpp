#pragma once
// A buffer for file data that starts on a page boundary. The kernel copies a
// file's bytes into such a buffer at the memory's speed, where a buffer that the
// allocator places a few bytes into a page (as it places every large one) costs
// it several times as long on some processors. The buffer grows and never
// shrinks, so one kept for the reads of a call faults its pages in once. Room of
// a megabyte or more is mapped for the buffer alone and unmapped when it goes,
// so that a large buffer let go gives its pages back at once (the allocator
// would keep them, and take later large blocks from its heap).

#include <cstddef>
#include <cstdint>
#include <span>

namespace zentar::platform {

class PageBuffer {
  public:
    PageBuffer() = default;
    // `size` bytes, not yet written: a buffer that reads fill.
    explicit PageBuffer(std::size_t size);
    ~PageBuffer();
    PageBuffer(PageBuffer&& other) noexcept;
    PageBuffer& operator=(PageBuffer&& other) noexcept;
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;

    std::uint8_t* data() { return bytes_; }
    const std::uint8_t* data() const { return bytes_; }
    char* chars() { return reinterpret_cast<char*>(bytes_); }
    std::size_t size() const { return size_; }
    std::span<std::uint8_t> span() { return {bytes_, size_}; }

    // Makes the buffer `size` bytes long. The bytes it held are kept (up to the
    // new size); bytes beyond them are not written until the caller writes them
    // (nothing touches a page before a read fills it). Room once taken is kept,
    // so a buffer cut and grown again costs nothing.
    void resize(std::size_t size);

  private:
    std::uint8_t* bytes_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The machine's page size in bytes.
std::size_t pageSize();

}  // namespace zentar::platform
