// libFuzzer target over what the map view and `corvane t3d render` do with a
// document that parses: the geometry (transforms, kinds, welding, edges,
// each view's outlines, bounds) and each view's pick index with a few
// questions. Every index the geometry hands out must point inside it.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "corpus_seeds.h"
#include "map_geometry.h"
#include "parser.h"
#include "pick_index.h"

namespace {

void Fail(const char *what) {
    std::fprintf(stderr, "geometry broken: %s\n", what);
    std::abort();
}

void Check(bool ok, const char *what) {
    if (!ok) Fail(what);
}

void CheckGeometry(const geometry::MapGeometry &map) {
    for (size_t b = 0; b < map.brushes.size(); ++b) {
        const geometry::Brush &brush = map.brushes[b];
        Check(brush.actor >= 0 && size_t(brush.actor) < map.actors.size(), "a brush's actor is out of range");
        Check(map.actors[size_t(brush.actor)].brush == int32_t(b), "a brush's actor does not name it back");
        Check(size_t(brush.firstEdge) + brush.edgeCount <= map.edges.size(), "a brush's edges are out of range");
        Check(size_t(brush.firstPolygon) + brush.polygonCount <= map.polygons.size(), "polygons out of range");
        for (uint32_t e = brush.firstEdge; e < brush.firstEdge + brush.edgeCount; ++e) {
            const geometry::Edge &edge = map.edges[e];
            Check(edge.a >= brush.firstVertex && edge.a < brush.firstVertex + brush.vertexCount &&
                      edge.b >= brush.firstVertex && edge.b < brush.firstVertex + brush.vertexCount,
                  "an edge leaves its brush's vertices");
        }
    }
    for (const geometry::Polygon &polygon : map.polygons) {
        Check(size_t(polygon.firstCorner) + polygon.cornerCount <= map.corners.size(), "corners out of range");
        for (uint32_t c = 0; c < polygon.cornerCount; ++c)
            Check(map.corners[polygon.firstCorner + c] < map.vertices.size(), "a corner's vertex is out of range");
    }
    for (const geometry::Actor &actor : map.actors)
        Check(actor.brush < 0 || size_t(actor.brush) < map.brushes.size(), "an actor's brush is out of range");
    for (const geometry::ViewOutlines &outlines : map.outlines) {
        Check(outlines.brushCount() == map.brushes.size(), "outlines of another number of brushes");
        Check(outlines.first.size() == map.brushes.size() + 1, "outline ranges of another number of brushes");
        Check(outlines.first.back() == outlines.segments.size(), "the last outline range does not end the segments");
        for (size_t b = 0; b < outlines.brushCount(); ++b)
            Check(outlines.begin(b) <= outlines.end(b), "an outline range runs backwards");
    }
}

void AskPickIndexes(const geometry::MapGeometry &map) {
    for (geometry::View view : {geometry::View::Top, geometry::View::Front, geometry::View::Side}) {
        const geometry::PickIndex index(map, view);
        const geometry::Rect2 area = geometry::project(view, map.bounds);
        const double cx = (area.left + area.right) / 2, cy = (area.top + area.bottom) / 2;
        for (geometry::Vec2 p : {geometry::Vec2{cx, cy}, geometry::Vec2{area.left, area.top},
                                 geometry::Vec2{area.right, area.bottom}, geometry::Vec2{0, 0}})
            for (double reach : {1.0, 1e6}) {
                const geometry::PickIndex::Hit hit = index.nearest(p, reach);
                Check(hit.actor < int32_t(map.actors.size()), "a pick answers an actor out of range");
            }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    std::vector<std::string> args =
        corvane_fuzz::withCorpusSeeds(std::vector<std::string>(*argv, *argv + *argc), CORVANE_CORPUS_DIR "/t3d");
    // Small documents reach every path of the geometry; a whole real map as
    // the length limit would spend the run parsing. Unless told otherwise,
    // inputs stay within 64 KB (longer seeds are cut).
    bool limited = false;
    for (const std::string &a : args) limited = limited || a.rfind("-max_len=", 0) == 0;
    if (!limited) args.insert(args.begin() + 1, "-max_len=65536");
    corvane_fuzz::setArguments(argc, argv, std::move(args));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static auto *parser = new t3d::TParser(); // building one costs more than a small parse
    parser->LoadText(std::string_view(reinterpret_cast<const char *>(data), size));
    parser->Parse();
    if (parser->Tree.Root == nullptr) return 0;
    const geometry::MapGeometry map = geometry::buildGeometry(parser->Tree);
    CheckGeometry(map);
    AskPickIndexes(map);
    return 0;
}
