// Just enough JSON output for the tool: escaped byte strings and numbers.
#pragma once

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

namespace cli {

// A byte string as a JSON string: each byte becomes the Unicode character with
// the same number (Latin-1), so any file name or text survives exactly.
inline void AppendJsonString(std::string &out, std::string_view bytes) {
    out += '"';
    for (unsigned char c : bytes) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\u%04x", c);
                out += hex;
            } else if (c < 0x80) {
                out += char(c);
            } else { // U+0080..U+00FF in UTF-8
                out += char(0xC0 | (c >> 6));
                out += char(0x80 | (c & 0x3F));
            }
        }
    }
    out += '"';
}

// The shortest text that reads back as the same double.
inline void AppendJsonNumber(std::string &out, double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, ec == std::errc() ? size_t(end - buf) : 0);
}

} // namespace cli
