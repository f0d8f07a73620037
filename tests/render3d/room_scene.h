// A small hand-made scene for the renderer's tests: a room 512 units wide
// around the origin whose walls each carry their own material and actor, and
// a masked pane and a translucent pane in it.
#pragma once

#include <array>
#include <string>

#include "map_scene.h"

namespace room {

// Actors of the room's surfaces.
enum : int32_t { kWallPlusX = 10, kWallPlusY = 11, kWallMinusX = 12, kWallMinusY = 13, kFloor = 14, kCeiling = 15, kPane = 20, kGlass = 21 };

constexpr std::array<uint8_t, 3> kRed{220, 40, 40}, kBlue{40, 40, 220}, kYellow{220, 220, 40}, kGreen{60, 160, 60},
    kMagenta{200, 40, 200}, kGlassBlue{0, 0, 160};
inline const char *kStrippedName = "StrippedWall";

inline scene::Material decoded(const std::string &name, std::initializer_list<std::array<uint8_t, 4>> texels,
                               uint32_t width, scene::Blend blend = scene::Blend::Opaque) {
    scene::Material m;
    m.texture = name;
    m.blend = blend;
    m.source = scene::Material::Source::Decoded;
    scene::Picture p;
    p.width = width;
    p.height = uint32_t(texels.size()) / width;
    for (const auto &t : texels) p.rgba.insert(p.rgba.end(), t.begin(), t.end());
    m.width = p.width;
    m.height = p.height;
    m.levels.push_back(std::move(p));
    return m;
}

// A quad a-b-c-d (corners in order) with uv (0,0) at a and (1,1) at c.
inline void addQuad(scene::Node &node, int32_t material, std::array<geometry::Vec3, 4> c, geometry::Vec3 normal,
                    int32_t actor) {
    const uint32_t surface = uint32_t(node.surfaces.size());
    node.surfaces.push_back(int32_t(surface));
    node.surfaceActors.push_back(actor);
    scene::Primitive p;
    p.material = material;
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        p.positions.insert(p.positions.end(), {float(c[size_t(i)].x), float(c[size_t(i)].y), float(c[size_t(i)].z)});
        p.normals.insert(p.normals.end(), {float(normal.x), float(normal.y), float(normal.z)});
        p.uvs.insert(p.uvs.end(), {uv[i][0], uv[i][1]});
    }
    p.indices = {0, 1, 2, 0, 2, 3};
    p.surface = {surface, surface};
    node.primitives.push_back(std::move(p));
}

inline scene::Scene make() {
    scene::Scene s;
    s.materials.push_back(decoded("Checker", {{220, 40, 40, 255}, {40, 40, 220, 255}, {40, 40, 220, 255}, {220, 40, 40, 255}}, 2));
    scene::Material stripped;
    stripped.texture = kStrippedName;
    stripped.width = stripped.height = 128;
    stripped.source = scene::Material::Source::Stripped;
    s.materials.push_back(stripped);
    s.materials.push_back(decoded("Yellow", {{220, 220, 40, 255}}, 1));
    s.materials.push_back(decoded("Green", {{60, 160, 60, 255}}, 1));
    // Masked: the left column (u < 0.5) is cut out.
    s.materials.push_back(decoded("Pane", {{0, 0, 0, 0}, {200, 40, 200, 255}, {0, 0, 0, 0}, {200, 40, 200, 255}}, 2,
                                  scene::Blend::Masked));
    s.materials.push_back(decoded("Glass", {{0, 0, 160, 255}}, 1, scene::Blend::Translucent));
    scene::Material untextured;
    s.materials.push_back(untextured);

    scene::Node level;
    level.kind = scene::NodeKind::Level;
    level.name = "Level";
    const double r = 256;
    addQuad(level, 0, {{{r, -r, r}, {r, r, r}, {r, r, -r}, {r, -r, -r}}}, {-1, 0, 0}, kWallPlusX);
    addQuad(level, 1, {{{r, r, r}, {-r, r, r}, {-r, r, -r}, {r, r, -r}}}, {0, -1, 0}, kWallPlusY);
    addQuad(level, 2, {{{-r, r, r}, {-r, -r, r}, {-r, -r, -r}, {-r, r, -r}}}, {1, 0, 0}, kWallMinusX);
    addQuad(level, 6, {{{-r, -r, r}, {r, -r, r}, {r, -r, -r}, {-r, -r, -r}}}, {0, 1, 0}, kWallMinusY);
    addQuad(level, 3, {{{-r, -r, -r}, {r, -r, -r}, {r, r, -r}, {-r, r, -r}}}, {0, 0, 1}, kFloor);
    addQuad(level, 3, {{{-r, -r, r}, {r, -r, r}, {r, r, r}, {-r, r, r}}}, {0, 0, -1}, kCeiling);
    s.nodes.push_back(std::move(level));

    // The pane stands at x = 128 over y 32..112 (u runs along +Y), placed by its node's translation.
    scene::Node pane;
    pane.kind = scene::NodeKind::Brush;
    pane.name = "Pane";
    pane.actor = kPane;
    pane.translation = {128, 0, 0};
    addQuad(pane, 4, {{{0, 32, 64}, {0, 112, 64}, {0, 112, -64}, {0, 32, -64}}}, {-1, 0, 0}, kPane);
    s.nodes.push_back(std::move(pane));

    // Glass in front of the yellow wall, over its middle.
    scene::Node glass;
    glass.kind = scene::NodeKind::Brush;
    glass.actor = kGlass;
    addQuad(glass, 5, {{{-200, 64, 64}, {-200, -64, 64}, {-200, -64, -64}, {-200, 64, -64}}}, {1, 0, 0}, kGlass);
    s.nodes.push_back(std::move(glass));

    s.bounds.add(geometry::Vec3{-r, -r, -r});
    s.bounds.add(geometry::Vec3{r, r, r});
    return s;
}

} // namespace room
