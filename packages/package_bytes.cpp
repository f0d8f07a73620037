/*
 * Writes and reads the little-endian 32-bit fields and the variable-length signed indices of
 * package files. appendIndex and ByteCursor::index are inverse encodings. Every ByteCursor read
 * first checks through need that its bytes lie before the span's end.
 */
#include "package_bytes.h"

#include <cstring>

namespace pkg {

void appendU8(ByteBuffer &out, uint8_t value) { out.push_back(value); }

void appendU32(ByteBuffer &out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(value >> shift));
}

void putU32(ByteBuffer &out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// Example: 100 becomes 36 with 0x40 set in the first byte (0x64), then 1 (0x01); -100 also sets
// 0x80 (0xE4, 0x01). The magnitude is taken unsigned so that INT32_MIN negates without overflow.
void appendIndex(ByteBuffer &out, int32_t value) {
    uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    uint8_t first = uint8_t(magnitude & 0x3F);
    if (value < 0) first |= 0x80;
    magnitude >>= 6;
    if (magnitude != 0) first |= 0x40;
    out.push_back(first);
    while (magnitude != 0) {
        uint8_t next = uint8_t(magnitude & 0x7F);
        magnitude >>= 7;
        if (magnitude != 0) next |= 0x80;
        out.push_back(next);
    }
}

// Encodes into a throwaway buffer, so the size always agrees with what appendIndex writes.
size_t indexSize(int32_t value) {
    ByteBuffer scratch;
    appendIndex(scratch, value);
    return scratch.size();
}

void ByteCursor::need(size_t count) const {
    // Compares against the bytes left rather than computing Position + count, which a huge count
    // could wrap.
    if (count > Bytes.size() - Position) throw ByteRangeError("passes the end of the file");
}

uint8_t ByteCursor::u8() {
    need(1);
    return Bytes[Position++];
}

uint32_t ByteCursor::u32() {
    need(4);
    uint32_t v = uint32_t(Bytes[Position]) | uint32_t(Bytes[Position + 1]) << 8 | uint32_t(Bytes[Position + 2]) << 16 |
                 uint32_t(Bytes[Position + 3]) << 24;
    Position += 4;
    return v;
}

int32_t ByteCursor::index() {
    uint8_t first = u8();
    uint32_t value = first & 0x3Fu;
    if (first & 0x40) {
        int shift = 6;
        for (;;) {
            uint8_t b = u8();
            // The fifth byte carries the remaining high bits whole, with no continuation bit, so
            // reading stops there.
            if (shift == 27) {
                value += uint32_t(b) << 27;
                break;
            }
            value += uint32_t(b & 0x7F) << shift;
            shift += 7;
            if (!(b & 0x80)) break;
        }
    }
    if (first & 0x80) value = 0u - value;
    return int32_t(value);
}

void ByteCursor::read(uint8_t *target, size_t count) {
    need(count);
    std::memcpy(target, Bytes.data() + Position, count);
    Position += count;
}

void ByteCursor::skip(size_t count) {
    need(count);
    Position += count;
}

void ByteCursor::seek(size_t position) {
    if (position > Bytes.size()) throw ByteRangeError("passes the end of the file");
    Position = position;
}

} // namespace pkg
