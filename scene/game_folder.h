// Where a map's textures are looked for when no game folder is given: a map
// kept in its game's Maps folder (any letter case) has the game folder above it.
#pragma once

#include <string>

namespace scene {

// The folder holding mapPath's Maps folder, or "" when the map lies elsewhere.
std::string gameFolderOfMap(const std::string &mapPath);

// The game folder's Textures folder (any letter case), or "" when it has none.
std::string texturesFolderOf(const std::string &gameFolder);

} // namespace scene
