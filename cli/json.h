// Just enough JSON output for the tool: strings and numbers.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "text_bytes.h"

namespace cli {

// An 8-bit text as a JSON string, read by the one text rule (UTF-8 where
// valid, else Latin-1), as the browser shows it and the export names files.
inline void AppendJsonString(std::string &out, std::string_view bytes) {
    out += '"';
    for (unsigned char c : corvane::bytesToUtf8(bytes)) {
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
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
}

// The shortest text that reads back as the same double. JSON has no
// not-a-number or infinity: those are written as the string text (the text
// the file had), or "nan", "inf", "-inf" when there is none.
inline void AppendJsonNumber(std::string &out, double v, std::string_view text = {}) {
    if (!std::isfinite(v)) {
        AppendJsonString(out, !text.empty() ? text : std::isnan(v) ? "nan" : v > 0 ? "inf" : "-inf");
        return;
    }
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, ec == std::errc() ? size_t(end - buf) : 0);
}

} // namespace cli
