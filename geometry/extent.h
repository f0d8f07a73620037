// How far a map reaches: the limit beyond which a coordinate is no place in
// any level, and the level's bulk, the part a fitted view shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vec.h"

namespace geometry {

// The editors' worlds end at +-262,144 units on each axis; a coordinate four
// times beyond that (or infinite, or not a number) is damage or a typing
// slip. Such a point is clamped to the limit when it is kept, and what holds
// it is left out of the map's bounds and of every fit.
constexpr double kWorldLimit = 1048576;

// Whether every coordinate of p is a number within the world limit.
bool withinWorld(Vec3 p);
// p with each coordinate moved inside the world limit (not a number: 0).
Vec3 clampToWorld(Vec3 p);

// The level's bulk among items (the bounds of each brush and actor mark):
// the items whose whole box lies near where most items are, leaving out a
// few far ones (brushes parked at the world's corners, volumes that span it).
//
// The rule: on each axis, the middle 80% of the items' centres (from the 10%
// to the 90% quantile) marks the level; the largest such span on any axis,
// and at least 1024 units, is added on every side; an item belongs to the
// bulk when its box lies wholly inside. The bulk is what its items cover.
// Nothing is left out of a map of fewer than kBulkMinItems items: there the
// bulk is the whole extent.
constexpr size_t kBulkMinItems = 8;
struct Bulk {
    Box3 box;
    uint32_t leftOut = 0; // items not inside box
};
Bulk bulkOf(const std::vector<Box3> &items);

} // namespace geometry
