// A heap block that asks the kernel for transparent huge pages when it is big
// enough: large documents, trees and pictures then fault in 2 MiB at a time
// rather than 4 KiB.
#pragma once

#include <cstddef>

namespace corvane {

class HugeBuffer {
public:
    HugeBuffer() = default;
    explicit HugeBuffer(std::size_t size);
    ~HugeBuffer();
    HugeBuffer(HugeBuffer &&other) noexcept;
    HugeBuffer &operator=(HugeBuffer &&other) noexcept;
    HugeBuffer(const HugeBuffer &) = delete;
    HugeBuffer &operator=(const HugeBuffer &) = delete;

    unsigned char *Data() const { return data_; }
    std::size_t Size() const { return size_; }

private:
    unsigned char *data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace corvane
