// The brush outlines of one view: each brush's edges projected into the
// view's plane, once per view, in the form drawing wants them.
//
// Projection folds a solid's edges onto each other: from above, a wall's top
// and bottom edges are one line and its upright edges are points. Those are
// dropped here, so a picture draws every line once (a box from above is 4
// lines, not 12).
#pragma once

#include <cstdint>
#include <vector>

#include "vec.h"

namespace geometry {

struct MapGeometry;

struct Segment2 {
    Vec2 a, b;
};

struct ViewOutlines {
    std::vector<Segment2> segments;
    // Brush b's segments are segments[first[b]] up to segments[first[b + 1]].
    std::vector<uint32_t> first{0};
    std::vector<Rect2> bounds; // each brush's shadow in the plane

    size_t brushCount() const { return bounds.size(); }
    uint32_t begin(size_t brush) const { return first[brush]; }
    uint32_t end(size_t brush) const { return first[brush + 1]; }
};

ViewOutlines buildViewOutlines(const MapGeometry &map, View view);

} // namespace geometry
