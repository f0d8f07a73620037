// The seam between the tool and the drawing module for `t3d render`: the
// tool reads the file and builds the map's geometry while the module loads
// (the two take about as long, so with a spare core one hides the other),
// then hands the geometry to the module's entry, which draws it into pixels
// the tool owns; the tool writes the PNG.
//
// The geometry crosses as the C++ object both sides build from the same
// sources in the same build; the module only reads it and allocates or frees
// nothing of it. geometrySize lets a module from another build refuse.
#pragma once

#include <cstddef>
#include <cstdint>

namespace geometry {
struct MapGeometry;
}

namespace cli {

// The entry's name for drawing.h's lookup.
inline constexpr char kMapPictureEntry[] = "t3d_picture";

struct MapPictureRequest {
    std::size_t geometrySize = 0; // sizeof(geometry::MapGeometry) on the tool's side
    const geometry::MapGeometry *map = nullptr;
    int view = 0; // a geometry::View
    bool fitEverything = false; // mapdraw::FitTo::Everything, else the level
    int size = 0; // the picture's width and height
    // size rows of size 32-bit words 0xffRRGGBB, in the machine's byte order.
    uint32_t *pixels = nullptr;
};

// The module's entry: draws the request's picture; false when the request
// does not fit this module (another build's geometry).
using MapPictureEntry = bool (*)(const MapPictureRequest *request);

} // namespace cli
