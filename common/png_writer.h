// Writing PNG files through libpng, for every picture Corvane writes
// (exported textures, rendered maps). Errors come back as text; libpng never
// prints anything of its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace corvane {

enum class PngPixels : uint8_t {
    Indexed8, // one palette index per pixel
    Rgb8,     // red, green, blue
    Rgba8,    // red, green, blue, alpha
    Xrgb32,   // 32-bit words 0xffRRGGBB in the machine's byte order (the alpha byte is dropped)
};

// How hard zlib and the row filters work: time against file size.
enum class PngEffort : uint8_t {
    Smallest, // libpng's defaults: zlib level 6, the best filter per row chosen for true colour
    Quick,    // deflate's fastest level and the Sub filter for true colour: exported textures,
              // several times faster than Smallest for a few percent more bytes
    Fastest,  // deflate's fastest level, rows unfiltered: pictures of long runs of one colour (maps)
};

// Whether a large picture of the fastest or quick effort is deflated in two
// parts on two threads.
enum class PngSplit : uint8_t {
    WhenCoreSpare, // when a second core is spare (spare_core.h)
    Never,
    Always, // any picture of two rows or more (for tests and measurements)
};

struct PngPicture {
    uint32_t width = 0, height = 0;
    PngPixels pixels = PngPixels::Rgba8;
    const uint8_t *const *rows = nullptr; // height rows of width pixels each
    // Indexed8 only: the PLTE entries (red, green, blue each) and the tRNS
    // alpha of the first entries (may be shorter than the palette).
    std::span<const uint8_t> paletteRgb;
    std::span<const uint8_t> paletteAlpha;
    PngEffort effort = PngEffort::Smallest;
    PngSplit split = PngSplit::WhenCoreSpare;
};

// The whole file into out (emptied first). False with error set when libpng
// refuses the picture.
bool writePng(const PngPicture &picture, std::vector<uint8_t> &out, std::string &error);

// The whole file to an open stream.
bool writePng(const PngPicture &picture, std::FILE *file, std::string &error);

// The whole file in place of path, replaced only once completely written and
// flushed (atomic_file.h); false with error naming the file and the reason.
bool writePngFile(const PngPicture &picture, const std::string &path, std::string &error);

} // namespace corvane
