// Image file encoders, one function per format, each writing a whole file's
// bytes into memory (the export then writes them in one go). They take the
// bitmap in either form; a form a format cannot hold is converted as the
// function says. All answer false, out emptied, on a bitmap without pixels
// or when the encoder fails.
#pragma once

#include <cstdint>
#include <vector>

#include "bitmap.h"

namespace pkg {

// Windows bitmap, rows bottom-up, each padded to 4 bytes. Indexed: 8 bits per
// pixel with the palette as its 256-entry colour table (entries past the
// palette black). RGBA: 24 bits (blue, green, red) when every pixel is
// opaque, else 32 bits with a V5 header whose masks include alpha.
bool EncodeBmp(const TBitmap &bitmap, std::vector<uint8_t> &out);

// ZSoft PCX version 5, run-length encoded scan lines. Indexed: 8 bits per
// pixel in one plane, then 0x0C and the 256-colour palette. RGBA: three
// 8-bit planes (red, green, blue), alpha dropped.
bool EncodePcx(const TBitmap &bitmap, std::vector<uint8_t> &out);

// PNG through libpng. Indexed: paletted, keeping the indices and palette,
// with a tRNS entry for the transparent index. RGBA: RGBA when some pixel is
// not opaque, else RGB.
bool EncodePng(const TBitmap &bitmap, std::vector<uint8_t> &out);

// Baseline JPEG through libjpeg at quality 1-100 (clamped), RGB; alpha dropped.
bool EncodeJpeg(const TBitmap &bitmap, int quality, std::vector<uint8_t> &out);

} // namespace pkg
