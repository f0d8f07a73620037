// Whole-process start-up: from fork to the moment the main window has painted
// (each program reports that moment on the monotonic clock), offscreen. The host runs in a folder of plug-ins (the benchmark's own and
// every real one built so far); the bare Qt window runs beside it.
//
//   bench_host_startup [--benchmark_repetitions=N ...]   (default 8 of 5 runs each)
//
// After the benchmark's own table it prints the medians of all runs and their
// ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path PluginFolder;
int PluginsExpected = 0;
std::vector<double> HostSeconds, BareSeconds;

void PreparePluginFolder() {
    PluginFolder = fs::temp_directory_path() / ("corvane_bench_host_" + std::to_string(getpid()));
    fs::create_directories(PluginFolder);
    for (const char *source : {BENCH_PLUGIN_DIR, BENCH_REAL_PLUGIN_DIR}) {
        if (!fs::is_directory(source)) continue;
        for (const fs::directory_entry &entry : fs::directory_iterator(source)) {
            if (entry.path().extension() != ".so") continue;
            fs::create_symlink(entry.path(), PluginFolder / entry.path().filename());
            ++PluginsExpected;
        }
    }
}

// Runs program in the plug-in folder; seconds from fork until it reported its
// window shown. The host's plug-in count is checked.
double RunOnce(const char *program, bool isHost) {
    int output[2];
    if (pipe(output) != 0) throw std::runtime_error("pipe failed");
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(output[1], 1);
        close(output[0]);
        close(output[1]);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        if (chdir(PluginFolder.c_str()) != 0) _exit(126);
        alarm(30); // survives exec: a program that never shows its window dies
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("CORVANE_BENCHMARK_STARTUP", "1", 1);
        execl(program, program, static_cast<char *>(nullptr));
        _exit(127);
    }
    close(output[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
    close(output[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(std::string(program) + " did not end cleanly");
    long long shownAt = 0;
    const size_t at = said.find("shown at ");
    if (at == std::string::npos || std::sscanf(said.c_str() + at, "shown at %lld us", &shownAt) != 1)
        throw std::runtime_error(std::string(program) + " did not report its window shown");
    const long long startedAt =
        std::chrono::duration_cast<std::chrono::microseconds>(start.time_since_epoch()).count();
    const double seconds = double(shownAt - startedAt) / 1e6;
    if (isHost && said.find("plugins registered: " + std::to_string(PluginsExpected)) == std::string::npos)
        throw std::runtime_error("the host registered other plug-ins than expected: " + said);
    return seconds;
}

void Measure(benchmark::State &state, const char *program, bool isHost, std::vector<double> *samples) {
    for (auto _ : state) {
        try {
            const double seconds = RunOnce(program, isHost);
            samples->push_back(seconds);
            state.SetIterationTime(seconds);
        } catch (const std::exception &error) {
            state.SkipWithError(error.what());
            return;
        }
    }
    state.counters["plugins"] = isHost ? PluginsExpected : 0;
}

void BM_StartupBareQtWindow(benchmark::State &state) { Measure(state, BENCH_BARE_WINDOW, false, &BareSeconds); }
void BM_StartupHostWithPlugins(benchmark::State &state) { Measure(state, BENCH_OSTREL, true, &HostSeconds); }

BENCHMARK(BM_StartupBareQtWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartupHostWithPlugins)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char **argv) {
    PreparePluginFolder();
    // Repetitions of the two programs take turns, so a machine that gets
    // busier during the run does not favour one of them; flags given on the
    // command line come later and win.
    std::vector<char *> args = {argv[0]};
    std::string interleave = "--benchmark_enable_random_interleaving=true", repetitions = "--benchmark_repetitions=8";
    args.push_back(interleave.data());
    args.push_back(repetitions.data());
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(PluginFolder);
    const double host = Median(HostSeconds) * 1000, bare = Median(BareSeconds) * 1000;
    std::printf("\nstart-up to shown window, median of %zu runs each: host with %d plug-ins %.1f ms, "
                "bare Qt window %.1f ms, ratio %.2f\n",
                HostSeconds.size(), PluginsExpected, host, bare, bare > 0 ? host / bare : 0.0);
    return 0;
}
