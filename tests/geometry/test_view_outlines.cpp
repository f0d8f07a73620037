// The outlines of a view: each brush's edges projected, those seen end-on
// dropped and those that land on one another drawn once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "geometry_test_util.h"
#include "map_geometry.h"

namespace geometry_test {
namespace {

using geometry::View;
using Ends = std::tuple<double, double, double, double>;

double Tidy(double v) { return std::round(v * 1000) / 1000 + 0.0; }

// A segment with its lower end first, rounded to a thousandth of a unit.
Ends Canonical(geometry::Vec2 a, geometry::Vec2 b) {
    Ends p{Tidy(a.x), Tidy(a.y), Tidy(b.x), Tidy(b.y)}, q{Tidy(b.x), Tidy(b.y), Tidy(a.x), Tidy(a.y)};
    return std::min(p, q);
}

std::multiset<Ends> SegmentsOf(const geometry::MapGeometry &map, View view, size_t brush) {
    const geometry::ViewOutlines &outlines = map.outlines[size_t(view)];
    std::multiset<Ends> out;
    for (uint32_t i = outlines.begin(brush); i < outlines.end(brush); ++i)
        out.insert(Canonical(outlines.segments[i].a, outlines.segments[i].b));
    return out;
}

TEST(ViewOutlines, ACubeIsASquareInEveryView) {
    const auto parser = Parse("Begin Map\n" + BrushActor("Brush", "Cube", "CsgOper=CSG_Add") + "End Map\n");
    const geometry::MapGeometry map = geometry::buildGeometry(parser->Tree);
    ASSERT_EQ(map.brushes.size(), 1u);
    ASSERT_EQ(map.brushes[0].edgeCount, 12u);
    // From above the plane is (X, Y); from the front (X, -Z); from the side (Y, -Z).
    const std::multiset<Ends> top{{0, 0, 0, 128}, {0, 0, 128, 0}, {0, 128, 128, 128}, {128, 0, 128, 128}};
    const std::multiset<Ends> upright{{0, -128, 0, 0}, {0, -128, 128, -128}, {0, 0, 128, 0}, {128, -128, 128, 0}};
    EXPECT_EQ(SegmentsOf(map, View::Top, 0), top);
    EXPECT_EQ(SegmentsOf(map, View::Front, 0), upright);
    EXPECT_EQ(SegmentsOf(map, View::Side, 0), upright);
    for (int v = 0; v < geometry::kViewCount; ++v) {
        const geometry::Rect2 r = map.outlines[size_t(v)].bounds[0];
        EXPECT_EQ(r.width(), 128) << "view " << v;
        EXPECT_EQ(r.height(), 128) << "view " << v;
    }
}

// Every projected edge that is not a point is one of the segments, and no
// segment is there twice: on a cube turned 45 degrees, from the front, the
// near and far upright edges fall on one line, and so do two pairs of the top
// and of the bottom square's edges.
TEST(ViewOutlines, FoldedEdgesAreDrawnOnceAndNothingIsLost) {
    const auto parser = Parse("Begin Map\n" + BrushActor("Brush", "Brush0", "Location=(X=-5000)") +
                              BrushActor("Brush", "Turned", "CsgOper=CSG_Subtract\nRotation=(Yaw=8192)") +
                              "End Map\n");
    const geometry::MapGeometry map = geometry::buildGeometry(parser->Tree);
    ASSERT_EQ(map.brushes.size(), 2u);
    struct Case {
        View view;
        size_t brush;
        size_t segments;
    } cases[] = {{View::Top, 1, 4}, {View::Front, 1, 7}, {View::Side, 1, 7}, {View::Front, 0, 4}};
    for (const Case &c : cases) {
        const std::multiset<Ends> got = SegmentsOf(map, c.view, c.brush);
        EXPECT_EQ(got.size(), c.segments) << "view " << int(c.view) << " brush " << c.brush;
        EXPECT_EQ(std::set<Ends>(got.begin(), got.end()).size(), got.size()) << "a segment twice";
        const geometry::Brush &brush = map.brushes[c.brush];
        for (uint32_t e = brush.firstEdge; e < brush.firstEdge + brush.edgeCount; ++e) {
            const geometry::Vec2 a = geometry::project(c.view, map.vertices[map.edges[e].a]);
            const geometry::Vec2 b = geometry::project(c.view, map.vertices[map.edges[e].b]);
            if (std::hypot(a.x - b.x, a.y - b.y) < 1e-6) continue;
            EXPECT_EQ(got.count(Canonical(a, b)), 1u) << "edge " << e << " lost in view " << int(c.view);
        }
    }
    // The brushes are told apart: each brush's range holds its own segments only.
    EXPECT_EQ(map.outlines[0].first.size(), 3u);
    EXPECT_EQ(map.outlines[0].end(1), map.outlines[0].segments.size());
}

} // namespace
} // namespace geometry_test
