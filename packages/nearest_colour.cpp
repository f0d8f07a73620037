#include "nearest_colour.h"

#include <algorithm>
#include <cstdlib>

namespace pkg {

namespace {

// Squared distances along one axis from every value to the nearest and to
// the farthest point of each span of a cut into 2^bits spans, looked up
// instead of worked out for each entry of each new list.
struct AxisDistances {
    std::vector<uint16_t> nearest, farthest; // [span * 256 + value]

    explicit AxisDistances(int bits) : nearest(size_t(256) << bits), farthest(size_t(256) << bits) {
        const int side = 256 >> bits;
        for (int span = 0; span < (1 << bits); ++span) {
            const int low = span * side, high = low + side - 1;
            for (int v = 0; v < 256; ++v) {
                const int n = v < low ? low - v : v > high ? v - high : 0;
                const int f = std::max(std::abs(v - low), std::abs(v - high));
                nearest[size_t(span) * 256 + size_t(v)] = uint16_t(n * n);
                farthest[size_t(span) * 256 + size_t(v)] = uint16_t(f * f);
            }
        }
    }
};

} // namespace

NearestColour::NearestColour(const std::vector<TColorRGBA> &palette, int first) {
    const int last = std::min<int>(256, int(palette.size()));
    Pool.reserve(size_t(1) << 14);
    Pool.push_back(0);
    for (int i = first; i < last; ++i) {
        const TColorRGBA &c = palette[size_t(i)];
        Pool.push_back(uint32_t(c.R) | uint32_t(c.G) << 8 | uint32_t(c.B) << 16 | uint32_t(i) << 24);
    }
    pad(0);
    for (int level = 0; level < kLevels; ++level) Cells[level].assign(size_t(1) << (3 * kBits[level]), 0);
}

uint32_t NearestColour::listFor(int level, uint8_t r, uint8_t g, uint8_t b) {
    uint32_t &cell = Cells[level][cellOf(level, r, g, b)];
    if (cell != 0) return cell - 1;
    const uint32_t parent = level == 0 ? 0 : listFor(level - 1, r, g, b);
    const uint32_t count = Pool[parent];
    const uint32_t start = uint32_t(Pool.size());
    if (count <= 4) {
        cell = parent + 1; // nothing worth narrowing down
        return parent;
    }
    const int shift = 8 - kBits[level];
    static const std::vector<AxisDistances> axes = [] {
        std::vector<AxisDistances> made;
        for (int bits : kBits) made.emplace_back(bits);
        return made;
    }();
    const AxisDistances &axis = axes[size_t(level)];
    const uint16_t *nearR = &axis.nearest[size_t(r >> shift) * 256], *farR = &axis.farthest[size_t(r >> shift) * 256];
    const uint16_t *nearG = &axis.nearest[size_t(g >> shift) * 256], *farG = &axis.farthest[size_t(g >> shift) * 256];
    const uint16_t *nearB = &axis.nearest[size_t(b >> shift) * 256], *farB = &axis.farthest[size_t(b >> shift) * 256];
    int bound = INT32_MAX;
    for (uint32_t i = 1; i <= count; ++i) {
        const uint32_t e = Pool[parent + i];
        bound = std::min(bound, farR[e & 0xFF] + farG[(e >> 8) & 0xFF] + farB[(e >> 16) & 0xFF]);
    }
    Pool.push_back(0);
    for (uint32_t i = 1; i <= count; ++i) {
        const uint32_t e = Pool[parent + i];
        if (nearR[e & 0xFF] + nearG[(e >> 8) & 0xFF] + nearB[(e >> 16) & 0xFF] <= bound) Pool.push_back(e);
    }
    pad(start);
    cell = start + 1;
    return start;
}

void NearestColour::pad(uint32_t start) {
    const uint32_t count = uint32_t(Pool.size() - start - 1);
    if (count == 0) return;
    for (uint32_t i = count; i % 4 != 0; ++i) Pool.push_back(Pool[start + 1]);
    Pool[start] = uint32_t(Pool.size() - start - 1);
}

} // namespace pkg
