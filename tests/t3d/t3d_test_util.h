#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "parser.h"

namespace t3dtest {

// CR LF line ends from a readable "\n" text.
inline std::string Crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A 6-byte text whose ELF hash lands on the given slot: bytes 0x10..0x1F keep
// the hash below 2^28, so no folding happens and each byte adds one nibble.
inline std::string TextForSlot(uint32_t slot) {
    const uint32_t base = 0x1111110; // the contribution of the 0x10 in every byte
    uint32_t nibbles = (slot - base) & 0xFFFFFF;
    std::string text(6, '\0');
    for (int i = 0; i < 6; ++i) text[size_t(i)] = char(0x10 + ((nibbles >> (4 * (5 - i))) & 0xF));
    return text;
}

inline std::unique_ptr<t3d::TParser> ParseText(std::string_view text) {
    auto parser = std::make_unique<t3d::TParser>();
    parser->LoadText(text, "memory.t3d");
    parser->Parse();
    return parser;
}

} // namespace t3dtest
