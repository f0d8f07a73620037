#include "map_dependencies.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>

namespace pkg {

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// Endings of every kind of package a game folder holds.
bool isPackageEnding(const std::string &ending) {
    static const char *endings[] = {"u", "utx", "uax", "umx", "unr", "dx", "run", "wot"};
    return std::any_of(std::begin(endings), std::end(endings), [&](const char *e) { return ending == e; });
}

} // namespace

const std::vector<std::string> &mapFileEndings() {
    // Unreal and its family, Deus Ex, Rune, The Wheel of Time.
    static const std::vector<std::string> endings = {"unr", "dx", "run", "wot"};
    return endings;
}

bool hasMapEnding(const std::string &path) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ending = lower(path.substr(dot + 1));
    const auto &endings = mapFileEndings();
    return std::find(endings.begin(), endings.end(), ending) != endings.end();
}

std::vector<MapDependency> findDependencies(const std::vector<std::string> &packages, const std::string &gameDir) {
    namespace fs = std::filesystem;
    static const char *folders[] = {"maps", "textures", "sounds", "music", "system"};
    // Package name (lower case) -> first file found, in the order of the folders above.
    std::unordered_map<std::string, std::string> found;
    std::error_code ec;
    for (const char *wanted : folders) {
        for (const fs::directory_entry &dir : fs::directory_iterator(gameDir, ec)) {
            if (lower(dir.path().filename().string()) != wanted || !dir.is_directory(ec)) continue;
            for (const fs::directory_entry &file : fs::directory_iterator(dir.path(), ec)) {
                if (!file.is_regular_file(ec)) continue;
                std::string ending = lower(file.path().extension().string());
                if (ending.empty() || !isPackageEnding(ending.substr(1))) continue;
                found.emplace(lower(file.path().stem().string()), file.path().string());
            }
        }
    }
    std::vector<MapDependency> out;
    for (const std::string &name : packages) {
        auto it = found.find(lower(name));
        out.push_back({name, it == found.end() ? std::string() : it->second});
    }
    return out;
}

} // namespace pkg
