// Reading the pictures a texture package is made from: PNG (every colour
// type), BMP, PCX, JPEG and TGA, chosen by the file's content.
//
// A paletted file (PNG colour type 3, 8-bit PCX) comes out Indexed8 with its
// palette and indices exactly as stored; a PNG palette entry that is fully
// transparent becomes the bitmap's transparent index. Everything else comes
// out Rgba32.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "bitmap.h"

namespace pkg {

// False with the reason in error for a file that is not one of these
// formats, is truncated or damaged, or whose size passes the bitmap limits.
bool readImage(std::span<const uint8_t> bytes, TBitmap &bitmap, std::string &error);
bool readImageFile(const std::string &path, TBitmap &bitmap, std::string &error);

// True for the endings readImageFile is meant for (.png .bmp .pcx .jpg .jpeg
// .tga, without regard to case): what a folder of images contributes.
bool hasImageEnding(const std::string &path);

} // namespace pkg
