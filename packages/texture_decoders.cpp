#include "texture_decoders.h"

#include <vector>

namespace pkg {

namespace {

bool SizeAllowed(uint32_t width, uint32_t height) {
    return width > 0 && height > 0 && width <= kMaxBitmapSide && height <= kMaxBitmapSide &&
           uint64_t(width) * height <= kMaxBitmapPixels;
}

uint64_t Blocks(uint32_t width, uint32_t height) { return uint64_t((width + 3) / 4) * ((height + 3) / 4); }

uint32_t LE16(const uint8_t *p) { return uint32_t(p[0] | (p[1] << 8)); }
uint32_t LE32(const uint8_t *p) { return LE16(p) | (LE16(p + 2) << 16); }

// 5:6:5 bits to 8 bits per channel, repeating the top bits into the low ones.
TColorRGBA Expand565(uint32_t v) {
    uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    return {uint8_t((r << 3) | (r >> 2)), uint8_t((g << 2) | (g >> 4)), uint8_t((b << 3) | (b >> 2)), 255};
}

TColorRGBA Mix(TColorRGBA a, int wa, TColorRGBA b, int wb) {
    int total = wa + wb;
    return {uint8_t((a.R * wa + b.R * wb + total / 2) / total), uint8_t((a.G * wa + b.G * wb + total / 2) / total),
            uint8_t((a.B * wa + b.B * wb + total / 2) / total), 255};
}

// The four colours of a colour block. Blocks of DXT3 and DXT5 always use
// the four-colour mode; DXT1 switches by the order of its end points.
void BlockColours(const uint8_t *block, bool allowTransparent, TColorRGBA colours[4]) {
    const uint32_t c0 = LE16(block), c1 = LE16(block + 2);
    colours[0] = Expand565(c0);
    colours[1] = Expand565(c1);
    if (c0 > c1 || !allowTransparent) {
        colours[2] = Mix(colours[0], 2, colours[1], 1);
        colours[3] = Mix(colours[0], 1, colours[1], 2);
    } else {
        colours[2] = Mix(colours[0], 1, colours[1], 1);
        colours[3] = {0, 0, 0, 0};
    }
}

// Eight alpha values of a DXT5 alpha block.
void BlockAlphas(const uint8_t *block, uint8_t alphas[8]) {
    const int a0 = block[0], a1 = block[1];
    alphas[0] = uint8_t(a0);
    alphas[1] = uint8_t(a1);
    if (a0 > a1) {
        for (int i = 1; i < 7; ++i) alphas[i + 1] = uint8_t(((7 - i) * a0 + i * a1 + 3) / 7);
    } else {
        for (int i = 1; i < 5; ++i) alphas[i + 1] = uint8_t(((5 - i) * a0 + i * a1 + 2) / 5);
        alphas[6] = 0;
        alphas[7] = 255;
    }
}

enum class TBlockKind { Dxt1, Dxt3, Dxt5 };

bool DecodeBlocks(std::span<const uint8_t> data, uint32_t width, uint32_t height, TBitmap &bitmap, TBlockKind kind) {
    const size_t blockBytes = kind == TBlockKind::Dxt1 ? 8 : 16;
    if (!SizeAllowed(width, height) || Blocks(width, height) * blockBytes > data.size()) return false;
    TBitmap out;
    if (!out.SetRgba32(width, height)) return false;
    const uint8_t *block = data.data();
    for (uint32_t by = 0; by < height; by += 4) {
        for (uint32_t bx = 0; bx < width; bx += 4, block += blockBytes) {
            const uint8_t *colourBlock = kind == TBlockKind::Dxt1 ? block : block + 8;
            TColorRGBA colours[4];
            BlockColours(colourBlock, kind == TBlockKind::Dxt1, colours);
            const uint32_t indices = LE32(colourBlock + 4); // 2 bits per pixel, row by row, low bits first
            uint8_t alphas[8];
            uint64_t alphaBits = 0;
            if (kind == TBlockKind::Dxt5) {
                BlockAlphas(block, alphas);
                for (int i = 0; i < 6; ++i) alphaBits |= uint64_t(block[2 + i]) << (8 * i); // 3 bits per pixel
            }
            for (uint32_t y = 0; y < 4 && by + y < height; ++y) {
                uint8_t *row = out.Row(by + y) + size_t(bx) * 4;
                for (uint32_t x = 0; x < 4 && bx + x < width; ++x) {
                    const uint32_t pixel = y * 4 + x;
                    TColorRGBA c = colours[(indices >> (2 * pixel)) & 3];
                    if (kind == TBlockKind::Dxt3)
                        c.A = uint8_t(((block[pixel / 2] >> (4 * (pixel % 2))) & 15) * 17); // 4 bits per pixel
                    else if (kind == TBlockKind::Dxt5)
                        c.A = alphas[(alphaBits >> (3 * pixel)) & 7];
                    row[x * 4] = c.R;
                    row[x * 4 + 1] = c.G;
                    row[x * 4 + 2] = c.B;
                    row[x * 4 + 3] = c.A;
                }
            }
        }
    }
    bitmap = std::move(out);
    return true;
}

bool DecodeGrey(std::span<const uint8_t> data, uint32_t width, uint32_t height, TBitmap &bitmap, size_t bytesPerPixel) {
    if (!SizeAllowed(width, height) || uint64_t(width) * height * bytesPerPixel > data.size()) return false;
    TBitmap out;
    if (!out.SetIndexed8(width, height)) return false;
    std::vector<TColorRGBA> ramp(256);
    for (int i = 0; i < 256; ++i) ramp[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 255};
    out.SetPalette(ramp);
    const uint8_t *in = data.data() + (bytesPerPixel - 1); // the high byte of little-endian values
    uint8_t *pixels = out.Data();
    for (size_t i = 0; i < out.DataSize(); ++i, in += bytesPerPixel) pixels[i] = *in;
    bitmap = std::move(out);
    return true;
}

} // namespace

uint64_t Dxt1Bytes(uint32_t width, uint32_t height) { return SizeAllowed(width, height) ? Blocks(width, height) * 8 : 0; }

uint64_t Dxt35Bytes(uint32_t width, uint32_t height) {
    return SizeAllowed(width, height) ? Blocks(width, height) * 16 : 0;
}

bool DecodeDxt1(std::span<const uint8_t> data, uint32_t width, uint32_t height, TBitmap &bitmap) {
    return DecodeBlocks(data, width, height, bitmap, TBlockKind::Dxt1);
}

bool DecodeDxt3(std::span<const uint8_t> data, uint32_t width, uint32_t height, TBitmap &bitmap) {
    return DecodeBlocks(data, width, height, bitmap, TBlockKind::Dxt3);
}

bool DecodeDxt5(std::span<const uint8_t> data, uint32_t width, uint32_t height, TBitmap &bitmap) {
    return DecodeBlocks(data, width, height, bitmap, TBlockKind::Dxt5);
}

bool DecodeBgra8(std::span<const uint8_t> data, uint32_t width, uint32_t height, TBitmap &bitmap) {
    if (!SizeAllowed(width, height) || uint64_t(width) * height * 4 > data.size()) return false;
    TBitmap out;
    if (!out.SetRgba32(width, height)) return false;
    const uint8_t *in = data.data();
    uint8_t *px = out.Data();
    for (size_t i = 0; i < out.DataSize(); i += 4) {
        px[i] = in[i + 2];
        px[i + 1] = in[i + 1];
        px[i + 2] = in[i];
        px[i + 3] = in[i + 3];
    }
    bitmap = std::move(out);
    return true;
}

bool DecodeGrey8(std::span<const uint8_t> data, uint32_t width, uint32_t height, TBitmap &bitmap) {
    return DecodeGrey(data, width, height, bitmap, 1);
}

bool DecodeGrey16(std::span<const uint8_t> data, uint32_t width, uint32_t height, TBitmap &bitmap) {
    return DecodeGrey(data, width, height, bitmap, 2);
}

} // namespace pkg
