// A picture made ready for a P8 texture: 256 palette colours, one index per
// pixel, and its mip levels down to 1x1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bitmap.h"

namespace pkg {

struct MipPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> indices; // top row first
};

struct TexturePicture {
    std::vector<TColorRGBA> palette; // always 256 entries, alpha 255
    bool masked = false;             // palette entry 0 is the transparent colour
    std::vector<MipPicture> levels;  // level 0 the full size, each half the last, down to 1x1
};

struct PictureOptions {
    bool dither = false; // true-colour pictures: error diffusion when reducing to 256 colours
};

// How a side that is not a power of two is made one (--resize).
enum class ResizeMode : uint8_t { Refuse, Down, Up, Nearest };

// The palette and level 0 from a bitmap:
// - Indexed8 keeps its palette and indices exactly (the palette filled up to
//   256 with black); a transparent index makes the texture masked, swapped
//   with entry 0 when it is another one.
// - Rgba32 with at most 256 colours (pixels with alpha below 128 count as
//   one transparent colour) gets exactly those colours; more are reduced
//   with libimagequant. Transparent pixels make it masked, entry 0 theirs.
// Then the levels below: each pixel the average of the full-size pixels it
// covers (transparent ones left out; masked where most of them are), drawn
// with the nearest colour of the whole palette (entry 0 reserved for masked
// pixels of a masked texture). False with the reason when quantizing fails.
bool makeTexturePicture(const TBitmap &bitmap, const PictureOptions &options, TexturePicture &picture,
                        std::string &error);

bool isPowerOfTwo(uint32_t value);
// The bitmap scaled to power-of-two sides by mode (Indexed8 by picking
// pixels, keeping its palette; Rgba32 by averaging); unchanged when both
// sides are powers of two already.
TBitmap resizeToPowerOfTwo(const TBitmap &bitmap, ResizeMode mode);

} // namespace pkg
