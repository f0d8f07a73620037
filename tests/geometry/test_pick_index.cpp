// The pick index: the nearest mark or outline in each view, within reach.
#include <gtest/gtest.h>

#include "geometry_test_util.h"
#include "map_geometry.h"
#include "pick_index.h"

namespace geometry_test {
namespace {

using geometry::PickIndex;
using geometry::View;

class PickIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two cubes side by side, a tall one far away, a light between them,
        // and one long thin brush whose edge crosses the whole map.
        Parser = Parse("Begin Map\n" + BrushActor("Brush", "Brush0", "Location=(X=-5000,Y=-5000)", -8, 8) +
                       BrushActor("Brush", "Left", "CsgOper=CSG_Add") +
                       BrushActor("Brush", "Right", "CsgOper=CSG_Add\nLocation=(X=512)") +
                       BrushActor("Brush", "Tower", "CsgOper=CSG_Add\nLocation=(X=3000,Y=3000)\n"
                                                    "MainScale=(Scale=(Z=20))") +
                       BrushActor("Brush", "Beam", "CsgOper=CSG_Subtract\nLocation=(X=-4000,Y=-1000)\n"
                                                   "MainScale=(Scale=(X=64,Y=0.01))") +
                       PointActor("Light", "Lamp", 320, 64, 64) + "End Map\n");
        Map = geometry::buildGeometry(Parser->Tree);
    }
    std::string NameAt(View view, geometry::Vec2 p, double reach) const {
        const PickIndex index(Map, view);
        const PickIndex::Hit hit = index.nearest(p, reach);
        return hit.actor < 0 ? std::string("-") : Map.actors[size_t(hit.actor)].name;
    }
    std::unique_ptr<t3d::TParser> Parser;
    geometry::MapGeometry Map;
};

TEST_F(PickIndexTest, NearestOutlineOrMarkInEachView) {
    struct Probe {
        View view;
        geometry::Vec2 at;
        double reach;
        const char *expected;
    } probes[] = {
        {View::Top, {130, 64}, 8, "Left"},      // just right of Left's right wall (x = 128)
        {View::Top, {508, 10}, 8, "Right"},     // just left of Right's left wall (x = 512)
        {View::Top, {321, 66}, 8, "Lamp"},      // on the light's mark
        {View::Top, {320, 300}, 8, "-"},        // empty floor: nothing within reach
        {View::Top, {320, 300}, 400, "Lamp"},   // a long reach finds the nearest thing
        {View::Top, {3064, 3000}, 8, "Tower"},  // the tower's near wall seen from above
        {View::Front, {3002, -2000}, 8, "Tower"}, // most of the way up the tower's side (the plane's y is -Z)
        {View::Front, {320, -64}, 8, "Lamp"},
        {View::Side, {-1, -60}, 4, "Right"},    // Left and Right coincide from the side: the later one, drawn on top
        {View::Top, {0, -1000}, 4, "Beam"},     // the middle of a long edge, far from its ends
        {View::Top, {1e6, 1e6}, 8, "-"},        // far outside the map
    };
    for (const Probe &p : probes) {
        EXPECT_EQ(NameAt(p.view, p.at, p.reach), p.expected)
            << "view " << int(p.view) << " at " << p.at.x << "," << p.at.y;
    }
}

TEST_F(PickIndexTest, AMarkWinsOverAnOutlineAtTheSameDistance) {
    // A light exactly on Left's wall.
    auto parser = Parse("Begin Map\n" + BrushActor("Brush", "Brush0", "", -8, 8) +
                        BrushActor("Brush", "Left", "CsgOper=CSG_Add") + PointActor("Light", "OnWall", 128, 64, 0) +
                        BrushActor("Brush", "Later", "CsgOper=CSG_Add\nLocation=(X=2000)") + "End Map\n");
    const geometry::MapGeometry map = geometry::buildGeometry(parser->Tree);
    const PickIndex index(map, View::Top);
    const PickIndex::Hit hit = index.nearest({128, 64}, 8);
    ASSERT_GE(hit.actor, 0);
    EXPECT_EQ(map.actors[size_t(hit.actor)].name, "OnWall");
    EXPECT_EQ(hit.distance, 0.0);
}

// A vertex far beyond any real map (some files carry 1e20) still gives a
// usable index, and clicks far outside it find nothing rather than crash.
TEST(PickIndex, HugeCoordinates) {
    std::string far = BrushActor("Brush", "Far", "CsgOper=CSG_Add");
    const size_t at = far.find("Vertex");
    ASSERT_NE(at, std::string::npos);
    far.replace(far.find('\n', at) - 10, 10, "100000000000000000000.000000");
    auto parser = Parse("Begin Map\n" + BrushActor("Brush", "Brush0", "", -8, 8) + far +
                        PointActor("Light", "Lamp", 64, 64, 0) + "End Map\n");
    const geometry::MapGeometry map = geometry::buildGeometry(parser->Tree);
    ASSERT_EQ(map.brushes.size(), 2u);
    // The far brush is kept, clamped to the world's limit, and out of the bounds.
    EXPECT_EQ(map.outOfRange, std::vector<int32_t>{1});
    EXPECT_EQ(map.bounds.max.z, 8);
    for (View view : {View::Top, View::Front, View::Side}) {
        const PickIndex index(map, view);
        EXPECT_EQ(index.nearest({-1e300, 1e300}, 10).actor, -1);
        EXPECT_GE(index.nearest(geometry::project(view, geometry::Vec3{64, 64, 0}), 1e18).actor, 0);
    }
}

TEST(PickIndex, EmptyMapFindsNothing) {
    const geometry::MapGeometry map;
    const PickIndex index(map, View::Top);
    EXPECT_EQ(index.nearest({0, 0}, 1000).actor, -1);
}

} // namespace
} // namespace geometry_test
