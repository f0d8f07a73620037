/*
 * Loads T3D source bytes into a buffer that ends with a zero byte, by reading the file or, for a
 * large file whose size is not a page multiple, by mapping it. Decode recognises a UTF-16
 * byte-order mark and replaces the bytes with single-byte text: Latin-1 when every code point fits
 * in a byte, UTF-8 otherwise. The undecoded text is kept aside. Encode turns edited text back into
 * the file's UTF-16 form, and LineEnd answers the line-end style the text first uses.
 */
#include "source_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <unistd.h>
#include <vector>

#include "regular_file.h"

namespace t3d {
namespace {

// Picks one to four bytes by range; for example 0xE9 is below 0x800 and gives 0xC3 0xA9.
void AppendUtf8(std::string &out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The next code point of UTF-8 text at *at; a byte that starts no valid
// sequence stands for itself (as Latin-1).
uint32_t NextUtf8(std::string_view text, size_t *at) {
    const auto byte = [&](size_t i) { return uint8_t(text[i]); };
    const uint8_t b = byte(*at);
    // The lead byte sets the length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3 and
    // 11110xxx gives 4, so 0xC3 >> 5 == 6 gives 2; continuation bytes and 11111xxx give 0.
    size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // A sequence cut off by the end of the text also falls back to its lead byte alone.
    if (length == 0 || *at + length > text.size()) {
        ++*at;
        return b;
    }
    uint32_t cp = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
    for (size_t i = 1; i < length; ++i) {
        // On a byte that is not a continuation, only the lead byte is taken, and the next call
        // starts at the following byte.
        if ((byte(*at + i) & 0xC0) != 0x80) {
            ++*at;
            return b;
        }
        cp = cp << 6 | (byte(*at + i) & 0x3F);
    }
    *at += length;
    return cp;
}

// Opens a regular file and answers its descriptor and size; -1 with error
// set otherwise. Asks before it reads: a named pipe or a device is refused at
// once.
int openWithSize(const std::string &path, int64_t &size, std::string &error) {
    const int fd = corvane::openRegularFile(path, error);
    if (fd < 0) return -1;
    size = corvane::fileSize(fd);
    if (size < 0) {
        error = std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool SourceText::ReadFile(const std::string &path, SourceText &out, std::string &error) {
    int64_t size = 0;
    const int fd = openWithSize(path, size, error);
    if (fd < 0) return false;
    const bool ok = Read(fd, size_t(size), out, error);
    close(fd);
    return ok;
}

bool SourceText::MapFile(const std::string &path, SourceText &out, std::string &error) {
    // Below this a copy costs next to nothing.
    constexpr int64_t kMapFrom = int64_t(1) << 20;
    int64_t size = 0;
    const int fd = openWithSize(path, size, error);
    if (fd < 0) return false;
    // The scanner stops at the zero byte after the text: a mapping has one
    // only when the text ends inside its last page.
    const int64_t page = sysconf(_SC_PAGESIZE);
    FileMapping mapping;
    // With 4096-byte pages, a 2 MiB file is read instead of mapped: its mapping would end exactly
    // at the last byte, with no zero after it. A failed Map also falls back to Read.
    if (size >= kMapFrom && size % page != 0 && mapping.Map(fd, size_t(size))) {
        close(fd);
        out = SourceText();
        out.mapping_ = std::move(mapping);
        out.size_ = size_t(size);
        return true;
    }
    const bool ok = Read(fd, size_t(size), out, error);
    close(fd);
    return ok;
}

bool SourceText::Read(int fd, size_t length, SourceText &out, std::string &error) {
    corvane::HugeBuffer buffer;
    try {
        // One extra byte holds the zero that the scanner stops at.
        buffer = corvane::HugeBuffer(length + 1);
    } catch (const std::bad_alloc &) {
        error = "not enough memory for a file of " + std::to_string(length) + " bytes";
        return false;
    }
    size_t got = 0;
    bool readError = false;
    while (got < length) {
        const ssize_t n = read(fd, buffer.Data() + got, length - got);
        if (n < 0 && errno == EINTR) continue;
        // A read of zero bytes means the file ended before its reported size; only a negative
        // result leaves errno to report.
        if (n <= 0) {
            readError = n < 0;
            break;
        }
        got += size_t(n);
    }
    if (readError) error = std::strerror(errno);
    if (got != length) {
        if (!readError) error = "the file changed while it was read";
        return false;
    }
    buffer.Data()[length] = 0;
    out = SourceText();
    out.bytes_ = std::move(buffer);
    out.size_ = length;
    return true;
}

SourceText SourceText::FromBytes(std::string_view bytes) {
    SourceText source;
    // The terminating zero is written even for empty input.
    source.bytes_ = corvane::HugeBuffer(bytes.size() + 1);
    if (!bytes.empty()) std::memcpy(source.bytes_.Data(), bytes.data(), bytes.size());
    source.bytes_.Data()[bytes.size()] = 0;
    source.size_ = bytes.size();
    return source;
}

std::string SourceText::Decode(bool strict) {
    // An empty answer means nothing changed. Once decoded, encoding_ is no longer Bytes, so a
    // second call does nothing.
    if (strict || encoding_ != SourceEncoding::Bytes || size_ < 2) return {};
    const uint8_t *bytes = Bytes();
    // The UTF-8 mark is only noted here; the bytes stay as they are, and the answer is the warning
    // text.
    if (size_ >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        encoding_ = SourceEncoding::Utf8Bom;
        return "UTF-8 byte-order mark skipped";
    }
    const bool little = bytes[0] == 0xFF && bytes[1] == 0xFE;
    const bool big = bytes[0] == 0xFE && bytes[1] == 0xFF;
    if (!little && !big) return {};
    std::vector<uint32_t> points;
    points.reserve(size_ / 2);
    uint32_t widest = 0;
    auto unit = [&](size_t at) -> uint32_t {
        return little ? uint32_t(bytes[at] | bytes[at + 1] << 8) : uint32_t(bytes[at] << 8 | bytes[at + 1]);
    };
    // Starts after the two-byte mark. An odd last byte is dropped.
    for (size_t at = 2; at + 1 < size_; at += 2) {
        uint32_t cp = unit(at);
        // A pair combines into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600. A high surrogate in the last unit gets 0xFFFD below.
        if (cp >= 0xD800 && cp < 0xDC00 && at + 3 < size_) {
            const uint32_t low = unit(at + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            } else {
                cp = 0xFFFD;
            }
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD; // a surrogate without its partner
        }
        widest = std::max(widest, cp);
        points.push_back(cp);
    }
    std::string text;
    text.reserve(points.size());
    // In Latin-1 each code point stays one byte; utf8_ tells Encode which form to read back.
    const bool latin1 = widest < 256;
    for (uint32_t cp : points) {
        if (latin1)
            text += char(cp);
        else
            AppendUtf8(text, cp);
    }
    // Text views the buffer that the assignment below replaces, so the undecoded text is copied
    // first.
    std::string original(Text());
    *this = FromBytes(text);
    // Set after the assignment, which resets every member.
    original_ = std::move(original);
    encoding_ = little ? SourceEncoding::Utf16Le : SourceEncoding::Utf16Be;
    utf8_ = !latin1;
    return latin1 ? "UTF-16 file read as Latin-1 text" : "UTF-16 file read as UTF-8 text";
}

std::string SourceText::Encode(std::string_view text) const {
    // Byte text and UTF-8 text with a mark are written back unchanged.
    if (encoding_ != SourceEncoding::Utf16Le && encoding_ != SourceEncoding::Utf16Be) return std::string(text);
    const bool little = encoding_ == SourceEncoding::Utf16Le;
    std::string out;
    out.reserve(2 * text.size() + 2);
    auto unit = [&](uint32_t u) {
        out += char(little ? u & 0xFF : u >> 8);
        out += char(little ? u >> 8 : u & 0xFF);
    };
    // The mark goes first so the file reads back with the same byte order.
    unit(0xFEFF);
    for (size_t at = 0; at < text.size();) {
        const uint32_t cp = utf8_ ? NextUtf8(text, &at) : uint8_t(text[at++]);
        // Split back into a pair: 0x1F600 gives D83D DE00.
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

std::string_view SourceText::LineEnd() const {
    const std::string_view text = Text();
    const size_t at = text.find_first_of("\r\n");
    // Text without any line end gets CR LF.
    if (at == std::string_view::npos) return "\r\n";
    if (text[at] == '\n') return "\n";
    // A CR as the last byte counts as a lone CR.
    return at + 1 < text.size() && text[at + 1] == '\n' ? "\r\n" : "\r";
}

} // namespace t3d
