#include "view_outlines.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "map_geometry.h"

namespace geometry {

namespace {

// Points closer than this in the plane count as one when edges are folded.
constexpr double kWeld = 1.0 / 1024;

// A plane coordinate on the weld grid, clamped so that absurd values cannot
// overflow.
int64_t Welded(double v) {
    const double q = std::round(v / kWeld);
    constexpr double kLimit = 9.0e15;
    if (!(q > -kLimit)) return -int64_t(kLimit);
    if (q > kLimit) return int64_t(kLimit);
    return int64_t(q);
}

struct Key {
    std::array<int64_t, 4> ends; // the lower end first
    uint32_t edge;
    bool operator<(const Key &o) const { return ends != o.ends ? ends < o.ends : edge < o.edge; }
};

} // namespace

ViewOutlines buildViewOutlines(const MapGeometry &map, View view) {
    ViewOutlines out;
    out.bounds.reserve(map.brushes.size());
    out.first.reserve(map.brushes.size() + 1);
    out.segments.reserve(map.edges.size() / 2);
    std::vector<Key> keys;
    for (const Brush &brush : map.brushes) {
        out.bounds.push_back(project(view, brush.bounds));
        keys.clear();
        for (uint32_t e = brush.firstEdge; e < brush.firstEdge + brush.edgeCount; ++e) {
            const Vec2 a = project(view, map.vertices[map.edges[e].a]);
            const Vec2 b = project(view, map.vertices[map.edges[e].b]);
            std::array<int64_t, 2> p{Welded(a.x), Welded(a.y)}, q{Welded(b.x), Welded(b.y)};
            if (p == q) continue; // seen end-on
            if (q < p) std::swap(p, q);
            keys.push_back({{p[0], p[1], q[0], q[1]}, e});
        }
        std::sort(keys.begin(), keys.end());
        for (size_t i = 0; i < keys.size(); ++i) {
            if (i > 0 && keys[i].ends == keys[i - 1].ends) continue; // folded onto the one before
            const Edge &e = map.edges[keys[i].edge];
            out.segments.push_back({project(view, map.vertices[e.a]), project(view, map.vertices[e.b])});
        }
        out.first.push_back(static_cast<uint32_t>(out.segments.size()));
    }
    return out;
}

} // namespace geometry
