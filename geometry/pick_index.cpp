#include "pick_index.h"

#include <algorithm>
#include <cmath>

namespace geometry {
namespace {

double SegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

// Cells per side at most; a map of any size keeps the grid within memory.
constexpr int kMaxSide = 1024;
// Entries the cells hold at most, about: 64 MB.
constexpr double kEntryBudget = 16.0 * 1024 * 1024;

} // namespace

PickIndex::PickIndex(const MapGeometry &map, View view) : Map(&map), Plane(view) {
    const ViewOutlines &outlines = map.outlines[size_t(view)];
    SegmentActor.assign(outlines.segments.size(), -1);
    for (size_t b = 0; b < outlines.brushCount(); ++b)
        std::fill(SegmentActor.begin() + outlines.begin(b), SegmentActor.begin() + outlines.end(b),
                  map.brushes[b].actor);

    Area = project(view, map.bounds);
    if (map.bounds.empty()) Area = {0, 0, 1, 1};
    // Cells small enough that a click looks at few entries, but no smaller
    // than the map's item count warrants, and so large that long edges, each
    // listed in every cell it crosses, fill at most kEntryBudget entries.
    double length = 0;
    for (const Segment2 &e : outlines.segments) length += std::abs(e.b.x - e.a.x) + std::abs(e.b.y - e.a.y);
    const double extent = std::max({Area.width(), Area.height(), 1.0});
    const double items = double(outlines.segments.size() + map.actors.size());
    double size = extent / std::max(1.0, std::sqrt(items) * 2);
    size = std::max(size, length / kEntryBudget);
    size = std::max(size, extent / kMaxSide);
    CellSize = size;
    Columns = std::clamp(int(std::ceil(std::min(Area.width() / size, double(kMaxSide)))) + 1, 1, kMaxSide + 1);
    Rows = std::clamp(int(std::ceil(std::min(Area.height() / size, double(kMaxSide)))) + 1, 1, kMaxSide + 1);

    std::vector<std::vector<uint32_t>> cells(size_t(Columns) * size_t(Rows));
    for (uint32_t i = 0; i < outlines.segments.size(); ++i)
        insertSegment(i, outlines.segments[i].a, outlines.segments[i].b, cells);
    for (uint32_t i = 0; i < map.actors.size(); ++i) {
        const Actor &actor = map.actors[i];
        if (!actor.hasLocation || actor.brush >= 0) continue;
        const Vec2 p = project(view, actor.location);
        cells[size_t(cellY(p.y)) * size_t(Columns) + size_t(cellX(p.x))].push_back(i | kActorBit);
    }
    CellStart.resize(cells.size() + 1);
    size_t entries = 0;
    for (const auto &cell : cells) entries += cell.size();
    Entries.reserve(entries);
    for (size_t c = 0; c < cells.size(); ++c) {
        CellStart[c] = uint32_t(Entries.size());
        Entries.insert(Entries.end(), cells[c].begin(), cells[c].end());
    }
    CellStart[cells.size()] = uint32_t(Entries.size());
}

namespace {
// The cell of an offset, clamped into 0..count-1 before any conversion to int.
int CellOf(double offset, double size, int count) {
    const double cell = std::floor(offset / size);
    if (!(cell >= 0)) return 0; // negative or not a number
    return cell >= count - 1 ? count - 1 : int(cell);
}
} // namespace

int PickIndex::cellX(double x) const { return CellOf(x - Area.left, CellSize, Columns); }
int PickIndex::cellY(double y) const { return CellOf(y - Area.top, CellSize, Rows); }

// Every cell that the segment passes through, row by row: in each row of
// cells, the part of the segment inside the row's band spans a run of columns.
void PickIndex::insertSegment(uint32_t entry, Vec2 a, Vec2 b, std::vector<std::vector<uint32_t>> &cells) const {
    if (a.y > b.y) std::swap(a, b);
    const int row0 = cellY(a.y), row1 = cellY(b.y);
    for (int row = row0; row <= row1; ++row) {
        double x0 = a.x, x1 = b.x;
        if (b.y > a.y) {
            const double top = std::max(a.y, Area.top + row * CellSize);
            const double bottom = std::min(b.y, Area.top + (row + 1) * CellSize);
            x0 = a.x + (b.x - a.x) * (top - a.y) / (b.y - a.y);
            x1 = a.x + (b.x - a.x) * (bottom - a.y) / (b.y - a.y);
        }
        int c0 = cellX(std::min(x0, x1)), c1 = cellX(std::max(x0, x1));
        for (int c = c0; c <= c1; ++c) cells[size_t(row) * size_t(Columns) + size_t(c)].push_back(entry);
    }
}

PickIndex::Hit PickIndex::nearest(Vec2 point, double reach) const {
    Hit best;
    if (Map == nullptr || Columns == 0) return best;
    if (point.x < Area.left - reach || point.x > Area.right + reach || point.y < Area.top - reach ||
        point.y > Area.bottom + reach)
        return best;
    const int c0 = cellX(point.x - reach), c1 = cellX(point.x + reach);
    const int r0 = cellY(point.y - reach), r1 = cellY(point.y + reach);
    double bestDistance = reach;
    bool bestIsMark = false;
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            const size_t cell = size_t(r) * size_t(Columns) + size_t(c);
            for (uint32_t i = CellStart[cell]; i < CellStart[cell + 1]; ++i) {
                const uint32_t entry = Entries[i];
                int32_t actor;
                double d;
                bool mark = (entry & kActorBit) != 0;
                if (mark) {
                    actor = int32_t(entry & ~kActorBit);
                    const Vec2 p = project(Plane, Map->actors[size_t(actor)].location);
                    d = std::hypot(p.x - point.x, p.y - point.y);
                } else {
                    const Segment2 &e = Map->outlines[size_t(Plane)].segments[entry];
                    actor = SegmentActor[entry];
                    d = SegmentDistance(point, e.a, e.b);
                }
                if (d > bestDistance) continue;
                const bool better = d < bestDistance || best.actor < 0 || (mark && !bestIsMark) ||
                                    (mark == bestIsMark && actor > best.actor);
                if (!better) continue;
                best.actor = actor;
                best.distance = d;
                bestDistance = d;
                bestIsMark = mark;
            }
        }
    }
    return best;
}

} // namespace geometry
