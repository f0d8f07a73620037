// Turning names read from package files into safe file names. (Files are
// written through corvane::replaceFile, common/atomic_file.h.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pkg {

// Longest file stem an export uses, in bytes; leaves room for a "_N" suffix,
// the ending and the temporary suffix within the usual 255-byte limit.
constexpr size_t kMaxFileStemBytes = 180;

// An 8-bit name from a package as a UTF-8 file name, read by the one text
// rule (UTF-8 where valid, else Latin-1: corvane::bytesToUtf8): path
// separators, control characters and the characters other file systems
// refuse (< > : " | ? *) become "_", as do trailing dots and spaces; an empty
// name, "." and ".." come out as "_", "_" and "__". Cut to maxBytes, never
// inside a character.
std::string safeFileName(std::string_view bytes, size_t maxBytes = kMaxFileStemBytes);

} // namespace pkg
