/*
 * Finds a map's game folder from its path alone: "Games/X/maps/a.map" gives the absolute form of
 * "Games/X", and a path that cannot be made absolute gives "".
 */
#include "game_folder.h"

#include <filesystem>

#include "text_bytes.h"

namespace render3d {

std::string gameFolderOfMap(const std::string &mapPath) {
    if (mapPath.empty()) return {};
    std::error_code error;
    std::filesystem::path map = std::filesystem::absolute(std::filesystem::path(mapPath), error);
    if (error) return {};
    const std::filesystem::path folder = map.parent_path();
    if (corvane::lowerAscii(folder.filename().string()) != "maps") return {};
    return folder.parent_path().string();
}

} // namespace render3d
