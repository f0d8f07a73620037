// The small rules every part shares: case folding, path parts, grouped
// numbers, text for a terminal, the version, and PNG writing.
#include <gtest/gtest.h>

#include <cstring>

#include <png.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "number_text.h"
#include "path_names.h"
#include "png_writer.h"
#include "spare_core.h"
#include "text_bytes.h"
#include "version.h"

namespace {

TEST(SharedRules, NamesCompareWithoutAsciiCaseOnly) {
    EXPECT_EQ(corvane::lowerAscii("C4Skin-\xC3\x89T\xC9"), "c4skin-\xC3\x89t\xC9"); // bytes past ASCII kept
    EXPECT_TRUE(corvane::sameWithoutCase("PNG", "png"));
    EXPECT_TRUE(corvane::sameWithoutCase("", ""));
    EXPECT_FALSE(corvane::sameWithoutCase("png", "pn"));
    EXPECT_FALSE(corvane::sameWithoutCase("\xC3\x89", "\xC3\xA9")); // É and é differ beyond ASCII
    EXPECT_FALSE(corvane::sameWithoutCase("[", "{"));               // 0x5B and 0x7B are not a case pair
}

TEST(SharedRules, PathPartsByTheLastSlash) {
    struct Case {
        const char *path, *base, *folder;
    } cases[] = {
        {"/maps/Foo.utx", "Foo.utx", "/maps"}, {"/Foo.utx", "Foo.utx", "/"}, {"Foo.utx", "Foo.utx", ""},
        {"a/b/", "", "a/b"},                   {"", "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(corvane::baseName(c.path), c.base) << c.path;
        EXPECT_EQ(corvane::folderOf(c.path), c.folder) << c.path;
    }
}

TEST(SharedRules, NumbersAreGroupedByThreeUnderEveryLocale) {
    const std::pair<long long, const char *> cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {100017, "100,017"}, {-1234567, "-1,234,567"},
        {-9223372036854775807LL - 1, "-9,223,372,036,854,775,808"},
    };
    for (const auto &[value, text] : cases) EXPECT_EQ(corvane::groupedNumber(value), text) << value;
}

TEST(SharedRules, TextForATerminalShowsControlCharactersEscaped) {
    EXPECT_EQ(corvane::printableText("a\x1b]0;owned\x07z"), "a\\x1b]0;owned\\x07z");
    EXPECT_EQ(corvane::printableText("line\nnext\ttab\r\n"), "line\nnext\ttab\r\n");
    EXPECT_EQ(corvane::printableText("Caf\xC3\xA9"), "Caf\xC3\xA9");          // UTF-8 where valid
    EXPECT_EQ(corvane::printableText("Couldn\xB4t"), "Couldn\xC2\xB4t"); // else Latin-1
    EXPECT_EQ(corvane::printableText("c1\xC2\x9B" "2J"), "c1\\u009b2J"); // a C1 control in UTF-8
    EXPECT_EQ(corvane::printableText("del\x7F"), "del\\x7f");
}

TEST(SharedRules, TheVersionIsTheBuildsOwn) { EXPECT_STREQ(corvane::versionText(), CORVANE_VERSION); }

// Reads a PNG file back with libpng: width, height, colour type and the rows.
struct ReadBack {
    png_uint_32 width = 0, height = 0;
    int colourType = -1;
    std::vector<std::vector<uint8_t>> rows;
};

ReadBack readPng(const std::vector<uint8_t> &file) {
    ReadBack back;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return back;
    back.width = image.width;
    back.height = image.height;
    back.colourType = int(image.format);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return back;
    for (png_uint_32 y = 0; y < back.height; ++y)
        back.rows.emplace_back(pixels.begin() + long(y * back.width * 3), pixels.begin() + long((y + 1) * back.width * 3));
    return back;
}

TEST(PngWriter, EveryPixelLayoutReadsBackAsWritten) {
    const uint32_t xrgb[2] = {0xff102030u, 0xffA0B0C0u};
    const uint8_t rgb[6] = {0x10, 0x20, 0x30, 0xA0, 0xB0, 0xC0};
    const uint8_t rgba[8] = {0x10, 0x20, 0x30, 255, 0xA0, 0xB0, 0xC0, 255};
    const uint8_t indices[2] = {1, 0};
    const uint8_t palette[6] = {0xA0, 0xB0, 0xC0, 0x10, 0x20, 0x30};
    struct Case {
        corvane::PngPixels pixels;
        const uint8_t *row;
        corvane::PngEffort effort;
    } cases[] = {
        {corvane::PngPixels::Xrgb32, reinterpret_cast<const uint8_t *>(xrgb), corvane::PngEffort::Fastest},
        {corvane::PngPixels::Rgb8, rgb, corvane::PngEffort::Smallest},
        {corvane::PngPixels::Rgb8, rgb, corvane::PngEffort::Quick},
        {corvane::PngPixels::Rgba8, rgba, corvane::PngEffort::Smallest},
        {corvane::PngPixels::Rgba8, rgba, corvane::PngEffort::Quick},
        {corvane::PngPixels::Indexed8, indices, corvane::PngEffort::Smallest},
        {corvane::PngPixels::Indexed8, indices, corvane::PngEffort::Quick},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(int(c.pixels)) + " effort " + std::to_string(int(c.effort)));
        corvane::PngPicture picture;
        picture.width = 2;
        picture.height = 1;
        picture.pixels = c.pixels;
        picture.rows = &c.row;
        picture.paletteRgb = palette;
        picture.effort = c.effort;
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(corvane::writePng(picture, file, error)) << error;
        const ReadBack back = readPng(file);
        ASSERT_EQ(back.width, 2u);
        ASSERT_EQ(back.rows.size(), 1u);
        EXPECT_EQ(back.rows[0], std::vector<uint8_t>(rgb, rgb + 6));
    }
}

// The fastest and quick efforts pack and filter the rows themselves, and
// deflate a large picture in two parts side by side: pictures small and
// large, with every byte value about, read back as written in every layout.
TEST(PngWriter, OnePiecePicturesReadBackAsWritten) {
    const struct {
        uint32_t width, height;
        corvane::PngSplit split;
    } sizes[] = {{37, 23, corvane::PngSplit::Never},
                 {37, 23, corvane::PngSplit::Always},
                 {700, 260, corvane::PngSplit::Always},
                 {5, 1, corvane::PngSplit::Always}};
    // Palette entry i is the colour (i, 255 - i, i ^ 0x5A): every index stands for a colour of its own.
    std::vector<uint8_t> palette;
    for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i ^ 0x5A)});
    struct Layout {
        corvane::PngPixels pixels;
        size_t bytes; // per pixel
    };
    const Layout layouts[] = {{corvane::PngPixels::Xrgb32, 4},
                              {corvane::PngPixels::Rgb8, 3},
                              {corvane::PngPixels::Rgba8, 4},
                              {corvane::PngPixels::Indexed8, 1}};
    for (const auto size : sizes)
        for (const Layout layout : layouts)
            for (const corvane::PngEffort effort : {corvane::PngEffort::Fastest, corvane::PngEffort::Quick}) {
                const uint32_t width = size.width, height = size.height;
                SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " split " +
                             std::to_string(int(size.split)) + " layout " + std::to_string(int(layout.pixels)) +
                             " effort " + std::to_string(int(effort)));
                std::vector<std::vector<uint8_t>> rgb(height, std::vector<uint8_t>(width * 3));
                std::vector<std::vector<uint8_t>> stored(height, std::vector<uint8_t>(width * layout.bytes));
                std::vector<const uint8_t *> rows;
                for (uint32_t y = 0; y < height; ++y) {
                    for (uint32_t x = 0; x < width; ++x) {
                        uint8_t *p = &rgb[y][x * 3];
                        uint8_t *q = &stored[y][x * layout.bytes];
                        if (layout.pixels == corvane::PngPixels::Indexed8) {
                            *q = uint8_t((y * 97 + x * 31) ^ (y & 1 ? 0xFF : 0));
                            std::memcpy(p, &palette[size_t(*q) * 3], 3);
                            continue;
                        }
                        for (uint32_t c = 0; c < 3; ++c)
                            p[c] = uint8_t((y * 97 + (x * 3 + c) * 31 + c * 200) ^ (y & 1 ? 0xFF : 0));
                        if (layout.pixels == corvane::PngPixels::Xrgb32) {
                            const uint32_t word = 0xff000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                            std::memcpy(q, &word, 4);
                        } else {
                            std::memcpy(q, p, 3);
                            if (layout.bytes == 4) q[3] = 255;
                        }
                    }
                    rows.push_back(stored[y].data());
                }
                corvane::PngPicture picture;
                picture.width = width;
                picture.height = height;
                picture.pixels = layout.pixels;
                picture.rows = rows.data();
                picture.paletteRgb = palette;
                picture.effort = effort;
                picture.split = size.split;
                std::vector<uint8_t> file;
                std::string error;
                ASSERT_TRUE(corvane::writePng(picture, file, error)) << error;
                const ReadBack back = readPng(file);
                ASSERT_EQ(back.width, width);
                EXPECT_EQ(back.rows, rgb);
            }
}

// Threads beside the main one go only to cores beyond the tasks running; an
// unreadable count leaves every core but the caller's spare.
TEST(SpareCore, CoresBeyondTheRunningTasksAreSpare) {
    const struct {
        const char *loadavg;
        unsigned cores;
        unsigned spare;
    } cases[] = {
        {"0.52 0.58 0.59 1/345 12345\n", 2, 1},   {"1.90 2.10 2.00 2/345 12345\n", 2, 0},
        {"3.00 3.00 3.00 5/345 12345\n", 4, 0},   {"3.00 3.00 3.00 3/345 12345\n", 4, 1},
        {"0.10 0.10 0.10 1/345 12345\n", 8, 7},   {"0.00 0.00 0.00 1/80 7\n", 1, 0},
        {"", 2, 1},                                 {"0.52 0.58 0.59 x/345 12345\n", 4, 3},
        {"", 1, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(corvane::spareCoresIn(c.loadavg, c.cores), c.spare) << c.loadavg << " on " << c.cores << " cores";
}

// libpng's own messages never reach standard error: a failure is an answer.
TEST(PngWriter, AFailedWriteSaysWhyAndPrintsNothing) {
    char name[] = "/tmp/corvane_png_XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    std::FILE *readOnly = std::fopen(name, "rb"); // every write fails
    ASSERT_NE(readOnly, nullptr);
    const uint8_t row[3] = {1, 2, 3};
    const uint8_t *rows[1] = {row};
    corvane::PngPicture picture;
    picture.width = 1;
    picture.height = 1;
    picture.pixels = corvane::PngPixels::Rgb8;
    picture.rows = rows;
    std::string error;
    testing::internal::CaptureStderr();
    const bool written = corvane::writePng(picture, readOnly, error);
    std::fflush(readOnly);
    const std::string printed = testing::internal::GetCapturedStderr();
    std::fclose(readOnly);
    ::unlink(name);
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(printed, "");

    picture.height = 0;
    std::vector<uint8_t> out{1};
    EXPECT_FALSE(corvane::writePng(picture, out, error));
    EXPECT_TRUE(out.empty());
}

} // namespace
