// corvane t3d render: draws a map from above, the front or the side into a
// PNG with the map view's own drawing (mapdraw), fitted to the map, with its
// grid and without labels. Needs no display. Runs in the drawing module
// (cli/drawing.h).
#include <cstdio>
#include <memory>
#include <string>

#include <QImage>

#include "document.h"
#include "drawing_entry.h"
#include "map_geometry.h"
#include "map_painter.h"
#include "options.h"
#include "png_file.h"
#include "vec.h"

namespace cli {

namespace {
constexpr int kDefaultSize = 1024;
constexpr int kMaxSize = 16384;

constexpr char kRenderHelp[] =
    "usage: corvane t3d render [--view top|front|side] [--size PIXELS] [--fit level|all] -o OUT.png [--] FILE\n"
    "\n"
    "Draws the map's brush outlines (coloured by kind) and its actors (coloured\n"
    "by class family) as the map view shows them, with the grid and without\n"
    "labels, fitted to the map, into a square PNG. Needs no display.\n"
    "Coordinates out of range (beyond +-1,048,576, infinite or not a number)\n"
    "are left out of the fit with a warning.\n"
    "\n"
    "  --view VIEW    top (X/Y, the default), front (X/Z) or side (Y/Z)\n"
    "  --size PIXELS  the picture's width and height, 16 to 16384 (default 1024)\n"
    "  --fit level    fit the level's bulk: a few far items (brushes at the world's\n"
    "                 corners, volumes spanning it) stay outside, with a warning\n"
    "                 (the default)\n"
    "  --fit all      fit everything, far items too\n"
    "  -o OUT.png     the picture, replaced only once completely written\n";

constexpr OptionSpec kRenderOptions[] = {
    {"--help", nullptr}, {"-h", nullptr}, {"-o", "OUT.png"}, {"--view", "VIEW"}, {"--size", "PIXELS"},
    {"--fit", "level|all"}};

int RenderT3d(const Args &args) {
    ParsedOptions options;
    std::string error;
    if (!parseOptions(args, kRenderOptions, options, error)) return UsageError(error, "t3d render");
    if (options.has("--help") || options.has("-h")) {
        std::fputs(kRenderHelp, stdout);
        return kExitOk;
    }
    if (options.operands.size() != 1) return UsageError("t3d render takes one FILE", "t3d render");
    const std::string &file = options.operands[0];
    const std::string *target = options.last("-o");
    if (target == nullptr || target->empty()) return UsageError("t3d render needs -o OUT.png", "t3d render");
    const std::string out = *target;
    const std::string viewName = options.last("--view") != nullptr ? *options.last("--view") : "top";
    int size = kDefaultSize;
    if (const std::string *n = options.last("--size")) {
        size_t used = 0;
        try {
            size = std::stoi(*n, &used);
        } catch (...) {
            used = 0;
        }
        if (used != n->size() || size < 16 || size > kMaxSize)
            return UsageError("--size takes 16 to " + std::to_string(kMaxSize) + " pixels", "t3d render");
    }
    geometry::View view = geometry::View::Top;
    if (!geometry::viewFromName(viewName, view)) return UsageError("--view takes top, front or side", "t3d render");
    const std::string fitName = options.last("--fit") != nullptr ? *options.last("--fit") : "level";
    if (fitName != "level" && fitName != "all") return UsageError("--fit takes level or all", "t3d render");

    t3d::LoadOptions load;
    load.KeepLayout = false; // drawn, never saved
    const auto document = t3d::Load(file, load);
    if (!document->ReadError.empty()) {
        std::fprintf(stderr, "corvane: cannot read %s: %s\n", file.c_str(), document->ReadError.c_str());
        return kExitFailed;
    }
    if (document->Tree.Root == nullptr) {
        std::fprintf(stderr, "%s: does not parse (%d errors); 'corvane t3d check' lists them\n", file.c_str(),
                     document->Stats.Errors);
        return kExitFailed;
    }
    const geometry::MapGeometry map = geometry::buildGeometry(document->Tree);
    const mapdraw::FitTo fit = fitName == "all" ? mapdraw::FitTo::Everything : mapdraw::FitTo::Level;
    if (const std::string note = geometry::outOfRangeNote(map); !note.empty())
        std::fprintf(stderr, "corvane: warning: %s: %s\n", file.c_str(), note.c_str());
    if (map.farItems > 0 && fit == mapdraw::FitTo::Level)
        std::fprintf(stderr,
                     "corvane: warning: %s: fitted to the level: %u far items lie outside the picture "
                     "(--fit all shows them)\n",
                     file.c_str(), unsigned(map.farItems));
    const QImage image = mapdraw::renderMap(map, view, size, fit);
    std::string writeError;
    if (!mapdraw::writePng(image, out, writeError)) {
        std::fprintf(stderr, "corvane: %s\n", writeError.c_str());
        return kExitFailed;
    }
    std::printf("%s: %zu brushes, %zu actors, %s view, %dx%d\n", out.c_str(), map.brushes.size(), map.actors.size(),
                viewName.c_str(), size, size);
    return kExitOk;
}

} // namespace
} // namespace cli

CORVANE_DRAWING_ENTRY(t3d_render, cli::RenderT3d)
