// Parse and write throughput of the T3D document on a generated map of at
// least 50 MB and on the corpus files, each next to a memchr line count over
// the same bytes in the same run, plus peak memory per input byte. Two
// saves: the normalising writer (corvane t3d format) and the save that keeps
// the file's layout (the host's Save) of the unedited document. Then a check
// (no layout, no tree) of generated maps of 256 KiB to 16 MiB, by one reader
// and by two, one reading ahead (wall time).
//
//   bench_t3d [google-benchmark flags]      (default: 5 repetitions, medians)
//   bench_t3d --peak FILE [save]            (internal: one load+parse, and a kept-layout save
//                                            with "save"; prints peak RSS growth)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "map_generator.h"
#include "document.h"
#include "parser.h"
#include "writer.h"

namespace fs = std::filesystem;

namespace {

struct Input {
    std::string name;
    std::string path;
    std::string bytes;
};

std::vector<Input> &Inputs() {
    static std::vector<Input> inputs;
    return inputs;
}

// The high-water mark of this process's resident memory. Read from /proc
// rather than getrusage: a spawned child inherits its parent's ru_maxrss.
long PeakRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

void BM_MemchrLines(benchmark::State &state, const Input *input) {
    for (auto _ : state) {
        size_t lines = 0;
        const char *p = input->bytes.data(), *end = p + input->bytes.size();
        while ((p = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)))) != nullptr) {
            ++lines;
            ++p;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input->bytes.size()));
}

void BM_LoadParse(benchmark::State &state, const Input *input) {
    size_t nodes = 0;
    for (auto _ : state) {
        auto document = t3d::Load(input->path);
        if (document->Tree.Root == nullptr) state.SkipWithError("does not parse");
        nodes = t3d::CountNodes(document->Tree.Root);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input->bytes.size()));
    state.counters["nodes"] = double(nodes);
}

// What `t3d check` does in process, text already in memory: no layout, no
// tree, read by the given number of readers (one: no reading ahead), on
// generated maps of a few sizes, to see from what size more readers pay.
void BM_Check(benchmark::State &state, const std::string *text, unsigned readers) {
    auto parser = std::make_unique<t3d::TParser>();
    parser->KeepLayout = false;
    parser->KeepTree = false;
    parser->ReadAhead = readers > 1 ? t3d::ReadAheadPlan{readers, 1} : t3d::ReadAheadPlan{1, 0};
    for (auto _ : state) {
        parser->LoadText(*text);
        parser->Parse();
        if (parser->Tree.Root == nullptr) state.SkipWithError("does not parse");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text->size()));
    state.counters["taken_over"] = double(parser->Stats.StretchesTakenOver);
}

void BM_WriteText(benchmark::State &state, const Input *input) {
    auto document = t3d::Load(input->path);
    size_t written = 0;
    for (auto _ : state) {
        std::string text = t3d::NodeText(document->Tree, document->Tree.Root).Text;
        written = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(written));
}

// One save to a file in the given layout (the bytes counted are the file's).
void BM_Save(benchmark::State &state, const Input *input, t3d::Layout layout) {
    auto document = t3d::Load(input->path);
    const std::string target = (fs::temp_directory_path() / "corvane_bench_save.t3d").string();
    t3d::SaveOptions options;
    options.Style = layout;
    std::string error;
    for (auto _ : state)
        if (!t3d::Save(document->Tree, document->Tree.Root, target, error, options)) state.SkipWithError("cannot save");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(target)));
    fs::remove(target);
}

void BM_SaveFile(benchmark::State &state, const Input *input) { BM_Save(state, input, t3d::Layout::Normalised); }

void BM_SaveKeptLayout(benchmark::State &state, const Input *input) { BM_Save(state, input, t3d::Layout::Kept); }

// Keeps the median rows so that the ratios can be printed after the run.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> bytesPerSecond;

    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.aggregate_name != "median" && run.run_type != Run::RT_Iteration) continue;
            auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end()) bytesPerSecond[run.run_name.function_name] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// Runs this program again with --peak, so each figure comes from a fresh process.
double PeakPerByte(const Input &input, bool save) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    char *argv[] = {self.data(), const_cast<char *>("--peak"), const_cast<char *>(input.path.c_str()),
                    save ? const_cast<char *>("save") : nullptr, nullptr};
    pid_t pid;
    int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        return -1;
    }
    char buf[128] = {};
    ssize_t n = read(pipeFds[0], buf, sizeof buf - 1);
    close(pipeFds[0]);
    int status;
    waitpid(pid, &status, 0);
    if (n <= 0) return -1;
    return std::atof(buf) / double(input.bytes.size());
}

int PeakMode(const char *path, bool save) {
    // The empty tree (its 2 MB name table and slot lengths) is made and given
    // back first, so that the figure is the document's own, as it is taken
    // with the parser made before the measurement.
    t3d::LoadText("");
    long before = PeakRssKiB();
    auto document = t3d::Load(path);
    if (document->Tree.Root == nullptr) return 1;
    if (save) {
        const std::string target = (fs::temp_directory_path() / "corvane_bench_peak.t3d").string();
        std::string error;
        if (!t3d::Save(document->Tree, document->Tree.Root, target, error)) return 1;
        fs::remove(target);
    }
    long after = PeakRssKiB();
    std::printf("%.0f\n", double(after - before) * 1024.0);
    return 0;
}

void PrepareInputs() {
    Input generated{"generated-map", (fs::temp_directory_path() / "corvane_bench_map.t3d").string(),
                    bench::GenerateMap(size_t(50) << 20)};
    std::ofstream(generated.path, std::ios::binary) << generated.bytes;
    Inputs().push_back(std::move(generated));

    const fs::path corpus = fs::path(CORVANE_CORPUS_DIR) / "t3d";
    if (!fs::is_directory(corpus)) {
        std::fprintf(stderr, "note: no corpus at %s; only the generated map is measured\n", corpus.c_str());
        return;
    }
    for (const auto &entry : fs::directory_iterator(corpus)) {
        // Only files that parse say anything about throughput.
        if (t3d::Load(entry.path().string())->Tree.Root == nullptr) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        Inputs().push_back({entry.path().filename().string(), entry.path().string(), s.str()});
    }
}

} // namespace

int main(int argc, char **argv) {
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--peak") == 0) return PeakMode(argv[2], argc == 4);

    std::vector<char *> args(argv, argv + argc);
    std::string reps = "--benchmark_repetitions=5", aggregates = "--benchmark_report_aggregates_only=true";
    if (argc == 1) {
        args.push_back(reps.data());
        args.push_back(aggregates.data());
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());

    PrepareInputs();
    for (const Input &input : Inputs()) {
        benchmark::RegisterBenchmark(("memchr_lines/" + input.name).c_str(), BM_MemchrLines, &input);
        benchmark::RegisterBenchmark(("load_parse/" + input.name).c_str(), BM_LoadParse, &input)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("write_text/" + input.name).c_str(), BM_WriteText, &input)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("save_file/" + input.name).c_str(), BM_SaveFile, &input)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("save_kept_layout/" + input.name).c_str(), BM_SaveKeptLayout, &input)
            ->Unit(benchmark::kMillisecond);
    }
    static std::vector<std::string> checkTexts;
    for (size_t kib : {256, 512, 1024, 2048, 4096, 16384}) checkTexts.push_back(bench::GenerateMap(kib << 10));
    for (const std::string &text : checkTexts)
        for (unsigned readers : {1u, 2u})
            benchmark::RegisterBenchmark(("check/" + std::to_string(text.size() >> 10) + "KiB/readers:" +
                                          std::to_string(readers)).c_str(),
                                         BM_Check, &text, readers)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nSummary (medians of this run; MB = 10^6 bytes)\n");
    std::printf("%-22s %8s %12s %11s %10s %10s %12s %10s %15s\n", "input", "MB", "memchr MB/s", "parse MB/s",
                "save MB/s", "kept MB/s", "memchr/parse", "peak/byte", "with save/byte");
    for (const Input &input : Inputs()) {
        auto rate = [&](const char *what) {
            auto it = reporter.bytesPerSecond.find(std::string(what) + "/" + input.name);
            return it == reporter.bytesPerSecond.end() ? 0.0 : it->second / 1e6;
        };
        double memchrRate = rate("memchr_lines"), parseRate = rate("load_parse"), writeRate = rate("save_file");
        std::printf("%-22s %8.1f %12.0f %11.1f %10.1f %10.1f %12.1f %10.2f %15.2f\n", input.name.c_str(),
                    double(input.bytes.size()) / 1e6, memchrRate, parseRate, writeRate, rate("save_kept_layout"),
                    parseRate > 0 ? memchrRate / parseRate : 0.0, PeakPerByte(input, false), PeakPerByte(input, true));
    }
    if (std::getenv("CORVANE_BENCH_KEEP") == nullptr) fs::remove(Inputs().front().path);
    return 0;
}
