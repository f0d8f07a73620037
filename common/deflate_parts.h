// One zlib stream (RFC 1950) of a buffer, its parts compressed side by side
// on threads of their own: each part is a deflate run that does not look
// back into the part before it, so the stream reads as one and is a little
// larger than one compressed whole.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace corvane {

// The stream of the bytes of parts, in their order, at zlib level (1-9), one
// thread per part. False when zlib refuses; out is then empty.
bool deflateInParts(std::span<const std::span<const uint8_t>> parts, int level, std::vector<uint8_t> &out);

} // namespace corvane
