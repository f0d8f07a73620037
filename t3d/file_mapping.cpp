#include "file_mapping.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace t3d {

FileMapping::~FileMapping() {
    if (data_ != nullptr) ::munmap(data_, size_);
}

FileMapping::FileMapping(FileMapping &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

FileMapping &FileMapping::operator=(FileMapping &&other) noexcept {
    if (this != &other) {
        if (data_ != nullptr) ::munmap(data_, size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

bool FileMapping::Map(int fd, std::size_t size) {
    if (size == 0) return false;
    void *p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) return false;
#ifdef MADV_SEQUENTIAL
    ::madvise(p, size, MADV_SEQUENTIAL); // a hint: read ahead, drop behind
#endif
    *this = FileMapping();
    data_ = static_cast<unsigned char *>(p);
    size_ = size;
    return true;
}

void FileMapping::Release(std::size_t from, std::size_t upTo) const {
    if (data_ == nullptr) return;
    static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    // Only pages wholly inside: a page shared with a neighbour's stretch stays.
    from = (std::min(from, size_) + page - 1) / page * page;
    upTo = upTo < size_ ? upTo / page * page : size_;
    if (upTo <= from) return;
    // A private mapping never written: the pages are dropped from this
    // process only, and read from the file again if touched.
    ::madvise(data_ + from, upTo - from, MADV_DONTNEED);
}

} // namespace t3d
