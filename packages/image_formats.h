// The image formats textures are exported in: one table that the reader, the
// exporter, the corvane tool's --format option and the browser's file-format
// window all read. A format is added here and nowhere else.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bitmap.h"

namespace pkg {

// Format codes (ExportSettings::format). The numbers are part of the
// browser's interface and never change meaning.
enum TExportFormatUT : uint8_t {
    efBmp = 1,  // ".bmp"
    efJpeg = 2, // ".jpg"
    efPcx = 3,  // ".pcx", ZSoft PCX
    efPng = 4,  // ".png"
};

// JPEG quality: the range the encoder takes and the default of the tool and
// the browser's preferences.
inline constexpr int kJpegQualityMin = 1;
inline constexpr int kJpegQualityMax = 100;
inline constexpr int kJpegQualityDefault = 50;
constexpr int clampJpegQuality(int quality) {
    return quality < kJpegQualityMin ? kJpegQualityMin : quality > kJpegQualityMax ? kJpegQualityMax : quality;
}

// Encodes a whole file into out (emptied first); quality 1..100 is used by
// lossy formats only. False, out empty, when the bitmap cannot be encoded.
using ImageEncoder = bool (*)(const TBitmap &bitmap, int quality, std::vector<uint8_t> &out);

struct ImageFormat {
    uint8_t code;          // TExportFormatUT
    const char *shortName; // "bmp": the value of corvane's --format
    const char *alias;     // another accepted --format value ("jpeg"), or null
    const char *ending;    // ".bmp": ends the exported file's name
    const char *caption;   // "Windows Bitmap (BMP)": the file-format window's item
    ImageEncoder encode;
};

// Every format, in the order the file-format window lists them (BMP, PCX,
// JPEG, PNG): the window's result for an item is its position plus one.
std::span<const ImageFormat> imageFormats();

// The format of a code, or null for a code no format has.
const ImageFormat *imageFormatByCode(uint8_t code);

// The format whose short name or alias is name, without regard to case
// ("PNG", "jpeg"), or null.
const ImageFormat *imageFormatByName(std::string_view name);

// "bmp, pcx, jpg (or jpeg), png": the names for help texts and messages.
std::string imageFormatNames();

} // namespace pkg
