// The picture a texture decodes into: 8-bit palettized (up to 256 colours,
// optionally one transparent index) or 32-bit RGBA.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pkg {

struct TColorRGBA {
    uint8_t R = 0, G = 0, B = 0, A = 255;
    friend bool operator==(const TColorRGBA &, const TColorRGBA &) = default;
};

enum class TPixelFormat : uint8_t {
    None,     // empty bitmap
    Indexed8, // one palette index per pixel
    Rgba32,   // four bytes per pixel: red, green, blue, alpha
};

// Largest bitmap a decode may create; anything bigger is refused before allocating.
constexpr uint32_t kMaxBitmapSide = 16384;
constexpr uint64_t kMaxBitmapPixels = uint64_t(1) << 26;
constexpr size_t kMaxPaletteEntries = 256;

// Pixels are stored top row first, rows back to back without padding, so
// Stride() is Width() times the bytes per pixel.
class TBitmap {
public:
    // Resize to w x h in the given form; pixels become 0, the palette empties
    // and no index is transparent. False (and the bitmap emptied) when a side is
    // 0 or the size passes the limits above.
    bool SetIndexed8(uint32_t width, uint32_t height);
    bool SetRgba32(uint32_t width, uint32_t height);
    void Clear();

    TPixelFormat Format() const { return PixelFormat; }
    bool IsIndexed() const { return PixelFormat == TPixelFormat::Indexed8; }
    bool IsRgba() const { return PixelFormat == TPixelFormat::Rgba32; }
    uint32_t Width() const { return PixelWidth; }
    uint32_t Height() const { return PixelHeight; }
    size_t BytesPerPixel() const;
    size_t Stride() const { return size_t(PixelWidth) * BytesPerPixel(); }

    uint8_t *Row(uint32_t y) { return Pixels.data() + size_t(y) * Stride(); }
    const uint8_t *Row(uint32_t y) const { return Pixels.data() + size_t(y) * Stride(); }
    uint8_t *Data() { return Pixels.data(); }
    const uint8_t *Data() const { return Pixels.data(); }
    size_t DataSize() const { return Pixels.size(); }

    // Indexed8 only. Keeps at most the first 256 colours; indices past the
    // palette's end draw as opaque black.
    void SetPalette(std::span<const TColorRGBA> colours);
    const std::vector<TColorRGBA> &Palette() const { return Colours; }
    // Index drawn fully transparent (masked textures use 0); -1 for none.
    void SetTransparentIndex(int index) { Transparent = index >= 0 && index < 256 ? index : -1; }
    int TransparentIndex() const { return Transparent; }

    // The colour the pixel shows, whatever the form.
    TColorRGBA PixelColor(uint32_t x, uint32_t y) const;
    TColorRGBA PaletteColor(uint8_t index) const;
    // True when some pixel is not fully opaque (decides RGB or RGBA output).
    bool HasTransparency() const;
    // The same picture as RGBA, for drawing (the grid) and true-colour writers.
    TBitmap ToRgba() const;

private:
    bool Allocate(TPixelFormat format, uint32_t width, uint32_t height);

    TPixelFormat PixelFormat = TPixelFormat::None;
    uint32_t PixelWidth = 0;
    uint32_t PixelHeight = 0;
    std::vector<uint8_t> Pixels;
    std::vector<TColorRGBA> Colours;
    int Transparent = -1;
};

} // namespace pkg
