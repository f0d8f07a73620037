/*
 * Finds a map's game folder from where the map lies, and the Textures folder inside it, comparing
 * folder names without regard to case; TextureSearch keeps a game folder it was given and derives
 * one only when it has none.
 */
#include "game_folder.h"

#include <filesystem>

#include "map_scene.h"
#include "text_bytes.h"

namespace scene {

std::string gameFolderOfMap(const std::string &mapPath) {
    if (mapPath.empty()) return {};
    std::error_code error;
    // A relative path resolves against the current folder; "/games/x/Maps/a.t3d" lies in Maps and
    // gives "/games/x", while a map in "/games/x/Work" gives "".
    std::filesystem::path map = std::filesystem::absolute(std::filesystem::path(mapPath), error);
    if (error) return {};
    const std::filesystem::path folder = map.parent_path();
    if (corvane::lowerAscii(folder.filename().string()) != "maps") return {};
    return folder.parent_path().string();
}

std::string texturesFolderOf(const std::string &gameFolder) {
    if (gameFolder.empty()) return {};
    std::error_code error;
    // A folder that cannot be opened yields no entries and so "".
    for (const std::filesystem::directory_entry &e : std::filesystem::directory_iterator(gameFolder, error))
        if (e.is_directory(error) && corvane::sameWithoutCase(e.path().filename().string(), "Textures"))
            return e.path().string();
    return {};
}

bool TextureSearch::takeGameFolderOf(const std::string &mapPath) {
    if (gameFolder.empty()) gameFolder = gameFolderOfMap(mapPath);
    return !gameFolder.empty();
}

} // namespace scene
