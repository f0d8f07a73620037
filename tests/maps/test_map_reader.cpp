// The map reader on small packages made for each case: the editor's layout
// and value forms, and packages whose counts, sizes and references lie.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <filesystem>
#include <memory>

#include "map_document.h"
#include "map_level.h"
#include "map_objects.h"
#include "map_t3d.h"
#include "map_test_support.h"
#include "writer.h"

using namespace maptest;

namespace {

struct Read {
    bool Ok = false;
    std::string Error;
    pkg::MapLevel Level;
    std::string Text;
    std::string Warnings; // all of them, one a line
};

Read ReadMap(const ScratchDir &dir, const Bytes &file) {
    Read r;
    // A new file each time: rewriting one file in place makes some file
    // systems wait for the disk.
    static int counter = 0;
    const std::string path = dir.Write("map" + std::to_string(counter++) + ".unr", file);
    {
        pkg::TPackageUT package(path);
        r.Ok = pkg::readMapLevel(package, r.Level, r.Error);
    }
    std::filesystem::remove(path);
    if (r.Ok) pkg::writeMapT3D(r.Level, r.Text);
    for (const std::string &w : r.Level.Warnings) r.Warnings += w + "\n";
    return r;
}

// SmallMap with the texture inside two groups: Stone.Wall.Rough.
Bytes SmallMapWithGroups() {
    Bytes file = SmallMap();
    SetImportOuter(file, 0, -2); // Wall in Stone
    SetImportOuter(file, 2, -1); // Rough in Wall
    return file;
}

} // namespace

TEST(MapReader, WritesTheEditorsLayoutAndValueForms) {
    ScratchDir dir;
    Read r = ReadMap(dir, SmallMapWithGroups());
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Warnings, "");
    // Enumerations by name, other bytes as numbers; the first element of a
    // static array with its index; zero fields of structs left out; floats as
    // the editor's six decimals read back; a deleted actor's slot passed over;
    // the brush block before the Brush property; Name last.
    const std::string expected =
        "Begin Map\r\n"
        "    Begin Actor Class=LevelInfo Name=LevelInfo0\r\n"
        "        Title=\"Small\"\r\n"
        "        TimeSeconds=0.1\r\n"
        "        AIProfile(0)=5\r\n"
        "        Name=LevelInfo0\r\n"
        "    End Actor\r\n"
        "    Begin Actor Class=Light Name=Light0\r\n"
        "        LightEffect=LE_Cylinder\r\n"
        "        LightBrightness=200\r\n"
        "        bCorona=True\r\n"
        "        Skin=Texture'Stone.Wall.Rough'\r\n"
        "        Tag=Lamp\r\n"
        "        Paths(1)=3\r\n"
        "        Location=(X=16.0,Z=-8.25)\r\n"
        "        Rotation=(Yaw=16384)\r\n"
        "        Name=Light0\r\n"
        "    End Actor\r\n"
        "    Begin Actor Class=Brush Name=Brush0\r\n"
        "        CsgOper=CSG_Subtract\r\n"
        "        Location=(X=0.5)\r\n"
        "        Begin Brush Name=Model0\r\n"
        "            Begin PolyList\r\n"
        "                Begin Polygon Item=Sheet Texture=Rough Flags=4 Link=0\r\n"
        "                    Origin   0.0,0.0,0.0\r\n"
        "                    Normal   0.0,0.0,1.0\r\n"
        "                    Pan   U=8 V=-2 \r\n"
        "                    TextureU   1.0,0.0,0.0\r\n"
        "                    TextureV   0.0,-1.0,0.0\r\n"
        "                    Vertex   0.0,0.0,0.0\r\n"
        "                    Vertex   64.0,0.0,0.0\r\n"
        "                    Vertex   64.0,64.0,0.0\r\n"
        "                End Polygon\r\n"
        "                Begin Polygon Link=1\r\n"
        "                    Origin   0.0,0.0,0.0\r\n"
        "                    Normal   0.0,0.0,1.0\r\n"
        "                    TextureU   1.0,0.0,0.0\r\n"
        "                    TextureV   0.0,-1.0,0.0\r\n"
        "                    Vertex   0.0,0.0,0.0\r\n"
        "                    Vertex   64.0,64.0,0.0\r\n"
        "                    Vertex   0.0,64.0,0.0\r\n"
        "                End Polygon\r\n"
        "            End PolyList\r\n"
        "        End Brush\r\n"
        "        Brush=Model'MyLevel.Model0'\r\n"
        "        Name=Brush0\r\n"
        "    End Actor\r\n"
        "End Map\r\n";
    EXPECT_EQ(r.Text, expected);
    ASSERT_TRUE(r.Level.HasGeometry);
    const pkg::MapModel &g = r.Level.Geometry;
    EXPECT_EQ(g.Points.size(), 3u);
    EXPECT_EQ(g.Nodes.size(), 1u);
    EXPECT_EQ(g.Surfaces.size(), 1u);
    EXPECT_EQ(g.Verts.size(), 3u);
    EXPECT_EQ(g.Zones.size(), 1u);
    EXPECT_EQ(g.Points[1].X, 64.0f);
}

// A tag carries no index for an array's first element: it is written as
// Name(0) when a later element follows, or when the engine's class declares
// that array.
TEST(MapReader, FirstElementsOfArraysKeepTheirIndex) {
    ScratchDir dir;
    MapMaker m;
    m.AddLevel({m.AddActor("Dispatcher", "D", {IntTag("Count", 1), IntTag("Delays", 4), IntTag("Delays", 6, 2),
                                                IntTag("KeyPos", 7)})},
               0);
    Read r = ReadMap(dir, m.W.Build());
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_NE(r.Text.find("        Count=1\r\n        Delays(0)=4\r\n        Delays(2)=6\r\n        KeyPos(0)=7\r\n"),
              std::string::npos)
        << r.Text;
}

TEST(MapReader, DocumentIsTheTreeItsTextParsesTo) {
    ScratchDir dir;
    const std::string path = dir.Write("small.unr", SmallMap());
    auto parser = std::make_unique<t3d::TParser>();
    pkg::MapDocumentSummary summary;
    ASSERT_TRUE(pkg::loadMapDocument(path, *parser, summary)) << summary.Error;
    EXPECT_EQ(summary.countsText(), "3 actors, 1 brush, 2 polygons, 0 warnings");
    EXPECT_EQ(parser->Stats.Warnings, 0);
    std::string text;
    ASSERT_TRUE(pkg::mapToT3D(path, text, summary));
    EXPECT_EQ(t3d::NodeText(parser->Tree, parser->Tree.Root).Text, text);
}

TEST(MapReader, SignatureTellsAPackageFromText) {
    ScratchDir dir;
    EXPECT_TRUE(pkg::hasPackageSignature(dir.Write("a.unr", SmallMap())));
    EXPECT_FALSE(pkg::hasPackageSignature(dir.Write("b.t3d", Bytes{'B', 'e', 'g', 'i', 'n', ' '})));
    EXPECT_FALSE(pkg::hasPackageSignature(dir.Write("c.unr", Bytes{0xC1, 0x83, 0x2A})));
    EXPECT_FALSE(pkg::hasPackageSignature(dir.File("missing.unr")));
    EXPECT_FALSE(pkg::hasPackageSignature(dir.Path.string()));
}

TEST(MapReader, PackageWithoutALevelSaysSo) {
    ScratchDir dir;
    MapMaker m;
    m.AddActor("Light", "Light0", {});
    auto parser = std::make_unique<t3d::TParser>();
    pkg::MapDocumentSummary summary;
    EXPECT_FALSE(pkg::loadMapDocument(dir.Write("tex.utx", m.W.Build()), *parser, summary));
    EXPECT_TRUE(summary.NoLevel);
    EXPECT_EQ(summary.Error, "the package holds no level (it is not a map)");
    EXPECT_EQ(parser->Tree.Root, nullptr);

    summary = {};
    EXPECT_FALSE(pkg::loadMapDocument(dir.Write("text.unr", Bytes(40, 'x')), *parser, summary));
    EXPECT_FALSE(summary.NoLevel);
    EXPECT_EQ(summary.Error, "not a package file (wrong signature)");

    pkgtest::TPackageWriter later(128);
    later.AddExport(later.ClassRef("Level"), "MyLevel", {0});
    EXPECT_FALSE(pkg::loadMapDocument(dir.Write("later.unr", later.Build()), *parser, summary));
    EXPECT_EQ(summary.Error, "package version 128 is not a first-generation map (61-69)");
}

// One lie each. A lie in the level's own list refuses the map; a lie in one
// actor or model leaves that piece out with a warning naming it and why.
TEST(MapReader, LyingPackagesAnswerWithTheReason) {
    struct Case {
        const char *what;
        std::function<Bytes()> build;
        const char *error;   // expected in the error, or null when the map reads
        const char *warning; // expected among the warnings
    };
    auto withBrush = [](const std::vector<MapMaker::Poly> &polys, int32_t count) {
        MapMaker m;
        int32_t model = m.AddBrushModel("Model0", m.AddPolys("Polys0", polys, count));
        m.AddLevel({m.AddActor("Brush", "Brush0", {ObjectTag("Brush", model)})}, 0);
        return m.W.Build();
    };
    MapMaker::Poly tri{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}};
    MapMaker::Poly many;
    many.Vertices.assign(17, {0, 0, 0});
    const std::vector<Case> cases = {
        {"actor count beyond the object",
         [] {
             MapMaker m;
             m.AddLevel({m.AddActor("Light", "L", {})}, 0, 1000000);
             return m.W.Build();
         },
         "the level's actor list does not read: actor count 1000000 does not fit the object", nullptr},
        {"polygon count beyond the object", [&] { return withBrush({tri}, 5000000); }, nullptr,
         "Brush0: brush not read: polygons of Model0: polygon count 5000000 does not fit the object"},
        {"polygon with 17 vertices", [&] { return withBrush({many}, -1); }, nullptr,
         "Brush0: brush not read: polygons of Model0: polygon with 17 vertices"},
        {"property size beyond the object",
         [] {
             MapMaker m;
             Tag t = IntTag("Big", 1);
             t.SizeOverride = 200;
             m.AddLevel({m.AddActor("Light", "L", {t})}, 0);
             return m.W.Build();
         },
         nullptr, "L: properties not read: property Big: value of 200 bytes passes the end of the object"},
        {"struct of the wrong size",
         [] {
             MapMaker m;
             Tag t("Location", 10, Vec(1, 2, 3), "Vector");
             t.SizeOverride = 8;
             m.AddLevel({m.AddActor("Light", "L", {t})}, 0);
             return m.W.Build();
         },
         nullptr, "L: properties not read: property Location: Vector of 8 bytes"},
        {"name index outside the name table",
         [] {
             MapMaker m;
             m.AddLevel({m.W.AddExport(m.W.ClassRef("Light"), "L", pkgtest::CompactIndex(5000))}, 0);
             return m.W.Build();
         },
         nullptr, "L: properties not read: property tag: name index 5000 outside the name table"},
        {"node naming a surface the model lacks",
         [] {
             MapMaker m;
             m.AddLevel({m.AddActor("Light", "L", {})}, m.AddLevelModel("Model1", 7));
             return m.W.Build();
         },
         nullptr, "the level's geometry does not read: model Model1: node 0 names no surface"},
        {"actor list naming an import and an unknown object",
         [] {
             MapMaker m;
             m.AddLevel({m.AddActor("Light", "L", {}), -1, 900}, 0);
             return m.W.Build();
         },
         nullptr, "the actor list names 2 objects that are not in this package"},
        {"level model reference to a light",
         [] {
             MapMaker m;
             int32_t l = m.AddActor("Light", "L", {});
             m.AddLevel({l}, l);
             return m.W.Build();
         },
         nullptr, "the level's geometry does not read: reference 1 names no Model"},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Read r = ReadMap(dir, c.build());
        if (c.error) {
            EXPECT_FALSE(r.Ok);
            EXPECT_EQ(r.Error, c.error);
        } else {
            EXPECT_TRUE(r.Ok) << r.Error;
            EXPECT_NE(r.Warnings.find(c.warning), std::string::npos) << r.Warnings;
            // Nothing of a model that failed its checks is kept.
            const pkg::MapModel &g = r.Level.Geometry;
            if (!r.Level.HasGeometry) {
                EXPECT_TRUE(g.Nodes.empty() && g.Surfaces.empty() && g.Points.empty() && g.Verts.empty());
            }
        }
    }
}

// References whose outer objects form a cycle, an actor listed a hundred
// thousand times, and a hundred thousand exports sharing one large range:
// each finishes at once with what it could read.
TEST(MapReader, CyclesRepeatsAndSharedDataStayBounded) {
    ScratchDir dir;
    MapMaker m;
    int32_t a = m.AddActor("Light", "A", {});
    int32_t b = m.AddActor("Light", "B", {});
    m.W.SetOuter(a, b);
    m.W.SetOuter(b, a);
    int32_t viewer = m.AddActor("Light", "Viewer", {ObjectTag("Target", a)});
    std::vector<int32_t> actors(100000, viewer);
    Tag blob{"Blob", 2, Bytes(60000, 0)}; // an unknown-size int: read as its first four bytes
    int32_t big = m.AddActor("Light", "Big", {blob});
    for (int i = 0; i < 100000; ++i) actors.push_back(m.W.AddExportSharing(m.W.ClassRef("Light"), "S", big));
    m.AddLevel(actors, 0);
    // Without the depth cap and the data budget this read does not end (a
    // cycle) or takes quadratic time; the bounded output below shows both held.
    Read r = ReadMap(dir, m.W.Build());
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_NE(r.Text.find("Target=Light'MyLevel."), std::string::npos);
    EXPECT_NE(r.Warnings.find("the actor list repeats 99999 entries (the first: Viewer); each actor is read once"),
              std::string::npos);
    EXPECT_NE(r.Warnings.find("actors left out: objects overlap, more data than the file holds"), std::string::npos);
    EXPECT_LT(r.Level.Warnings.size(), 10u);
    EXPECT_LT(r.Level.Actors.size(), 200u);
}

// Every prefix of a whole map, and every byte of it changed, reads to a
// whole map text or to a reason: never a crash, a hang or an allocation the
// file does not justify (the sanitizer build runs this too).
TEST(MapReader, TruncatedAndMutatedMapsGiveAMapOrAReason) {
    ScratchDir dir;
    const Bytes whole = SmallMapWithGroups();
    auto check = [&](const Bytes &file, const std::string &what) {
        Read r = ReadMap(dir, file);
        if (r.Ok) {
            EXPECT_EQ(r.Text.rfind("Begin Map\r\n", 0), 0u) << what;
            EXPECT_EQ(r.Text.substr(r.Text.size() - 9), "End Map\r\n") << what;
        } else {
            EXPECT_FALSE(r.Error.empty()) << what;
        }
        return r.Ok;
    };
    int read = 0;
    for (size_t n = 0; n < whole.size(); ++n) read += check(Bytes(whole.begin(), whole.begin() + long(n)), "prefix");
    EXPECT_EQ(read, 0) << "a cut file has no table at its end";
    for (size_t i = 0; i < whole.size(); ++i)
        for (uint8_t x : {uint8_t(0xFF), uint8_t(0x40), uint8_t(0x01)}) {
            Bytes changed = whole;
            changed[i] ^= x;
            check(changed, "byte " + std::to_string(i));
        }
}

// A float is written as the editor's six decimals read back and written
// shortest: the short way the reader takes must give the long way's text.
TEST(MapReader, FloatsAreTheEditorsSixDecimalsWrittenShortest) {
    auto longWay = [](float f) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.6f", double(f));
        double d = std::strtod(buf, nullptr);
        if (d == 0 && std::signbit(f)) d = -0.0;
        return t3d::FormatFloat(d);
    };
    std::vector<float> values = {0.0f, -0.0f, 1e-7f, -1e-7f, 0.5f, 0.1f, -136.0f, 89.312752f, 0.0000005f,
                                 999999999.0f, 1e9f, -1e9f, 3.4e38f, 1.0f / 3.0f};
    std::mt19937 random(21);
    for (int i = 0; i < 20000; ++i) {
        uint32_t bits = uint32_t(random());
        float f;
        std::memcpy(&f, &bits, 4);
        if (std::isfinite(f) && std::fabs(f) < 1e12f) values.push_back(f);
        values.push_back(float(int(random() % 2000000) - 1000000) / 64.0f);
    }
    for (float f : values) ASSERT_EQ(pkg::mapread::floatText(f), longWay(f)) << f;
    EXPECT_EQ(pkg::mapread::floatText(-0.0f), "-0.0");
    EXPECT_EQ(pkg::mapread::floatText(0.8f), "0.8");
}
