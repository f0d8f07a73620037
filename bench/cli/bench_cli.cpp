// The corvane tool measured from outside, as a shell loop would start it:
// start-up (`--version`, `pkg info` of a small package) against /bin/true,
// and six real texture packages exported to PNG, one process each, with the
// final flush. Every round runs each row once, by turns; figures are medians
// and bests of wall time. With --against OTHER, every corvane row is also run
// with OTHER (an earlier build, say), by turns, for a side-by-side ratio.
// A folder of 24 packages exported by one process shows how much of both
// cores it uses (CPU time over wall time). Then T3D: `t3d check` of the
// generated 100 MB map against `wc -l` of it, with peak memory against the
// file's size, and `t3d render` of a generated 60k-node map against `t3d
// check` of it.
//   bench_cli [ROUNDS] [--against OTHER_CORVANE]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "command_run.h"
#include "map_generator.h"


namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using benchtools::median;
struct Timing {
    double wallMs = -1; // -1: the command failed
    double cpuMs = 0;   // user + system time of the process
    double peakMB = 0;  // the process's resident high-water mark
};

// One command, its standard output and error thrown away.
Timing run(const std::vector<std::string> &words) {
    const benchtools::CommandRun r = benchtools::runCommand(words);
    Timing t;
    if (!r.ok()) return t;
    t.wallMs = r.wallMs;
    t.cpuMs = r.cpuMs;
    t.peakMB = double(r.peakKiB) * 1024 / 1e6;
    return t;
}

// Several commands one after another, as a shell loop runs them.
Timing runEach(const std::vector<std::vector<std::string>> &commands) {
    Timing total{0, 0};
    for (const auto &words : commands) {
        const Timing t = run(words);
        if (t.wallMs < 0) return t;
        total.wallMs += t.wallMs;
        total.cpuMs += t.cpuMs;
    }
    return total;
}

struct Row {
    std::string name;
    std::function<Timing()> step;
    std::vector<double> wall, cpu, peak;
};

// With bytes, the peak memory of each row is shown against that many bytes too.
void measure(const char *title, std::vector<Row> &rows, int rounds, double bytes = 0) {
    for (int r = 0; r < rounds; ++r)
        for (Row &row : rows) {
            const Timing t = row.step();
            if (t.wallMs < 0) {
                std::fprintf(stderr, "bench_cli: %s failed\n", row.name.c_str());
                std::exit(1);
            }
            row.wall.push_back(t.wallMs);
            row.cpu.push_back(t.cpuMs);
            row.peak.push_back(t.peakMB);
        }
    const double reference = median(rows.front().wall);
    std::printf("%s (%d rounds by turns; ms of wall time)\n", title, rounds);
    std::printf("  %-44s %9s %9s %8s %9s %9s %9s%s\n", "", "median", "best", "ratio", "CPU", "CPU/wall", "peak MB",
                bytes > 0 ? "  peak/file" : "");
    for (const Row &row : rows) {
        const double m = median(row.wall);
        const double peak = *std::max_element(row.peak.begin(), row.peak.end());
        std::printf("  %-44s %9.2f %9.2f %7.2fx %9.2f %8.0f%% %9.1f", row.name.c_str(), m,
                    *std::min_element(row.wall.begin(), row.wall.end()), m / reference, median(row.cpu),
                    100.0 * median(row.cpu) / m, peak);
        if (bytes > 0) std::printf("  %9.2f", peak * 1e6 / bytes);
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char **argv) {
    // Internal: writes a generated map. A child does it, so this process
    // never holds the text: a spawned command inherits its parent's peak
    // memory figure, which would hide its own.
    if (argc == 4 && std::string(argv[1]) == "--generate") {
        std::ofstream(argv[2], std::ios::binary) << bench::GenerateMap(std::strtoull(argv[3], nullptr, 10));
        return 0;
    }
    int rounds = 21;
    std::string other;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--against" && i + 1 < argc)
            other = argv[++i];
        else
            rounds = std::max(1, std::atoi(argv[i]));
    }
    const fs::path corpus = CORVANE_CORPUS_DIR;
    // The three packages with pixels and three a server install stripped
    // (their fixed per-package costs without the encoding).
    const std::vector<fs::path> six = {
        corpus / "packages/lgd_C4.u",           corpus / "packages/deusex_OpenDX.u",
        corpus / "packages/pd_U_SkullRifle_rc.u", corpus / "game/Textures/UTtech2.utx",
        corpus / "game/Textures/GenFX.utx",     corpus / "game/Textures/Mine.utx"};
    for (const fs::path &p : six)
        if (!fs::exists(p)) {
            std::printf("bench_cli: the corpus is absent (%s)\n", p.c_str());
            return 0;
        }
    const fs::path work = fs::temp_directory_path() / ("bench_cli_" + std::to_string(::getpid()));
    fs::create_directories(work / "folder");
    for (int copy = 1; copy <= 8; ++copy)
        for (int i = 0; i < 3; ++i)
            fs::copy_file(six[size_t(i)], work / "folder" / (std::to_string(copy) + "_" + six[size_t(i)].filename().string()));

    std::vector<std::pair<std::string, std::string>> tools = {{"corvane", CORVANE_CLI}};
    if (!other.empty()) tools.push_back({"other", other});

    std::vector<Row> startup = {{"/bin/true (reference)", [] { return run({"/bin/true"}); }, {}, {}, {}}};
    for (const auto &[label, tool] : tools) {
        const std::string exe = tool;
        startup.push_back({label + " --version", [exe] { return run({exe, "--version"}); }, {}, {}, {}});
        const std::string small = six[0].string();
        startup.push_back({label + " pkg info lgd_C4.u", [exe, small] { return run({exe, "pkg", "info", small}); }, {}, {}, {}});
    }
    measure("Start-up, whole processes", startup, rounds * 5);

    std::vector<Row> exports;
    for (const auto &[label, tool] : tools) {
        const std::string exe = tool, out = (work / ("out_" + label)).string();
        std::vector<std::vector<std::string>> each;
        for (const fs::path &p : six) each.push_back({exe, "pkg", "export", "--format", "png", "-o", out, p.string()});
        exports.push_back({label + ": six packages, one process each", [each] { return runEach(each); }, {}, {}, {}});
        std::vector<std::string> one = {exe, "pkg", "export", "--format", "png", "-o", out};
        for (const fs::path &p : six) one.push_back(p.string());
        exports.push_back({label + ": six packages, one process", [one] { return run(one); }, {}, {}, {}});
        std::vector<std::string> folder = {exe, "pkg", "export", "--format", "png", "-o", out + "_folder"};
        for (const auto &entry : fs::directory_iterator(work / "folder")) folder.push_back(entry.path().string());
        exports.push_back({label + ": folder of 24 packages, one process", [folder] { return run(folder); }, {}, {}, {}});
    }
    measure("Texture export to PNG (files flushed at the end)", exports, rounds);

    const fs::path big = work / "generated_100MB.t3d", small = work / "generated_60k.t3d";
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    if (run({self, "--generate", big.string(), std::to_string(size_t(100) << 20)}).wallMs < 0 ||
        run({self, "--generate", small.string(), "2300000"}).wallMs < 0) { // about 60,000 nodes
        std::fprintf(stderr, "bench_cli: the maps could not be generated\n");
        return 1;
    }
    std::vector<Row> check = {{"wc -l (reference)", [&] { return run({"/usr/bin/wc", "-l", big.string()}); }, {}, {}, {}}};
    for (const auto &[label, tool] : tools) {
        const std::string exe = tool;
        check.push_back({label + " t3d check", [exe, big] { return run({exe, "t3d", "check", big.string()}); }, {}, {}, {}});
    }
    measure("T3D check of the generated 100 MB map", check, std::max(3, rounds / 4), double(fs::file_size(big)));
    std::vector<Row> render;
    for (const auto &[label, tool] : tools) {
        const std::string exe = tool, png = (work / ("render_" + label + ".png")).string();
        render.push_back({label + " t3d check", [exe, small] { return run({exe, "t3d", "check", small.string()}); }, {}, {}, {}});
        render.push_back({label + " t3d render -o", [exe, small, png] { return run({exe, "t3d", "render", small.string(), "-o", png}); }, {}, {}, {}});
    }
    measure("T3D render against check, generated 60k-node map", render, rounds);
    fs::remove_all(work);
    return 0;
}
