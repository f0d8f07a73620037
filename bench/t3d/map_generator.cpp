#include "map_generator.h"

#include <cstdio>
#include <random>

namespace bench {
namespace {

// Editor-style coordinate: sign, five integer digits, six decimals.
void Coordinate(std::string &out, double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%+013.6f", v);
    out += buf;
}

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

void LightActor(std::string &out, int n, std::mt19937 &rng) {
    std::uniform_real_distribution<double> pos(-4096, 4096);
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
                  int(rng() % 8), pos(rng), pos(rng), pos(rng), int(rng() % 65536) - 32768,
                  int(rng() % 65536) - 32768, 0.25 + double(rng() % 100) / 25.0, n);
    out += buf;
}

void BrushActor(std::string &out, int n, std::mt19937 &rng) {
    std::uniform_real_distribution<double> pos(-4096, 4096);
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "Begin Actor Class=Brush Name=Brush%d\r\n"
                  "    CsgOper=CSG_Subtract\r\n"
                  "    MainScale=(SheerAxis=SHEER_ZX)\r\n"
                  "    PostScale=(SheerAxis=SHEER_ZX)\r\n"
                  "    Level=LevelInfo'MyLevel.LevelInfo0'\r\n"
                  "    Tag=Brush\r\n"
                  "    Region=(Zone=LevelInfo'MyLevel.LevelInfo0',iLeaf=-1)\r\n"
                  "    Location=(X=%.6f,Y=%.6f,Z=%.6f)\r\n"
                  "    Begin Brush Name=Model%d\r\n"
                  "       Begin PolyList\r\n",
                  n, pos(rng), pos(rng), pos(rng), n);
    out += buf;
    const int polygons = 6 + int(rng() % 10);
    for (int p = 0; p < polygons; ++p) {
        std::snprintf(buf, sizeof buf, "          Begin Polygon Item=OUTSIDE Texture=Wall%d Flags=%d Link=%d\r\n",
                      int(rng() % 40), 32 << (rng() % 4), p);
        out += buf;
        const char *in = "             ";
        double s = double(16 << (rng() % 5));
        Vector(out, in, "Origin   ", -s, s, 8);
        Vector(out, in, "Normal   ", 0, 0, 1);
        Vector(out, in, "TextureU ", 0, 1, 0);
        Vector(out, in, "TextureV ", -1, 0, 0);
        const int vertices = 3 + int(rng() % 4);
        for (int v = 0; v < vertices; ++v) Vector(out, in, "Vertex   ", pos(rng), pos(rng), s);
        out += "             Pan      U=";
        out += std::to_string(int(rng() % 64));
        out += " V=";
        out += std::to_string(int(rng() % 64));
        out += "\r\n          End Polygon\r\n";
    }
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
    for (int n = 0; out.size() < minBytes; ++n) {
        if (n % 3 == 0)
            LightActor(out, n, rng);
        else
            BrushActor(out, n, rng);
    }
    out += "End Map\r\n";
    return out;
}

} // namespace bench
