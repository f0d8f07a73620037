// How far a map reaches: coordinates out of range are clamped and left out
// of the bounds, and the bulk a fit shows leaves far outliers outside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extent.h"
#include "geometry_test_util.h"
#include "map_geometry.h"

namespace geometry_test {
namespace {

using geometry::Box3;
using geometry::Vec3;

Box3 Cube(double x, double y, double z, double half) {
    Box3 b;
    b.add(Vec3{x - half, y - half, z - half});
    b.add(Vec3{x + half, y + half, z + half});
    return b;
}

// A dense level: rows of rooms 512 units apart over 4096 x 2048, floors from
// 0 to 384.
std::vector<Box3> Level() {
    std::vector<Box3> items;
    for (int i = 0; i < 40; ++i) items.push_back(Cube((i % 8) * 512, (i / 8) * 512, (i % 3) * 128, 192));
    return items;
}

TEST(Extent, TheBulkLeavesOutFarOutliersOnly) {
    const Box3 level = [] {
        Box3 b;
        for (const Box3 &item : Level()) b.add(item);
        return b;
    }();
    struct Case {
        const char *what;
        std::vector<Box3> extra;
        uint32_t leftOut;
    };
    const Case cases[] = {
        {"the level alone", {}, 0},
        {"four brushes at the world's corners",
         {Cube(-262000, -262000, 0, 64), Cube(262000, -262000, 0, 64), Cube(-262000, 262000, 0, 64),
          Cube(262000, 262000, 0, 64)},
         4},
        {"a volume spanning the world, centred on the level", {Cube(2000, 1000, 0, 200000)}, 1},
        {"a far brush below the level, in its footprint", {Cube(2000, 1000, -90000, 64)}, 1},
        // A sky box a level's width above the floors is part of the level.
        {"a sky box above the level", {Cube(2000, 1000, 3000, 256)}, 0},
    };
    for (const Case &c : cases) {
        std::vector<Box3> items = Level();
        items.insert(items.end(), c.extra.begin(), c.extra.end());
        const geometry::Bulk bulk = geometry::bulkOf(items);
        EXPECT_EQ(bulk.leftOut, c.leftOut) << c.what;
        Box3 expected = level;
        if (c.leftOut == 0)
            for (const Box3 &e : c.extra) expected.add(e);
        EXPECT_EQ(bulk.box.min, expected.min) << c.what;
        EXPECT_EQ(bulk.box.max, expected.max) << c.what;
    }
}

TEST(Extent, SmallMapsAndNearOutliersKeepTheWholeExtent) {
    // Too few items to tell a level from its outliers.
    std::vector<Box3> few = {Cube(0, 0, 0, 64), Cube(100, 0, 0, 64), Cube(250000, 250000, 0, 64)};
    geometry::Bulk bulk = geometry::bulkOf(few);
    EXPECT_EQ(bulk.leftOut, 0u);
    EXPECT_EQ(bulk.box.max, (Vec3{250064, 250064, 64}));

    // An item within a level's width of the level belongs to it.
    std::vector<Box3> items = Level();
    items.push_back(Cube(4096 + 2500, 1000, 0, 64));
    bulk = geometry::bulkOf(items);
    EXPECT_EQ(bulk.leftOut, 0u);
    EXPECT_EQ(bulk.box.max.x, 4096 + 2564);

    EXPECT_TRUE(geometry::bulkOf({}).box.empty());
}

TEST(Extent, WorldLimit) {
    EXPECT_TRUE(geometry::withinWorld({262144, -262144, 1048576}));
    EXPECT_FALSE(geometry::withinWorld({1e22, 0, 0}));
    EXPECT_FALSE(geometry::withinWorld({0, std::numeric_limits<double>::infinity(), 0}));
    EXPECT_FALSE(geometry::withinWorld({0, 0, std::numeric_limits<double>::quiet_NaN()}));
    EXPECT_EQ(geometry::clampToWorld({1e22, -std::numeric_limits<double>::infinity(), std::nan("")}),
              (Vec3{geometry::kWorldLimit, -geometry::kWorldLimit, 0}));
}

// Huge, infinite and not-a-number coordinates, as a damaged or hand-edited
// document has them: each such actor is left out of the bounds, named in the
// note, and nothing of the map lies beyond the world limit.
TEST(Extent, OutOfRangeCoordinatesAreLeftOutOfTheBounds) {
    const std::string huge = "1" + std::string(22, '0') + ".0", vast = "1" + std::string(300, '0') + ".0";
    const std::string text = "Begin Map\n" + BrushActor("Brush", "Brush0", "", -8, 8) +
                             BrushActor("Brush", "Room", "CsgOper=CSG_Subtract\nLocation=(X=1000,Y=1000)") +
                             PointActor("Light", "Lamp", 1064, 1064, 64) +
                             PointActor("Light", "HugeLamp", 1e22, 5, 5) +
                             BrushActor("Brush", "HugeBrush", "CsgOper=CSG_Add\nLocation=(X=" + huge + ",Y=0,Z=0)") +
                             BrushActor("Brush", "Vast", "CsgOper=CSG_Add\nMainScale=(Scale=(X=" + vast + ",Y=" + vast + ",Z=1))") +
                             "Begin Actor Class=Light Name=NanLamp\n    Location=(X=nan,Y=0,Z=0)\nEnd Actor\n"
                             "Begin Actor Class=Light Name=InfLamp\n    Location=(X=0,Y=-inf,Z=0)\nEnd Actor\n"
                             "End Map\n";
    auto parser = Parse(text);
    const geometry::MapGeometry map = geometry::buildGeometry(parser->Tree);
    ASSERT_EQ(map.actors.size(), 8u);
    std::vector<std::string> left;
    for (int32_t i : map.outOfRange) left.push_back(map.actors[size_t(i)].name);
    EXPECT_EQ(left, (std::vector<std::string>{"HugeLamp", "HugeBrush", "Vast", "NanLamp", "InfLamp"}));
    // The bounds hold the builder brush, the room and the lamp.
    EXPECT_EQ(map.bounds.min, (Vec3{-8, -8, -8}));
    EXPECT_EQ(map.bounds.max, (Vec3{1128, 1128, 128}));
    EXPECT_EQ(map.bulk.min, map.bounds.min);
    EXPECT_EQ(map.bulk.max, map.bounds.max);
    for (const Vec3 &v : map.vertices) EXPECT_TRUE(geometry::withinWorld(v)) << v.x << "," << v.y << "," << v.z;
    EXPECT_EQ(geometry::outOfRangeNote(map),
              "5 actors have coordinates out of range (beyond +-1,048,576, infinite or not a number), left out of "
              "the bounds: HugeLamp, HugeBrush, Vast, ...");
    EXPECT_EQ(geometry::outOfRangeNote(geometry::buildGeometry(Parse("Begin Map\nEnd Map\n")->Tree)), "");
}

} // namespace
} // namespace geometry_test
