// Finding a map's textures by name: in the game folder's Textures, in the
// extra folders, and in the map package itself. Each package is opened once,
// when a texture first asks for it, and each texture is read once.
#pragma once

#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "map_scene.h"

namespace pkg { class TPackageUTX; }

namespace scene {

class TextureLibrary {
public:
    // mapPath: the map package whose own textures are searched ("" for none).
    // notes receives what could not be found, once per package.
    TextureLibrary(const TextureSearch &search, const std::string &mapPath, std::vector<std::string> &notes);
    ~TextureLibrary();
    TextureLibrary(const TextureLibrary &) = delete;
    TextureLibrary &operator=(const TextureLibrary &) = delete;

    // Fills package, size, source and pictures of a material whose texture
    // name is set. package names the package the map says the texture lives
    // in ("" when the map does not say: a T3D names textures alone; then the
    // map package and every package of the folders are searched, in that
    // order). inMap: the map package holds the texture itself.
    void resolve(Material &material, const std::string &package, bool inMap);

private:
    struct Package;
    struct Found {
        Package *package = nullptr;
        int32_t index = -1;
    };
    Package *open(const std::string &name);
    Package *openPath(const std::string &key, const std::string &path, const std::string &name);
    Found find(Package *package, const std::string &texture);
    void fill(Material &material, const Found &found);

    TextureSearch search_;
    std::string mapPath_;
    std::vector<std::string> &notes_;
    std::map<std::string, std::string> files_; // package name (lower case) -> file, first folder first
    std::vector<std::string> order_;           // the same names in search order
    std::map<std::string, std::unique_ptr<Package>> packages_; // by lower-case name; null when it did not open
    std::map<std::string, int> stripped_; // textures without pixels by package
    std::set<std::string> noted_;
};

} // namespace scene
