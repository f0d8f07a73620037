// A file's bytes mapped read-only, for readers that each go through a stretch
// of them once: Release lets go of the pages a reader has passed, so what
// stays resident is a window behind each reader rather than the whole file.
// A page let go of comes back from the file when it is read again.
#pragma once

#include <cstddef>

namespace t3d {

class FileMapping {
public:
    FileMapping() = default;
    ~FileMapping();
    FileMapping(FileMapping &&other) noexcept;
    FileMapping &operator=(FileMapping &&other) noexcept;
    FileMapping(const FileMapping &) = delete;
    FileMapping &operator=(const FileMapping &) = delete;

    // Maps the first size bytes of the open file fd (size > 0); false when
    // the system refuses. The bytes from size to the end of the last page
    // read as zero.
    bool Map(int fd, std::size_t size);
    const unsigned char *Data() const { return data_; }
    std::size_t Size() const { return size_; }
    // Lets go of the whole pages between offsets from and upTo. The bytes stay
    // the same to every reader, so this counts as reading, and readers on
    // other threads may release their own stretches at the same time.
    void Release(std::size_t from, std::size_t upTo) const;

private:
    unsigned char *data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace t3d
