// Answers "which actor is nearest to this point in this view": a uniform grid
// over the view's plane whose cells list the brush outlines (the view's
// segments) that cross them and the actor marks inside them.
#pragma once

#include <cstdint>
#include <vector>

#include "map_geometry.h"
#include "vec.h"

namespace geometry {

class PickIndex {
public:
    PickIndex() = default;
    // Indexes map as seen in view. map must outlive the index and not change.
    PickIndex(const MapGeometry &map, View view);

    struct Hit {
        int32_t actor = -1;   // -1: nothing within reach
        double distance = 0;  // in world units, in the view's plane
    };
    // The actor whose mark or brush outline lies nearest to point (in the
    // view's plane, see project()), no farther than reach. A mark wins over
    // an outline at the same distance; among equals, the later one in the
    // document (drawn on top) wins.
    Hit nearest(Vec2 point, double reach) const;

    View view() const { return Plane; }
    size_t entryCount() const { return Entries.size(); }

private:
    // An entry is a segment index, or an actor index with the top bit set.
    static constexpr uint32_t kActorBit = 0x80000000u;

    int cellX(double x) const;
    int cellY(double y) const;
    void insertSegment(uint32_t entry, Vec2 a, Vec2 b, std::vector<std::vector<uint32_t>> &cells) const;

    const MapGeometry *Map = nullptr;
    View Plane = View::Top;
    std::vector<int32_t> SegmentActor; // the actor of each segment's brush
    Rect2 Area;
    int Columns = 0, Rows = 0;
    double CellSize = 1;
    std::vector<uint32_t> CellStart; // Columns*Rows+1 offsets into Entries
    std::vector<uint32_t> Entries;
};

} // namespace geometry
