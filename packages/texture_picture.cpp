#include "texture_picture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include <libimagequant.h>

namespace pkg {

namespace {

constexpr uint8_t kOpaqueThreshold = 128;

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

// Nearest palette entry by squared distance, remembered per colour.
class NearestColour {
public:
    NearestColour(const std::vector<TColorRGBA> &palette, int first) : Palette(palette), First(first) {}
    uint8_t find(uint8_t r, uint8_t g, uint8_t b) {
        const uint32_t key = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
        auto it = Cache.find(key);
        if (it != Cache.end()) return it->second;
        int best = First;
        int bestDistance = INT32_MAX;
        for (int i = First; i < 256; ++i) {
            const TColorRGBA &c = Palette[size_t(i)];
            const int dr = int(c.R) - r, dg = int(c.G) - g, db = int(c.B) - b;
            const int distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
                if (distance == 0) break;
            }
        }
        Cache.emplace(key, uint8_t(best));
        return uint8_t(best);
    }

private:
    const std::vector<TColorRGBA> &Palette;
    int First;
    std::unordered_map<uint32_t, uint8_t> Cache;
};

bool quantize(const TBitmap &bitmap, const PictureOptions &options, TexturePicture &picture,
              std::vector<uint8_t> &indices, std::string &error) {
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
    liq_attr *attr = liq_attr_create();
    liq_image *image = attr ? liq_image_create_rgba(attr, rgba.data(), int(bitmap.Width()), int(bitmap.Height()), 0)
                            : nullptr;
    liq_result *result = nullptr;
    if (image == nullptr || liq_set_max_colors(attr, 256) != LIQ_OK ||
        liq_image_quantize(image, attr, &result) != LIQ_OK) {
        if (image) liq_image_destroy(image);
        if (attr) liq_attr_destroy(attr);
        error = "the colours could not be reduced to a palette";
        return false;
    }
    liq_set_dithering_level(result, options.dither ? 1.0f : 0.0f);
    indices.resize(pixels);
    liq_error written = liq_write_remapped_image(result, image, indices.data(), indices.size());
    const liq_palette *palette = liq_get_palette(result);
    std::vector<TColorRGBA> colours(256, TColorRGBA{0, 0, 0, 255});
    int transparentEntry = -1;
    for (unsigned i = 0; i < palette->count && i < 256; ++i) {
        const liq_color &c = palette->entries[i];
        colours[i] = {c.r, c.g, c.b, 255};
        if (c.a < kOpaqueThreshold && transparentEntry < 0) transparentEntry = int(i);
    }
    liq_result_destroy(result);
    liq_image_destroy(image);
    liq_attr_destroy(attr);
    if (written != LIQ_OK) {
        error = "the colours could not be reduced to a palette";
        return false;
    }
    // Masked: the transparent entry moves to 0 and every transparent pixel
    // uses it; an opaque pixel the quantizer put on it takes the nearest
    // opaque colour instead.
    if (anyTransparent && transparentEntry >= 0) {
        const uint8_t t = uint8_t(transparentEntry);
        std::swap(colours[0], colours[t]);
        colours[0] = {0, 0, 0, 255};
        NearestColour nearest(colours, 1);
        for (size_t i = 0; i < pixels; ++i) {
            uint8_t &index = indices[i];
            index = index == 0 ? t : index == t ? 0 : index;
            const uint8_t *c = &rgba[i * 4];
            if (c[3] == 0)
                index = 0;
            else if (index == 0)
                index = nearest.find(c[0], c[1], c[2]);
        }
    }
    colours[0].A = 255;
    picture.palette = std::move(colours);
    picture.masked = anyTransparent;
    return true;
}

// Each lower level from the full-size colours (rgba, width x height).
void makeLowerLevels(const std::vector<uint8_t> &rgba, TexturePicture &picture) {
    const uint32_t width = picture.levels[0].width, height = picture.levels[0].height;
    NearestColour nearest(picture.palette, picture.masked ? 1 : 0);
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
    } else if (!exactPalette(bitmap, picture, indices) && !quantize(bitmap, options, picture, indices, error)) {
        return false;
    }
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
    makeLowerLevels(rgba, picture);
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
