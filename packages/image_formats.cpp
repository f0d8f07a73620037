#include "image_formats.h"

#include "image_writers.h"
#include "text_bytes.h"

namespace pkg {

namespace {

bool encodeBmp(const TBitmap &bitmap, int, std::vector<uint8_t> &out) { return EncodeBmp(bitmap, out); }
bool encodePcx(const TBitmap &bitmap, int, std::vector<uint8_t> &out) { return EncodePcx(bitmap, out); }
bool encodePng(const TBitmap &bitmap, int, std::vector<uint8_t> &out) { return EncodePng(bitmap, out); }

constexpr ImageFormat kFormats[] = {
    {efBmp, "bmp", nullptr, ".bmp", "Windows Bitmap (BMP)", encodeBmp},
    {efPcx, "pcx", nullptr, ".pcx", "ZSoft Paintbrush (PCX)", encodePcx},
    {efJpeg, "jpg", "jpeg", ".jpg", "JPEG Image (JPG)", EncodeJpeg},
    {efPng, "png", nullptr, ".png", "Portable Network Graphics (PNG)", encodePng},
};

} // namespace

std::span<const ImageFormat> imageFormats() { return kFormats; }

const ImageFormat *imageFormatByCode(uint8_t code) {
    for (const ImageFormat &f : kFormats)
        if (f.code == code) return &f;
    return nullptr;
}

const ImageFormat *imageFormatByName(std::string_view name) {
    for (const ImageFormat &f : kFormats)
        if (corvane::sameWithoutCase(name, f.shortName) || (f.alias != nullptr && corvane::sameWithoutCase(name, f.alias))) return &f;
    return nullptr;
}

std::string imageFormatNames() {
    std::string names;
    for (const ImageFormat &f : kFormats) {
        if (!names.empty()) names += ", ";
        names += f.shortName;
        if (f.alias != nullptr) names += std::string(" (or ") + f.alias + ")";
    }
    return names;
}

} // namespace pkg
