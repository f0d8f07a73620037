#pragma once

#include <cstddef>
#include <string>

namespace bench {

// A map-like T3D document of at least minBytes: a LevelInfo, then actors with
// pairs and groups, and brush actors holding polygons with vectors, the way the
// editor exports them (CR LF, zero-padded numbers, Begin-line pairs).
std::string GenerateMap(size_t minBytes);

} // namespace bench
