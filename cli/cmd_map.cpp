// corvane map: map packages as T3D, their counts and the packages they need.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "cmd_map_gltf.h"
#include "drawing.h"
#include "command.h"
#include "json.h"
#include "map_dependencies.h"
#include "map_document.h"
#include "map_level.h"
#include "options.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

const char kHelp[] =
    "usage: corvane map t3d MAP [-o OUT.t3d]\n"
    "       corvane map t3d FOLDER -o OUTFOLDER\n"
    "       corvane map info [--json] [--game DIR] MAP...\n"
    "       corvane map render MAP --view 3d [--from X,Y,Z] [--look YAW,PITCH] -o OUT.png [--size WxH] [--game DIR]\n"
    "       corvane map gltf [--game DIR] [--textures DIR]... [--scale S] -o OUT.glb MAP\n"
    "\n"
    "t3d     write the map's level as the editor's T3D export\n"
    "info    the level's counts and the packages the map needs\n"
    "render  draw the map textured in 3D into a PNG\n"
    "gltf    write the map as a textured glTF scene\n"
    "\n"
    "Run 'corvane map SUBCOMMAND --help' for the details of one.\n";

const char kT3dHelp[] =
    "usage: corvane map t3d [-o OUT.t3d] [--] MAP\n"
    "       corvane map t3d -o OUTFOLDER [--] FOLDER\n"
    "\n"
    "Writes the level of a map package (.unr, .dx, .run, .wot; first-generation,\n"
    "versions 61-69) as the editor's T3D export: to standard output, or with -o\n"
    "to OUT.t3d, replaced only once completely written. Given a folder, every\n"
    "map in it becomes OUTFOLDER/<name>.t3d, with one summary line per map.\n"
    "What the reader had to leave out is listed on standard error.\n"
    "\n"
    "Exit status 1 when any map could not be read or written.\n";

const char kInfoHelp[] =
    "usage: corvane map info [--json] [--game DIR] [--] MAP...\n"
    "\n"
    "Prints the level's counts (actors by class, brushes, polygons, surfaces,\n"
    "zones) and the packages the map imports.\n"
    "\n"
    "  --json      one JSON object per map\n"
    "  --game DIR  look the packages up in the game folder DIR (its Maps/,\n"
    "              Textures/, Sounds/, Music/ and System/) and list the missing\n"
    "\n"
    "Exit status 1 when a map could not be read or, with --game, when any\n"
    "package it needs is missing.\n";

constexpr OptionSpec kHelpOnly[] = {{"--help", nullptr}, {"-h", nullptr}};
constexpr OptionSpec kT3dOptions[] = {{"--help", nullptr}, {"-h", nullptr}, {"-o", "OUT"}};
constexpr OptionSpec kInfoOptions[] = {{"--help", nullptr}, {"-h", nullptr}, {"--json", nullptr}, {"--game", "DIR"}};

void printWarnings(const std::string &file, const pkg::MapDocumentSummary &summary) {
    for (const std::string &w : summary.Warnings) std::fprintf(stderr, "%s: warning: %s\n", file.c_str(), w.c_str());
}

bool writeText(const std::string &target, const std::string &text, std::string &error) {
    return corvane::replaceFile(
        target, std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(text.data()), text.size()), error);
}

int convertFolder(const std::string &folder, const std::string &outFolder) {
    std::error_code ec;
    std::vector<fs::path> maps;
    for (const fs::directory_entry &e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file(ec) && pkg::hasMapEnding(e.path().string())) maps.push_back(e.path());
    if (ec) {
        std::fprintf(stderr, "corvane: cannot read %s: %s\n", folder.c_str(), ec.message().c_str());
        return kExitFailed;
    }
    std::sort(maps.begin(), maps.end());
    fs::create_directories(outFolder, ec);
    if (!fs::is_directory(outFolder)) {
        std::fprintf(stderr, "corvane: cannot write %s: not a folder\n", outFolder.c_str());
        return kExitFailed;
    }
    int failed = 0;
    for (const fs::path &map : maps) {
        std::string text, error;
        pkg::MapDocumentSummary summary;
        const std::string name = map.filename().string();
        if (!pkg::mapToT3D(map.string(), text, summary)) {
            std::printf("%s: not converted: %s\n", name.c_str(), summary.Error.c_str());
            ++failed;
            continue;
        }
        const std::string target = (fs::path(outFolder) / (map.stem().string() + ".t3d")).string();
        if (!writeText(target, text, error)) {
            std::printf("%s: not converted: %s\n", name.c_str(), error.c_str());
            ++failed;
            continue;
        }
        printWarnings(name, summary);
        std::printf("%s: %s -> %s\n", name.c_str(), summary.countsText().c_str(), target.c_str());
    }
    std::printf("converted %zu of %zu maps to %s\n", maps.size() - size_t(failed), maps.size(), outFolder.c_str());
    return failed ? kExitFailed : kExitOk;
}

int MapT3d(const ParsedOptions &options) {
    if (options.operands.size() != 1) return UsageError("map t3d takes one MAP or FOLDER", "map t3d");
    const std::string &input = options.operands[0];
    const std::string *out = options.last("-o");
    if (out != nullptr && out->empty()) return UsageError("-o needs a file name", "map t3d");
    std::error_code ec;
    if (fs::is_directory(input, ec)) {
        if (out == nullptr) return UsageError("a folder of maps needs -o OUTFOLDER", "map t3d");
        return convertFolder(input, *out);
    }
    std::string text, error;
    pkg::MapDocumentSummary summary;
    if (!pkg::mapToT3D(input, text, summary)) {
        std::fprintf(stderr, "corvane: cannot read %s: %s\n", input.c_str(), summary.Error.c_str());
        return kExitFailed;
    }
    printWarnings(input, summary);
    if (out == nullptr)
        return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? kExitOk : kExitFailed;
    if (!writeText(*out, text, error)) {
        std::fprintf(stderr, "corvane: cannot write %s: %s\n", out->c_str(), error.c_str());
        return kExitFailed;
    }
    return kExitOk;
}

void appendJsonList(std::string &out, const std::vector<std::string> &items) {
    out += '[';
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        AppendJsonString(out, items[i]);
    }
    out += ']';
}

std::string joined(const std::vector<std::string> &items) {
    std::string text;
    for (const std::string &item : items) text += (text.empty() ? "" : ", ") + item;
    return text.empty() ? "none" : text;
}

int MapInfo(const ParsedOptions &options) {
    if (options.operands.empty()) return UsageError("map info needs at least one MAP", "map info");
    const bool json = options.has("--json");
    const std::string *game = options.last("--game");
    std::error_code ec;
    if (game != nullptr && !fs::is_directory(*game, ec)) {
        std::fprintf(stderr, "corvane: cannot read %s: not a folder\n", game->c_str());
        return kExitFailed;
    }
    int status = kExitOk;
    for (const std::string &file : options.operands) {
        pkg::TPackageUT package(file);
        pkg::MapLevel level;
        std::string error;
        if (!pkg::readMapLevel(package, level, error, pkg::MapRead::Counts)) {
            std::fprintf(stderr, "corvane: cannot read %s: %s\n", file.c_str(), error.c_str());
            status = kExitFailed;
            continue;
        }
        const pkg::MapCounts counts = pkg::countMapLevel(level);
        std::vector<std::string> missing;
        if (game != nullptr)
            for (const pkg::MapDependency &d : pkg::findDependencies(level.Imports, *game))
                if (d.Path.empty()) missing.push_back(d.Package);
        if (!missing.empty()) status = kExitFailed;
        for (const std::string &w : level.Warnings) std::fprintf(stderr, "%s: warning: %s\n", file.c_str(), w.c_str());
        std::string out;
        if (json) {
            out += "{\"file\":";
            AppendJsonString(out, file);
            out += ",\"version\":" + std::to_string(level.Version);
            out += ",\"actors\":" + std::to_string(counts.Actors);
            out += ",\"actorsByClass\":{";
            bool first = true;
            for (const auto &[cls, n] : counts.ActorsByClass) {
                if (!first) out += ',';
                first = false;
                AppendJsonString(out, cls);
                out += ':' + std::to_string(n);
            }
            out += "},\"brushes\":" + std::to_string(counts.Brushes);
            out += ",\"polygons\":" + std::to_string(counts.Polygons);
            out += ",\"surfaces\":" + std::to_string(counts.Surfaces);
            out += ",\"zones\":" + std::to_string(counts.Zones);
            out += ",\"warnings\":" + std::to_string(level.Warnings.size());
            out += ",\"packages\":";
            appendJsonList(out, level.Imports);
            if (game != nullptr) {
                out += ",\"missing\":";
                appendJsonList(out, missing);
            }
            out += "}\n";
        } else {
            out += file + ": version " + std::to_string(level.Version) + "\n";
            out += "  actors: " + std::to_string(counts.Actors) + "\n";
            for (const auto &[cls, n] : counts.ActorsByClass) out += "    " + cls + ": " + std::to_string(n) + "\n";
            out += "  brushes: " + std::to_string(counts.Brushes) + "\n";
            out += "  polygons: " + std::to_string(counts.Polygons) + "\n";
            out += "  surfaces: " + std::to_string(counts.Surfaces) + "\n";
            out += "  zones: " + std::to_string(counts.Zones) + "\n";
            out += "  packages: " + joined(level.Imports) + "\n";
            if (game != nullptr) out += "  missing: " + joined(missing) + "\n";
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
    return status;
}

int RunSubcommand(const Args &args, const char *topic, std::span<const OptionSpec> specs, const char *help,
                  int (*run)(const ParsedOptions &)) {
    ParsedOptions parsed;
    std::string error;
    if (!parseOptions(args, specs, parsed, error)) return UsageError(error, topic);
    if (parsed.has("--help") || parsed.has("-h")) {
        std::fputs(help, stdout);
        return kExitOk;
    }
    return run(parsed);
}

int RunMap(const Args &args, const char *) {
    ParsedOptions parsed;
    std::string error;
    if (!parseOptions(args, kHelpOnly, parsed, error, true)) return UsageError(error, "map");
    if (parsed.has("--help") || parsed.has("-h")) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    if (parsed.firstOperand >= args.size()) return UsageError("map needs a subcommand", "map");
    const std::string &verb = args[parsed.firstOperand];
    Args rest(args.begin() + long(parsed.firstOperand) + 1, args.end());
    if (verb == "t3d") return RunSubcommand(rest, "map t3d", kT3dOptions, kT3dHelp, MapT3d);
    if (verb == "info") return RunSubcommand(rest, "map info", kInfoOptions, kInfoHelp, MapInfo);
    if (verb == "render") return runDrawing(kDrawing3dModule, "map_render", rest);
    if (verb == "gltf") return MapGltf(rest);
    return UsageError("unknown map subcommand '" + verb + "'", "map");
}

const bool registered = Register({"map", "map packages as T3D or glTF, their counts and the packages they need", RunMap});

} // namespace
} // namespace cli
