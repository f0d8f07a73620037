#include "nearest_colour.h"

#include <algorithm>

namespace pkg {

namespace {

#if defined(__SSE2__)
// The four entries' sums of the 16-bit lanes r, g, b squared, from pmaddwd
// of the entries 0, 1 (low) and 2, 3 (high): r² + g² and b² per entry.
__m128i squareSums(__m128i low, __m128i high) {
    const __m128 partsLow = _mm_castsi128_ps(_mm_madd_epi16(low, low));
    const __m128 partsHigh = _mm_castsi128_ps(_mm_madd_epi16(high, high));
    return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(partsLow, partsHigh, _MM_SHUFFLE(2, 0, 2, 0))),
                         _mm_castps_si128(_mm_shuffle_ps(partsLow, partsHigh, _MM_SHUFFLE(3, 1, 3, 1))));
}

__m128i lesserOf(__m128i a, __m128i b) {
    const __m128i less = _mm_cmplt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(less, a), _mm_andnot_si128(less, b));
}
#endif

// For the cube of 2^-bits of the range a side holding (r, g, b): each of the
// count entries' (a multiple of four) squared distance to the cube's
// nearest point into nearSums, and the least of their distances to its
// farthest point returned.
uint32_t cubeDistances(int bits, uint8_t r, uint8_t g, uint8_t b, const uint32_t *entries, uint32_t count,
                       uint32_t *nearSums) {
    const int shift = 8 - bits;
#if defined(__SSE2__)
    // Entries as 16-bit lanes r, g, b, 0 against the cube's low and high
    // corners (0 in the fourth lane, so it adds nothing).
    const short side = short((1 << shift) - 1);
    const short lowR = short(r >> shift << shift), lowG = short(g >> shift << shift), lowB = short(b >> shift << shift);
    const __m128i low = _mm_set_epi16(0, lowB, lowG, lowR, 0, lowB, lowG, lowR);
    const __m128i high = _mm_add_epi16(low, _mm_set_epi16(0, side, side, side, 0, side, side, side));
    const __m128i colourBytes = _mm_set1_epi32(0x00FFFFFF), zero = _mm_setzero_si128();
    __m128i bound = _mm_set1_epi32(INT32_MAX);
    auto nearest = [&](__m128i v) { return _mm_max_epi16(_mm_max_epi16(_mm_sub_epi16(low, v), _mm_sub_epi16(v, high)), zero); };
    auto farthest = [&](__m128i v) { return _mm_max_epi16(_mm_sub_epi16(v, low), _mm_sub_epi16(high, v)); };
    for (uint32_t i = 0; i < count; i += 4) {
        const __m128i colours = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(entries + i)), colourBytes);
        const __m128i first = _mm_unpacklo_epi8(colours, zero), second = _mm_unpackhi_epi8(colours, zero);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(nearSums + i), squareSums(nearest(first), nearest(second)));
        bound = lesserOf(bound, squareSums(farthest(first), farthest(second)));
    }
    bound = lesserOf(bound, _mm_shuffle_epi32(bound, _MM_SHUFFLE(1, 0, 3, 2)));
    bound = lesserOf(bound, _mm_shuffle_epi32(bound, _MM_SHUFFLE(2, 3, 0, 1)));
    return uint32_t(_mm_cvtsi128_si32(bound));
#else
    // The squared distance along one axis from v to the nearest and the
    // farthest point of the cube's span holding c.
    auto axis = [shift](int c, int v, uint32_t &nearSum, uint32_t &farSum) {
        const int low = c >> shift << shift, high = low + (1 << shift) - 1;
        const int n = std::max({low - v, v - high, 0}), f = std::max(v - low, high - v);
        nearSum += uint32_t(n * n), farSum += uint32_t(f * f);
    };
    uint32_t bound = UINT32_MAX;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t e = entries[i];
        uint32_t nearSum = 0, farSum = 0;
        axis(r, int(e & 0xFF), nearSum, farSum), axis(g, int((e >> 8) & 0xFF), nearSum, farSum);
        axis(b, int((e >> 16) & 0xFF), nearSum, farSum);
        nearSums[i] = nearSum;
        bound = std::min(bound, farSum);
    }
    return bound;
#endif
}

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
    // Each entry's distance to the nearest point of the cube into nearSums;
    // the least over the entries of the distance to the cube's farthest
    // point bounds the entries kept.
    uint32_t nearSums[256];
    const uint32_t bound = cubeDistances(kBits[level], r, g, b, &Pool[parent + 1], count, nearSums);
    // Room for every entry, each written and kept or not without a branch,
    // then cut to those kept.
    Pool.resize(size_t(start) + 1 + count);
    const uint32_t *from = &Pool[parent + 1];
    uint32_t *kept = &Pool[start + 1], keptCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
        kept[keptCount] = from[i];
        keptCount += nearSums[i] <= bound ? 1 : 0;
    }
    Pool.resize(size_t(start) + 1 + keptCount);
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
