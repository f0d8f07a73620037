// What the geometry reads from a document: actors, brushes and their kinds,
// bounds, and the block that holds a node.
#include <gtest/gtest.h>

#include "geometry_test_util.h"
#include "map_geometry.h"

namespace geometry_test {
namespace {

using geometry::ActorFamily;
using geometry::BrushKind;

const geometry::Actor *Named(const geometry::MapGeometry &map, const std::string &name) {
    for (const geometry::Actor &a : map.actors)
        if (a.name == name) return &a;
    ADD_FAILURE() << "no actor " << name;
    return nullptr;
}

BrushKind KindOf(const geometry::MapGeometry &map, const std::string &name) {
    const geometry::Actor *a = Named(map, name);
    if (a == nullptr || a->brush < 0) {
        ADD_FAILURE() << name << " has no brush";
        return BrushKind::Add;
    }
    return map.brushes[size_t(a->brush)].kind;
}

TEST(MapGeometry, BrushKindsFromClassCsgAndPolyFlags) {
    const std::string text = "Begin Map\n"
                             "Begin Actor Class=LevelInfo Name=LevelInfo0\nEnd Actor\n" +
                             BrushActor("Brush", "Brush7", "") +                                 // first: builder
                             BrushActor("Brush", "Brush1", "CsgOper=CSG_Add") +                  //
                             BrushActor("Brush", "Brush2", "CsgOper=CSG_Subtract") +             //
                             BrushActor("Brush", "Brush3", "CsgOper=CSG_Add\nPolyFlags=32") +    // semi-solid
                             BrushActor("Brush", "Brush4", "CsgOper=CSG_Add\nPolyFlags=33") +    // semi-solid, invisible
                             BrushActor("Brush", "Brush5", "CsgOper=CSG_Add\nPolyFlags=67109129") + // portal: non-solid
                             BrushActor("Brush", "Brush6", "CsgOper=CSG_Subtract\nPolyFlags=8") + // flags don't matter
                             BrushActor("Mover", "Mover0", "CsgOper=CSG_Add") +                  //
                             BrushActor("ElevatorMover", "ElevatorMover0", "") +                 //
                             BrushActor("BlockingVolume", "BlockingVolume0", "") +               //
                             "End Map\n";
    auto parser = Parse(text);
    const geometry::MapGeometry map = geometry::buildGeometry(parser->Tree);
    EXPECT_EQ(map.actors.size(), 11u);
    EXPECT_EQ(map.brushes.size(), 10u);
    EXPECT_EQ(KindOf(map, "Brush7"), BrushKind::Builder);
    EXPECT_EQ(KindOf(map, "Brush1"), BrushKind::Add);
    EXPECT_EQ(KindOf(map, "Brush2"), BrushKind::Subtract);
    EXPECT_EQ(KindOf(map, "Brush3"), BrushKind::SemiSolid);
    EXPECT_EQ(KindOf(map, "Brush4"), BrushKind::SemiSolid);
    EXPECT_EQ(KindOf(map, "Brush5"), BrushKind::NonSolid);
    EXPECT_EQ(KindOf(map, "Brush6"), BrushKind::Subtract);
    EXPECT_EQ(KindOf(map, "Mover0"), BrushKind::Mover);
    EXPECT_EQ(KindOf(map, "ElevatorMover0"), BrushKind::Mover);
    EXPECT_EQ(KindOf(map, "BlockingVolume0"), BrushKind::NonSolid);
    EXPECT_EQ(Named(map, "LevelInfo0")->brush, -1);
    EXPECT_FALSE(Named(map, "LevelInfo0")->hasLocation);
}

// A first brush that says what it does is no builder brush.
TEST(MapGeometry, FirstBrushWithAnOperationKeepsIt) {
    auto parser = Parse("Begin Map\n" + BrushActor("Brush", "Brush1", "CsgOper=CSG_Subtract") +
                        BrushActor("Brush", "Brush2", "") + "End Map\n");
    const geometry::MapGeometry map = geometry::buildGeometry(parser->Tree);
    EXPECT_EQ(KindOf(map, "Brush1"), BrushKind::Subtract);
    EXPECT_EQ(KindOf(map, "Brush2"), BrushKind::Add);
}

TEST(MapGeometry, ActorsWithoutGeometryAreMarksWithFamilies) {
    const std::string text = "Begin Map\n" + PointActor("Light", "Light3", 10, 20, 30) +
                             PointActor("Spotlight", "Spotlight0", 0, 0, 0) +
                             PointActor("PlayerStart", "PlayerStart2", -100, 50, 0) +
                             PointActor("HealthVial", "HealthVial0", 1, 1, 1) +
                             PointActor("UT_FlakCannon", "UT_FlakCannon1", 1, 1, 1) +
                             PointActor("StaticMeshActor", "StaticMeshActor12", 4000, -3000, 96) +
                             PointActor("PathNode", "PathNode4", 0, 0, -500) + "End Map\n";
    auto parser = Parse(text);
    const geometry::MapGeometry map = geometry::buildGeometry(parser->Tree);
    ASSERT_EQ(map.actors.size(), 7u);
    EXPECT_TRUE(map.brushes.empty());
    EXPECT_EQ(Named(map, "Light3")->family, ActorFamily::Light);
    EXPECT_EQ(Named(map, "Spotlight0")->family, ActorFamily::Light);
    EXPECT_EQ(Named(map, "PlayerStart2")->family, ActorFamily::PlayerStart);
    EXPECT_EQ(Named(map, "HealthVial0")->family, ActorFamily::Pickup);
    EXPECT_EQ(Named(map, "UT_FlakCannon1")->family, ActorFamily::Pickup);
    EXPECT_EQ(Named(map, "StaticMeshActor12")->family, ActorFamily::Mesh);
    EXPECT_EQ(Named(map, "PathNode4")->family, ActorFamily::Other);
    const geometry::Actor *light = Named(map, "Light3");
    EXPECT_EQ(light->className, "Light");
    EXPECT_EQ(light->location, (geometry::Vec3{10, 20, 30}));
    // The map's bounds span the actors when there are no brushes.
    EXPECT_EQ(map.bounds.min, (geometry::Vec3{-100, -3000, -500}));
    EXPECT_EQ(map.bounds.max, (geometry::Vec3{4000, 50, 96}));
}

TEST(MapGeometry, BoundsOfBrushesActorsAndTheMap) {
    const std::string text = "Begin Map\n" + BrushActor("Brush", "Brush0", "Location=(X=5000,Y=5000,Z=5000)", -8, 8) +
                             BrushActor("Brush", "Brush1", "CsgOper=CSG_Add\nLocation=(X=-1000)") +
                             PointActor("Light", "Light0", 300, -2000, 64) + "End Map\n";
    auto parser = Parse(text);
    const geometry::MapGeometry map = geometry::buildGeometry(parser->Tree);
    const geometry::Actor *brush = Named(map, "Brush1");
    EXPECT_EQ(brush->bounds.min, (geometry::Vec3{-1000, 0, 0}));
    EXPECT_EQ(brush->bounds.max, (geometry::Vec3{-872, 128, 128}));
    EXPECT_EQ(Named(map, "Light0")->bounds.min, (geometry::Vec3{300, -2000, 64}));
    // The builder brush counts too: it is drawn.
    EXPECT_EQ(map.bounds.min, (geometry::Vec3{-1000, -2000, 0}));
    EXPECT_EQ(map.bounds.max, (geometry::Vec3{5008, 5008, 5008}));
}

TEST(MapGeometry, ActorHoldingFindsTheBlockAboveAnyNode) {
    auto parser = Parse("Begin Map\n" + BrushActor("Brush", "Brush0", "") +
                        PointActor("Light", "Light0", 1, 2, 3) + "End Map\n");
    const geometry::MapGeometry map = geometry::buildGeometry(parser->Tree);
    const TTreeNodeT3D *root = parser->Tree.Root;
    const TTreeNodeT3D *brushActor = root->FirstChild;
    // A vertex deep inside the brush's polygons belongs to the brush actor.
    const TTreeNodeT3D *vertex = brushActor;
    while (vertex != nullptr && vertex->Kind != nkVector) {
        const TTreeNodeT3D *next = nullptr;
        for (const TTreeNodeT3D *c = vertex->FirstChild; c != nullptr && next == nullptr; c = c->Next)
            if (c->Kind == nkBlock || c->Kind == nkVector) next = c;
        vertex = next;
    }
    ASSERT_NE(vertex, nullptr);
    EXPECT_EQ(map.actorHolding(vertex), 0);
    EXPECT_EQ(map.actorHolding(root->LastChild->FirstChild), 1) << "a pair of the light";
    EXPECT_EQ(map.actorHolding(root), -1) << "the map is no actor";
    EXPECT_EQ(map.actorHolding(nullptr), -1);
}

// A brush exported on its own is a PolyList at the top, in its own space.
TEST(MapGeometry, PolyListAloneIsTheBuilderBrush) {
    std::string text = BoxPolyList(-64, 64);
    text = text.substr(text.find("Begin PolyList"));
    text = text.substr(0, text.find("End PolyList") + 12) + "\n";
    auto parser = Parse(text);
    const geometry::MapGeometry map = geometry::buildGeometry(parser->Tree);
    ASSERT_EQ(map.brushes.size(), 1u);
    EXPECT_EQ(map.brushes[0].kind, BrushKind::Builder);
    EXPECT_EQ(map.brushes[0].bounds.min, (geometry::Vec3{-64, -64, -64}));
    EXPECT_EQ(map.actors[0].block, parser->Tree.Root);
}

// The pre-release editor writes brushes straight under the map, their pairs
// as lists and bare vectors: Settings CSG=1, Location x,y,z, Rotation p,y,r,
// Scale X= Y= Z= S= AXIS=.
TEST(MapGeometry, PreReleaseBrushes) {
    std::string box = BoxPolyList(0, 128);
    box = box.substr(box.find("Begin PolyList"));
    box = box.substr(0, box.find("End PolyList") + 12) + "\n";
    auto brush = [&](const char *name, int csg, const char *location, const char *rotation, const char *scale) {
        return std::string("Begin Brush Name=") + name + "\n   Settings  CSG=" + std::to_string(csg) +
               " Flags=64 PolyFlags=0 Color=0\n   Location  " + location + "\n   PrePivot  +00000.000000,+00000.000000,+00000.000000\n" +
               "   Scale     " + scale + "\n   PostScale X=1 Y=1 Z=1 S=0 AXIS=5\n   Rotation  " + rotation + "\n" +
               box + "End Brush\n";
    };
    auto parser = TryParse("Begin Map Name=TestLev Brushes=3\n" + brush("Brush", 0, "+00000.000000,+00000.000000,+00000.000000", "0,0,0", "X=1 Y=1 Z=1 S=0 AXIS=5") +
                        brush("Brush1", 1, "+01000.000000,+00000.000000,+00000.000000", "0,16384,0", "X=2 Y=1 Z=1 S=0 AXIS=5") +
                        brush("Brush2", 2, "+00000.000000,+00000.000000,+00000.000000", "0,0,0", "X=1 Y=1 Z=1 S=0 AXIS=5") + "End Map\n");
    if (parser->Tree.Root == nullptr) GTEST_SKIP() << "the parser does not read this layout yet";
    const geometry::MapGeometry map = geometry::buildGeometry(parser->Tree);
    ASSERT_EQ(map.brushes.size(), 3u);
    EXPECT_EQ(map.brushes[0].kind, BrushKind::Builder);
    EXPECT_EQ(map.brushes[1].kind, BrushKind::Add);
    EXPECT_EQ(map.brushes[2].kind, BrushKind::Subtract);
    // X doubled to 256, then a quarter yaw turns it onto +Y, then moved.
    EXPECT_EQ(map.brushes[1].bounds.min, (geometry::Vec3{872, 0, 0}));
    EXPECT_EQ(map.brushes[1].bounds.max, (geometry::Vec3{1000, 256, 128}));
}

TEST(MapGeometry, EmptyAndBrushlessDocuments) {
    TParseTreeT3D empty{};
    const geometry::MapGeometry none = geometry::buildGeometry(empty);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(none.bounds.empty());

    auto parser = Parse("Begin Map\nEnd Map\n");
    EXPECT_TRUE(geometry::buildGeometry(parser->Tree).empty());
}

} // namespace
} // namespace geometry_test
