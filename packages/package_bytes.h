// Little-endian fields and compact indices of package files, for building
// and taking apart a package held in memory.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace pkg {

using ByteBuffer = std::vector<uint8_t>;

void appendU8(ByteBuffer &out, uint8_t value);
void appendU32(ByteBuffer &out, uint32_t value);
// The engine's compact index: sign and six bits, then seven bits a byte.
void appendIndex(ByteBuffer &out, int32_t value);
size_t indexSize(int32_t value);
void putU32(ByteBuffer &out, size_t at, uint32_t value);

struct ByteRangeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads fields from a span; throws ByteRangeError past its end.
class ByteCursor {
public:
    explicit ByteCursor(std::span<const uint8_t> bytes, size_t position = 0) : Bytes(bytes), Position(position) {}
    uint8_t u8();
    uint32_t u32();
    int32_t index();
    void read(uint8_t *target, size_t count);
    void skip(size_t count);
    void seek(size_t position);
    size_t position() const { return Position; }
    size_t size() const { return Bytes.size(); }
    size_t remaining() const { return Bytes.size() - Position; }

private:
    void need(size_t count) const;
    std::span<const uint8_t> Bytes;
    size_t Position;
};

} // namespace pkg
