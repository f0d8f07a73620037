// Decoders from the stored texture formats to a TBitmap, one per format.
// Each checks that the data holds what width x height needs and answers
// false (bitmap untouched) otherwise; none reads outside the given bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "bitmap.h"

namespace pkg {

// Bytes a level of this size needs in each format; 0 when the size is not allowed.
uint64_t Dxt1Bytes(uint32_t width, uint32_t height);  // 8 bytes per 4x4 block
uint64_t Dxt35Bytes(uint32_t width, uint32_t height); // 16 bytes per 4x4 block

// Block-compressed formats, into 32-bit RGBA. DXT1 has 1-bit alpha: a block
// whose first colour is not above the second has a transparent fourth colour.
bool DecodeDxt1(std::span<const uint8_t> data, uint32_t width, uint32_t height, TBitmap &bitmap);
bool DecodeDxt3(std::span<const uint8_t> data, uint32_t width, uint32_t height, TBitmap &bitmap);
bool DecodeDxt5(std::span<const uint8_t> data, uint32_t width, uint32_t height, TBitmap &bitmap);
// Four bytes per pixel stored blue, green, red, alpha; into RGBA.
bool DecodeBgra8(std::span<const uint8_t> data, uint32_t width, uint32_t height, TBitmap &bitmap);
// One-channel formats, into an 8-bit bitmap with a 256-step grey palette:
// 8-bit values as they are, 16-bit little-endian values by their high byte.
bool DecodeGrey8(std::span<const uint8_t> data, uint32_t width, uint32_t height, TBitmap &bitmap);
bool DecodeGrey16(std::span<const uint8_t> data, uint32_t width, uint32_t height, TBitmap &bitmap);

} // namespace pkg
