// File > Export > glTF...: the game folder asked once, the file written in
// the form its name asks for, cancelling, and a map read from its package.
#include <QAction>
#include <QDir>
#include <QFileInfo>

#include <filesystem>

#include "gltf_export.h"
#include "host_fixture.h"
#include "package_maker.h"

namespace {

// A wall brush textured with a texture of the made package Made.
const char kWallT3D[] = "Begin Map\r\n"
                        "Begin Actor Class=Brush Name=Wall\r\n"
                        "    CsgOper=CSG_Add\r\n"
                        "    Begin Brush Name=Model1\r\n"
                        "       Begin PolyList\r\n"
                        "          Begin Polygon Texture=Bricks\r\n"
                        "             Origin   0.000000,0.000000,0.000000\r\n"
                        "             Normal   0.000000,0.000000,1.000000\r\n"
                        "             TextureU 1.000000,0.000000,0.000000\r\n"
                        "             TextureV 0.000000,1.000000,0.000000\r\n"
                        "             Vertex   0.000000,0.000000,0.000000\r\n"
                        "             Vertex   64.000000,0.000000,0.000000\r\n"
                        "             Vertex   64.000000,64.000000,0.000000\r\n"
                        "          End Polygon\r\n"
                        "       End PolyList\r\n"
                        "    End Brush\r\n"
                        "End Actor\r\n"
                        "End Map\r\n";

// Returns at most the first bytes of the file the fixture reads back, since substr clamps the
// count to the file's length. A .glb is told apart by its four leading bytes "glTF", a .gltf by an
// opening JSON brace.
std::string Head(const QString &file, size_t bytes) { return HostTest::ReadFile(file).substr(0, bytes); }

} // namespace

using ExportGltf = HostTest;

// One opened map goes through two exports: the first asks for the game folder and then the target
// file, and the second asks only for the file because the folder was kept. Index 0 of
// FileQuestions is always the File > Open question.
TEST_F(ExportGltf, AsksForTheGameFolderOnceAndWritesTheFormTheNameAsks) {
    StartWithPlugins({});
    // The action stays disabled until a document is open.
    EXPECT_FALSE(Enabled("Action_FileExportGltf")) << "nothing to export without a document";
    browser_test::TPackageMaker maker;
    const int palette = maker.AddPalette("Pal", [](int i) { return uint32_t(i); });
    // The made package holds a 32 by 16 texture named Bricks, the same name the wall's polygon
    // gives in kWallT3D.
    maker.AddTexture("Bricks", 32, 16, palette, [](int x, int) { return x; });
    const std::vector<uint8_t> package = maker.Build();
    // The package goes under game/Textures, so choosing game as the game folder later lets the
    // export reach Made.Bricks.
    WriteFile("game/Textures/Made.utx", std::string(package.begin(), package.end()));
    const QString map = WriteFile("maps/wall.t3d", kWallT3D);
    Prompts.FileAnswers = {map};
    Trigger("Action_FileOpen");
    ASSERT_TRUE(Enabled("Action_FileExportGltf"));

    // First export: the game folder, then the file, offered beside the map.
    ASSERT_TRUE(QDir(Folder->path()).mkdir("out"));
    // Answers are used in order: the folder goes to the game folder question and the .glb path to
    // the save question.
    Prompts.FileAnswers = {Folder->filePath("game"), Folder->filePath("out/wall.glb")};
    Trigger("Action_FileExportGltf");
    // Three questions in all: the open question, then the two the export asked.
    ASSERT_EQ(Prompts.FileQuestions.size(), 3u);
    EXPECT_EQ(Prompts.FileQuestions[1].DialogName, "GameFolderDialog");
    EXPECT_EQ(Prompts.FileQuestions[2].DialogName, "GltfExportDialog");
    EXPECT_EQ(Prompts.FileQuestions[2].Mode, QFileDialog::AcceptSave);
    EXPECT_EQ(QFileInfo(Prompts.FileQuestions[2].Offered).fileName(), "wall.glb");
    // The save dialog offers the map's base name with .glb and starts in the map's own folder,
    // maps, not in out.
    EXPECT_EQ(QFileInfo(Prompts.FileQuestions[2].Directory).fileName(), "maps");
    EXPECT_EQ(Head(Folder->filePath("out/wall.glb"), 4), "glTF");
    // The wall map holds one brush, and the log reports that count.
    EXPECT_NE(Form->logText().find("1 brush"), std::string::npos) << Form->logText();
    // The chosen folder is stored on the exporter, which is why the next export skips the folder
    // question.
    EXPECT_EQ(Form->gltfExport().gameFolder(), Folder->filePath("game").toStdString());
    EXPECT_EQ(StatusText(), "Exported wall.glb");

    // Later exports ask for the file alone; a .gltf brings its .bin and picture.
    Prompts.FileAnswers = {Folder->filePath("out/wall.gltf")};
    // Only the save question is added this time.
    Trigger("Action_FileExportGltf");
    ASSERT_EQ(Prompts.FileQuestions.size(), 4u);
    EXPECT_EQ(Prompts.FileQuestions[3].DialogName, "GltfExportDialog");
    EXPECT_EQ(Head(Folder->filePath("out/wall.gltf"), 1), "{");
    EXPECT_TRUE(QFileInfo::exists(Folder->filePath("out/wall.bin")));
    // The picture's name joins the map's base name with the package and texture names.
    EXPECT_TRUE(QFileInfo::exists(Folder->filePath("out/wall-Made.Bricks.png")));
    // No unplanned dialog and no message box came up during either export.
    EXPECT_TRUE(Prompts.Unexpected.empty());
    EXPECT_TRUE(Prompts.Boxes.empty());
}

TEST_F(ExportGltf, CancellingEitherQuestionWritesNothing) {
    StartWithPlugins({});
    Prompts.FileAnswers = {WriteFile("maps/wall.t3d", kWallT3D)};
    Trigger("Action_FileOpen");
    // An empty answer stands for a cancelled dialog. Cancelling the folder question ends the
    // export before the save question.
    Prompts.FileAnswers = {QString()};
    Trigger("Action_FileExportGltf");
    EXPECT_EQ(Prompts.FileQuestions.size(), 2u) << "no file is asked for without a game folder";
    EXPECT_NE(Form->logText().find("Error: glTF export cancelled: no game folder chosen"), std::string::npos);

    ASSERT_TRUE(QDir(Folder->path()).mkpath("game/Textures"));
    // This time the folder question is answered, with a folder that has a Textures subfolder, and
    // the save question gets the empty answer.
    Prompts.FileAnswers = {Folder->filePath("game"), QString()};
    Trigger("Action_FileExportGltf");
    EXPECT_EQ(Prompts.FileQuestions.size(), 4u);
    // The last error line must be exactly this text, with nothing after it.
    EXPECT_EQ(Form->logText().substr(Form->logText().rfind("Error: ")), "Error: glTF export cancelled");
    // The pattern matches both .glb and .gltf, so neither form was written beside the map.
    EXPECT_TRUE(QDir(Folder->filePath("maps")).entryList({"*.gl*"}).isEmpty());
}

TEST_F(ExportGltf, AMapReadFromItsPackageExportsItsCompiledLevel) {
    const std::string map = std::string(HOST_TEST_CORPUS_DIR) + "/game/Maps/DM-Deck16][.unr";
    // The map comes from a corpus folder set at build time, and the test is skipped when that file
    // is absent.
    if (!std::filesystem::exists(map)) GTEST_SKIP() << "corpus file " << map << " is absent";
    StartWithPlugins({});
    Prompts.FileAnswers = {QString::fromStdString(map)};
    Trigger("Action_FileOpen");
    // The document was read out of the map's package, not parsed as T3D text.
    ASSERT_TRUE(Form->document().fromPackage());
    // The map lies in the game's Maps folder: that game's textures, unasked.
    Prompts.FileAnswers = {Folder->filePath("deck.glb")};
    Trigger("Action_FileExportGltf");
    ASSERT_EQ(Prompts.FileQuestions.size(), 2u);
    EXPECT_EQ(Prompts.FileQuestions[1].DialogName, "GltfExportDialog");
    EXPECT_EQ(Head(Folder->filePath("deck.glb"), 4), "glTF");
    // The log gives this map's counts and mentions a texture that holds no pixels, yet the .glb is
    // still written.
    EXPECT_NE(Form->logText().find("1 level, 2 movers"), std::string::npos) << Form->logText();
    EXPECT_NE(Form->logText().find("holds no pixels"), std::string::npos) << Form->logText();
}

TEST_F(ExportGltf, AMapInItsGamesMapsFolderUsesThatGameWithoutAsking) {
    StartWithPlugins({});
    browser_test::TPackageMaker maker;
    const int palette = maker.AddPalette("Pal", [](int i) { return uint32_t(i); });
    maker.AddTexture("Bricks", 32, 16, palette, [](int x, int) { return x; });
    const std::vector<uint8_t> package = maker.Build();
    WriteFile("game/Textures/Made.utx", std::string(package.begin(), package.end()));
    // The map sits in game/Maps beside game/Textures, where the made package already lies.
    Prompts.FileAnswers = {WriteFile("game/Maps/wall.t3d", kWallT3D)};
    Trigger("Action_FileOpen");

    ASSERT_TRUE(QDir(Folder->path()).mkdir("out"));
    Prompts.FileAnswers = {Folder->filePath("out/wall.gltf")};
    Trigger("Action_FileExportGltf");
    ASSERT_EQ(Prompts.FileQuestions.size(), 2u);
    EXPECT_EQ(Prompts.FileQuestions[1].DialogName, "GltfExportDialog");
    // The texture came from the game's Textures folder; nothing was kept.
    EXPECT_TRUE(QFileInfo::exists(Folder->filePath("out/wall-Made.Bricks.png")));
    // The game found from the map's location is used for this export only. The kept folder stays
    // empty, so a later map elsewhere would still be asked for one.
    EXPECT_EQ(Form->gltfExport().gameFolder(), "");
    EXPECT_TRUE(Prompts.Unexpected.empty());
}
