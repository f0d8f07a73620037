// The game folder a map finds its textures in when none is given: the folder
// above the Maps folder it lies in, and that folder's Textures folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game_folder.h"
#include "map_scene.h"
#include "scene_test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(GameFolder, AMapInAMapsFolderOfAnyCaseHasTheFolderAboveIt) {
    scenetest::ScratchDir dir;
    const std::string root = dir.Path.string();
    // The Maps folder is matched in any case but only as a whole name. Maps2 and Maps.old give no
    // game folder, and neither does a map outside any Maps folder or an empty path.
    const struct {
        std::string map, game;
    } cases[] = {
        {root + "/Game/Maps/DM-One.unr", root + "/Game"},
        {root + "/Game/maps/DM-One.unr", root + "/Game"},
        {root + "/Game/MAPS/DM-One.unr", root + "/Game"},
        {root + "/Game/Maps2/DM-One.unr", ""},
        {root + "/Maps.old/DM-One.unr", ""},
        {root + "/DM-One.unr", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.map);
        EXPECT_EQ(scene::gameFolderOfMap(c.map), c.game);
    }
    // A relative path is taken from the working folder.
    const fs::path before = fs::current_path();
    // The folders must exist because the result is compared with a canonical path. The working
    // folder is restored before checking, so later tests keep theirs.
    fs::create_directories(dir.Path / "Game/Maps");
    fs::current_path(dir.Path / "Game");
    const std::string relative = scene::gameFolderOfMap("Maps/DM-One.unr");
    fs::current_path(before);
    EXPECT_EQ(fs::path(relative), fs::canonical(dir.Path / "Game"));
}

TEST(GameFolder, ASearchKeepsTheGameFolderItWasGivenAndOtherwiseTakesTheMaps) {
    // takeGameFolderOf returns true whenever the map lies in a Maps folder, but only fills
    // gameFolder when it is empty. Outside a Maps folder it returns false and changes nothing.
    scene::TextureSearch given;
    given.gameFolder = "/elsewhere/Game";
    EXPECT_TRUE(given.takeGameFolderOf("/games/One/Maps/DM-One.unr"));
    EXPECT_EQ(given.gameFolder, "/elsewhere/Game");

    scene::TextureSearch none;
    EXPECT_TRUE(none.takeGameFolderOf("/games/One/Maps/DM-One.unr"));
    EXPECT_EQ(none.gameFolder, "/games/One");

    scene::TextureSearch outside;
    EXPECT_FALSE(outside.takeGameFolderOf("/games/One/DM-One.unr"));
    EXPECT_EQ(outside.gameFolder, "");
}

TEST(GameFolder, TheTexturesFolderIsFoundWhateverItsCase) {
    scenetest::ScratchDir dir;
    fs::create_directories(dir.Path / "Upper/Textures");
    fs::create_directories(dir.Path / "Lower/textures");
    fs::create_directories(dir.Path / "None/Sounds");
    // A file named Textures is not a folder, so it does not count.
    dir.Write("File/Textures", std::string("not a folder"));
    EXPECT_EQ(scene::texturesFolderOf(dir.File("Upper")), dir.File("Upper/Textures"));
    EXPECT_EQ(scene::texturesFolderOf(dir.File("Lower")), dir.File("Lower/textures"));
    // A game folder without a Textures folder, a missing folder and an empty path all give an
    // empty string.
    EXPECT_EQ(scene::texturesFolderOf(dir.File("None")), "");
    EXPECT_EQ(scene::texturesFolderOf(dir.File("File")), "");
    EXPECT_EQ(scene::texturesFolderOf(dir.File("Missing")), "");
    EXPECT_EQ(scene::texturesFolderOf(""), "");
}

} // namespace
