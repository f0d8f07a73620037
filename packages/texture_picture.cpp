#include "texture_picture.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>

#include <libimagequant.h>

#include "nearest_colour.h"

namespace pkg {

namespace {

constexpr uint8_t kOpaqueThreshold = 128;
constexpr int kQuantizerSpeed = 8;

bool transparentPixel(const uint8_t *rgba) { return rgba[3] < kOpaqueThreshold; }

uint32_t packColour(const uint8_t *c) { return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16; }

// The picture's colours when it has few enough: index by colour; false past 256.
bool exactPalette(const TBitmap &bitmap, bool anyTransparent, TexturePicture &picture, std::vector<uint8_t> &indices) {
    const size_t pixels = size_t(bitmap.Width()) * bitmap.Height();
    const uint8_t *data = bitmap.Data();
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

// The quantizer reads a histogram, not the pixels: the opaque colours in
// cubes of colour space, each entry the average colour of its pixels and
// their count, so its time follows the cubes in use (hundreds to a few
// thousand) instead of the pixels. Cubes of 16 values a side when the
// picture fills at least twice as many as the palette has entries (the
// quantizer then merges cubes anyway), else of 8, which are never wider
// than 7 from their average: a picture of few colours keeps them closely.
constexpr size_t kCoarseHistogramEnough = 512;
constexpr size_t kExactColoursLimit = 128 * 128;

template <int bits> std::vector<liq_histogram_entry> colourHistogram(const std::vector<uint8_t> &rgba) {
    constexpr int shift = 8 - bits;
    // Per cube r, g, b and count twice, for even and for odd pixels:
    // neighbours mostly share a cube, and taking turns keeps one pixel's
    // adding from waiting for the last one's.
    std::vector<uint32_t> sums(size_t(8) << (3 * bits), 0);
    for (size_t i = 0, turn = 0; i < rgba.size(); i += 4, turn ^= 4) {
        const uint8_t *c = &rgba[i];
        if (c[3] == 0) continue;
        uint32_t *sum = &sums[(size_t(c[0] >> shift) << (2 * bits) | size_t(c[1] >> shift) << bits | size_t(c[2] >> shift)) * 8 + turn];
        sum[0] += c[0], sum[1] += c[1], sum[2] += c[2], ++sum[3];
    }
    std::vector<liq_histogram_entry> entries;
    for (size_t k = 0; k < sums.size(); k += 8) {
        const uint32_t n = sums[k + 3] + sums[k + 7];
        if (n == 0) continue;
        auto average = [&](size_t channel) { return uint8_t((sums[k + channel] + sums[k + 4 + channel] + n / 2) / n); };
        entries.push_back({{average(0), average(1), average(2), 255}, n});
    }
    return entries;
}

std::vector<liq_histogram_entry> colourHistogram(const std::vector<uint8_t> &rgba) {
    std::vector<liq_histogram_entry> entries = colourHistogram<4>(rgba);
    return entries.size() >= kCoarseHistogramEnough ? entries : colourHistogram<5>(rgba);
}

// The palette from libimagequant; level 0 drawn with nearest (made for the
// palette; the lower levels use it too), or with the quantizer's dithering.
// rgba is the picture with transparent pixels (0, 0, 0, 0), others opaque;
// anyTransparent says whether it has any.
bool quantize(const std::vector<uint8_t> &rgba, uint32_t width, uint32_t height, bool anyTransparent,
              const PictureOptions &options, TexturePicture &picture, std::vector<uint8_t> &indices,
              std::unique_ptr<NearestColour> &nearest, std::string &error) {
    const size_t pixels = size_t(width) * height;
    // A small picture gives the quantizer every pixel as it is; a larger
    // one the histogram of cubes (see colourHistogram).
    const bool exactColours = pixels <= kExactColoursLimit;
    const std::vector<liq_histogram_entry> entries = exactColours ? std::vector<liq_histogram_entry>() : colourHistogram(rgba);
    liq_attr *attr = liq_attr_create();
    liq_histogram *histogram = attr ? liq_histogram_create(attr) : nullptr;
    liq_image *whole = attr && exactColours ? liq_image_create_rgba(attr, rgba.data(), int(width), int(height), 0) : nullptr;
    liq_result *result = nullptr;
    // Speed 8 of 1-10: about a fifth of the default's time for about 0.3 dB
    // less (measured on the histograms of 256x256 pictures like the package
    // benchmark's). Transparent pixels get a palette entry of their own.
    bool ok = histogram != nullptr && (exactColours ? whole != nullptr : !entries.empty()) &&
              liq_set_max_colors(attr, 256) == LIQ_OK && liq_set_speed(attr, kQuantizerSpeed) == LIQ_OK &&
              (exactColours ? liq_histogram_add_image(histogram, attr, whole) == LIQ_OK
                            : liq_histogram_add_colors(histogram, attr, entries.data(), int(entries.size()), 0) == LIQ_OK) &&
              (!anyTransparent || liq_histogram_add_fixed_color(histogram, liq_color{0, 0, 0, 0}, 0) == LIQ_OK) &&
              liq_histogram_quantize(histogram, attr, &result) == LIQ_OK;
    if (whole) liq_image_destroy(whole);
    if (histogram) liq_histogram_destroy(histogram);
    liq_image *image =
        ok && options.dither ? liq_image_create_rgba(attr, rgba.data(), int(width), int(height), 0) : nullptr;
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
    // nearest colour here (exact, and faster than the quantizer's remapping).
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
    if (!options.dither) nearest->findAll(rgba.data(), pixels, indices.data());
    for (size_t i = 0; i < pixels && masked; ++i) {
        uint8_t &index = indices[i];
        const uint8_t *c = &rgba[i * 4];
        if (masked && c[3] == 0) {
            index = 0;
        } else if (options.dither && masked) {
            index = index == 0 ? t : index == t ? 0 : index;
            if (index == 0) index = nearest->find(c[0], c[1], c[2]);
        }
    }
    picture.palette = std::move(colours);
    picture.masked = masked;
    return true;
}

// Each lower level from the full-size colours (rgba, width x height, alpha
// 0 where transparent): a level pixel averages the full-size pixels it
// covers. The sums of each level are those of the level above, added up in
// blocks of 2x2 (2x1 once a side is 1), so the picture is read once.
void makeLowerLevels(const std::vector<uint8_t> &rgba, TexturePicture &picture, NearestColour &nearest) {
    struct Sum {
        uint32_t r = 0, g = 0, b = 0, opaque = 0;
        void add(const Sum &o) { r += o.r, g += o.g, b += o.b, opaque += o.opaque; }
    };
    const uint32_t width = picture.levels[0].width, height = picture.levels[0].height;
    std::vector<Sum> sums, next;
    std::vector<uint8_t> averages; // RGBA
    uint32_t w = width, h = height;
    while (w > 1 || h > 1) {
        const uint32_t nw = std::max(w / 2, 1u), nh = std::max(h / 2, 1u);
        const bool pairX = w / nw == 2, pairY = h / nh == 2;
        next.resize(size_t(nw) * nh);
        // at(x, y): the sum of one pixel of the level above.
        auto reduce = [&](auto &&at) {
            for (uint32_t y = 0; y < nh; ++y) {
                const uint32_t sy = pairY ? y * 2 : y;
                for (uint32_t x = 0; x < nw; ++x) {
                    const uint32_t sx = pairX ? x * 2 : x;
                    Sum s = at(sx, sy);
                    if (pairX) s.add(at(sx + 1, sy));
                    if (pairY) {
                        s.add(at(sx, sy + 1));
                        if (pairX) s.add(at(sx + 1, sy + 1));
                    }
                    next[size_t(y) * nw + x] = s;
                }
            }
        };
        if (w == width && h == height)
            reduce([&](uint32_t x, uint32_t y) {
                const uint8_t *c = &rgba[(size_t(y) * w + x) * 4];
                return c[3] == 0 ? Sum() : Sum{c[0], c[1], c[2], 1};
            });
        else
            reduce([&](uint32_t x, uint32_t y) { return sums[size_t(y) * w + x]; });
        w = nw, h = nh;
        sums.swap(next);
        const uint32_t total = (width / w) * (height / h); // full-size pixels per level pixel
        MipPicture level{w, h, std::vector<uint8_t>(size_t(w) * h)};
        // Each level pixel's average (black where nothing is opaque), all
        // searched in one pass; then the masked ones.
        averages.resize(level.indices.size() * 4);
        // A level pixel covering only opaque pixels divides by total, a
        // power of two for a power-of-two picture: a shift, not a division.
        const int totalShift = isPowerOfTwo(total) ? std::countr_zero(total) : -1;
        for (size_t i = 0; i < level.indices.size(); ++i) {
            const Sum &s = sums[i];
            uint8_t *c = &averages[i * 4];
            if (s.opaque == total && totalShift >= 0) {
                const uint32_t half = total / 2;
                c[0] = uint8_t((s.r + half) >> totalShift), c[1] = uint8_t((s.g + half) >> totalShift);
                c[2] = uint8_t((s.b + half) >> totalShift);
            } else {
                const uint32_t n = std::max(s.opaque, 1u);
                c[0] = uint8_t((s.r + n / 2) / n), c[1] = uint8_t((s.g + n / 2) / n), c[2] = uint8_t((s.b + n / 2) / n);
            }
        }
        nearest.findAll(averages.data(), level.indices.size(), level.indices.data());
        if (picture.masked)
            for (size_t i = 0; i < level.indices.size(); ++i)
                if (sums[i].opaque * 2 < total) level.indices[i] = 0;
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
    // The colours every level is averaged from: the full-size picture as
    // stored, transparent pixels with alpha 0.
    std::vector<uint8_t> rgba;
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
    } else {
        // Transparent pixels all become one colour, opaque ones fully
        // opaque, so the quantizer gives the transparent ones one entry.
        // With an exact palette this is already the levels' source (a
        // transparent pixel's entry 0 is black too).
        rgba.resize(size_t(width) * height * 4);
        const uint8_t *source = bitmap.Data();
        bool anyTransparent = false;
        for (size_t i = 0; i < rgba.size(); i += 4) {
            uint8_t *c = &rgba[i];
            const bool transparent = transparentPixel(source + i);
            anyTransparent |= transparent;
            c[0] = transparent ? 0 : source[i], c[1] = transparent ? 0 : source[i + 1];
            c[2] = transparent ? 0 : source[i + 2], c[3] = transparent ? 0 : 255;
        }
        if (!exactPalette(bitmap, anyTransparent, picture, indices)) {
            if (!quantize(rgba, width, height, anyTransparent, options, picture, indices, nearest, error)) return false;
            if (!picture.masked && anyTransparent) // no transparent entry: transparent pixels are drawn as they are
                for (size_t i = 0; i < rgba.size(); i += 4)
                    if (rgba[i + 3] == 0) {
                        std::memcpy(&rgba[i], bitmap.Data() + i, 3);
                        rgba[i + 3] = 255;
                    }
        }
    }
    if (!nearest) nearest = std::make_unique<NearestColour>(picture.palette, picture.masked ? 1 : 0);
    if (rgba.empty()) { // a paletted picture: the colours of its entries
        rgba.resize(size_t(width) * height * 4);
        for (size_t i = 0; i < indices.size(); ++i) {
            uint8_t *c = &rgba[i * 4];
            const TColorRGBA &p = picture.palette[indices[i]];
            c[0] = p.R, c[1] = p.G, c[2] = p.B;
            c[3] = picture.masked && indices[i] == 0 ? 0 : 255;
        }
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
