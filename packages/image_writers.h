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

// Windows bitmap: 8 bits per pixel with the palette as its 256-entry colour
// table (entries past the palette black), rows bottom-up, padded to 4 bytes.
bool EncodeBmp(const TBitmap &bitmap, std::vector<uint8_t> &out);

// ZSoft PCX version 5: 8 bits per pixel in one plane, run-length encoded
// rows, then 0x0C and the 256-colour palette.
bool EncodePcx(const TBitmap &bitmap, std::vector<uint8_t> &out);

// PNG through libpng: a paletted image keeping the indices and palette
// (with a tRNS entry for the transparent index).
bool EncodePng(const TBitmap &bitmap, std::vector<uint8_t> &out);

// Baseline JPEG through libjpeg at quality 1-100 (clamped), RGB.
bool EncodeJpeg(const TBitmap &bitmap, int quality, std::vector<uint8_t> &out);

} // namespace pkg
