// DM-Deck16][ read from its package against hogsy_deck16.t3d (the editor's
// export of the same map) parsed as T3D: `corvane map t3d` and `corvane map
// info` beside `corvane t3d check`, as whole processes and in process. Every
// round runs each step once, by turns, so that all meet the same machine; the
// figures are medians. Targets: map t3d <= 2x check, map info <= 0.5x check.
// Then the glTF export of the map against its T3D conversion, by turns too
// (target: at most 3x), with the peak of the heap each takes in process
// (counted by this program's operator new) beside the package's size
// (target: at most 4x the package plus its decoded textures), and each
// command's maximum resident set.
//   bench_maps [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "command_run.h"
#include "gltf_writer.h"
#include "map_document.h"
#include "map_scene.h"
#include "map_level.h"
#include "parser.h"


// The heap this program holds through operator new, and its peak since the
// last reset: what a step needs in memory beyond what was there before.
namespace {
std::atomic<size_t> heapNow{0}, heapPeak{0};
constexpr size_t kHeader = 16; // keeps the alignment malloc gives
} // namespace

void *operator new(size_t n) {
    auto *block = static_cast<size_t *>(std::malloc(n + kHeader));
    if (block == nullptr) throw std::bad_alloc();
    *block = n;
    const size_t now = heapNow += n;
    size_t peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
    return reinterpret_cast<char *>(block) + kHeader;
}
void *operator new[](size_t n) { return operator new(n); }
void *operator new(size_t n, const std::nothrow_t &) noexcept {
    try {
        return operator new(n);
    } catch (...) {
        return nullptr;
    }
}
void *operator new[](size_t n, const std::nothrow_t &t) noexcept { return operator new(n, t); }
void operator delete(void *p) noexcept {
    if (p == nullptr) return;
    // Back to the header through the address's number: the block starts before p.
    auto *block = reinterpret_cast<size_t *>(reinterpret_cast<uintptr_t>(p) - kHeader);
    heapNow -= *block;
    std::free(block);
}
void operator delete[](void *p) noexcept { operator delete(p); }
void operator delete(void *p, size_t) noexcept { operator delete(p); }
void operator delete[](void *p, size_t) noexcept { operator delete(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { operator delete(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { operator delete(p); }

namespace {

using Clock = std::chrono::steady_clock;

double Median(const std::vector<double> &v) { return benchtools::median(v); }
// Wall time in ms of a command with its output thrown away; -1 when it
// failed. (Its peak memory is not taken: a command started from here starts
// with this program's resident high-water mark.)
double RunCommand(const std::vector<std::string> &words) { return benchtools::runCommand(words).wallMs; }

double Time(const std::function<bool()> &step) {
    const auto start = Clock::now();
    if (!step()) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Row {
    const char *name;
    std::function<double()> run;
    std::vector<double> times;
};

void Measure(const char *title, std::vector<Row> &rows, int rounds) {
    for (int r = 0; r < rounds; ++r)
        for (Row &row : rows) {
            double ms = row.run();
            if (ms < 0) {
                std::fprintf(stderr, "bench_maps: %s failed\n", row.name);
                std::exit(1);
            }
            row.times.push_back(ms);
        }
    const double reference = Median(rows.front().times);
    std::printf("%s (medians of %d, ms)\n", title, rounds);
    for (const Row &row : rows)
        std::printf("  %-28s %9.2f  %5.2fx\n", row.name, Median(row.times), Median(row.times) / reference);
}

} // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const std::string corpus = CORVANE_CORPUS_DIR;
    const std::string map = corpus + "/game/Maps/DM-Deck16][.unr", t3d = corpus + "/t3d/hogsy_deck16.t3d";
    if (!std::filesystem::exists(map) || !std::filesystem::exists(t3d)) {
        std::printf("bench_maps: the corpus pair is absent (%s, %s)\n", map.c_str(), t3d.c_str());
        return 0;
    }
    const std::string out = (std::filesystem::temp_directory_path() / ("bench_maps_" + std::to_string(::getpid()) + ".t3d")).string();

    std::vector<Row> commands = {
        {"corvane t3d check (ref)", [&] { return RunCommand({CORVANE_CLI, "t3d", "check", t3d}); }, {}},
        {"corvane map t3d -o", [&] { return RunCommand({CORVANE_CLI, "map", "t3d", map, "-o", out}); }, {}},
        {"corvane map t3d (stdout)", [&] { return RunCommand({CORVANE_CLI, "map", "t3d", map}); }, {}},
        {"corvane map info", [&] { return RunCommand({CORVANE_CLI, "map", "info", map}); }, {}},
        {"corvane --version (startup)", [&] { return RunCommand({CORVANE_CLI, "--version"}); }, {}},
    };
    Measure("Whole commands", commands, rounds);

    auto parser = std::make_unique<t3d::TParser>();
    std::vector<Row> steps = {
        {"load + parse T3D (ref)",
         [&] {
             return Time([&] {
                 if (!parser->Load(t3d)) return false;
                 parser->Parse();
                 return parser->Tree.Root != nullptr;
             });
         },
         {}},
        {"map to T3D text",
         [&] {
             return Time([&] {
                 std::string text;
                 pkg::MapDocumentSummary summary;
                 return pkg::mapToT3D(map, text, summary);
             });
         },
         {}},
        {"map document (text + parse)",
         [&] {
             return Time([&] {
                 pkg::MapDocumentSummary summary;
                 return pkg::loadMapDocument(map, *parser, summary);
             });
         },
         {}},
        {"map level counts (map info)",
         [&] {
             return Time([&] {
                 pkg::TPackageUT package(map);
                 pkg::MapLevel level;
                 std::string error;
                 bool ok = pkg::readMapLevel(package, level, error, pkg::MapRead::Counts);
                 return ok && pkg::countMapLevel(level).Actors > 0;
             });
         },
         {}},
    };
    Measure("In process", steps, rounds);

    // The glTF export against the T3D conversion of the same package.
    const std::string game = corpus + "/game";
    const std::string glb = (std::filesystem::temp_directory_path() / ("bench_maps_" + std::to_string(::getpid()) + ".glb")).string();
    std::vector<Row> exports = {
        {"corvane map t3d -o (ref)", [&] { return RunCommand({CORVANE_CLI, "map", "t3d", map, "-o", out}); }, {}},
        {"corvane map gltf -o .glb", [&] { return RunCommand({CORVANE_CLI, "map", "gltf", "--game", game, "-o", glb, map}); }, {}},
        {"corvane --version (startup)", [&] { return RunCommand({CORVANE_CLI, "--version"}); }, {}},
    };
    Measure("glTF export against T3D conversion, whole commands", exports, rounds);
    std::vector<Row> exportSteps = {
        {"map to T3D text (ref)",
         [&] {
             return Time([&] {
                 std::string text;
                 pkg::MapDocumentSummary summary;
                 return pkg::mapToT3D(map, text, summary);
             });
         },
         {}},
        {"map to glTF bytes (.glb)",
         [&] {
             return Time([&] {
                 scene::Scene s;
                 scene::TextureSearch search;
                 search.gameFolder = game;
                 std::string error;
                 scene::GltfFiles files;
                 return scene::buildPackageScene(map, search, s, error) &&
                        scene::layoutGltf(s, {}, scene::GltfForm::Binary, "x", files, error);
             });
         },
         {}},
    };
    Measure("glTF export against T3D conversion, in process", exportSteps, rounds);

    // Decoded texture bytes the export holds (0 where the packages keep no pixels).
    uint64_t decoded = 0;
    {
        scene::Scene s;
        scene::TextureSearch search;
        search.gameFolder = game;
        std::string error;
        scene::buildPackageScene(map, search, s, error);
        for (const scene::Material &m : s.materials)
            for (const scene::Picture &p : m.levels) decoded += p.rgba.size();
    }
    // The heap's peak above what it held before, of one step.
    auto peakOf = [](const std::function<double()> &step) {
        const size_t before = heapNow.load();
        heapPeak = before;
        step();
        return double(heapPeak.load() - before) / 1024;
    };
    const double packageKiB = double(std::filesystem::file_size(map)) / 1024, texturesKiB = double(decoded) / 1024;
    const double t3dPeak = peakOf(exportSteps[0].run), gltfPeak = peakOf(exportSteps[1].run);
    std::printf("Memory (KiB)\n");
    std::printf("  %-28s %9.0f\n", "map package size", packageKiB);
    std::printf("  %-28s %9.0f\n", "decoded textures", texturesKiB);
    std::printf("  %-28s %9.0f  %5.2fx (package + textures)\n", "heap peak, map to T3D text", t3dPeak,
                t3dPeak / (packageKiB + texturesKiB));
    std::printf("  %-28s %9.0f  %5.2fx (package + textures)\n", "heap peak, map to glTF bytes", gltfPeak,
                gltfPeak / (packageKiB + texturesKiB));
    std::filesystem::remove(glb);
    std::filesystem::remove(out);
    return 0;
}
