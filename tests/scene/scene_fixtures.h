// Made T3D documents and texture packages for the scene and glTF tests:
// polygons with their texture mapping, box brushes, actors, and a folder
// holding one package of known textures.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "map_scene.h"
#include "package_maker.h"
#include "scene_test_support.h"

namespace scenetest {

using geometry::Vec3;

inline Vec3 At(const std::vector<float> &xyz, uint32_t i) { return {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]}; }
inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline std::string V(Vec3 p) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.6f,%.6f,%.6f", p.x, p.y, p.z);
    return buf;
}

struct Poly {
    std::vector<Vec3> corners;
    Vec3 normal;
    std::string texture; // "" for none
    uint32_t flags = 0;
    Vec3 origin, u{1, 0, 0}, v{0, 1, 0};
    int panU = 0, panV = 0;
};

inline std::string PolyText(const Poly &p) {
    std::string out = "Begin Polygon";
    if (!p.texture.empty()) out += " Texture=" + p.texture;
    if (p.flags) out += " Flags=" + std::to_string(p.flags);
    out += "\nOrigin " + V(p.origin) + "\nNormal " + V(p.normal) + "\nPan U=" + std::to_string(p.panU) +
           " V=" + std::to_string(p.panV) + "\nTextureU " + V(p.u) + "\nTextureV " + V(p.v) + "\n";
    for (const Vec3 &c : p.corners) out += "Vertex " + V(c) + "\n";
    return out + "End Polygon\n";
}

// The six faces of a box from lo to hi, corners in the editor's order (their
// cross product points out of the box), normals outward.
inline std::vector<Poly> BoxFaces(double lo, double hi, const std::string &texture = {}) {
    const double a = lo, b = hi;
    const Vec3 faces[6][4] = {
        {{a, a, b}, {b, a, b}, {b, b, b}, {a, b, b}}, {{a, b, a}, {b, b, a}, {b, a, a}, {a, a, a}},
        {{a, b, a}, {a, b, b}, {b, b, b}, {b, b, a}}, {{b, a, a}, {b, a, b}, {a, a, b}, {a, a, a}},
        {{b, b, a}, {b, b, b}, {b, a, b}, {b, a, a}}, {{a, a, a}, {a, a, b}, {a, b, b}, {a, b, a}}};
    const Vec3 normals[6] = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};
    std::vector<Poly> polys;
    for (int f = 0; f < 6; ++f) {
        Poly p;
        p.corners.assign(faces[f], faces[f] + 4);
        p.normal = normals[f];
        p.texture = texture;
        p.origin = faces[f][0];
        polys.push_back(p);
    }
    return polys;
}

inline std::string Actor(const std::string &cls, const std::string &name, const std::string &pairs,
                  const std::vector<Poly> &polys) {
    std::string out = "Begin Actor Class=" + cls + " Name=" + name + "\n" + pairs;
    if (!polys.empty()) {
        out += "Begin Brush Name=Model_" + name + "\nBegin PolyList\n";
        for (const Poly &p : polys) out += PolyText(p);
        out += "End PolyList\nEnd Brush\n";
    }
    return out + "End Actor\n";
}

inline std::string Map(const std::string &actors) { return "Begin Map\n" + actors + "End Map\n"; }

// A textures folder holding one made package with a 64x32 P8 texture, a
// 16x16 one and one of size 0.
struct MadeTextures {
    scenetest::ScratchDir dir;
    std::string folder = dir.File("tex");
    MadeTextures() {
        browser_test::TPackageMaker maker;
        const int palette = maker.AddPalette("Pal", [](int i) { return uint32_t(i) << 16 | uint32_t(255 - i); });
        maker.AddTexture("Bricks", 64, 32, palette, [](int x, int y) { return (x + y) % 256; });
        maker.AddTexture("Small", 16, 16, palette, [](int, int) { return 7; });
        maker.AddTexture("Empty", 0, 0, palette, [](int, int) { return 0; });
        dir.Write("tex/Made.utx", maker.Build());
    }
};

} // namespace scenetest
