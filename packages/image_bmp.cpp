#include "byte_order.h"
#include "image_writers.h"

namespace pkg {

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40; // BITMAPINFOHEADER
constexpr uint32_t kPixelsPerMetre = 2835; // 72 dpi

// Rows of a Windows bitmap start on 4-byte boundaries.
uint32_t PaddedRowBytes(uint32_t rowBytes) { return (rowBytes + 3u) & ~3u; }

void AppendFileHeader(std::vector<uint8_t> &out, uint32_t fileSize, uint32_t pixelOffset) {
    out.push_back('B');
    out.push_back('M');
    AppendLE32(out, fileSize);
    AppendLE32(out, 0); // two reserved words
    AppendLE32(out, pixelOffset);
}

void AppendInfoHeader(std::vector<uint8_t> &out, uint32_t width, uint32_t height, uint16_t bitCount,
                      uint32_t imageBytes, uint32_t coloursUsed) {
    AppendLE32(out, kInfoHeaderSize);
    AppendLE32(out, width);
    AppendLE32(out, height); // positive: bottom-up rows
    AppendLE16(out, 1);      // planes
    AppendLE16(out, bitCount);
    AppendLE32(out, 0); // BI_RGB
    AppendLE32(out, imageBytes);
    AppendLE32(out, kPixelsPerMetre);
    AppendLE32(out, kPixelsPerMetre);
    AppendLE32(out, coloursUsed);
    AppendLE32(out, 0); // all colours important
}

bool EncodeBmp8(const TBitmap &bitmap, std::vector<uint8_t> &out) {
    const uint32_t w = bitmap.Width(), h = bitmap.Height();
    const uint32_t stride = PaddedRowBytes(w);
    const uint32_t tableBytes = 256 * 4;
    const uint32_t offset = kFileHeaderSize + kInfoHeaderSize + tableBytes;
    const uint64_t fileSize = uint64_t(offset) + uint64_t(stride) * h;
    if (fileSize > UINT32_MAX) return false;
    out.reserve(size_t(fileSize));
    AppendFileHeader(out, uint32_t(fileSize), offset);
    AppendInfoHeader(out, w, h, 8, stride * h, 256);
    const auto &palette = bitmap.Palette();
    for (size_t i = 0; i < 256; ++i) {
        TColorRGBA c = i < palette.size() ? palette[i] : TColorRGBA{0, 0, 0, 255};
        out.push_back(c.B); // colour table entries are blue, green, red, 0
        out.push_back(c.G);
        out.push_back(c.R);
        out.push_back(0);
    }
    for (uint32_t y = h; y-- > 0;) {
        const uint8_t *row = bitmap.Row(y);
        out.insert(out.end(), row, row + w);
        out.insert(out.end(), stride - w, 0);
    }
    return true;
}

} // namespace

bool EncodeBmp(const TBitmap &bitmap, std::vector<uint8_t> &out) {
    out.clear();
    if (bitmap.IsIndexed()) return EncodeBmp8(bitmap, out);
    return false;
}

} // namespace pkg
