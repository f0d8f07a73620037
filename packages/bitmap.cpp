/*
 * Implements the bitmap's storage and colour reads. Allocate is the only place the pixel buffer is
 * sized: it checks the limits before allocating and leaves the bitmap cleared when it refuses.
 * Indexed pixels are read through PaletteColor, which applies the transparent index, so PixelColor
 * and ToRgba give the same colour for a pixel, and HasTransparency looks at that same index.
 */
#include "bitmap.h"

#include <algorithm>

namespace pkg {

size_t TBitmap::BytesPerPixel() const {
    switch (PixelFormat) {
    case TPixelFormat::Indexed8: return 1;
    case TPixelFormat::Rgba32: return 4;
    default: return 0;
    }
}

bool TBitmap::Allocate(TPixelFormat format, uint32_t width, uint32_t height) {
    // Clearing first means a refused size leaves the bitmap empty, and any new size drops the old
    // palette and transparent index.
    Clear();
    // The product is taken in 64 bits so it cannot wrap: 16384 x 16384 is 2^28 pixels, above the
    // 2^26 limit, and is refused.
    if (width == 0 || height == 0 || width > kMaxBitmapSide || height > kMaxBitmapSide ||
        uint64_t(width) * height > kMaxBitmapPixels)
        return false;
    PixelFormat = format;
    PixelWidth = width;
    PixelHeight = height;
    // One zeroed byte block, e.g. 100 x 50 Rgba32 gives 20000 bytes.
    Pixels.assign(size_t(width) * height * BytesPerPixel(), 0);
    return true;
}

bool TBitmap::SetIndexed8(uint32_t width, uint32_t height) { return Allocate(TPixelFormat::Indexed8, width, height); }

bool TBitmap::SetRgba32(uint32_t width, uint32_t height) { return Allocate(TPixelFormat::Rgba32, width, height); }

void TBitmap::Clear() {
    PixelFormat = TPixelFormat::None;
    PixelWidth = PixelHeight = 0;
    Pixels.clear();
    Colours.clear();
    Transparent = -1;
}

void TBitmap::SetPalette(std::span<const TColorRGBA> colours) {
    size_t count = std::min(colours.size(), kMaxPaletteEntries);
    Colours.assign(colours.begin(), colours.begin() + std::ptrdiff_t(count));
}

TColorRGBA TBitmap::PaletteColor(uint8_t index) const {
    TColorRGBA c = index < Colours.size() ? Colours[index] : TColorRGBA{0, 0, 0, 255};
    // The palette's own alpha is overwritten: every entry is opaque except the transparent index,
    // and -1 never equals a uint8_t index.
    c.A = index == Transparent ? 0 : 255;
    return c;
}

TColorRGBA TBitmap::PixelColor(uint32_t x, uint32_t y) const {
    // A pixel outside the bitmap, or any pixel of an empty one, reads as the default colour,
    // opaque black.
    if (x >= PixelWidth || y >= PixelHeight) return {};
    const uint8_t *p = Row(y) + size_t(x) * BytesPerPixel();
    if (PixelFormat == TPixelFormat::Indexed8) return PaletteColor(*p);
    return {p[0], p[1], p[2], p[3]};
}

bool TBitmap::HasTransparency() const {
    if (PixelFormat == TPixelFormat::Indexed8) {
        if (Transparent < 0) return false;
        // A transparent index that no pixel uses leaves the bitmap opaque.
        return std::find(Pixels.begin(), Pixels.end(), uint8_t(Transparent)) != Pixels.end();
    }
    if (PixelFormat == TPixelFormat::Rgba32) {
        // Starts at 3, the alpha byte of the first pixel, and steps one pixel at a time.
        for (size_t i = 3; i < Pixels.size(); i += 4)
            if (Pixels[i] != 255) return true;
    }
    return false;
}

TBitmap TBitmap::ToRgba() const {
    TBitmap out;
    // An Rgba32 bitmap is copied as it is; None or a refused size returns an empty bitmap.
    if (PixelFormat == TPixelFormat::Rgba32) return *this;
    if (PixelFormat != TPixelFormat::Indexed8 || !out.SetRgba32(PixelWidth, PixelHeight)) return out;
    TColorRGBA lookup[256];
    // The table is built once, so each pixel costs one read instead of a palette bounds check.
    for (int i = 0; i < 256; ++i) lookup[i] = PaletteColor(uint8_t(i));
    uint8_t *dst = out.Data();
    for (uint8_t index : Pixels) {
        const TColorRGBA &c = lookup[index];
        *dst++ = c.R;
        *dst++ = c.G;
        *dst++ = c.B;
        *dst++ = c.A;
    }
    return out;
}

} // namespace pkg
