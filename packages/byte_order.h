// Little-endian appends for the file writers.
#pragma once

#include <cstdint>
#include <vector>

namespace pkg {

// Low byte first: AppendLE16(out, 0x1234) appends 0x34 then 0x12; bits above 16 are dropped.
inline void AppendLE16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Four bytes, lowest first, as the writers' little-endian file fields need.
inline void AppendLE32(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 24));
}

} // namespace pkg
