#include "huge_buffer.h"

#include <cstdlib>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace corvane {

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
}

HugeBuffer::HugeBuffer(std::size_t size) : size_(size) {
    if (size >= kHugePage) {
        std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
        data_ = static_cast<unsigned char *>(std::aligned_alloc(kHugePage, rounded));
#ifdef MADV_HUGEPAGE
        if (data_ != nullptr) madvise(data_, rounded, MADV_HUGEPAGE); // a hint; failure changes nothing
#endif
    } else {
        data_ = static_cast<unsigned char *>(std::malloc(size == 0 ? 1 : size));
    }
    if (data_ == nullptr) throw std::bad_alloc();
}

HugeBuffer::~HugeBuffer() { std::free(data_); }

HugeBuffer::HugeBuffer(HugeBuffer &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

HugeBuffer &HugeBuffer::operator=(HugeBuffer &&other) noexcept {
    if (this != &other) {
        std::free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

} // namespace corvane
