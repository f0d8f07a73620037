#include <algorithm>

#include "image_writers.h"
#include "png_writer.h"

namespace pkg {

namespace {

// True colour: RGBA when some pixel is not opaque, else RGB.
bool EncodePngTrueColour(const TBitmap &bitmap, std::vector<uint8_t> &out) {
    corvane::PngPicture picture;
    picture.width = bitmap.Width();
    picture.height = bitmap.Height();
    const bool alpha = bitmap.HasTransparency();
    picture.pixels = alpha ? corvane::PngPixels::Rgba8 : corvane::PngPixels::Rgb8;
    std::vector<uint8_t> rgb;
    if (!alpha) {
        rgb.resize(size_t(picture.width) * picture.height * 3);
        const uint8_t *in = bitmap.Data();
        for (size_t i = 0, o = 0; i < bitmap.DataSize(); i += 4, o += 3) {
            rgb[o] = in[i];
            rgb[o + 1] = in[i + 1];
            rgb[o + 2] = in[i + 2];
        }
    }
    std::vector<const uint8_t *> rows(picture.height);
    for (uint32_t y = 0; y < picture.height; ++y)
        rows[y] = alpha ? bitmap.Row(y) : rgb.data() + size_t(y) * picture.width * 3;
    picture.rows = rows.data();
    picture.effort = corvane::PngEffort::Quick;
    std::string error;
    return corvane::writePng(picture, out, error);
}

} // namespace

bool EncodePng(const TBitmap &bitmap, std::vector<uint8_t> &out) {
    out.clear();
    if (bitmap.IsRgba()) return EncodePngTrueColour(bitmap, out);
    if (!bitmap.IsIndexed() || bitmap.DataSize() == 0) return false;
    corvane::PngPicture picture;
    picture.width = bitmap.Width();
    picture.height = bitmap.Height();
    picture.pixels = corvane::PngPixels::Indexed8;
    std::vector<const uint8_t *> rows(picture.height);
    for (uint32_t y = 0; y < picture.height; ++y) rows[y] = bitmap.Row(y);
    picture.rows = rows.data();

    const auto &palette = bitmap.Palette();
    const int transparent = bitmap.TransparentIndex();
    // PLTE must cover every index used, and the transparent one.
    const int highestIndex = *std::max_element(bitmap.Data(), bitmap.Data() + bitmap.DataSize());
    const int entries = std::max({int(palette.size()), highestIndex + 1, transparent + 1});
    std::vector<uint8_t> colours(size_t(entries) * 3, 0);
    for (size_t i = 0; i < palette.size() && i < size_t(entries); ++i) {
        colours[i * 3] = palette[i].R;
        colours[i * 3 + 1] = palette[i].G;
        colours[i * 3 + 2] = palette[i].B;
    }
    picture.paletteRgb = colours;
    std::vector<uint8_t> alpha(size_t(transparent + 1), 255); // entries past it stay opaque
    if (transparent >= 0) {
        alpha[size_t(transparent)] = 0;
        picture.paletteAlpha = alpha;
    }
    picture.effort = corvane::PngEffort::Quick;
    std::string error;
    return corvane::writePng(picture, out, error);
}

} // namespace pkg
