#include "map_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace bench {
namespace {

// Editor-style coordinate: sign, five integer digits, six decimals.
void Coordinate(std::string &out, double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%+013.6f", v);
    out += buf;
}

struct Vec3 {
    double x, y, z;
};

void Vector(std::string &out, const char *indent, const char *name, double x, double y, double z) {
    out += indent;
    out += name;
    Coordinate(out, x);
    out += ',';
    Coordinate(out, y);
    out += ',';
    Coordinate(out, z);
    out += "\r\n";
}

// Where actors stand: a square of the plan that grows with the document, so
// a bigger map is a wider level rather than a denser heap, and a band of
// heights as in a level of a few floors.
struct Layout {
    double halfWidth = 2048;
    double halfHeight = 1024;
};

double Snapped(double v, double grid) { return std::round(v / grid) * grid; }

void LightActor(std::string &out, int n, std::mt19937 &rng, const Layout &layout) {
    std::uniform_real_distribution<double> plan(-layout.halfWidth, layout.halfWidth);
    std::uniform_real_distribution<double> height(-layout.halfHeight, layout.halfHeight);
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "Begin Actor Class=Light Name=Light%d\r\n"
                  "    LightBrightness=%d\r\n"
                  "    LightHue=%d\r\n"
                  "    LightRadius=%d\r\n"
                  "    bStatic=true\r\n"
                  "    Level=LevelInfo'MyLevel.LevelInfo0'\r\n"
                  "    Tag=\"Light\"\r\n"
                  "    Region=(Zone=ZoneInfo'MyLevel.ZoneInfo%d',iLeaf=%d,ZoneNumber=%d)\r\n"
                  "    Location=(X=%.6f,Y=%.6f,Z=%.6f)\r\n"
                  "    Rotation=(Pitch=%d,Yaw=%d,Roll=0)\r\n"
                  "    DrawScale=%.6f\r\n"
                  "    Name=Light%d\r\n"
                  "End Actor\r\n",
                  n, int(rng() % 256), int(rng() % 256), 8 + int(rng() % 64), int(rng() % 8), int(rng() % 4000),
                  int(rng() % 8), plan(rng), plan(rng), height(rng), int(rng() % 65536) - 32768,
                  int(rng() % 65536) - 32768, 0.25 + double(rng() % 100) / 25.0, n);
    out += buf;
}

void Polygon(std::string &out, int link, std::mt19937 &rng, const Vec3 &normal, const Vec3 &u, const Vec3 &v,
             const std::vector<Vec3> &points) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "          Begin Polygon Item=OUTSIDE Texture=Wall%d Flags=%d Link=%d\r\n",
                  int(rng() % 40), 32 << (rng() % 4), link);
    out += buf;
    const char *in = "             ";
    Vector(out, in, "Origin   ", points[0].x, points[0].y, points[0].z);
    Vector(out, in, "Normal   ", normal.x, normal.y, normal.z);
    Vector(out, in, "TextureU ", u.x, u.y, u.z);
    Vector(out, in, "TextureV ", v.x, v.y, v.z);
    for (const Vec3 &p : points) Vector(out, in, "Vertex   ", p.x, p.y, p.z);
    out += "             Pan      U=";
    out += std::to_string(int(rng() % 64));
    out += " V=";
    out += std::to_string(int(rng() % 64));
    out += "\r\n          End Polygon\r\n";
}

// A brush as a mapper builds one: a closed prism of 4 to 13 sides around its
// own origin (a pillar, a room, a column), its faces wound the same way and
// facing out, placed by Location. 6 to 15 polygons of 4 to 13 vertices.
void BrushActor(std::string &out, int n, std::mt19937 &rng, const Layout &layout) {
    std::uniform_real_distribution<double> plan(-layout.halfWidth, layout.halfWidth);
    std::uniform_real_distribution<double> height(-layout.halfHeight, layout.halfHeight);
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "Begin Actor Class=Brush Name=Brush%d\r\n"
                  "    CsgOper=%s\r\n"
                  "    MainScale=(SheerAxis=SHEER_ZX)\r\n"
                  "    PostScale=(SheerAxis=SHEER_ZX)\r\n"
                  "    Level=LevelInfo'MyLevel.LevelInfo0'\r\n"
                  "    Tag=Brush\r\n"
                  "    Region=(Zone=LevelInfo'MyLevel.LevelInfo0',iLeaf=-1)\r\n"
                  "    Location=(X=%.6f,Y=%.6f,Z=%.6f)\r\n"
                  "    Begin Brush Name=Model%d\r\n"
                  "       Begin PolyList\r\n",
                  n, rng() % 4 == 0 ? "CSG_Add" : "CSG_Subtract", Snapped(plan(rng), 16), Snapped(plan(rng), 16),
                  Snapped(height(rng), 16), n);
    out += buf;

    const int sides = 4 + int(rng() % 10);
    const double radius = double(64 << (rng() % 5)); // 64 to 1024 units
    const double half = double(32 << (rng() % 4));   // 64 to 512 units high
    const double turn = 6.283185307179586 / sides;
    std::vector<Vec3> ring(static_cast<size_t>(sides));
    for (int i = 0; i < sides; ++i)
        ring[size_t(i)] = {radius * std::cos(turn * (i + 0.5)), radius * std::sin(turn * (i + 0.5)), 0};
    std::vector<Vec3> face;
    int link = 0;
    for (int i = 0; i < sides; ++i) {
        const Vec3 &a = ring[size_t(i)], &b = ring[size_t((i + 1) % sides)];
        const double mid = turn * (i + 1);
        face = {{a.x, a.y, half}, {b.x, b.y, half}, {b.x, b.y, -half}, {a.x, a.y, -half}};
        Polygon(out, link++, rng, {std::cos(mid), std::sin(mid), 0}, {-std::sin(mid), std::cos(mid), 0}, {0, 0, -1},
                face);
    }
    face.clear();
    for (int i = 0; i < sides; ++i) face.push_back({ring[size_t(i)].x, ring[size_t(i)].y, half});
    Polygon(out, link++, rng, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, face);
    face.clear();
    for (int i = sides - 1; i >= 0; --i) face.push_back({ring[size_t(i)].x, ring[size_t(i)].y, -half});
    Polygon(out, link++, rng, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}, face);

    out += "       End PolyList\r\n    End Brush\r\n";
    std::snprintf(buf, sizeof buf, "    Brush=Model'MyLevel.Model%d'\r\n    Name=Brush%d\r\nEnd Actor\r\n", n, n);
    out += buf;
}

} // namespace

std::string GenerateMap(size_t minBytes) {
    std::mt19937 rng(20261215);
    std::string out;
    out.reserve(minBytes + (1 << 16));
    out += "Begin Map\r\n"
           "Begin Actor Class=LevelInfo Name=LevelInfo0\r\n"
           "    Title=\"Generated\"\r\n"
           "    Brightness=0.800000\r\n"
           "    bHighDetailMode=false\r\n"
           "    Name=LevelInfo0\r\n"
           "End Actor\r\n";
    // About 7.8 KB of text per brush with its share of lights; brushes about
    // 400 units apart.
    Layout layout;
    layout.halfWidth = std::clamp(std::sqrt(double(minBytes) / 7800.0) * 200.0, 2048.0, 30000.0);
    for (int n = 0; out.size() < minBytes; ++n) {
        if (n % 3 == 0)
            LightActor(out, n, rng, layout);
        else
            BrushActor(out, n, rng, layout);
    }
    out += "End Map\r\n";
    return out;
}

} // namespace bench
