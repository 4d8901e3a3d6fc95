#include "platform/page_buffer.hpp"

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

PageBuffer::PageBuffer(std::size_t size) {
    resize(size);
}

PageBuffer::~PageBuffer() {
    std::free(bytes_);
}

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
    if (this != &other) {
        std::free(bytes_);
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
        void* grown = std::aligned_alloc(page, wanted);
        if (grown == nullptr) throw std::bad_alloc();
        if (size_ > 0) std::memcpy(grown, bytes_, size_);
        std::free(bytes_);
        bytes_ = static_cast<std::uint8_t*>(grown);
        capacity_ = wanted;
    }
    size_ = size;
}

}  // namespace zentar::platform
