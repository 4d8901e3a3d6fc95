#include "platform/page_buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace zentar::platform {

std::size_t pageSize() {
    static const std::size_t size = [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<std::size_t>(page) : std::size_t{4096};
    }();
    return size;
}

namespace {

constexpr std::size_t kMapped = std::size_t{1} << 20;

std::uint8_t* allocate(std::size_t capacity) {
    void* bytes = nullptr;
    if (capacity >= kMapped) {
        bytes =
            ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (bytes == MAP_FAILED) bytes = nullptr;
    } else {
        bytes = std::aligned_alloc(pageSize(), capacity);
    }
    if (bytes == nullptr) throw std::bad_alloc();
    return static_cast<std::uint8_t*>(bytes);
}

void release(std::uint8_t* bytes, std::size_t capacity) {
    if (bytes == nullptr) return;
    if (capacity >= kMapped)
        ::munmap(bytes, capacity);
    else
        std::free(bytes);
}

}  // namespace

PageBuffer::PageBuffer(std::size_t size) {
    resize(size);
}

PageBuffer::~PageBuffer() {
    release(bytes_, capacity_);
}

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
    if (this != &other) {
        release(bytes_, capacity_);
        bytes_ = std::exchange(other.bytes_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void PageBuffer::resize(std::size_t size) {
    if (size > capacity_) {
        const std::size_t page = pageSize();
        // Grown at least to twice its room, so that a buffer filled a block at a
        // time is copied only a few times.
        std::size_t wanted = std::max(size, capacity_ * 2);
        wanted = (wanted + page - 1) / page * page;
        std::uint8_t* grown = allocate(wanted);
        if (size_ > 0) std::memcpy(grown, bytes_, size_);
        release(bytes_, capacity_);
        bytes_ = grown;
        capacity_ = wanted;
    }
    size_ = size;
}

}  // namespace zentar::platform
