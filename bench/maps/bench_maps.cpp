// DM-Deck16][ read from its package against hogsy_deck16.t3d (the editor's
// export of the same map) parsed as T3D: `corvane map t3d` and `corvane map
// info` beside `corvane t3d check`, as whole processes and in process. Every
// round runs each step once, by turns, so that all meet the same machine; the
// figures are medians. Targets: map t3d <= 2x check, map info <= 0.5x check.
//   bench_maps [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "map_document.h"
#include "map_level.h"
#include "parser.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Wall time in ms of a command with its output thrown away; -1 when it failed.
double RunCommand(const std::vector<std::string> &words) {
    std::vector<char *> argv;
    for (const std::string &w : words) argv.push_back(const_cast<char *>(w.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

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
    std::filesystem::remove(out);
    return 0;
}
