// corvane t3d render: draws a map from above, the front or the side into a
// PNG with the map view's own drawing (mapdraw), fitted to the map, with its
// grid and without labels. Needs no display.
//
// The tool reads the file and builds the geometry on a thread of its own
// while the drawing module (Qt) loads on the main thread; the module then
// draws into pixels the tool holds, and the tool writes the PNG
// (map_picture.h).
#include "cmd_t3d_render.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "document.h"
#include "drawing.h"
#include "huge_buffer.h"
#include "map_geometry.h"
#include "map_picture.h"
#include "options.h"
#include "png_writer.h"
#include "spare_core.h"
#include "text_bytes.h"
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

// The file read and its geometry built; the tree is gone by then (the
// geometry keeps its nodes' addresses only as identities).
struct ReadMap {
    geometry::MapGeometry map;
    std::string readError; // the file could not be read
    int parseErrors = -1;  // the file is no document: its error count
    bool parsed = false;
};

void readMap(const std::string &file, ReadMap &out) {
    try {
        t3d::LoadOptions load;
        load.KeepLayout = false; // drawn, never saved
        auto document = t3d::Load(file, load);
        if (!document->ReadError.empty()) {
            out.readError = document->ReadError;
            return;
        }
        if (document->Tree.Root == nullptr) {
            out.parseErrors = document->Stats.Errors;
            return;
        }
        out.map = geometry::buildGeometry(document->Tree);
        out.parsed = true;
    } catch (const std::bad_alloc &) {
        out.readError = "out of memory";
    }
}

} // namespace

int RenderT3d(const Args &args) {
    ParsedOptions options;
    std::string error;
    if (!parseOptions(args, kRenderOptions, options, error)) return UsageError(error, "t3d render");
    if (options.has("--help") || options.has("-h")) return printOut(kRenderHelp) ? kExitOk : kExitFailed;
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

    // The module loads here, on the main thread (where Qt expects to start),
    // while the file is read beside it on a spare core (spare_core.h); on a
    // busy machine, or with no thread to be had, one after the other.
    ReadMap read;
    std::thread reader;
    try {
        if (corvane::spareCore()) reader = std::thread(readMap, std::cref(file), std::ref(read));
    } catch (const std::exception &) {
    }
    if (!reader.joinable()) readMap(file, read);
    std::string loadError;
    const auto draw = reinterpret_cast<MapPictureEntry>(drawingFunction(kDrawingModule, kMapPictureEntry, loadError));
    if (reader.joinable()) reader.join();
    if (draw == nullptr) {
        std::fprintf(stderr, "%s\n", loadError.c_str());
        return kExitFailed;
    }
    if (!read.readError.empty()) {
        printError("cannot read " + corvane::printableText(file) + ": " + read.readError);
        return kExitFailed;
    }
    if (!read.parsed) {
        std::fprintf(stderr, "%s: does not parse (%d errors); 'corvane t3d check' lists them\n", file.c_str(),
                     read.parseErrors);
        return kExitFailed;
    }
    const geometry::MapGeometry &map = read.map;
    const bool fitAll = fitName == "all";
    if (const std::string note = geometry::outOfRangeNote(map); !note.empty())
        std::fprintf(stderr, "corvane: warning: %s: %s\n", file.c_str(), note.c_str());
    if (map.farItems > 0 && !fitAll)
        std::fprintf(stderr,
                     "corvane: warning: %s: fitted to the level: %u far items lie outside the picture "
                     "(--fit all shows them)\n",
                     file.c_str(), unsigned(map.farItems));

    // Opaque 0xffRRGGBB words, drawn over whole by the module. Huge pages:
    // a picture of megabytes faulted in 4 KiB at a time costs more than
    // drawing it.
    corvane::HugeBuffer pixels(size_t(size) * size_t(size) * 4);
    MapPictureRequest request;
    request.geometrySize = sizeof(geometry::MapGeometry);
    request.map = &map;
    request.view = int(view);
    request.fitEverything = fitAll;
    request.size = size;
    request.pixels = reinterpret_cast<uint32_t *>(pixels.Data());
    if (!draw(&request)) {
        std::fprintf(stderr, "corvane: cannot draw: the drawing module was built with other sources\n");
        return kExitFailed;
    }

    std::vector<const uint8_t *> rows(static_cast<size_t>(size));
    for (size_t y = 0; y < rows.size(); ++y) rows[y] = pixels.Data() + y * size_t(size) * 4;
    corvane::PngPicture picture;
    picture.width = picture.height = uint32_t(size);
    picture.pixels = corvane::PngPixels::Xrgb32;
    picture.rows = rows.data();
    picture.effort = corvane::PngEffort::Fastest;
    if (!corvane::writePngFile(picture, out, error)) {
        printError(error);
        return kExitFailed;
    }
    return printOut(out + ": " + std::to_string(map.brushes.size()) + " brushes, " +
                    std::to_string(map.actors.size()) + " actors, " + viewName + " view, " + std::to_string(size) +
                    "x" + std::to_string(size) + "\n")
               ? kExitOk
               : kExitFailed;
}

} // namespace cli
