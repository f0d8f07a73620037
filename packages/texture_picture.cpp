#include "texture_picture.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>

#include <libimagequant.h>

namespace pkg {

namespace {

constexpr uint8_t kOpaqueThreshold = 128;
constexpr int kQuantizerSpeed = 8;
constexpr uint64_t kFullSampleLimit = 128 * 128;

bool transparentPixel(const uint8_t *rgba) { return rgba[3] < kOpaqueThreshold; }

uint32_t packColour(const uint8_t *c) { return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16; }

// The picture's colours when it has few enough: index by colour; false past 256.
bool exactPalette(const TBitmap &bitmap, TexturePicture &picture, std::vector<uint8_t> &indices) {
    const size_t pixels = size_t(bitmap.Width()) * bitmap.Height();
    const uint8_t *data = bitmap.Data();
    bool anyTransparent = false;
    for (size_t i = 0; i < pixels && !anyTransparent; ++i) anyTransparent = transparentPixel(data + i * 4);
    std::unordered_map<uint32_t, uint8_t> lookup;
    std::vector<TColorRGBA> colours;
    if (anyTransparent) colours.push_back({0, 0, 0, 255});
    indices.resize(pixels);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t *c = data + i * 4;
        if (transparentPixel(c)) {
            indices[i] = 0;
            continue;
        }
        auto [it, added] = lookup.try_emplace(packColour(c), uint8_t(colours.size()));
        if (added) {
            if (colours.size() == 256) return false;
            colours.push_back({c[0], c[1], c[2], 255});
        }
        indices[i] = it->second;
    }
    colours.resize(256, TColorRGBA{0, 0, 0, 255});
    picture.palette = std::move(colours);
    picture.masked = anyTransparent;
    return true;
}

// Nearest palette entry by squared distance (the lowest index of equals).
// Colour space is cut into 16x16x16 cells; the first search in a cell
// keeps the entries that can be nearest to any colour in it (those no
// farther from the cell than the cell's farthest point is from the best
// entry), and every search scans only those: a handful instead of 256.
class NearestColour {
public:
    NearestColour(const std::vector<TColorRGBA> &palette, int first) : Cells(size_t(1) << (3 * kCellBits)) {
        for (int i = first; i < 256; ++i) {
            const TColorRGBA &c = palette[size_t(i)];
            Entries.push_back({c.R, c.G, c.B, uint8_t(i)});
        }
    }
    uint8_t find(uint8_t r, uint8_t g, uint8_t b) {
        constexpr int shift = 8 - kCellBits;
        std::vector<Entry> &candidates =
            Cells[size_t(r >> shift) << (2 * kCellBits) | size_t(g >> shift) << kCellBits | size_t(b >> shift)];
        if (candidates.empty()) candidates = candidatesFor(r & kCellMask, g & kCellMask, b & kCellMask);
        int bestDistance = INT32_MAX;
        uint8_t best = 0;
        for (const Entry &e : candidates) {
            const int dr = int(e.r) - r, dg = int(e.g) - g, db = int(e.b) - b;
            const int distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = e.index;
            }
        }
        return best;
    }

private:
    struct Entry {
        uint8_t r, g, b, index;
    };
    static constexpr int kCellBits = 4; // 16 cells per axis, each 16 values wide
    static constexpr int kCellSide = 256 >> kCellBits;
    static constexpr int kCellMask = 0xFF & ~(kCellSide - 1);

    static int nearAxis(int value, int low) {
        const int d = value < low ? low - value : value > low + kCellSide - 1 ? value - low - kCellSide + 1 : 0;
        return d * d;
    }
    static int farAxis(int value, int low) {
        const int d = std::max(std::abs(value - low), std::abs(value - low - kCellSide + 1));
        return d * d;
    }

    std::vector<Entry> candidatesFor(int r, int g, int b) const {
        int bound = INT32_MAX;
        for (const Entry &e : Entries) bound = std::min(bound, farAxis(e.r, r) + farAxis(e.g, g) + farAxis(e.b, b));
        std::vector<Entry> kept;
        for (const Entry &e : Entries)
            if (nearAxis(e.r, r) + nearAxis(e.g, g) + nearAxis(e.b, b) <= bound) kept.push_back(e);
        return kept;
    }

    std::vector<Entry> Entries; // in index order, so the first of equals wins
    std::vector<std::vector<Entry>> Cells;
};

// The palette from libimagequant, and level 0 drawn with it; nearest is
// made for the palette (the lower levels use it too).
bool quantize(const TBitmap &bitmap, const PictureOptions &options, TexturePicture &picture,
              std::vector<uint8_t> &indices, std::unique_ptr<NearestColour> &nearest, std::string &error) {
    const size_t pixels = size_t(bitmap.Width()) * bitmap.Height();
    // Transparent pixels all become one colour, opaque ones fully opaque, so
    // the quantizer gives the transparent ones one palette entry.
    std::vector<uint8_t> rgba(bitmap.Data(), bitmap.Data() + pixels * 4);
    bool anyTransparent = false;
    for (size_t i = 0; i < pixels; ++i) {
        uint8_t *c = &rgba[i * 4];
        if (transparentPixel(c)) {
            std::memset(c, 0, 4);
            anyTransparent = true;
        } else {
            c[3] = 255;
        }
    }
    // The palette is chosen from a sample: every pixel of a small picture,
    // one of each 2x2 block of a larger one (about a third of the time for
    // the same quality, measured on 256x256 pictures). Transparent pixels
    // get a palette entry of their own even where the sample misses them.
    const uint32_t width = bitmap.Width(), height = bitmap.Height();
    const uint32_t step = uint64_t(width) * height > kFullSampleLimit && width > 1 && height > 1 ? 2 : 1;
    const uint32_t sampleWidth = width / step, sampleHeight = height / step;
    std::vector<uint8_t> sample;
    if (step > 1) {
        sample.reserve(size_t(sampleWidth) * sampleHeight * 4);
        for (uint32_t y = 0; y < sampleHeight; ++y)
            for (uint32_t x = 0; x < sampleWidth; ++x) {
                const uint8_t *c = &rgba[(size_t(y * step) * width + x * step) * 4];
                sample.insert(sample.end(), c, c + 4);
            }
    }
    liq_attr *attr = liq_attr_create();
    liq_image *sampled = attr ? liq_image_create_rgba(attr, step > 1 ? sample.data() : rgba.data(), int(sampleWidth),
                                                      int(sampleHeight), 0)
                              : nullptr;
    liq_result *result = nullptr;
    // Speed 8 of 1-10: about a fifth of the default's time for about 1 dB
    // less (measured on 256x256 pictures; see the package benchmark).
    bool ok = sampled != nullptr && liq_set_max_colors(attr, 256) == LIQ_OK &&
              liq_set_speed(attr, kQuantizerSpeed) == LIQ_OK &&
              (!anyTransparent || liq_image_add_fixed_color(sampled, liq_color{0, 0, 0, 0}) == LIQ_OK) &&
              liq_image_quantize(sampled, attr, &result) == LIQ_OK;
    if (sampled) liq_image_destroy(sampled);
    liq_image *image = ok && options.dither
                           ? liq_image_create_rgba(attr, rgba.data(), int(width), int(height), 0)
                           : nullptr;
    if (!ok || (options.dither && image == nullptr)) {
        if (result) liq_result_destroy(result);
        if (attr) liq_attr_destroy(attr);
        error = "the colours could not be reduced to a palette";
        return false;
    }
    const liq_palette *palette = liq_get_palette(result);
    std::vector<TColorRGBA> colours(256, TColorRGBA{0, 0, 0, 255});
    int transparentEntry = -1;
    for (unsigned i = 0; i < palette->count && i < 256; ++i) {
        const liq_color &c = palette->entries[i];
        colours[i] = {c.r, c.g, c.b, 255};
        if (c.a < kOpaqueThreshold && transparentEntry < 0) transparentEntry = int(i);
    }
    // Dithering is the quantizer's own; without it each pixel takes the
    // nearest colour here (the same search the lower levels use, and faster
    // than the quantizer's remapping).
    indices.resize(pixels);
    liq_error written = LIQ_OK;
    if (options.dither) {
        liq_set_dithering_level(result, 1.0f);
        written = liq_write_remapped_image(result, image, indices.data(), indices.size());
    }
    liq_result_destroy(result);
    if (image) liq_image_destroy(image);
    liq_attr_destroy(attr);
    if (written != LIQ_OK) {
        error = "the colours could not be reduced to a palette";
        return false;
    }
    // Masked: the transparent entry moves to 0 and every transparent pixel
    // uses it; no opaque pixel may.
    const bool masked = anyTransparent && transparentEntry >= 0;
    const uint8_t t = masked ? uint8_t(transparentEntry) : 0;
    if (masked) {
        std::swap(colours[0], colours[t]);
        colours[0] = {0, 0, 0, 255};
    }
    nearest = std::make_unique<NearestColour>(colours, masked ? 1 : 0);
    for (size_t i = 0; i < pixels; ++i) {
        uint8_t &index = indices[i];
        const uint8_t *c = &rgba[i * 4];
        if (masked && c[3] == 0) {
            index = 0;
        } else if (!options.dither) {
            index = nearest->find(c[0], c[1], c[2]);
        } else if (masked) {
            index = index == 0 ? t : index == t ? 0 : index;
            if (index == 0) index = nearest->find(c[0], c[1], c[2]);
        }
    }
    picture.palette = std::move(colours);
    picture.masked = masked;
    return true;
}

// Each lower level from the full-size colours (rgba, width x height).
void makeLowerLevels(const std::vector<uint8_t> &rgba, TexturePicture &picture, NearestColour &nearest) {
    const uint32_t width = picture.levels[0].width, height = picture.levels[0].height;
    uint32_t w = width, h = height;
    while (w > 1 || h > 1) {
        w = std::max(w / 2, 1u);
        h = std::max(h / 2, 1u);
        const uint32_t bw = width / w, bh = height / h; // block of full-size pixels per level pixel
        MipPicture level{w, h, std::vector<uint8_t>(size_t(w) * h)};
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t sum[3] = {0, 0, 0}, opaque = 0;
                for (uint32_t sy = y * bh; sy < (y + 1) * bh; ++sy) {
                    const uint8_t *row = &rgba[(size_t(sy) * width + x * bw) * 4];
                    for (uint32_t sx = 0; sx < bw; ++sx, row += 4) {
                        if (row[3] == 0) continue;
                        sum[0] += row[0], sum[1] += row[1], sum[2] += row[2];
                        ++opaque;
                    }
                }
                const uint32_t total = bw * bh;
                uint8_t &out = level.indices[size_t(y) * w + x];
                if (picture.masked && opaque * 2 < total) {
                    out = 0;
                } else if (opaque == 0) {
                    out = nearest.find(0, 0, 0);
                } else {
                    out = nearest.find(uint8_t((sum[0] + opaque / 2) / opaque), uint8_t((sum[1] + opaque / 2) / opaque),
                                       uint8_t((sum[2] + opaque / 2) / opaque));
                }
            }
        picture.levels.push_back(std::move(level));
    }
}

} // namespace

bool isPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

bool makeTexturePicture(const TBitmap &bitmap, const PictureOptions &options, TexturePicture &picture,
                        std::string &error) {
    picture = TexturePicture();
    const uint32_t width = bitmap.Width(), height = bitmap.Height();
    if (width == 0 || height == 0) {
        error = "the picture is empty";
        return false;
    }
    std::vector<uint8_t> indices;
    std::unique_ptr<NearestColour> nearest;
    if (bitmap.IsIndexed()) {
        picture.palette = bitmap.Palette();
        picture.palette.resize(256, TColorRGBA{0, 0, 0, 255});
        for (TColorRGBA &c : picture.palette) c.A = 255;
        indices.assign(bitmap.Data(), bitmap.Data() + bitmap.DataSize());
        const int transparent = bitmap.TransparentIndex();
        picture.masked = transparent >= 0;
        if (transparent > 0) {
            std::swap(picture.palette[0], picture.palette[size_t(transparent)]);
            for (uint8_t &i : indices)
                if (i == 0 || i == transparent) i = i == 0 ? uint8_t(transparent) : 0;
        }
    } else if (!exactPalette(bitmap, picture, indices) &&
               !quantize(bitmap, options, picture, indices, nearest, error)) {
        return false;
    }
    if (!nearest) nearest = std::make_unique<NearestColour>(picture.palette, picture.masked ? 1 : 0);
    // The colours every level is averaged from: the full-size picture as
    // stored, transparent pixels with alpha 0.
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (size_t i = 0; i < indices.size(); ++i) {
        uint8_t *c = &rgba[i * 4];
        const bool hidden = picture.masked && indices[i] == 0;
        if (bitmap.IsRgba() && !hidden) {
            std::memcpy(c, bitmap.Data() + i * 4, 3);
        } else {
            const TColorRGBA &p = picture.palette[indices[i]];
            c[0] = p.R, c[1] = p.G, c[2] = p.B;
        }
        c[3] = hidden ? 0 : 255;
    }
    picture.levels.push_back({width, height, std::move(indices)});
    makeLowerLevels(rgba, picture, *nearest);
    return true;
}

namespace {

uint32_t powerOfTwoFor(uint32_t side, ResizeMode mode) {
    if (isPowerOfTwo(side)) return side;
    uint32_t below = 1;
    while (below * 2 < side) below *= 2;
    const uint32_t above = below * 2;
    switch (mode) {
    case ResizeMode::Down: return below;
    case ResizeMode::Up: return above;
    default: return side - below <= above - side ? below : above;
    }
}

} // namespace

TBitmap resizeToPowerOfTwo(const TBitmap &bitmap, ResizeMode mode) {
    const uint32_t width = bitmap.Width(), height = bitmap.Height();
    if (mode == ResizeMode::Refuse || (isPowerOfTwo(width) && isPowerOfTwo(height))) return bitmap;
    const uint32_t w = powerOfTwoFor(width, mode), h = powerOfTwoFor(height, mode);
    TBitmap out;
    if (bitmap.IsIndexed()) {
        if (!out.SetIndexed8(w, h)) return bitmap;
        out.SetPalette(bitmap.Palette());
        out.SetTransparentIndex(bitmap.TransparentIndex());
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                out.Row(y)[x] = bitmap.Row(uint32_t(uint64_t(y) * height / h))[uint64_t(x) * width / w];
        return out;
    }
    if (!out.SetRgba32(w, h)) return bitmap;
    // Each target pixel averages the source pixels whose centres fall in its
    // area (at least the nearest one).
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t y0 = uint32_t(uint64_t(y) * height / h);
        const uint32_t y1 = std::max(y0 + 1, uint32_t(uint64_t(y + 1) * height / h));
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t x0 = uint32_t(uint64_t(x) * width / w);
            const uint32_t x1 = std::max(x0 + 1, uint32_t(uint64_t(x + 1) * width / w));
            uint32_t sum[4] = {0, 0, 0, 0};
            for (uint32_t sy = y0; sy < y1; ++sy)
                for (uint32_t sx = x0; sx < x1; ++sx)
                    for (int k = 0; k < 4; ++k) sum[k] += bitmap.Row(sy)[sx * 4 + uint32_t(k)];
            const uint32_t n = (y1 - y0) * (x1 - x0);
            for (int k = 0; k < 4; ++k) out.Row(y)[x * 4 + uint32_t(k)] = uint8_t((sum[k] + n / 2) / n);
        }
    }
    return out;
}

} // namespace pkg
