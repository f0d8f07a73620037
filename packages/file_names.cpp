#include "file_names.h"

#include "text_bytes.h"

namespace pkg {

namespace {

bool refusedAscii(unsigned char c) {
    if (c < 0x20 || c == 0x7F) return true; // C0 controls, DEL
    switch (c) {
    case '/': case '\\': case '<': case '>': case ':': case '"': case '|': case '?': case '*': return true;
    default: return false;
    }
}

// Bytes of the UTF-8 sequence that starts with lead.
size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    return 4;
}

} // namespace

std::string safeFileName(std::string_view bytes, size_t maxBytes) {
    const std::string text = corvane::bytesToUtf8(bytes);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = sequenceLength(lead);
        std::string piece = text.substr(i, length);
        i += length;
        if (length == 1 && refusedAscii(lead)) piece = "_";
        // U+0080..U+009F: the C1 controls.
        if (length == 2 && lead == 0xC2 && static_cast<unsigned char>(piece[1]) < 0xA0) piece = "_";
        if (out.size() + piece.size() > maxBytes) break;
        out += piece;
    }
    if (out.empty()) return "_";
    if (out == "." || out == "..") return std::string(out.size(), '_');
    // Some file systems drop trailing dots and spaces, which would merge names.
    for (size_t i = out.size(); i > 0 && (out[i - 1] == '.' || out[i - 1] == ' '); --i) out[i - 1] = '_';
    return out;
}

} // namespace pkg
