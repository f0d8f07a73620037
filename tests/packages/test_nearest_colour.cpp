// The palette search against a plain scan of every entry: the same answer for
// every colour tried, ties to the lowest index, entry 0 left out when asked.
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "nearest_colour.h"

namespace {

using pkg::TColorRGBA;

int PlainNearest(const std::vector<TColorRGBA> &palette, int first, int r, int g, int b) {
    int best = -1, bestDistance = INT_MAX;
    for (int i = first; i < 256; ++i) {
        const TColorRGBA &c = palette[size_t(i)];
        const int distance = (c.R - r) * (c.R - r) + (c.G - g) * (c.G - g) + (c.B - b) * (c.B - b);
        if (distance < bestDistance) best = i, bestDistance = distance;
    }
    return best;
}

std::vector<TColorRGBA> RandomPalette(uint32_t seed, int low, int high) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> channel(low, high);
    std::vector<TColorRGBA> palette;
    for (int i = 0; i < 256; ++i)
        palette.push_back({uint8_t(channel(random)), uint8_t(channel(random)), uint8_t(channel(random)), 255});
    return palette;
}

TEST(NearestColour, AgreesWithAPlainScanOfThePalette) {
    // Few distinct colours repeated: every answer is a tie between copies.
    std::vector<TColorRGBA> repeated;
    for (int i = 0; i < 256; ++i) repeated.push_back({uint8_t(i % 5 * 60), uint8_t(i % 3 * 120), uint8_t(i % 7 * 40), 255});
    const struct {
        const char *name;
        std::vector<TColorRGBA> palette;
        int first;
    } cases[] = {
        {"spread over the whole cube", RandomPalette(1, 0, 255), 0},
        {"spread, entry 0 left out", RandomPalette(2, 0, 255), 1},
        // All in a corner 12 wide: long lists near it, one entry far away.
        {"crowded into a corner", RandomPalette(3, 100, 111), 0},
        {"copies of a few colours", repeated, 0},
        {"copies, entry 0 left out", repeated, 1},
    };
    std::mt19937 random(7);
    std::uniform_int_distribution<int> channel(0, 255);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pkg::NearestColour nearest(c.palette, c.first);
        int wrong = 0;
        std::vector<uint8_t> rgba, expectedAll;
        auto check = [&](int r, int g, int b) {
            const int expected = PlainNearest(c.palette, c.first, r, g, b);
            const int found = nearest.find(uint8_t(r), uint8_t(g), uint8_t(b));
            if (found != expected && ++wrong <= 5)
                ADD_FAILURE() << "colour " << r << "," << g << "," << b << ": " << found << " instead of " << expected;
            rgba.insert(rgba.end(), {uint8_t(r), uint8_t(g), uint8_t(b), 255});
            expectedAll.push_back(uint8_t(expected));
        };
        // Random colours, then every colour of a slab through the crowded
        // corner (cube edges at 104 and 112 among them).
        for (int n = 0; n < 8000; ++n) check(channel(random), channel(random), channel(random));
        for (int r = 96; r < 120; ++r)
            for (int g = 96; g < 120; ++g)
                for (int b : {0, 103, 104, 107, 111, 112, 255}) check(r, g, b);
        EXPECT_EQ(wrong, 0);
        // The same colours as one picture, through a search not used before.
        std::vector<uint8_t> all(expectedAll.size());
        pkg::NearestColour fresh(c.palette, c.first);
        fresh.findAll(rgba.data(), all.size(), all.data());
        EXPECT_EQ(all, expectedAll);
    }
}

} // namespace
