// The step before the scanner: the bytes of a T3D document, read from a file
// or taken from memory, and their decoding into the 8-bit text the scanner
// reads (UTF-16 turned into 8-bit text, a UTF-8 byte-order mark passed over).
// The tree keeps it after parsing, so that a save can keep the file's layout
// and encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "file_mapping.h"
#include "huge_buffer.h"

namespace t3d {

enum class SourceEncoding : uint8_t {
    Bytes,   // 8-bit text as it stands
    Utf8Bom, // 8-bit text after a UTF-8 byte-order mark
    Utf16Le, // UTF-16 with its byte-order mark, little end first
    Utf16Be, // ... big end first
};

class SourceText {
public:
    SourceText() = default;
    SourceText(SourceText &&) noexcept = default;
    SourceText &operator=(SourceText &&) noexcept = default;

    // Reads the whole file; false (with a reason) when it cannot be opened or
    // read. A named pipe or a device is refused at once.
    static bool ReadFile(const std::string &path, SourceText &out, std::string &error);
    // The same for a reader that goes through the text once and keeps
    // nothing of it (a check): a large file is mapped rather than read, and
    // Release lets go of what was read. The text must not change on disk
    // while it is being read.
    static bool MapFile(const std::string &path, SourceText &out, std::string &error);
    // A copy of bytes.
    static SourceText FromBytes(std::string_view bytes);
    // Lets go of the memory of the text between offsets from and upTo where
    // it was mapped (MapFile); the text reads the same afterwards.
    void Release(size_t from, size_t upTo) const { mapping_.Release(from, upTo); }

    // Outside strict mode: turns UTF-16 text (it starts with a byte-order
    // mark) into 8-bit text, Latin-1 when every character fits, else UTF-8,
    // keeping the file's own bytes; notes a UTF-8 byte-order mark, which the
    // scanner passes over. Answers the warning to report, or empty.
    std::string Decode(bool strict);

    // The text the scanner reads, and where it starts reading (past a UTF-8
    // byte-order mark).
    std::string_view Text() const { return {reinterpret_cast<const char *>(Bytes()), size_}; }
    size_t ScanFrom() const { return encoding_ == SourceEncoding::Utf8Bom ? 3 : 0; }
    SourceEncoding Encoding() const { return encoding_; }
    // The file's bytes as they were: Text() but for decoded UTF-16.
    std::string_view Original() const { return original_.empty() ? Text() : std::string_view(original_); }
    // 8-bit text in the file's own encoding: UTF-16 again (with its mark) for
    // a decoded UTF-16 file, else the text itself.
    std::string Encode(std::string_view text) const;
    // The first line end of the text: CR LF, LF or CR; CR LF when it has none.
    std::string_view LineEnd() const;

private:
    static bool Read(int fd, size_t length, SourceText &out, std::string &error);
    const unsigned char *Bytes() const { return mapping_.Data() != nullptr ? mapping_.Data() : bytes_.Data(); }

    FileMapping mapping_; // the file's bytes, when mapped
    corvane::HugeBuffer bytes_; // else a copy, with a zero byte after the text
    size_t size_ = 0;
    SourceEncoding encoding_ = SourceEncoding::Bytes;
    bool utf8_ = false;     // decoded UTF-16 became UTF-8 (else Latin-1)
    std::string original_;  // the UTF-16 bytes of a decoded file
};

} // namespace t3d
