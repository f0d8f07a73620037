// DM-Deck16 seen from its first PlayerStart, rendered offscreen. The corpus
// keeps the map's texture packages stripped (sizes without pixels), so its
// surfaces draw as placeholders, whose colours follow from the texture's
// name: the picture's centre must show the placeholder of the texture the
// pick finds there. (Decoded texture colours are checked on the hand-made room.)
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <set>

#include "include_utpackage.h"
#include "map_geometry.h"
#include "map_level.h"
#include "map_scene.h"
#include "placeholder.h"
#include "scene_picture.h"
#include "map_document.h"
#include "parser.h"
#include "text_bytes.h"

namespace {

const std::string kCorpus = CORVANE_CORPUS_DIR;
const std::string kDeck16 = kCorpus + "/game/Maps/DM-Deck16][.unr";

double dot(geometry::Vec3 a, geometry::Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
geometry::Vec3 cross(geometry::Vec3 a, geometry::Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Distance along the ray to convex polygon points, or a negative number when it misses.
double rayHit(geometry::Vec3 origin, geometry::Vec3 direction, const std::vector<geometry::Vec3> &points) {
    if (points.size() < 3) return -1;
    geometry::Vec3 normal{};
    for (size_t i = 0; i < points.size(); ++i) {
        const geometry::Vec3 a = points[i], b = points[(i + 1) % points.size()];
        normal = normal + geometry::Vec3{(a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y)};
    }
    const double facing = dot(direction, normal);
    if (std::fabs(facing) < 1e-9) return -1;
    const double t = dot(points[0] - origin, normal) / facing;
    if (t <= 0) return -1;
    const geometry::Vec3 hit{origin.x + direction.x * t, origin.y + direction.y * t, origin.z + direction.z * t};
    double sign = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const double side = dot(cross(points[(i + 1) % points.size()] - points[i], hit - points[i]), normal);
        if (std::fabs(side) < 1e-6) continue;
        if (sign == 0) sign = side;
        else if ((side > 0) != (sign > 0)) return -1;
    }
    return t;
}

} // namespace

TEST(CorpusMap, Deck16FromItsFirstPlayerStartShowsTexturedSurfacesAndPicksTheBrushAhead) {
    if (!std::filesystem::exists(kDeck16)) GTEST_SKIP() << "corpus map absent: " << kDeck16;
    scene::TextureSearch search;
    search.gameFolder = kCorpus + "/game";
    scene::Scene built;
    std::string error;
    ASSERT_TRUE(scene::buildPackageScene(kDeck16, search, built, error)) << error;

    const scene::Node *start = nullptr;
    for (const scene::Node &node : built.nodes)
        if (node.kind == scene::NodeKind::Actor && node.className == "PlayerStart") {
            start = &node;
            break;
        }
    ASSERT_NE(start, nullptr);
    // The yaw of a rotation about Z alone.
    const auto &q = start->rotation;
    const double yaw = std::atan2(2 * (q[3] * q[2] + q[0] * q[1]), 1 - 2 * (q[1] * q[1] + q[2] * q[2])) * 180 / std::numbers::pi;

    render3d::PictureRequest request;
    request.from = start->translation;
    request.yaw = yaw;
    request.width = 320;
    request.height = 180;
    request.filtering = render3d::Filtering::Nearest;
    render3d::ScenePicture picture;
    if (!render3d::renderScenePicture(built, request, picture, error)) GTEST_SKIP() << error;

    // Not blank: many colours, and the background only where the map has no wall.
    std::set<uint32_t> colours;
    size_t background = 0;
    const uint32_t corner = uint32_t(picture.rgba[0]) | picture.rgba[1] << 8 | picture.rgba[2] << 16;
    for (size_t i = 0; i < picture.rgba.size(); i += 4) {
        const uint32_t c = uint32_t(picture.rgba[i]) | picture.rgba[i + 1] << 8 | picture.rgba[i + 2] << 16;
        colours.insert(c);
        background += c == corner;
    }
    EXPECT_GT(colours.size(), 20u);
    EXPECT_LT(background, picture.rgba.size() / 4 / 10);

    // The centre shows the texture the pick finds there, as its placeholder.
    ASSERT_TRUE(picture.centre.hit);
    ASSERT_GE(picture.centre.material, 0);
    const scene::Material &material = built.materials[size_t(picture.centre.material)];
    EXPECT_EQ(material.source, scene::Material::Source::Stripped) << material.texture;
    const auto placeholder = scene::placeholderColours(material.texture);
    const size_t at = (size_t(picture.height / 2) * size_t(picture.width) + size_t(picture.width / 2)) * 4;
    bool shaded = false;
    for (const auto &texel : placeholder) {
        const size_t k = size_t(std::max_element(texel.begin(), texel.end()) - texel.begin());
        const double shade = picture.rgba[at + k] / double(texel[k]);
        bool all = shade >= render3d::kLeastShade - 0.02 && shade <= 1.01;
        for (size_t c = 0; c < 3; ++c) all = all && std::fabs(picture.rgba[at + c] - shade * texel[c]) <= 3;
        shaded = shaded || all;
    }
    EXPECT_TRUE(shaded) << int(picture.rgba[at]) << "," << int(picture.rgba[at + 1]) << "," << int(picture.rgba[at + 2]);

    // The pick names the brush whose polygon the centre ray meets first (the
    // map's own brushes, read independently of the scene).
    ASSERT_GE(picture.centre.actor, 0);
    pkg::TPackageUT file(kDeck16);
    pkg::MapLevel level;
    ASSERT_TRUE(pkg::readMapLevel(file, level, error)) << error;
    const pkg::MapActor &picked = level.Actors[size_t(picture.centre.actor)];
    EXPECT_EQ(picked.ClassName, "Brush");
    auto parser = std::make_unique<t3d::TParser>();
    pkg::MapDocumentSummary summary;
    ASSERT_TRUE(pkg::loadMapDocument(kDeck16, *parser, summary)) << summary.Error;
    const geometry::MapGeometry map = geometry::buildGeometry(parser->Tree);
    // The ray through the centre pixel's middle, half a pixel right of and
    // below the picture's centre (it matters where a wall is seen at a slant).
    render3d::FlyCamera camera;
    camera.setAngles(yaw, 0);
    const double tanH = std::tan(camera.fieldOfView() / 2 * std::numbers::pi / 180);
    const double across = (2 * (picture.width / 2 + 0.5) / picture.width - 1) * tanH;
    const double down = (2 * (picture.height / 2 + 0.5) / picture.height - 1) * tanH * picture.height / picture.width;
    const geometry::Vec3 f = camera.forward(), r = camera.right(), u = camera.up();
    const geometry::Vec3 ray{f.x + r.x * across - u.x * down, f.y + r.y * across - u.y * down,
                             f.z + r.z * across - u.z * down};
    double nearest = 1e30;
    std::string nearestName;
    for (const geometry::Brush &brush : map.brushes) {
        if (brush.kind == geometry::BrushKind::Builder || brush.kind == geometry::BrushKind::NonSolid) continue;
        for (uint32_t p = brush.firstPolygon; p < brush.firstPolygon + brush.polygonCount; ++p) {
            const double t = rayHit(start->translation, ray, map.polygonPoints(p));
            if (t > 0 && t < nearest) {
                nearest = t;
                nearestName = map.actors[size_t(brush.actor)].name;
            }
        }
    }
    EXPECT_TRUE(corvane::sameWithoutCase(picked.Name, nearestName)) << picked.Name << " vs " << nearestName;
}
