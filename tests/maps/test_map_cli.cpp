// corvane map t3d | info, run as the user runs them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "image_readers.h"
#include "map_test_support.h"
#include "tool_run.h"

using namespace maptest;

namespace {

using testtools::Quote;
using testtools::ToolRun;

std::string ReadText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// environment: assignments put before the command ("NAME=value ").
ToolRun Corvane(const std::string &arguments, const std::string &environment = {}) {
    return testtools::RunTool(CORVANE_TOOL, arguments, environment);
}

// A map importing the packages Stone (a texture package) and Engine.
Bytes MapWithImports() {
    MapMaker m;
    m.W.AddImport("Core", "Package", "Stone");
    m.W.AddImport("Core", "Package", "Engine");
    m.AddLevel({m.AddActor("Light", "Light0", {})}, 0);
    return m.W.Build();
}

} // namespace

TEST(CorvaneMap, T3dWritesToStandardOutputOrAFile) {
    ScratchDir dir;
    const std::string map = dir.Write("Small.unr", SmallMap());
    ToolRun out = Corvane("map t3d " + Quote(map));
    ASSERT_EQ(out.Status, 0) << out.Err;
    EXPECT_EQ(out.Out.rfind("Begin Map\r\n    Begin Actor Class=LevelInfo Name=LevelInfo0\r\n", 0), 0u);
    ToolRun file = Corvane("map t3d -o " + Quote(dir.File("small.t3d")) + " " + Quote(map));
    ASSERT_EQ(file.Status, 0) << file.Err;
    EXPECT_EQ(file.Out, "");
    EXPECT_EQ(ReadText(dir.File("small.t3d")), out.Out);

    ToolRun notMap = Corvane("map t3d " + Quote(dir.Write("t.unr", Bytes{'B', 'e', 'g', 'i', 'n'})));
    EXPECT_EQ(notMap.Status, 1);
    EXPECT_EQ(notMap.Err, "corvane: cannot read " + dir.File("t.unr") + ": not a package file (wrong signature)\n");
}

TEST(CorvaneMap, FolderOfMapsBecomesAFolderOfT3dFiles) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.Path / "maps");
    dir.Write("maps/A.unr", SmallMap());
    dir.Write("maps/B.unr", Bytes(64, 0));
    dir.Write("maps/readme.txt", Bytes{'x'});
    const std::string out = dir.File("out");
    ToolRun run = Corvane("map t3d -o " + Quote(out) + " " + Quote(dir.File("maps")));
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "A.unr: 3 actors, 1 brush, 2 polygons, 0 warnings -> " + out + "/A.t3d\n" +
                           "B.unr: not converted: not a package file (wrong signature)\n" +
                           "converted 1 of 2 maps to " + out + "\n");
    EXPECT_TRUE(std::filesystem::exists(out + "/A.t3d"));
    EXPECT_FALSE(std::filesystem::exists(out + "/B.t3d"));

    ToolRun usage = Corvane("map t3d " + Quote(dir.File("maps")));
    EXPECT_EQ(usage.Status, 2);
    EXPECT_NE(usage.Err.find("a folder of maps needs -o OUTFOLDER"), std::string::npos);
}

TEST(CorvaneMap, InfoCountsAndMissingPackages) {
    ScratchDir dir;
    const std::string map = dir.Write("Lit.unr", MapWithImports());
    ToolRun json = Corvane("map info --json " + Quote(map));
    ASSERT_EQ(json.Status, 0) << json.Err;
    EXPECT_NE(json.Out.find("\"actors\":1,\"actorsByClass\":{\"Light\":1},\"brushes\":0,\"polygons\":0"),
              std::string::npos)
        << json.Out;
    EXPECT_NE(json.Out.find("\"packages\":[\"Stone\",\"Engine\"]}"), std::string::npos) << json.Out;

    // A game folder with Stone in textures/ (other case) but no Engine.
    std::filesystem::create_directories(dir.Path / "game" / "textures");
    std::filesystem::create_directories(dir.Path / "game" / "System");
    dir.Write("game/textures/STONE.utx", Bytes{1});
    dir.Write("game/System/Engine.int", Bytes{1});
    ToolRun missing = Corvane("map info --game " + Quote(dir.File("game")) + " " + Quote(map));
    EXPECT_EQ(missing.Status, 1);
    EXPECT_NE(missing.Out.find("  packages: Stone, Engine\n  missing: Engine\n"), std::string::npos) << missing.Out;

    dir.Write("game/System/Engine.u", Bytes{1});
    ToolRun found = Corvane("map info --json --game " + Quote(dir.File("game")) + " " + Quote(map));
    EXPECT_EQ(found.Status, 0) << found.Out;
    EXPECT_NE(found.Out.find("\"missing\":[]"), std::string::npos) << found.Out;

    ToolRun noGame = Corvane("map info --game " + Quote(dir.File("nothing")) + " " + Quote(map));
    EXPECT_EQ(noGame.Status, 1);
    EXPECT_EQ(noGame.Err, "corvane: cannot read " + dir.File("nothing") + ": not a folder\n");
}

TEST(CorvaneMap, Deck16NeedsPackagesTheSliceOfTheGameFolderLacks) {
    if (!std::filesystem::exists(Deck16Map())) GTEST_SKIP() << "corpus file " << Deck16Map() << " is absent";
    ToolRun run = Corvane("map info --json --game " + Quote(Corpus() + "/game") + " " + Quote(Deck16Map()));
    EXPECT_EQ(run.Status, 1);
    // The seven texture packages are in the slice; music, sounds and code are not.
    EXPECT_NE(run.Out.find("\"missing\":[\"Engine\",\"Botpack\",\"Ambancient\",\"DoorsMod\",\"UnrealShare\","
                           "\"AmbModern\",\"Godown\",\"Core\"]"),
              std::string::npos)
        << run.Out;
}

TEST(CorvaneMap, RenderRefusesWhatItCannotDraw) {
    ScratchDir dir;
    const std::string map = Quote(dir.Write("Small.unr", SmallMap()));
    const std::string out = " -o " + Quote(dir.File("out.png"));
    const struct {
        std::string arguments, message;
    } cases[] = {
        {map, "needs -o OUT.png"},
        {map + out + " --view top", "draws --view 3d"},
        {map + out + " --from 1,2", "--from takes X,Y,Z"},
        {map + out + " --from 1,2,nan", "--from takes X,Y,Z"},
        {map + out + " --from 1,2,3,4", "--from takes X,Y,Z"},
        {map + out + " --look 10", "--look takes YAW,PITCH"},
        {map + out + " --size 1280", "--size takes WxH"},
        {map + out + " --size 8x8", "--size takes WxH"},
        {map + out + " --size 640x20000", "--size takes WxH"},
        {map + out + " --size 64.5x64", "--size takes WxH"},
        {out, "takes one MAP"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = Corvane("map render " + c.arguments);
        EXPECT_EQ(run.Status, 2);
        EXPECT_NE(run.Err.find(c.message), std::string::npos) << run.Err;
        EXPECT_FALSE(std::filesystem::exists(dir.File("out.png")));
    }
    const ToolRun notAMap = Corvane("map render " + Quote(dir.Write("notes.unr", Bytes(64, 'x'))) + out);
    EXPECT_EQ(notAMap.Status, 1);
    EXPECT_NE(notAMap.Err.find("cannot render"), std::string::npos) << notAMap.Err;
}

TEST(CorvaneMap, RenderDrawsDeck16FromAPointAndAsAWhole) {
    if (!std::filesystem::exists(Deck16Map())) GTEST_SKIP() << "corpus map absent: " << Deck16Map();
    ScratchDir dir;
    // A sanitizer build's tool draws with the fast unwinder and no leak check:
    // Mesa's shader compiler deadlocks the slow one and its code's allocations
    // cannot be named (see tests/render3d). Other builds ignore the variable.
    const char *asan = std::getenv("ASAN_OPTIONS");
    const std::string environment =
        "ASAN_OPTIONS=" + Quote(std::string(asan != nullptr ? asan : "") + ":detect_leaks=0:fast_unwind_on_malloc=1") + " ";
    // PlayerStart1's place, looking as it does.
    const std::string views[] = {"--from -161.57,903.51,-661.32 --look -83.19,0", ""};
    for (const std::string &view : views) {
        SCOPED_TRACE(view);
        const std::string png = dir.File("deck.png");
        const ToolRun run =
            Corvane("map render " + Quote(Deck16Map()) + " --view 3d " + view + " --size 320x180 -o " + Quote(png),
                    environment);
        if (run.Status == 1 && run.Err.find("no OpenGL") != std::string::npos) GTEST_SKIP() << run.Err;
        ASSERT_EQ(run.Status, 0) << run.Err;
        EXPECT_NE(run.Out.find("320x180"), std::string::npos) << run.Out;
        // The corpus's texture packages are stripped: every texture is a placeholder, and the notes say why.
        EXPECT_NE(run.Out.find("0 textures with pixels"), std::string::npos) << run.Out;
        EXPECT_NE(run.Err.find("holds no pixels"), std::string::npos) << run.Err;
        std::ifstream in(png, std::ios::binary);
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        pkgtest::TImage image;
        ASSERT_TRUE(pkgtest::ReadPng(file, image));
        ASSERT_EQ(image.Width, 320u);
        ASSERT_EQ(image.Height, 180u);
        std::set<uint32_t> colours;
        for (size_t i = 0; i < image.Rgba.size(); i += 4)
            colours.insert(uint32_t(image.Rgba[i]) | image.Rgba[i + 1] << 8 | image.Rgba[i + 2] << 16);
        EXPECT_GT(colours.size(), 20u);
        std::filesystem::remove(png);
    }
}
