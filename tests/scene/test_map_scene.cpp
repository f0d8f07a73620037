// The scene builder: brushes of made documents (placement, facing, texture
// coordinates, materials, what it leaves out) and the corpus map as a package
// and as the editor's T3D.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "include_utpackage_property.h"
#include "include_utpackage_utx.h"
#include "map_geometry.h"
#include "map_level.h"
#include "map_scene.h"
#include "scene_fixtures.h"
#include "scene_test_support.h"
#include "text_bytes.h"

namespace {

using geometry::Vec3;
using namespace scenetest;

// Scans the nodes in order and returns the first whose name matches exactly, or nullptr. Callers
// assert on the result before they dereference it.
const scene::Node *NodeNamed(const scene::Scene &s, const std::string &name) {
    for (const scene::Node &n : s.nodes)
        if (n.name == name) return &n;
    return nullptr;
}

// True when any note contains part as a substring, so a test can look for a fragment such as "no
// area" without knowing the whole message.
bool HasNote(const scene::Scene &s, const std::string &part) {
    return std::any_of(s.notes.begin(), s.notes.end(), [&](const std::string &n) { return n.find(part) != n.npos; });
}

// Joins the notes one per line, for use as an assertion's failure text so that a failure shows
// what the builder reported.
std::string Notes(const scene::Scene &s) {
    std::string out;
    for (const std::string &n : s.notes) out += n + "\n";
    return out;
}

// Every triangle of a node winds along its normal; facing tells whether the
// normals point away from centre (outward) or to it, in the world.
void ExpectFacing(const scene::Node &node, Vec3 centre, bool outward) {
    // Each primitive is checked on its own, with positions in the node's local space and the
    // centroid taken in world space.
    for (const scene::Primitive &p : node.primitives) {
        // Indices must come in whole triangles, or the stepping by 3 below would read past the
        // end.
        ASSERT_EQ(p.indices.size() % 3, 0u);
        for (size_t t = 0; t < p.indices.size(); t += 3) {
            const Vec3 a = At(p.positions, p.indices[t]), b = At(p.positions, p.indices[t + 1]),
                       c = At(p.positions, p.indices[t + 2]);
            // The first corner's normal stands for the whole triangle: its local winding
            // (b-a)×(c-a) must agree with it.
            const Vec3 n = At(p.normals, p.indices[t]);
            EXPECT_GT(Dot(Cross(b - a, c - a), n), 0) << node.name;
            const Vec3 wa = scene::worldPosition(node, a), wb = scene::worldPosition(node, b),
                       wc = scene::worldPosition(node, c);
            const Vec3 mid{(wa.x + wb.x + wc.x) / 3, (wa.y + wb.y + wc.y) / 3, (wa.z + wb.z + wc.z) / 3};
            // Worked case: for a box centred at the origin, a face at x=16 with winding along +X
            // has mid - centre with positive x, so away > 0 and the face counts as outward.
            const double away = Dot(Cross(wb - wa, wc - wa), mid - centre);
            EXPECT_EQ(away > 0, outward) << node.name;
        }
    }
}

// Five actors go in and all five must come out as nodes, the light included. Brush0 has no CsgOper
// and is expected to report "Builder". Brush2 subtracts, so its faces must point inward, while the
// added brushes face outward.
TEST(DocumentScene, BrushesArePlacedByTheirTransformAndFaceByTheirRole) {
    const std::string text = Map(
        Actor("Brush", "Brush0", "", BoxFaces(-16, 16)) +
        Actor("Brush", "Brush1", "CsgOper=CSG_Add\nLocation=(X=100,Y=0,Z=0)\n", BoxFaces(0, 64)) +
        Actor("Brush", "Brush2",
              "CsgOper=CSG_Subtract\nLocation=(X=-300,Y=50,Z=10)\nPrePivot=(X=32,Y=0,Z=0)\n"
              "Rotation=(Pitch=3000,Yaw=16384,Roll=1000)\nMainScale=(Scale=(X=2,Y=1,Z=0.5))\n",
              BoxFaces(0, 64)) +
        Actor("Brush", "Brush3", "CsgOper=CSG_Add\nPostScale=(Scale=(X=1,Y=3,Z=1))\nRotation=(Yaw=8192)\n",
              BoxFaces(0, 32)) +
        Actor("Light", "Light0", "Location=(X=1,Y=2,Z=3)\nLightHue=170\nLightSaturation=0\nLightRadius=7\n", {}));
    auto parser = Parse(text);
    const scene::Scene s = scene::buildDocumentScene(parser->Tree, {});
    ASSERT_EQ(s.nodes.size(), 5u) << Notes(s);

    // The geometry is built separately from the same tree, and it serves as the reference for
    // where each brush's corners lie in the world.
    const geometry::MapGeometry map = geometry::buildGeometry(parser->Tree);
    const struct {
        const char *name, *csg;
        bool outward;
    } brushes[] = {{"Brush0", "Builder", true}, {"Brush1", "Add", true}, {"Brush2", "Subtract", false},
                   {"Brush3", "Add", true}};
    for (const auto &expected : brushes) {
        SCOPED_TRACE(expected.name);
        const scene::Node *node = NodeNamed(s, expected.name);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->kind, scene::NodeKind::Brush);
        EXPECT_EQ(node->csg, expected.csg);
        ASSERT_EQ(node->primitives.size(), 1u);
        // A box has 6 quad faces, each split into 2 triangles of 3 indices: 36 indices in one
        // primitive.
        EXPECT_EQ(node->primitives[0].indices.size(), 6u * 2 * 3);
        EXPECT_EQ(node->surfaces.size(), 6u);
        // The corners land where the 2D views put them.
        const geometry::Brush &brush = map.brushes[size_t(map.actors[size_t(node->actor)].brush)];
        // The centre is the mean of the reference vertices. Each vertex is divided before it is
        // added, so the sum never needs a separate divide.
        Vec3 centre;
        for (uint32_t v = 0; v < brush.vertexCount; ++v) {
            const Vec3 w = map.vertices[brush.firstVertex + v];
            centre = centre + Vec3{w.x / brush.vertexCount, w.y / brush.vertexCount, w.z / brush.vertexCount};
        }
        const scene::Primitive &p = node->primitives[0];
        // Positions are flat x, y, z triples, so the corner count is a third of the array.
        for (uint32_t i = 0; i < p.positions.size() / 3; ++i) {
            const Vec3 w = scene::worldPosition(*node, At(p.positions, i));
            // Each rendered corner is matched to its nearest reference vertex, so the check does
            // not depend on vertex order. It must lie within 0.01 world units.
            double best = 1e9;
            for (uint32_t v = 0; v < brush.vertexCount; ++v) {
                const Vec3 d = w - map.vertices[brush.firstVertex + v];
                best = std::min(best, std::sqrt(Dot(d, d)));
            }
            EXPECT_LT(best, 0.01);
        }
        ExpectFacing(*node, centre, expected.outward);
    }
    // A post-scale cannot be a node's scale: the corners carry it.
    EXPECT_EQ(NodeNamed(s, "Brush3")->rotation, (std::array<double, 4>{0, 0, 0, 1}));
    EXPECT_NE(NodeNamed(s, "Brush2")->rotation, (std::array<double, 4>{0, 0, 0, 1}));

    const scene::Node *light = NodeNamed(s, "Light0");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->kind, scene::NodeKind::Actor);
    EXPECT_EQ(light->className, "Light");
    EXPECT_TRUE(light->primitives.empty());
    EXPECT_EQ(light->translation, (Vec3{1, 2, 3}));
    EXPECT_FLOAT_EQ(light->lightRadius, 25.0f * 8);
    EXPECT_LT(light->lightColour[0], 0.01f); // hue 170 of 256 is blue
    EXPECT_LT(light->lightColour[1], 0.02f);
    EXPECT_FLOAT_EQ(light->lightColour[2], 1.0f);
}

// One wall polygon is repeated with different flags. Every copy must resolve to the fixture's
// 64×32 texture, and each set of flags gives its own material.
TEST(DocumentScene, TextureCoordinatesUseTheRealSizeAndMaterialsFollowTheFlags) {
    MadeTextures made;
    Poly wall;
    wall.corners = {{0, 0, 0}, {0, 100, 0}, {0, 100, 50}, {0, 0, 50}};
    wall.normal = {1, 0, 0}; // the corners' cross product points along -X: the builder turns them round
    wall.origin = {0, 10, 5};
    wall.u = {0, 1, 0};
    wall.v = {0, 0, -0.5};
    wall.panU = 3;
    wall.panV = -7;
    wall.texture = "Made.Bricks";
    std::vector<Poly> polys = {wall};
    // The materials follow this order: index 0 is the full-named wall, and indices 1 to 5 are
    // these flags in turn, which lines them up with the expected table below.
    for (uint32_t flags : {0x2u, 0x400000u, 0x100u, 0x4u, 0x40u}) {
        Poly p = wall;
        p.texture = "Bricks"; // named alone, as editors write it
        p.flags = flags;
        polys.push_back(p);
    }
    auto parser = Parse(Map(Actor("Brush", "Brush0", "", {}) +
                            Actor("Brush", "Wall", "CsgOper=CSG_Add\nLocation=(X=5,Y=6,Z=7)\n", polys)));
    scene::TextureSearch search;
    search.folders = {made.folder};
    const scene::Scene s = scene::buildDocumentScene(parser->Tree, search);
    ASSERT_EQ(s.materials.size(), 6u) << Notes(s);
    for (const scene::Material &m : s.materials) {
        // This passes only when the material's texture is "Bricks" or empty.
        EXPECT_EQ(m.texture, m.texture == "Bricks" ? "Bricks" : "");
        EXPECT_EQ(m.package, "Made");
        // The fixture texture's real size is 64×32. The UV check below divides by exactly these
        // numbers.
        EXPECT_EQ(m.width, 64u);
        EXPECT_EQ(m.height, 32u);
        ASSERT_EQ(m.source, scene::Material::Source::Decoded);
        ASSERT_EQ(m.levels.size(), 1u);
        const scene::Picture &pic = m.levels[0];
        ASSERT_EQ(pic.rgba.size(), 64u * 32 * 4);
        // Pixel (5, 2) holds index 7: red 7, blue 248.
        const uint8_t *px = &pic.rgba[(2 * 64 + 5) * 4];
        EXPECT_EQ(px[0], 7);
        EXPECT_EQ(px[1], 0);
        EXPECT_EQ(px[2], 248);
    }
    const struct {
        scene::Blend blend;
        bool unlit, twoSided;
    } expected[] = {{scene::Blend::Opaque, false, false}, {scene::Blend::Masked, false, false},
                    {scene::Blend::Opaque, true, false},  {scene::Blend::Opaque, false, true},
                    {scene::Blend::Translucent, false, false}, {scene::Blend::Modulated, false, false}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(s.materials[i].blend, expected[i].blend) << i;
        EXPECT_EQ(s.materials[i].unlit, expected[i].unlit) << i;
        EXPECT_EQ(s.materials[i].twoSided, expected[i].twoSided) << i;
    }

    const scene::Node *node = NodeNamed(s, "Wall");
    ASSERT_NE(node, nullptr);
    // Each of the six materials gets its own primitive on the node, and each primitive holds the
    // quad's 4 corners.
    ASSERT_EQ(node->primitives.size(), 6u);
    for (const scene::Primitive &p : node->primitives) {
        ASSERT_EQ(p.positions.size() / 3, 4u);
        for (uint32_t i = 0; i < 4; ++i) {
            const Vec3 brushSpace = At(p.positions, i); // no pivot, no rotation: local is the brush's space
            // u is the offset from origin along the u axis plus panU, and v is the same along the
            // v axis plus panV. Corner (0, 100, 50) gives u = 90 + 3 = 93 and v = 45 × -0.5 - 7 =
            // -29.5, which become 93/64 and -29.5/32.
            const double u = (brushSpace.y - 10) * 1 + 3, v = (brushSpace.z - 5) * -0.5 - 7;
            EXPECT_NEAR(p.uvs[2 * i], u / 64, 1e-6);
            EXPECT_NEAR(p.uvs[2 * i + 1], v / 32, 1e-6);
            // Every corner carries the declared +X normal. The triangle below is wound along +X
            // too, though the written corners wind along -X.
            EXPECT_EQ(At(p.normals, i), (Vec3{1, 0, 0}));
        }
        const Vec3 a = At(p.positions, p.indices[0]), b = At(p.positions, p.indices[1]),
                   c = At(p.positions, p.indices[2]);
        EXPECT_GT(Cross(b - a, c - a).x, 0);
    }
    EXPECT_EQ(node->translation, (Vec3{5, 6, 7}));
}

// One good triangle is copied with broken corners and with textures that cannot be fully resolved.
// Bad geometry must be dropped and counted in notes, while texture trouble keeps the polygon but
// marks its material.
TEST(DocumentScene, BadPolygonsAndTexturesAreLeftOutAndSaid) {
    MadeTextures made;
    Poly good;
    good.corners = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
    good.normal = {0, 0, 1};
    good.texture = "Small";
    const struct {
        const char *what;
        std::vector<Vec3> corners;
        const char *texture;
        const char *note;
    } cases[] = {
        {"two corners", {{0, 0, 0}, {1, 0, 0}}, "Small", "fewer than 3 corners"},
        {"in a line", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, "Small", "no area"},
        {"same point", {{4, 4, 4}, {4, 4, 4}, {4, 4, 4}}, "Small", "no area"},
        {"infinite", {{0, 0, 0}, {HUGE_VAL, 0, 0}, {0, 1, 0}}, "Small", "not a number"},
    };
    std::vector<Poly> polys = {good};
    for (const auto &c : cases) {
        Poly p = good;
        p.corners = c.corners;
        polys.push_back(p);
    }
    // These three differ from the good polygon only in their texture: the first names a package
    // that is not in the folder, the second a texture of size 0, and the third a name the package
    // does not hold.
    Poly lost = good, empty = good, stray = good;
    lost.texture = "Nowhere.Lost";
    empty.texture = "Empty";
    stray.texture = "Missing";
    polys.push_back(lost);
    polys.push_back(empty);
    polys.push_back(stray);
    // A brush flattened to nothing by its scale.
    std::string text = Map(Actor("Brush", "Brush0", "", {}) + Actor("Brush", "Odd", "CsgOper=CSG_Add\n", polys) +
                           Actor("Brush", "Flat", "CsgOper=CSG_Add\nMainScale=(Scale=(X=0,Y=1,Z=1))\n", BoxFaces(0, 8)));
    // A vertex that is not a number at all.
    text.insert(text.find("End PolyList"), "Begin Polygon\nVertex nan,0,0\nVertex 1,0,0\nVertex 0,1,0\nEnd Polygon\n");
    auto parser = Parse(text);
    scene::TextureSearch search;
    search.folders = {made.folder};
    const scene::Scene s = scene::buildDocumentScene(parser->Tree, search);
    const scene::Node *node = NodeNamed(s, "Odd");
    ASSERT_NE(node, nullptr);
    size_t triangles = 0;
    for (const scene::Primitive &p : node->primitives) triangles += p.indices.size() / 3;
    // Every kept polygon is a single triangle, so 4 triangles means exactly those four polygons
    // survived.
    EXPECT_EQ(triangles, 4u) << Notes(s); // the good one, the lost, the empty and the stray texture's
    for (const auto &c : cases) EXPECT_TRUE(HasNote(s, c.note)) << c.what;
    EXPECT_TRUE(HasNote(s, "Odd: 2 polygons left out (a corner that is not a number)")) << Notes(s);
    // The counts add up from the cases: one polygon with two corners, and two with no area (the
    // line and the repeated point).
    EXPECT_TRUE(HasNote(s, "Odd: 1 polygon left out (fewer than 3 corners)")) << Notes(s);
    EXPECT_TRUE(HasNote(s, "Odd: 2 polygons left out (no area)")) << Notes(s);
    EXPECT_TRUE(HasNote(s, "texture package Nowhere not found")) << Notes(s);
    EXPECT_TRUE(HasNote(s, "Made.Empty has size 0")) << Notes(s);
    EXPECT_TRUE(HasNote(s, "texture Missing not found")) << Notes(s);
    EXPECT_TRUE(HasNote(s, "actor Flat: its rotation or scale is not usable")) << Notes(s);
    ASSERT_NE(NodeNamed(s, "Flat"), nullptr);
    EXPECT_TRUE(NodeNamed(s, "Flat")->primitives.empty());
    // A transform that cannot be used reaches neither the primitives nor the node, which keeps
    // unit scale.
    EXPECT_EQ(NodeNamed(s, "Flat")->scale, (Vec3{1, 1, 1}));
    for (const scene::Primitive &p : node->primitives)
        for (float f : p.uvs) EXPECT_TRUE(std::isfinite(f));
    // Materials are keyed by texture name. A name with no material would default-construct an
    // entry here and fail the comparison.
    std::map<std::string, scene::Material::Source> sources;
    for (const scene::Material &m : s.materials) sources[m.texture] = m.source;
    EXPECT_EQ(sources["Lost"], scene::Material::Source::Missing);
    EXPECT_EQ(sources["Missing"], scene::Material::Source::Missing);
    EXPECT_EQ(sources["Empty"], scene::Material::Source::Stripped);
    EXPECT_EQ(sources["Small"], scene::Material::Source::Decoded);
}

// Sizes of every texture in the game folder's packages, by lower-case name,
// read straight from the packages.
std::map<std::string, std::pair<uint32_t, uint32_t>> RealSizes() {
    // Each file under Textures is opened as a package. Files whose textures cannot be listed are
    // skipped.
    std::map<std::string, std::pair<uint32_t, uint32_t>> sizes;
    for (const auto &e : std::filesystem::directory_iterator(scenetest::GameFolder() + "/Textures")) {
        pkg::TPackageUTX p(e.path().string());
        if (!p.List_Textures()) continue;
        // Keys are lower-case "package.texture" built from the file's stem. emplace keeps the
        // first size if a name repeats.
        const std::string package = corvane::lowerAscii(e.path().stem().string());
        for (int32_t i = 0; i < p.TextureCount; ++i) {
            // The size properties: a stripped texture keeps them and no levels.
            const pkg::TPropUT *u = p.Textures[size_t(i)]->Property_Find("USize");
            const pkg::TPropUT *v = p.Textures[size_t(i)]->Property_Find("VSize");
            if (u != nullptr && v != nullptr)
                sizes.emplace(package + "." + corvane::lowerAscii(p.Texture_Caption(i)),
                              std::make_pair(uint32_t(u->Value), uint32_t(v->Value)));
        }
    }
    return sizes;
}

TEST(PackageScene, Deck16LevelHasEveryVisibleSurfaceOnceWithRealTextureSizes) {
    SKIP_WITHOUT(scenetest::Deck16Map());
    scene::TextureSearch search;
    search.gameFolder = scenetest::GameFolder();
    scene::Scene s;
    std::string error;
    ASSERT_TRUE(scene::buildPackageScene(scenetest::Deck16Map(), search, s, error)) << error;

    pkg::TPackageUT file(scenetest::Deck16Map());
    pkg::MapLevel level;
    ASSERT_TRUE(pkg::readMapLevel(file, level, error)) << error;
    ASSERT_TRUE(level.HasGeometry);
    std::map<int32_t, size_t> trianglesOf; // visible surfaces with polygons: their triangles
    // This is the reference count. Each BSP node with n ≥ 3 vertices is a fan of n - 2 triangles,
    // summed per surface because several nodes can share a surface, and surfaces carrying either
    // flag bit are left out.
    for (const pkg::MapBspNode &n : level.Geometry.Nodes)
        if (!(level.Geometry.Surfaces[size_t(n.Surface)].PolyFlags & (0x1u | 0x4000000u)) && n.VertexCount >= 3)
            trianglesOf[n.Surface] += n.VertexCount - 2u;

    ASSERT_FALSE(s.nodes.empty());
    const scene::Node &levelNode = s.nodes[0];
    ASSERT_EQ(levelNode.kind, scene::NodeKind::Level);
    // Comparing the set's size with the list's size checks that no surface index appears twice in
    // the level node.
    EXPECT_EQ(std::set<int32_t>(levelNode.surfaces.begin(), levelNode.surfaces.end()).size(),
              levelNode.surfaces.size());
    std::map<int32_t, size_t> exported;
    for (const scene::Primitive &p : levelNode.primitives)
        for (uint32_t slot : p.surface) ++exported[levelNode.surfaces[slot]];
    EXPECT_EQ(exported, trianglesOf);
    EXPECT_GT(exported.size(), 500u);

    const auto sizes = RealSizes();
    size_t textured = 0;
    // A material whose name is in no package must be Missing. One that is found must carry the
    // package's own size and be Stripped.
    for (const scene::Material &m : s.materials) {
        if (m.texture.empty()) continue;
        auto real = sizes.find(corvane::lowerAscii(m.package + "." + m.texture));
        if (real == sizes.end()) {
            EXPECT_EQ(m.source, scene::Material::Source::Missing) << m.package << "." << m.texture;
            continue;
        }
        ++textured;
        EXPECT_EQ(m.width, real->second.first) << m.texture;
        EXPECT_EQ(m.height, real->second.second) << m.texture;
        EXPECT_EQ(m.source, scene::Material::Source::Stripped) << m.texture; // the corpus keeps no pixels
    }
    EXPECT_GT(textured, 20u);
    EXPECT_TRUE(HasNote(s, "stripped")) << Notes(s);

    // Movers are nodes of their own; every actor without a brush is an empty node.
    size_t movers = 0, marks = 0, expectedMovers = 0, expectedMarks = 0;
    for (const scene::Node &n : s.nodes) {
        movers += n.kind == scene::NodeKind::Mover;
        marks += n.kind == scene::NodeKind::Actor;
        if (n.kind == scene::NodeKind::Mover) {
            EXPECT_FALSE(n.primitives.empty()) << n.name;
        }
    }
    // A mover is an actor with a brush whose class name contains "Mover". An actor without a brush
    // (Brush < 0) is expected as an empty Actor node.
    for (const pkg::MapActor &a : level.Actors) {
        expectedMovers += a.Brush >= 0 && a.ClassName.find("Mover") != std::string::npos;
        expectedMarks += a.Brush < 0;
    }
    EXPECT_GT(expectedMovers, 0u);
    EXPECT_EQ(movers, expectedMovers);
    EXPECT_EQ(marks, expectedMarks);
}

TEST(DocumentScene, Deck16T3dHasANodePerActorAndTheSameSizesAsItsPackages) {
    SKIP_WITHOUT(scenetest::Deck16T3d());
    auto parser = Parse(scenetest::ReadText(scenetest::Deck16T3d()));
    scene::TextureSearch search;
    search.gameFolder = scenetest::GameFolder();
    const scene::Scene s = scene::buildDocumentScene(parser->Tree, search);
    // The count is fixed for this corpus map, one node per actor.
    EXPECT_EQ(s.nodes.size(), 744u);
    size_t brushes = 0;
    // Only brush nodes carry a CSG name, so counting non-empty csg must match the geometry's brush
    // count.
    for (const scene::Node &n : s.nodes) brushes += !n.csg.empty();
    EXPECT_EQ(brushes, geometry::buildGeometry(parser->Tree).brushes.size());
    const auto sizes = RealSizes();
    size_t found = 0;
    for (const scene::Material &m : s.materials) {
        // Materials that are Missing are skipped. Every other material must exist in RealSizes
        // with the same width and height.
        if (m.texture.empty() || m.source == scene::Material::Source::Missing) continue;
        ++found;
        auto real = sizes.find(corvane::lowerAscii(m.package + "." + m.texture));
        ASSERT_NE(real, sizes.end()) << m.texture;
        EXPECT_EQ(std::make_pair(m.width, m.height), real->second) << m.texture;
    }
    EXPECT_GT(found, 20u);
}

// With mipLevels every stored level is decoded. With decodePixels off, no pixels are kept but the
// size still is.
TEST(DocumentScene, EveryMipLevelOrNoPixelsAsTheSearchAsks) {
    const std::string folder = Corpus() + "/packages";
    SKIP_WITHOUT(folder + "/lgd_C4.u");
    Poly p;
    p.corners = {{0, 0, 0}, {0, 32, 0}, {0, 32, 64}};
    p.normal = {-1, 0, 0};
    p.texture = "lgd_C4.C4Timer_Digit5"; // 32x64 with 7 levels
    auto parser = Parse(Map(Actor("Brush", "Brush0", "", {}) + Actor("Brush", "Wall", "CsgOper=CSG_Add\n", {p})));
    scene::TextureSearch search;
    search.folders = {folder};
    search.mipLevels = true;
    scene::Scene s = scene::buildDocumentScene(parser->Tree, search);
    ASSERT_EQ(s.materials.size(), 1u) << Notes(s);
    const scene::Material &m = s.materials[0];
    ASSERT_EQ(m.source, scene::Material::Source::Decoded) << Notes(s);
    ASSERT_EQ(m.levels.size(), 7u);
    for (size_t i = 0; i < m.levels.size(); ++i) {
        // Each level halves its size, clamped at 1. Level 6 gives a width of 32 >> 6 = 0, raised
        // to 1, and a height of 64 >> 6 = 1.
        EXPECT_EQ(m.levels[i].width, std::max(1u, 32u >> i)) << i;
        EXPECT_EQ(m.levels[i].height, std::max(1u, 64u >> i)) << i;
        EXPECT_EQ(m.levels[i].rgba.size(), size_t(m.levels[i].width) * m.levels[i].height * 4) << i;
    }

    // The same tree is built again. Only the search changes, so any difference in the material
    // comes from these two switches.
    search.mipLevels = false;
    search.decodePixels = false;
    s = scene::buildDocumentScene(parser->Tree, search);
    ASSERT_EQ(s.materials.size(), 1u);
    EXPECT_EQ(s.materials[0].source, scene::Material::Source::Stripped);
    EXPECT_TRUE(s.materials[0].levels.empty());
    EXPECT_EQ(s.materials[0].width, 32u); // the size still comes from the package
    EXPECT_EQ(s.materials[0].height, 64u);
}

} // namespace
