// Where a map's textures are looked for when no game folder is given: a map
// kept in its game's Maps folder (any letter case) has the game folder above it.
#pragma once

#include <string>

namespace render3d {

// The folder holding mapPath's Maps folder, or "" when the map lies elsewhere.
std::string gameFolderOfMap(const std::string &mapPath);

} // namespace render3d
