// corvane map t3d | info, run as the user runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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

ToolRun Corvane(const std::string &arguments) { return testtools::RunTool(CORVANE_TOOL, arguments); }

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
