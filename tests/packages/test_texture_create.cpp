// Pictures made into textures: reading every input format, palettes and mip
// levels, sizes and names the engine takes, and the round trip of the
// corpus's textures through a written package.
#include <gtest/gtest.h>

#include <cstring>

#include <png.h>

#include "image_input.h"
#include "image_writers.h"
#include "include_utpackage_data_textures.h"
#include "include_utpackage_property.h"
#include "texture_package.h"
#include "texture_picture.h"
#include "written_packages.h"

namespace {

using namespace pkgtest;
using pkg::TBitmap;
using pkg::TColorRGBA;

// 4x2: six colours, the last pixel half transparent when alpha is asked for.
TBitmap SmallRgba(bool alpha) {
    TBitmap b;
    b.SetRgba32(4, 2);
    // The 32-byte table is copied as one block into the bitmap, so at 4 pixels wide the rows must
    // lie packed one after another. Each pixel is four bytes in R, G, B, A order, the same order
    // Tga below reads through Row(y) + x * 4.
    const uint8_t pixels[8][4] = {{255, 0, 0, 255},   {0, 255, 0, 255}, {0, 0, 255, 255},     {255, 255, 255, 255},
                                  {0, 0, 0, 255},     {10, 20, 30, 255}, {200, 100, 50, 255}, {9, 9, 9, 255}};
    std::memcpy(b.Data(), pixels, sizeof pixels);
    // Byte 31 is the alpha of the eighth and last pixel, since 4 x 2 pixels x 4 bytes make 32.
    // Only that pixel changes.
    if (alpha) b.Data()[31] = 0;
    return b;
}

// A 4x2 paletted picture over a 16-entry palette. transparent is passed to SetTransparentIndex as
// given, and callers pass -1 where no entry should be transparent.
TBitmap SmallIndexed(int transparent) {
    TBitmap b;
    b.SetIndexed8(4, 2);
    std::vector<TColorRGBA> palette;
    // Entry i has red i*16 and green 255 - i*16, so all 16 entries differ. A swap or a move of
    // entries therefore shows up in the colours.
    for (int i = 0; i < 16; ++i) palette.push_back({uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i * 3), 255});
    b.SetPalette(palette);
    // Every index is below 16. Indices 3 and 15 each appear twice, so a remapped entry has to
    // change more than one pixel.
    const uint8_t indices[8] = {0, 3, 5, 15, 15, 7, 3, 1};
    std::memcpy(b.Data(), indices, 8);
    b.SetTransparentIndex(transparent);
    return b;
}

// Writes a PNG through libpng's simplified API instead of the encoders under test, in the layout
// given by format: grey, grey with alpha, or colour-mapped. With a colour map, each pixel's value
// comes from its position and rgba supplies only the size.
std::vector<uint8_t> PngThroughLibpng(const TBitmap &rgba, png_uint_32 format, int colours = 0) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = rgba.Width();
    image.height = rgba.Height();
    image.format = format;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> colourmap;
    const uint32_t count = rgba.Width() * rgba.Height();
    if (format & PNG_FORMAT_FLAG_COLORMAP) {
        image.colormap_entries = png_uint_32(colours);
        // Entry i has red i*255 truncated to a byte, green 40 and blue 80. Entry 0 has red 0 and
        // entry 1 has red 255, which the low-bit-depth test checks.
        for (int i = 0; i < colours; ++i) colourmap.insert(colourmap.end(), {uint8_t(i * 255), 40, 80});
        // Pixel i uses entry i mod colours. With 15 pixels and 4 colours the values run
        // 0,1,2,3,0,1,... so every entry is used.
        for (uint32_t i = 0; i < count; ++i) pixels.push_back(uint8_t(i % uint32_t(colours)));
    } else {
        const size_t channels = PNG_IMAGE_SAMPLE_CHANNELS(format);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t *p = rgba.Data() + i * 4;
            // Grey layouts (one or two channels) take the green byte as the grey value, and grey
            // with alpha appends the alpha byte. Three or four channels copy R, G, B and, when
            // present, A straight from the RGBA pixel.
            if (channels <= 2) pixels.push_back(p[1]);
            if (channels == 2) pixels.push_back(p[3]);
            if (channels >= 3) pixels.insert(pixels.end(), p, p + channels);
        }
    }
    // The first call passes a null buffer and only reports the size needed. The second call writes
    // into a buffer of that size and stores the final size, which the resize then applies.
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0,
                                          colourmap.empty() ? nullptr : colourmap.data()));
    std::vector<uint8_t> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0,
                                          colourmap.empty() ? nullptr : colourmap.data()));
    out.resize(size);
    return out;
}

// An uncompressed true-colour TGA, rows bottom-up as the format's default.
std::vector<uint8_t> Tga(const TBitmap &rgba) {
    // An 18-byte header, all zero except a few fields. Type 2 marks uncompressed true colour.
    // Width and height are little-endian 16-bit fields, and only their low byte is set here, so
    // sides must stay below 256. 32 is the bits per pixel.
    std::vector<uint8_t> out(18, 0);
    out[2] = 2;
    out[12] = uint8_t(rgba.Width());
    out[14] = uint8_t(rgba.Height());
    out[16] = 32;
    out[17] = 8; // eight alpha bits
    // The bottom row comes first because the descriptor's origin bit is left clear. Each pixel is
    // written as B, G, R, A, the byte order TGA uses.
    for (uint32_t y = rgba.Height(); y-- > 0;)
        for (uint32_t x = 0; x < rgba.Width(); ++x) {
            const uint8_t *p = rgba.Row(y) + x * 4;
            out.insert(out.end(), {p[2], p[1], p[0], p[3]});
        }
    return out;
}

// Runs one of the encoders and records a failure without stopping, so a case table can still be
// built. The result is whatever the encoder left in out.
std::vector<uint8_t> Encoded(bool (*encode)(const TBitmap &, std::vector<uint8_t> &), const TBitmap &b) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(encode(b, out));
    return out;
}

// The bitmap's raw bytes (indices or RGBA), so EXPECT_EQ can compare two pictures and print where
// they differ.
std::vector<uint8_t> Pixels(const TBitmap &b) { return std::vector<uint8_t>(b.Data(), b.Data() + b.DataSize()); }

TEST(ImageInput, EveryFormatGivesThePicturesPixelsAndKeepsAStoredPalette) {
    const TBitmap rgba = SmallRgba(false), withAlpha = SmallRgba(true), indexed = SmallIndexed(-1);
    TBitmap grey = rgba;
    // The expected grey copies green into red and blue, because PngThroughLibpng writes the green
    // byte as the grey value and the reader expands grey to RGBA.
    for (size_t i = 0; i < grey.DataSize(); i += 4) grey.Data()[i] = grey.Data()[i + 2] = grey.Data()[i + 1];
    TBitmap greyAlpha = grey;
    greyAlpha.Data()[31] = 0;
    // JPEG keeps flat areas close; sharp edges between colours it blurs.
    TBitmap flat;
    flat.SetRgba32(16, 16);
    // One colour over the whole 16x16 picture, so JPEG's block coding has no edges to smear and a
    // tolerance of 3 per channel holds.
    for (size_t i = 0; i < flat.DataSize(); i += 4) std::memcpy(flat.Data() + i, "\x50\xA0\x30\xFF", 4);
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(pkg::EncodeJpeg(flat, 95, jpeg));
    const struct {
        const char *what;
        std::vector<uint8_t> file;
        const TBitmap *expected;
        int tolerance; // per channel, for lossy JPEG
    } cases[] = {
        {"PNG paletted", Encoded(pkg::EncodePng, indexed), &indexed, 0},
        {"PNG RGB", Encoded(pkg::EncodePng, rgba), &rgba, 0},
        {"PNG RGBA", Encoded(pkg::EncodePng, withAlpha), &withAlpha, 0},
        {"PNG grey", PngThroughLibpng(rgba, PNG_FORMAT_GRAY), &grey, 0},
        {"PNG grey and alpha", PngThroughLibpng(withAlpha, PNG_FORMAT_GA), &greyAlpha, 0},
        {"BMP 8-bit", Encoded(pkg::EncodeBmp, indexed), &indexed, 0},
        {"BMP 24-bit", Encoded(pkg::EncodeBmp, rgba), &rgba, 0},
        {"BMP 32-bit with alpha", Encoded(pkg::EncodeBmp, withAlpha), &withAlpha, 0},
        {"PCX 8-bit", Encoded(pkg::EncodePcx, indexed), &indexed, 0},
        {"PCX 24-bit", Encoded(pkg::EncodePcx, rgba), &rgba, 0},
        {"JPEG", jpeg, &flat, 3},
        {"TGA", Tga(withAlpha), &withAlpha, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TBitmap read;
        std::string error;
        ASSERT_TRUE(pkg::readImage(c.file, read, error)) << error;
        ASSERT_EQ(read.Width(), c.expected->Width());
        ASSERT_EQ(read.Height(), c.expected->Height());
        // Paletted sources must read back paletted, with the same indices. Every other case must
        // read back as RGBA.
        if (c.expected->IsIndexed()) {
            ASSERT_TRUE(read.IsIndexed());
            EXPECT_EQ(Pixels(read), Pixels(*c.expected));
            // The reader may give more entries than the source had, so only the source's entries
            // are compared, as a prefix of what was read.
            ASSERT_GE(read.Palette().size(), c.expected->Palette().size());
            EXPECT_TRUE(std::equal(c.expected->Palette().begin(), c.expected->Palette().end(), read.Palette().begin()));
            continue;
        }
        ASSERT_TRUE(read.IsRgba());
        // A tolerance of 0 demands the same bytes. Only the JPEG case allows a difference, up to 3
        // per byte, alpha included.
        for (size_t i = 0; i < read.DataSize(); ++i)
            EXPECT_NEAR(read.Data()[i], c.expected->Data()[i], c.tolerance) << "byte " << i;
    }
}

TEST(ImageInput, LowBitDepthPalettesAndTransparentEntriesReadAsStored) {
    TBitmap shape;
    // Only shape's 5x3 size matters, because colour-mapped PNGs take their pixel values from their
    // positions.
    shape.SetRgba32(5, 3);
    // Palettes of 2, 4 and 16 entries fit 1-, 2- and 4-bit indices. Each pixel must still come
    // back as one byte holding its index.
    for (int colours : {2, 4, 16}) {
        SCOPED_TRACE(colours);
        TBitmap read;
        std::string error;
        ASSERT_TRUE(pkg::readImage(PngThroughLibpng(shape, PNG_FORMAT_RGB | PNG_FORMAT_FLAG_COLORMAP, colours), read,
                                   error))
            << error;
        ASSERT_TRUE(read.IsIndexed());
        for (uint32_t i = 0; i < 15; ++i) EXPECT_EQ(read.Data()[i], i % uint32_t(colours));
        EXPECT_EQ(read.PaletteColor(1), (TColorRGBA{255, 40, 80, 255}));
    }
    TBitmap read;
    std::string error;
    // A transparent entry other than 0 must survive a PNG written by the project's own encoder.
    ASSERT_TRUE(pkg::readImage(Encoded(pkg::EncodePng, SmallIndexed(5)), read, error)) << error;
    EXPECT_EQ(read.TransparentIndex(), 5);
}

TEST(ImageInput, DamagedAndForeignFilesAreRefusedWithAReason) {
    std::vector<uint8_t> png = Encoded(pkg::EncodePng, SmallRgba(false));
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(pkg::EncodeJpeg(SmallRgba(false), 90, jpeg));
    std::vector<uint8_t> bmp = Encoded(pkg::EncodeBmp, SmallIndexed(-1));
    std::vector<uint8_t> pcx = Encoded(pkg::EncodePcx, SmallIndexed(-1));
    std::vector<uint8_t> tga = Tga(SmallRgba(false));
    std::vector<uint8_t> hugePng = png;
    hugePng[16] = 0x7F; // width 2^30 in IHDR (the CRC no longer matches either)
    const struct {
        const char *what;
        std::vector<uint8_t> file;
        const char *reason;
    } cases[] = {
        {"empty", {}, "empty file"},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "not a picture"},
        {"PNG cut short", std::vector<uint8_t>(png.begin(), png.begin() + long(png.size() / 2)), "damaged PNG"},
        {"PNG too wide", hugePng, "PNG"},
        {"JPEG cut short", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2)), "damaged JPEG"},
        {"BMP cut short", std::vector<uint8_t>(bmp.begin(), bmp.end() - 6), "damaged BMP"},
        {"PCX without its palette", std::vector<uint8_t>(pcx.begin(), pcx.begin() + 140), "damaged PCX"},
        {"TGA cut short", std::vector<uint8_t>(tga.begin(), tga.begin() + 30), "damaged TGA"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TBitmap read;
        std::string error;
        EXPECT_FALSE(pkg::readImage(c.file, read, error));
        // The reason is matched as a substring. The too-wide PNG asks only for "PNG", so a size
        // refusal and a checksum refusal both pass. The PCX case keeps 140 bytes: past the
        // 128-byte header, but short of the palette stored at the file's end.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // A refused file must leave read with no format, not half filled.
        EXPECT_EQ(read.Format(), pkg::TPixelFormat::None);
    }
}

TEST(TexturePicture, AlphaMakesAMaskedTextureWithEntryZeroTransparentAtEveryLevel) {
    // 8x4: the left half transparent; on the right two rows of alternating
    // dark and light pixels, then two rows of the colour between them.
    TBitmap b;
    b.SetRgba32(8, 4);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            uint8_t *p = b.Row(y) + x * 4;
            const bool left = x < 4;
            // On the right, red is 10 on even x and 250 on odd x in rows 0 and 1, and 130 in rows
            // 2 and 3. 130 is the mean of 10 and 250, so averaging should make the top right of
            // level 1 match the bottom right.
            p[0] = y >= 2 ? 130 : x % 2 ? 250 : 10, p[1] = 30, p[2] = 60, p[3] = left ? 0 : 255;
        }
    pkg::TexturePicture picture;
    std::string error;
    // Empty options mean no dithering. The transparent pixels make the picture masked, and every
    // transparent pixel is expected to use index 0.
    ASSERT_TRUE(pkg::makeTexturePicture(b, {}, picture, error)) << error;
    EXPECT_TRUE(picture.masked);
    ASSERT_EQ(picture.palette.size(), 256u);
    // Each level halves both sides, never going below 1: 8x4, 4x2, 2x1, 1x1.
    const std::vector<std::pair<uint32_t, uint32_t>> sizes = {{8, 4}, {4, 2}, {2, 1}, {1, 1}};
    ASSERT_EQ(picture.levels.size(), sizes.size());
    for (size_t l = 0; l < sizes.size(); ++l) {
        SCOPED_TRACE(l);
        const pkg::MipPicture &level = picture.levels[l];
        ASSERT_EQ(std::make_pair(level.width, level.height), sizes[l]);
        for (uint32_t y = 0; y < level.height; ++y)
            for (uint32_t x = 0; x < level.width; ++x) {
                const uint8_t index = level.indices[y * level.width + x];
                // The left half of any level comes only from transparent pixels of level 0, so it
                // must map to index 0, and nothing else may use 0. At width 1 the single pixel
                // mixes both halves, so that level is skipped.
                const bool left = x < level.width / 2;
                if (level.width > 1) {
                    EXPECT_EQ(index == 0, left) << x << "," << y;
                }
            }
    }
    // Level 0 keeps the colours exactly; level 1 averages dark and light
    // pixels into the colour between them.
    EXPECT_EQ(picture.palette[picture.levels[0].indices[4]], (TColorRGBA{10, 30, 60, 255}));
    // On level 0, index 4 is x=4, y=0 (even, so red 10) and index 5 is x=5 (odd, so red 250). On
    // level 1, indices 2 and 3 each cover a 2x2 block of rows 0 and 1 holding a 10 and a 250 in
    // each row, which average to 130.
    EXPECT_EQ(picture.palette[picture.levels[0].indices[5]], (TColorRGBA{250, 30, 60, 255}));
    EXPECT_EQ(picture.palette[picture.levels[1].indices[2]], (TColorRGBA{130, 30, 60, 255}));
    EXPECT_EQ(picture.palette[picture.levels[1].indices[3]], (TColorRGBA{130, 30, 60, 255}));
}

TEST(TexturePicture, PalettedPicturesKeepPaletteAndIndicesAndATransparentEntryMovesToZero) {
    pkg::TexturePicture plain, masked;
    std::string error;
    const TBitmap source = SmallIndexed(-1);
    // With no transparent entry, indices and palette pass through unchanged and the picture is not
    // masked.
    ASSERT_TRUE(pkg::makeTexturePicture(source, {}, plain, error));
    EXPECT_FALSE(plain.masked);
    EXPECT_EQ(plain.levels[0].indices, Pixels(source));
    // The source has 16 entries, so only the start of the texture's palette is compared.
    EXPECT_TRUE(std::equal(source.Palette().begin(), source.Palette().end(), plain.palette.begin()));

    ASSERT_TRUE(pkg::makeTexturePicture(SmallIndexed(3), {}, masked, error));
    EXPECT_TRUE(masked.masked);
    // Entries 0 and 3 swap, and so do the pixels that used them.
    EXPECT_EQ(masked.levels[0].indices, (std::vector<uint8_t>{3, 0, 5, 15, 15, 7, 0, 1}));
    // The palette entries swap along with the indices, so every pixel shows the colour it had
    // before.
    EXPECT_EQ(masked.palette[0], source.Palette()[3]);
    EXPECT_EQ(masked.palette[3], source.Palette()[0]);
}

TEST(TexturePicture, ManyColoursAreReducedToAPaletteCloseToThePicture) {
    TBitmap gradient;
    gradient.SetRgba32(64, 64);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            uint8_t *p = gradient.Row(y) + x * 4;
            // Red and green step by 4 along x and y, and blue by 2 along the diagonal. That gives
            // thousands of distinct colours, far more than a 256-entry palette holds.
            p[0] = uint8_t(x * 4), p[1] = uint8_t(y * 4), p[2] = uint8_t((x + y) * 2), p[3] = 255;
        }
    // Thousands of colours, all dark: a palette that lumps nearby colours
    // together shows here, where the whole picture spans a few dozen values.
    TBitmap dark;
    dark.SetRgba32(64, 64);
    uint32_t noise = 99;
    for (size_t i = 0; i < dark.DataSize(); ++i) {
        // A fixed-seed linear congruential generator, so the picture is the same on every run.
        // Only bits 16 and up are used.
        noise = noise * 1103515245u + 12345u;
        // Colour bytes take values 0 to 40 and every fourth byte, the alpha, stays 255. The
        // picture is therefore opaque and must not come out masked.
        dark.Data()[i] = i % 4 == 3 ? 255 : uint8_t((noise >> 16) % 41);
    }
    const struct {
        const char *name;
        const TBitmap &picture;
        double plainPsnr; // the least without dithering
    } cases[] = {{"gradient", gradient, 30.0}, {"dark", dark, 38.0}};
    for (const auto &c : cases)
        for (bool dither : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (dither ? ", dithered" : ""));
            pkg::TexturePicture picture;
            std::string error;
            ASSERT_TRUE(pkg::makeTexturePicture(c.picture, {dither}, picture, error)) << error;
            EXPECT_FALSE(picture.masked);
            TBitmap shown;
            // Level 0's indices are put back with the chosen palette, so Psnr compares what the
            // texture would show against the source.
            shown.SetIndexed8(64, 64);
            shown.SetPalette(picture.palette);
            std::memcpy(shown.Data(), picture.levels[0].indices.data(), 64 * 64);
            // Dithered results need 30 dB in both cases. Undithered ones need the case's own
            // floor, which is higher for the dark picture.
            EXPECT_GE(Psnr(c.picture, shown), dither ? 30.0 : c.plainPsnr);
        }
}

TEST(TexturePicture, ResizeMakesPowerOfTwoSidesAsAsked) {
    TBitmap odd;
    odd.SetRgba32(5, 7);
    const struct {
        pkg::ResizeMode mode;
        uint32_t width, height;
    } cases[] = {
        {pkg::ResizeMode::Refuse, 5, 7},
        {pkg::ResizeMode::Down, 4, 4},
        {pkg::ResizeMode::Up, 8, 8},
        {pkg::ResizeMode::Nearest, 4, 8},
    };
    for (const auto &c : cases) {
        // Refuse keeps 5x7. Down and Up move each side to the power of two below or above. Nearest
        // takes the closer one per side: 5 goes to 4 and 7 goes to 8.
        const TBitmap out = pkg::resizeToPowerOfTwo(odd, c.mode);
        EXPECT_EQ(out.Width(), c.width);
        EXPECT_EQ(out.Height(), c.height);
    }
    const TBitmap indexed = pkg::resizeToPowerOfTwo(SmallIndexed(2), pkg::ResizeMode::Up);
    ASSERT_TRUE(indexed.IsIndexed());
    EXPECT_EQ(indexed.Palette(), SmallIndexed(2).Palette());
    EXPECT_EQ(indexed.TransparentIndex(), 2);
    // SmallIndexed's first index is 0. Scaling 4x2 up to 4x2 or larger must pick source indices
    // and keep the palette and the transparent entry.
    EXPECT_EQ(indexed.Data()[0], 0); // picked, never blended
}

TEST(TexturePackage, NamesAndSizesTheEngineCannotHoldAreRefused) {
    const struct {
        std::string name;
        const char *reason; // "" when accepted
    } names[] = {
        {"Wall_01", ""},
        {"dm-deck", ""},
        {std::string(62, 'a'), ""},
        {std::string(63, 'a'), "longer than 62"},
        {"", "empty"},
        {"two words", "space"},
        {"Gr\xC3\xBCn", "not ASCII"},
        {"a.b", "'.'"},
        {"None", "empty name"},
    };
    for (const auto &c : names) {
        SCOPED_TRACE(c.name);
        const std::string problem = pkg::objectNameProblem(c.name);
        // An empty reason marks an accepted name, and its problem text must be empty. Otherwise
        // the reason only has to appear somewhere in the text. 62 characters pass and 63 fail, and
        // the name None is refused with an "empty name" message.
        if (*c.reason == '\0')
            EXPECT_EQ(problem, "");
        else
            EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
    }
    const struct {
        uint32_t width, height;
        const char *reason;
    } sizes[] = {
        {256, 64, ""}, {1, 1, ""}, {1024, 1024, ""}, {0, 4, "size is 0x4"}, {96, 64, "power of two"}, {2048, 8, "larger than 1024"},
    };
    for (const auto &c : sizes) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Each side must be a power of two from 1 to 1024. A zero side is refused with the size
        // written as width x height.
        const std::string problem = pkg::textureSizeProblem(c.width, c.height);
        if (*c.reason == '\0')
            EXPECT_EQ(problem, "");
        else
            EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
    }
}

// The reader sees what the engine writes, in every version: properties,
// levels (with their stored end positions from 63 on) and palette.
TEST(TexturePackage, WrittenTexturesReadBackLevelByLevelInEveryVersion) {
    pkg::TexturePicture picture;
    std::string error;
    ASSERT_TRUE(pkg::makeTexturePicture(SmallRgba(true), {}, picture, error)) << error;
    // The versions cover both sides of 63, the version where stored end positions begin.
    for (uint32_t version : {61u, 62u, 63u, 64u, 68u, 69u}) {
        SCOPED_TRACE(version);
        pkg::PackageFile package = pkg::newTexturePackage(version);
        // Small goes into group Trim, which becomes its outer object.
        ASSERT_TRUE(pkg::addTexture(package, "Small", "Trim", picture, error)) << error;
        TTempDir dir;
        const std::string path = WritePackage(dir, package, "small.utx");
        pkg::TPackageUTX p(path);
        ASSERT_TRUE(p.List_Textures() && p.List_Palettes()) << p.ErrorText;
        ASSERT_EQ(p.TextureCount, 1);
        EXPECT_EQ(p.Texture_Caption(0), "Small");
        EXPECT_EQ(p.Name_OfObjectRef(p.Textures[0]->OuterPackage), "Trim");
        pkg::TTextureInfoUT info;
        ASSERT_TRUE(p.Texture_Info(0, info));
        EXPECT_EQ(info.FormatName, "P8");
        EXPECT_TRUE(info.Masked);
        // SmallRgba is 4x2, which gives levels 4x2, 2x1 and 1x1: three in all.
        EXPECT_EQ(info.MipCount, 3);
        const pkg::TPropUT *usize = p.Textures[0]->Property_Find("USize");
        ASSERT_TRUE(usize != nullptr);
        EXPECT_EQ(usize->Value, 4);
        pkg::TDataTextureUT *data = p.Texture_Data(0);
        for (size_t level = 0; level < picture.levels.size(); ++level) {
            const pkg::TDataMipMapUT &mip = data->MipMaps[level];
            if (version >= 63) {
                // From version 63 on, each level stores where the data after it begins, which must
                // be right after its own data.
                EXPECT_EQ(mip.NextPosition, mip.DataPosition + mip.DataSize);
            }
            TBitmap decoded;
            ASSERT_TRUE(data->MipMap_Decode(int32_t(level), decoded));
            EXPECT_EQ(Pixels(decoded), picture.levels[level].indices);
            EXPECT_EQ(decoded.TransparentIndex(), 0);
            // UBits is log2 of the level's width: widths 4, 2 and 1 give 2, 1 and 0.
            EXPECT_EQ(mip.UBits, level == 0 ? 2 : level == 1 ? 1 : 0);
        }
        TBitmap top;
        ASSERT_TRUE(p.Texture_Decode(0, top));
        EXPECT_EQ(top.Palette(), picture.palette);
    }
}

// Every texture of the corpus's texture packages, exported to PNG, made
// into a package and read back: 8-bit ones give the same indices and
// palette, true-colour ones a picture close to the input.
TEST(TexturePackage, CorpusTexturesSurviveCreateAndExport) {
    if (!CorpusThere()) GTEST_SKIP() << "corpus not found at " << CorpusRoot();
    pkg::PackageFile made = pkg::newTexturePackage();
    std::vector<TBitmap> inputs;
    std::vector<std::string> names;
    for (const char *file : {"lgd_C4.u", "deusex_OpenDX.u", "pd_U_SkullRifle_rc.u"})
        for (DecodedTexture &t : DecodeAll(CorpusRoot() + "/packages/" + file)) {
            std::vector<uint8_t> png;
            ASSERT_TRUE(pkg::EncodePng(t.bitmap, png));
            TBitmap read;
            std::string error;
            ASSERT_TRUE(pkg::readImage(png, read, error)) << error;
            pkg::TexturePicture picture;
            ASSERT_TRUE(pkg::makeTexturePicture(read, {}, picture, error)) << error;
            // A running number keeps names unique, even when two packages hold textures of the
            // same name.
            const std::string name = t.name + "_" + std::to_string(names.size());
            ASSERT_TRUE(pkg::addTexture(made, name, "", picture, error)) << error;
            names.push_back(name);
            inputs.push_back(std::move(t.bitmap));
        }
    // The three packages hold 40 textures between them, 3 of them true colour, as the later count
    // checks.
    ASSERT_EQ(inputs.size(), 40u);
    TTempDir dir;
    const std::vector<DecodedTexture> out = DecodeAll(WritePackage(dir, made, "made.utx"));
    ASSERT_EQ(out.size(), inputs.size());
    double psnrSum = 0;
    int trueColour = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(out[i].name, names[i]);
        const TBitmap &in = inputs[i], &back = out[i].bitmap;
        ASSERT_EQ(back.Width(), in.Width());
        ASSERT_EQ(back.Height(), in.Height());
        // 8-bit textures must come back exactly. True-colour ones go through palette reduction and
        // are judged by PSNR against a 30 dB floor.
        if (in.IsIndexed()) {
            EXPECT_EQ(Pixels(back), Pixels(in));
            EXPECT_EQ(back.Palette(), in.Palette());
            EXPECT_EQ(back.TransparentIndex(), in.TransparentIndex());
        } else {
            const double psnr = Psnr(in, back);
            EXPECT_GE(psnr, 30.0);
            std::printf("%s: PSNR %.2f dB\n", names[i].c_str(), psnr);
            psnrSum += psnr;
            ++trueColour;
        }
    }
    ASSERT_EQ(trueColour, 3);
    // RecordProperty puts the mean into the test's XML report as well as printing it.
    RecordProperty("meanPsnr", std::to_string(psnrSum / trueColour));
    std::printf("true-colour corpus textures: mean PSNR %.2f dB over %d (an exact copy counts as 99)\n",
                psnrSum / trueColour, trueColour);
}

} // namespace
