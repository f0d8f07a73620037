// corvane map gltf: a map package or T3D file as a glTF scene with its
// textures, one file or a folder of them.
#include "cmd_map_gltf.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "gltf_writer.h"
#include "map_dependencies.h"
#include "map_scene.h"
#include "options.h"
#include "path_names.h"
#include "text_bytes.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

const char kGltfHelp[] =
    "usage: corvane map gltf [options] -o OUT.glb [--] MAP\n"
    "       corvane map gltf [options] -o OUTFOLDER [--] FOLDER\n"
    "\n"
    "Writes a map as a glTF 2.0 scene with its textures: a map package (.unr,\n"
    ".dx, ...; its level's compiled geometry, movers as nodes of their own) or\n"
    "a T3D file (every brush a node). OUT.glb is one file; OUT.gltf writes\n"
    "the scene with its .bin and PNG images beside it. Given a folder, every\n"
    "map and T3D file in it becomes OUTFOLDER/<name>.glb (.gltf with --gltf).\n"
    "\n"
    "  --game DIR      the game folder: textures are looked up in DIR/Textures;\n"
    "                  by default the folder above the map's Maps folder\n"
    "  --textures DIR  another folder of texture packages (may be repeated)\n"
    "  --scale S       metres per engine unit (default 0.02: 50 units a metre)\n"
    "  --no-lights     leave the lights out (else KHR_lights_punctual)\n"
    "  --gltf          folder mode: write .gltf files instead of .glb\n"
    "\n"
    "Textures are found by package name in the game folder, the --textures\n"
    "folders and the map package itself. glTF is right-handed with Y up: the\n"
    "engine's X, Y, Z become X, Z, Y (times the scale), so the map is not\n"
    "mirrored. What was left out (missing packages, textures without pixels,\n"
    "broken polygons) is listed on standard error.\n"
    "\n"
    "Exit status 1 when any map could not be read or written.\n";

constexpr OptionSpec kGltfOptions[] = {{"--help", nullptr},   {"-h", nullptr},        {"-o", "OUT"},
                                       {"--game", "DIR"},     {"--textures", "DIR"},  {"--scale", "S"},
                                       {"--no-lights", nullptr}, {"--gltf", nullptr}};

// One map into one file: the summary on standard output, notes on standard error.
bool exportOne(const std::string &input, const std::string &output, const scene::TextureSearch &search,
               scene::GltfOptions options, const std::string &label) {
    scene::Scene scene;
    std::string error;
    scene::TextureSearch mapSearch = search;
    mapSearch.takeGameFolderOf(input);
    if (!scene::buildMapFileScene(input, mapSearch, scene, error)) {
        std::printf("%s: not exported: %s\n", label.c_str(), error.c_str());
        return false;
    }
    for (const std::string &note : scene.notes) std::fprintf(stderr, "%s: note: %s\n", label.c_str(), note.c_str());
    std::string name = corvane::baseName(input);
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    options.name = name;
    if (!scene::writeGltf(scene, options, output, error)) {
        std::printf("%s: not exported: %s\n", label.c_str(), error.c_str());
        return false;
    }
    std::printf("%s: %s -> %s\n", label.c_str(), scene::summaryText(scene).c_str(), output.c_str());
    return true;
}

bool isMapOrT3d(const fs::path &path) {
    return pkg::hasMapEnding(path.string()) || corvane::sameWithoutCase(path.extension().string(), ".t3d");
}

int exportFolder(const std::string &folder, const std::string &outFolder, const scene::TextureSearch &search,
                 const scene::GltfOptions &options, bool separate) {
    std::error_code ec;
    std::vector<fs::path> maps;
    for (const fs::directory_entry &e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file(ec) && isMapOrT3d(e.path())) maps.push_back(e.path());
    if (ec) {
        printError("cannot read " + folder + ": " + ec.message());
        return kExitFailed;
    }
    std::sort(maps.begin(), maps.end());
    fs::create_directories(outFolder, ec);
    if (!fs::is_directory(outFolder)) {
        printError("cannot write " + outFolder + ": not a folder");
        return kExitFailed;
    }
    size_t failed = 0;
    for (const fs::path &map : maps) {
        const std::string target =
            (fs::path(outFolder) / (map.stem().string() + (separate ? ".gltf" : ".glb"))).string();
        if (!exportOne(map.string(), target, search, options, map.filename().string())) ++failed;
    }
    std::printf("exported %zu of %zu maps to %s\n", maps.size() - failed, maps.size(), outFolder.c_str());
    return failed ? kExitFailed : kExitOk;
}

int run(const ParsedOptions &options) {
    if (options.operands.size() != 1) return UsageError("map gltf takes one MAP or FOLDER", "map gltf");
    const std::string &input = options.operands[0];
    const std::string *out = options.last("-o");
    if (out == nullptr || out->empty()) return UsageError("map gltf needs -o OUT", "map gltf");
    scene::TextureSearch search;
    if (const std::string *game = options.last("--game")) search.gameFolder = *game;
    search.folders = options.all("--textures");
    scene::GltfOptions gltf;
    gltf.lights = !options.has("--no-lights");
    if (const std::string *scale = options.last("--scale")) {
        double value = 0;
        auto [end, ec] = std::from_chars(scale->data(), scale->data() + scale->size(), value);
        if (ec != std::errc() || end != scale->data() + scale->size() || !std::isfinite(value) || !(value > 0))
            return UsageError("--scale needs a number above 0, not '" + *scale + "'", "map gltf");
        gltf.scale = value;
    }
    std::error_code ec;
    if (fs::is_directory(input, ec)) return exportFolder(input, *out, search, gltf, options.has("--gltf"));
    if (options.has("--gltf")) return UsageError("--gltf is for folders; name the file OUT.gltf", "map gltf");
    if (!fs::is_regular_file(input, ec)) {
        printError("cannot read " + input + ": no such file");
        return kExitFailed;
    }
    return exportOne(input, *out, search, gltf, input) ? kExitOk : kExitFailed;
}

} // namespace

int MapGltf(const Args &args) {
    ParsedOptions parsed;
    std::string error;
    if (!parseOptions(args, kGltfOptions, parsed, error)) return UsageError(error, "map gltf");
    if (parsed.has("--help") || parsed.has("-h")) {
        std::fputs(kGltfHelp, stdout);
        return kExitOk;
    }
    return run(parsed);
}

} // namespace cli
