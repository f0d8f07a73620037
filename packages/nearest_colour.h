// The nearest entry of a 256-colour palette to any colour, exactly.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bitmap.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pkg {

// Nearest palette entry by squared RGB distance, the lowest index of equals,
// among the entries from `first` on (1 keeps a masked texture's entry 0 out).
//
// Colour space is cut into cubes twice over, 32 and then 8 values a side. A
// cube keeps the entries that can be nearest to some colour inside it: those
// no farther from the cube than the cube's farthest corner is from the best
// entry. The first search in a cube makes its list from the list of the cube
// around it, so a small cube's list is made from a few dozen entries, not
// 256, and a search scans one to a few entries (2.9 on average over the
// package benchmark's 256x256 pictures, before padding to fours).
class NearestColour {
public:
    NearestColour(const std::vector<TColorRGBA> &palette, int first);

    uint8_t find(uint8_t r, uint8_t g, uint8_t b) {
        uint32_t list = Cells[kLevels - 1][cellOf(kLevels - 1, r, g, b)];
        list = list != 0 ? list - 1 : listFor(kLevels - 1, r, g, b);
        return nearestOf(&Pool[list], r, g, b);
    }

    // find for each of count RGBA pixels (alpha not looked at) into indices.
    void findAll(const uint8_t *rgba, size_t count, uint8_t *indices) {
        // The tables' places held here: a store to indices cannot move them.
        const uint32_t *cells = Cells[kLevels - 1].data(), *pool = Pool.data();
        for (size_t i = 0; i < count; ++i, rgba += 4) {
            const uint8_t r = rgba[0], g = rgba[1], b = rgba[2];
            uint32_t list = cells[cellOf(kLevels - 1, r, g, b)];
            if (list == 0) {
                list = listFor(kLevels - 1, r, g, b) + 1;
                pool = Pool.data();
            }
            indices[i] = nearestOf(pool + list - 1, r, g, b);
        }
    }

private:
    static constexpr int kLevels = 2;
    static constexpr int kBits[kLevels] = {3, 5}; // cubes per axis: 8, 32

    static uint32_t key(uint32_t e, int r, int g, int b) {
        const int dr = int(e & 0xFF) - r, dg = int((e >> 8) & 0xFF) - g, db = int((e >> 16) & 0xFF) - b;
        return uint32_t(dr * dr + dg * dg + db * db) << 8 | e >> 24;
    }
    // The nearest entry of the list at list (a count, then the entries).
    // Distance and index in one key: the least is the nearest entry, of
    // equals the lowest index. Lists come in fours (see pad), so a short
    // list is one pass of this loop, without a branch per entry; on x86-64
    // the four keys of a pass are made side by side in one SSE2 register.
    static uint8_t nearestOf(const uint32_t *list, int r, int g, int b) {
        const uint32_t count = *list++;
#if defined(__SSE2__)
        // Entries as 16-bit lanes r, g, b, 0: pmaddwd of the differences with
        // themselves gives r² + g² and b² per entry, and the two are added.
        // A key (below 2^26) plus 2^23 is the bit pattern of a normal,
        // positive float, and such patterns order as their floats do, so one
        // minps takes the least of four keys.
        const __m128i colourBytes = _mm_set1_epi32(0x00FFFFFF), zero = _mm_setzero_si128();
        const __m128i normal = _mm_set1_epi32(1 << 23);
        const __m128i pixel = _mm_set_epi16(0, short(b), short(g), short(r), 0, short(b), short(g), short(r));
        __m128 best = _mm_castsi128_ps(_mm_set1_epi32(0x7F0000FF)); // above every key, a normal float
        for (uint32_t i = 0; i < count; i += 4) {
            const __m128i entries = _mm_loadu_si128(reinterpret_cast<const __m128i *>(list + i));
            const __m128i colours = _mm_and_si128(entries, colourBytes);
            const __m128i low = _mm_sub_epi16(_mm_unpacklo_epi8(colours, zero), pixel);
            const __m128i high = _mm_sub_epi16(_mm_unpackhi_epi8(colours, zero), pixel);
            const __m128 partsLow = _mm_castsi128_ps(_mm_madd_epi16(low, low));
            const __m128 partsHigh = _mm_castsi128_ps(_mm_madd_epi16(high, high));
            const __m128i rg = _mm_castps_si128(_mm_shuffle_ps(partsLow, partsHigh, _MM_SHUFFLE(2, 0, 2, 0)));
            const __m128i bb = _mm_castps_si128(_mm_shuffle_ps(partsLow, partsHigh, _MM_SHUFFLE(3, 1, 3, 1)));
            const __m128i keys = _mm_or_si128(_mm_slli_epi32(_mm_add_epi32(rg, bb), 8), _mm_srli_epi32(entries, 24));
            best = _mm_min_ps(best, _mm_castsi128_ps(_mm_add_epi32(keys, normal)));
        }
        best = _mm_min_ps(best, _mm_shuffle_ps(best, best, _MM_SHUFFLE(1, 0, 3, 2)));
        best = _mm_min_ps(best, _mm_shuffle_ps(best, best, _MM_SHUFFLE(2, 3, 0, 1)));
        return uint8_t(_mm_cvtsi128_si32(_mm_castps_si128(best)));
#else
        uint32_t best = UINT32_MAX;
        for (uint32_t i = 0; i < count; i += 4)
            best = std::min({best, key(list[i], r, g, b), key(list[i + 1], r, g, b), key(list[i + 2], r, g, b),
                             key(list[i + 3], r, g, b)});
        return uint8_t(best);
#endif
    }
    static uint32_t cellOf(int level, uint8_t r, uint8_t g, uint8_t b) {
        const int bits = kBits[level], shift = 8 - bits;
        return uint32_t(r >> shift) << (2 * bits) | uint32_t(g >> shift) << bits | uint32_t(b >> shift);
    }
    // Where the cube's list of level holding (r, g, b) starts in Pool, made
    // (with the lists around it) when it is not there yet.
    uint32_t listFor(int level, uint8_t r, uint8_t g, uint8_t b);

    // Ends the list that starts at start: its count set, its entries made a
    // multiple of four with copies of its first one.
    void pad(uint32_t start);

    // Pool holds the lists one after another: a count, then that many
    // entries packed as r | g << 8 | b << 16 | index << 24. The whole
    // palette's list is first.
    std::vector<uint32_t> Pool;
    std::vector<uint32_t> Cells[kLevels]; // per cube: 0 not made yet, else its start in Pool + 1
};

} // namespace pkg
