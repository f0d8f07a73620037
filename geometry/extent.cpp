/*
 * Tests and clamps points against the world limit, and finds a level's bulk. bulkOf first takes
 * the union of every item box as the whole extent; with at least kBulkMinItems non-empty boxes it
 * builds a "near" box from quantiles of the item centres, widened by one shared margin, and keeps
 * only the items wholly inside it. The anonymous helpers serve these two tasks only.
 */
#include "extent.h"

#include <algorithm>
#include <cmath>

namespace geometry {

namespace {

double Clamped(double v) {
    // std::clamp hands a NaN back unchanged, so it is mapped to 0 first; infinities clamp to the
    // limit.
    if (std::isnan(v)) return 0;
    return std::clamp(v, -kWorldLimit, kWorldLimit);
}

Vec3 Centre(const Box3 &b) { return {(b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2, (b.min.z + b.max.z) / 2}; }

double Axis(Vec3 p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

bool Inside(const Box3 &inner, const Box3 &outer) { return outer.contains(inner.min) && outer.contains(inner.max); }

} // namespace

bool withinWorld(Vec3 p) {
    // Written so that a coordinate that is not a number fails too.
    return std::abs(p.x) <= kWorldLimit && std::abs(p.y) <= kWorldLimit && std::abs(p.z) <= kWorldLimit;
}

Vec3 clampToWorld(Vec3 p) { return {Clamped(p.x), Clamped(p.y), Clamped(p.z)}; }

Bulk bulkOf(const std::vector<Box3> &items) {
    Bulk whole;
    for (const Box3 &b : items) whole.box.add(b);
    size_t count = 0;
    // Empty boxes are never counted, never join the bulk and are never counted as left out.
    for (const Box3 &b : items) count += b.empty() ? 0 : 1;
    if (count < kBulkMinItems) return whole;

    // The middle of the centres on each axis, and one margin for all three,
    // so that a flat level keeps what lies above and below it.
    std::vector<double> centres;
    centres.reserve(count);
    double low[3], high[3], margin = 1024;
    for (int axis = 0; axis < 3; ++axis) {
        centres.clear();
        for (const Box3 &b : items)
            if (!b.empty()) centres.push_back(Axis(Centre(b), axis));
        // Indices of the 10% and 90% quantiles among count centres: for 11 centres lo = 1 and hi =
        // 9, but for 8 centres lo = 0 and hi = ceil(6.3) = 7, so the quantiles trim nothing.
        const size_t lo = size_t(std::floor(0.1 * double(count - 1)));
        const size_t hi = size_t(std::ceil(0.9 * double(count - 1)));
        std::nth_element(centres.begin(), centres.begin() + std::ptrdiff_t(lo), centres.end());
        low[axis] = centres[lo];
        // The second nth_element reorders the vector again, which is harmless because low[axis]
        // was already read.
        std::nth_element(centres.begin(), centres.begin() + std::ptrdiff_t(hi), centres.end());
        high[axis] = centres[hi];
        margin = std::max(margin, high[axis] - low[axis]);
    }
    Box3 near;
    near.add(Vec3{low[0] - margin, low[1] - margin, low[2] - margin});
    near.add(Vec3{high[0] + margin, high[1] + margin, high[2] + margin});

    Bulk bulk;
    for (const Box3 &b : items) {
        if (b.empty()) continue;
        if (Inside(b, near))
            bulk.box.add(b);
        else
            ++bulk.leftOut;
    }
    // When no item fits inside near, the whole extent is returned, and its leftOut stays 0.
    return bulk.box.empty() ? whole : bulk;
}

} // namespace geometry
