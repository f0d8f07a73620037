// The map view's costs, each next to a reference in the same run:
//  - geometry built from a parsed document, next to parsing the same text;
//  - a frame of the whole map fitted into 1280x800, and a pan frame (zoomed
//    in four times, the centre moved a little on every frame of an 80-frame
//    drag), as the plug-in draws them (labels on), with the slowest frame;
//  - picks at random points of the view;
//  - what `corvane t3d render` does (parse, geometry, a 1024 pixel picture)
//    next to what `corvane t3d check` does (parse), in process and as whole
//    commands run by turns.
// Inputs: the corpus's first-generation map (its two known flaws mended in
// memory while the parser does not read it as it is), the same map's actors
// twice over (75,000 nodes of real brushes, DM-Liandri's size), a generated
// map of about 60,000 nodes and the 100 MB generated document of the T3D
// benchmark.
//
//   bench_mapview [google-benchmark flags]   (default: 5 repetitions, medians)
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "command_run.h"
#include "map_generator.h"
#include "map_geometry.h"
#include "map_painter.h"
#include "parser.h"
#include "pick_index.h"
#include "png_file.h"

namespace {

struct Input {
    std::string name;
    std::string text;
    std::unique_ptr<t3d::TParser> parser;
    std::unique_ptr<geometry::MapGeometry> map;
};

std::vector<std::unique_ptr<Input>> &Inputs() {
    static std::vector<std::unique_ptr<Input>> inputs;
    return inputs;
}

void Replace(std::string &text, const std::string &from, const std::string &to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

bool AddInput(const std::string &name, std::string text) {
    auto input = std::make_unique<Input>();
    input->name = name;
    input->text = std::move(text);
    input->parser = std::make_unique<t3d::TParser>();
    input->parser->LoadText(input->text, name);
    input->parser->Parse();
    if (input->parser->Tree.Root == nullptr) {
        std::fprintf(stderr, "%s does not parse; left out\n", name.c_str());
        return false;
    }
    input->map = std::make_unique<geometry::MapGeometry>(geometry::buildGeometry(input->parser->Tree));
    std::fprintf(stderr, "%s: %zu bytes, %zu nodes, %zu brushes, %zu edges, %zu actors\n", name.c_str(),
                 input->text.size(), t3d::CountNodes(input->parser->Tree.Root), input->map->brushes.size(),
                 input->map->edges.size(), input->map->actors.size());
    Inputs().push_back(std::move(input));
    return true;
}

// The generated map grown until it holds about nodes nodes.
std::string GeneratedOfNodes(size_t nodes) {
    size_t bytes = 1 << 20;
    for (int round = 0; round < 8; ++round) {
        std::string text = bench::GenerateMap(bytes);
        t3d::TParser parser;
        parser.LoadText(text, "probe");
        parser.Parse();
        const size_t got = t3d::CountNodes(parser.Tree.Root);
        if (got == 0) break;
        if (got >= nodes * 95 / 100 && got <= nodes * 105 / 100) return text;
        bytes = size_t(double(bytes) * double(nodes) / double(got));
    }
    return bench::GenerateMap(bytes);
}

constexpr QSize kWindow(1280, 800);
// What the window allows a frame for outlines (TMapCanvas::kFrameBudgetMs).
constexpr double kFrameBudgetMs = 14;

void Parse(benchmark::State &state, Input *in) {
    for (auto _ : state) {
        t3d::TParser parser;
        parser.LoadText(in->text, in->name);
        parser.Parse();
        benchmark::DoNotOptimize(parser.Tree.Root);
    }
}

void Geometry(benchmark::State &state, Input *in) {
    for (auto _ : state) {
        geometry::MapGeometry map = geometry::buildGeometry(in->parser->Tree);
        benchmark::DoNotOptimize(map.edges.data());
    }
    state.counters["brushes"] = double(in->map->brushes.size());
}

void PickIndexBuild(benchmark::State &state, Input *in) {
    for (auto _ : state) {
        geometry::PickIndex index(*in->map, geometry::View::Top);
        benchmark::DoNotOptimize(index.entryCount());
    }
}

void Pick(benchmark::State &state, Input *in) {
    const geometry::PickIndex index(*in->map, geometry::View::Top);
    mapdraw::Viewport vp;
    vp.size = kWindow;
    vp.fit(in->map->bounds, mapdraw::fitMargin(vp.size));
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> x(0, kWindow.width()), y(0, kWindow.height());
    for (auto _ : state) {
        const geometry::Vec2 p = vp.toPlane(QPointF(x(rng), y(rng)));
        benchmark::DoNotOptimize(index.nearest(p, 6 / vp.scale).actor);
    }
}

// Fitted: the whole map, still. Layered: a drag as the window drew it before,
// outlines within a frame's budget. Whole: a drag where every frame draws the
// whole picture.
enum class FrameMode { Fitted, Layered, Whole };

void Frame(benchmark::State &state, Input *in, FrameMode mode) {
    const bool pan = mode != FrameMode::Fitted;
    QImage image(kWindow, QImage::Format_ARGB32_Premultiplied);
    mapdraw::Viewport vp;
    vp.size = kWindow;
    vp.fit(in->map->bounds, mapdraw::fitMargin(vp.size));
    const double zoom = double(state.range(0));
    if (pan && zoom != 1) vp.zoomAround(QPointF(kWindow.width() / 2.0, kWindow.height() / 2.0), zoom);
    mapdraw::DrawOptions options;
    options.labels = true;
    const geometry::Vec2 start = vp.center;
    int step = 0;
    mapdraw::OutlineLayer layer; // as the window draws: outlines within a frame's budget
    // The drag starts on the picture the window shows whole.
    mapdraw::DrawStats before;
    if (mode == FrameMode::Layered) layer.advance(*in->map, vp, 0, before);
    int incomplete = 0;
    double slowest = 0;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        if (pan) {
            // A drag: a few pixels a frame, back and forth.
            const double dx = 8.0 * ((step / 40) % 2 == 0 ? step % 40 : 40 - step % 40);
            vp.center = {start.x + dx / vp.scale, start.y + dx / 2 / vp.scale};
            ++step;
        }
        QPainter painter(&image);
        const mapdraw::DrawStats stats = mode == FrameMode::Layered
                                             ? mapdraw::drawMap(painter, *in->map, vp, options, layer, kFrameBudgetMs)
                                             : mapdraw::drawMap(painter, *in->map, vp, options);
        painter.end();
        incomplete += stats.complete ? 0 : 1;
        benchmark::DoNotOptimize(stats.edges);
        slowest = std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
    }
    if (pan) state.counters["incomplete frames"] = double(incomplete);
    state.counters["slowest ms"] = slowest;
}

std::string RenderFile() {
    static const std::string path = "/tmp/bench_mapview_" + std::to_string(::getpid()) + ".png";
    return path;
}

// What the two commands do once the file is in memory: parse; parse, build
// the geometry, draw 1024x1024 and write the PNG.
void Check(benchmark::State &state, Input *in) { Parse(state, in); }

void Render(benchmark::State &state, Input *in) {
    for (auto _ : state) {
        t3d::TParser parser;
        parser.LoadText(in->text, in->name);
        parser.Parse();
        const geometry::MapGeometry map = geometry::buildGeometry(parser.Tree);
        const QImage image = mapdraw::renderMap(map, geometry::View::Top, 1024);
        std::string error;
        if (!mapdraw::writePng(image, RenderFile(), error)) state.SkipWithError(error.c_str());
    }
}

// Runs a command with its output thrown away; answers its wall time in ms,
// or -1 when it did not end with status 0.
double RunCommand(const std::vector<std::string> &words) { return benchtools::runCommand(words).wallMs; }

double Median(const std::vector<double> &v) { return benchtools::median(v); }
// `corvane t3d check FILE` and `corvane t3d render FILE -o OUT.png` as whole
// processes, by turns, so both meet the same machine; the counters are the
// medians and their ratio.
void Commands(benchmark::State &state, Input *in) {
    const std::string file = "/tmp/bench_mapview_" + std::to_string(::getpid()) + ".t3d";
    std::ofstream(file, std::ios::binary) << in->text;
    std::vector<double> check, render;
    for (auto _ : state) {
        const double c = RunCommand({CORVANE_CLI, "t3d", "check", file});
        const double r = RunCommand({CORVANE_CLI, "t3d", "render", file, "-o", RenderFile()});
        if (c < 0 || r < 0) {
            state.SkipWithError("a command failed");
            break;
        }
        check.push_back(c);
        render.push_back(r);
    }
    std::remove(file.c_str());
    const double c = Median(check), r = Median(render);
    state.counters["check ms"] = c;
    state.counters["render ms"] = r;
    state.counters["render/check"] = c > 0 ? r / c : 0;
}

void Register(Input *in) {
    const std::string n = in->name;
    const bool big = in->text.size() > (50u << 20);
    auto unit = [&](benchmark::internal::Benchmark *b) {
        b->Unit(benchmark::kMillisecond)->UseRealTime();
        if (big) b->Iterations(1);
    };
    unit(benchmark::RegisterBenchmark(("parse (reference)/" + n).c_str(), Parse, in));
    unit(benchmark::RegisterBenchmark(("geometry/" + n).c_str(), Geometry, in));
    unit(benchmark::RegisterBenchmark(("pick index top/" + n).c_str(), PickIndexBuild, in));
    benchmark::RegisterBenchmark(("pick/" + n).c_str(), Pick, in)->Unit(benchmark::kMicrosecond);
    unit(benchmark::RegisterBenchmark(("frame fitted/" + n).c_str(), Frame, in, FrameMode::Fitted)->Arg(1));
    // A drag of 80 frames on every input, the big one too.
    benchmark::RegisterBenchmark(("frame pan/" + n).c_str(), Frame, in, FrameMode::Layered)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(80)
        ->Arg(1)
        ->Arg(4);
    // The whole picture on every frame of a drag, at the fit and zoomed in
    // (the argument is the zoom against the fit).
    benchmark::RegisterBenchmark(("frame pan whole/" + n).c_str(), Frame, in, FrameMode::Whole)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(80)
        ->Arg(1)
        ->Arg(2)
        ->Arg(4)
        ->Arg(16);
    unit(benchmark::RegisterBenchmark(("check (reference)/" + n).c_str(), Check, in));
    unit(benchmark::RegisterBenchmark(("render/" + n).c_str(), Render, in));
    benchmark::RegisterBenchmark(("commands render vs check/" + n).c_str(), Commands, in)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(big ? 5 : 20)
        ->Repetitions(1);
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts for the labels
    std::vector<char *> args(argv, argv + argc);
    std::string reps = "--benchmark_repetitions=5", agg = "--benchmark_report_aggregates_only=true";
    bool hasReps = false;
    for (int i = 1; i < argc; ++i) hasReps = hasReps || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (!hasReps) {
        args.push_back(reps.data());
        args.push_back(agg.data());
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());

    std::ifstream deck(std::string(CORVANE_CORPUS_DIR) + "/t3d/hogsy_deck16.t3d", std::ios::binary);
    if (deck) {
        std::stringstream s;
        s << deck.rdbuf();
        std::string text = s.str();
        t3d::TParser probe;
        probe.LoadText(text, "deck16");
        probe.Parse();
        if (probe.Tree.Root == nullptr) {
            Replace(text, "Author=\"Elliot \"Myscha\" Cannon\"", "Author=\"Elliot Myscha Cannon\"");
            Replace(text, "+000-0.", "-00000.");
        }
        AddInput("deck16", text);
        // DM-Liandri's size with real brushes: deck16's actors twice over
        // (the copy lies on the original, so every outline is drawn twice).
        const size_t first = text.find("Begin Actor"), end = text.rfind("End Map");
        if (first != std::string::npos && end != std::string::npos && end > first)
            AddInput("deck16 twice", text.substr(0, end) + text.substr(first, end - first) + text.substr(end));
    }
    AddInput("generated 60k nodes", GeneratedOfNodes(60000));
    AddInput("generated 100 MB", bench::GenerateMap(100u << 20));
    for (auto &in : Inputs()) Register(in.get());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(RenderFile().c_str());
    return 0;
}
