// The packages a map needs and where a game folder keeps them.
#pragma once

#include <string>
#include <vector>

namespace pkg {

// File endings of the first-generation family's map packages, lower case, without the dot.
const std::vector<std::string> &mapFileEndings();
// True when path ends in one of them (without regard to case).
bool hasMapEnding(const std::string &path);

struct MapDependency {
    std::string Package;
    std::string Path; // where the game folder holds it, "" when missing
};

// Looks each package up in gameDir's Maps/, Textures/, Sounds/, Music/ and
// System/ folders (folder and file names without regard to case, as the
// games' installs differ): a package file whose name without its ending is
// the package's name. Answers one entry per package, in the given order.
std::vector<MapDependency> findDependencies(const std::vector<std::string> &packages, const std::string &gameDir);

} // namespace pkg
