// True-colour and grey texture formats: decoders on known blocks, the format
// numbers of both engine generations, compressed copies of first-generation
// textures and masked P8 textures.
#include <gtest/gtest.h>

#include "image_readers.h"
#include "image_writers.h"
#include "include_utpackage_utx.h"
#include "test_support.h"
#include "texture_decoders.h"

using namespace pkgtest;
using pkg::TBitmap;
using pkg::TColorRGBA;
using pkg::TTextureFormatUT;

namespace {

// 48 bits of 3-bit alpha indices, pixel 0 in the lowest bits.
Bytes PackAlphaIndices(const std::array<int, 16> &indices) {
    // The 16 three-bit indices fill 48 bits. Indices 0, 1, 2 and 7 on pixels 0 to 3 give 0 | 1 <<
    // 3 | 2 << 6 | 7 << 9.
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) bits |= uint64_t(indices[size_t(i)]) << (3 * i);
    Bytes out;
    // The bits are written low byte first, six bytes in all.
    for (int i = 0; i < 6; ++i) out.push_back(uint8_t(bits >> (8 * i)));
    return out;
}

// Colour block: end points red (F800) and blue (001F) in the given order;
// row 0 uses indices 0, 1, 2, 3, the other rows index 1.
Bytes ColourBlock(bool redFirst) {
    // The 565 colours are stored little-endian, so red 0xF800 is written as 00 F8 and blue 0x001F
    // as 1F 00. Which one comes first decides the DXT1 mode.
    Bytes b = redFirst ? Bytes{0x00, 0xF8, 0x1F, 0x00} : Bytes{0x1F, 0x00, 0x00, 0xF8};
    // 0xE4 is 11 10 01 00 in binary; read from the low bits, it gives indices 0, 1, 2, 3 for row
    // 0. 0x55 sets index 1 for every pixel of the other rows.
    Append(b, {0xE4, 0x55, 0x55, 0x55});
    return b;
}

const TColorRGBA kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255};

std::vector<TColorRGBA> Row0(const TBitmap &b) {
    std::vector<TColorRGBA> row;
    for (uint32_t x = 0; x < 4; ++x) row.push_back(b.PixelColor(x, 0));
    return row;
}

} // namespace

// With red first, 0xF800 > 0x001F selects four colours: index 2 is 2/3 red + 1/3 blue = (170, 0,
// 85), and index 3 is (85, 0, 170). Rows 1 to 3 use index 1, so they are blue.
TEST(Decoders, Dxt1FourColourAndPunchThroughBlocks) {
    TBitmap b;
    ASSERT_TRUE(pkg::DecodeDxt1(ColourBlock(true), 4, 4, b));
    ASSERT_TRUE(b.IsRgba());
    EXPECT_EQ(Row0(b), (std::vector<TColorRGBA>{kRed, kBlue, {170, 0, 85, 255}, {85, 0, 170, 255}}));
    EXPECT_EQ(b.PixelColor(2, 3), kBlue);
    EXPECT_FALSE(b.HasTransparency());

    // First end point not above the second: three colours and transparent black.
    ASSERT_TRUE(pkg::DecodeDxt1(ColourBlock(false), 4, 4, b));
    // Index 2 is the midpoint, where 255 / 2 rounds to 128; index 3 becomes alpha 0.
    EXPECT_EQ(Row0(b), (std::vector<TColorRGBA>{kBlue, kRed, {128, 0, 128, 255}, {0, 0, 0, 0}}));
    EXPECT_TRUE(b.HasTransparency());
}

TEST(Decoders, Dxt3ExplicitAlphaAndAlwaysFourColours) {
    // Alpha is four bits per pixel, low nibble first. 0xF0 and 0x18 give 0, 15, 8 and 1, which
    // times 17 are 0, 255, 136 and 17. The 0xFF bytes make the other rows 255.
    Bytes block = {0xF0, 0x18, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}; // row 0: alpha 0, 15, 8, 1
    Append(block, ColourBlock(false));
    TBitmap b;
    ASSERT_TRUE(pkg::DecodeDxt3(block, 4, 4, b));
    // DXT3 uses four colours even with blue first, so index 2 is 2/3 blue + 1/3 red = (85, 0,
    // 170).
    EXPECT_EQ(Row0(b), (std::vector<TColorRGBA>{{0, 0, 255, 0}, {255, 0, 0, 255}, {85, 0, 170, 136}, {170, 0, 85, 17}}));
    EXPECT_EQ(b.PixelColor(3, 3), kRed);
}

TEST(Decoders, Dxt5EightAndSixValueAlpha) {
    std::array<int, 16> indices;
    indices.fill(1);
    indices[0] = 0, indices[1] = 1, indices[2] = 2, indices[3] = 7;
    // a0 = 255 > a1 = 0 selects eight values. Index 2 is (6 * 255 + 0) / 7 = 218.6, which rounds
    // to 219; index 7 is 255 / 7 = 36.4, which rounds to 36. Every other pixel has index 1, so its
    // alpha is 0.
    Bytes block = {255, 0};
    Append(block, PackAlphaIndices(indices));
    Append(block, ColourBlock(true));
    TBitmap b;
    ASSERT_TRUE(pkg::DecodeDxt5(block, 4, 4, b));
    auto row = Row0(b);
    EXPECT_EQ(std::vector<int>({row[0].A, row[1].A, row[2].A, row[3].A}), std::vector<int>({255, 0, 219, 36}));
    EXPECT_EQ(row[0].R, 255);
    EXPECT_EQ(b.PixelColor(0, 1).A, 0);

    indices[0] = 2, indices[1] = 5, indices[2] = 6, indices[3] = 7;
    // a0 = 0 is not above a1 = 200, so six values are interpolated and indices 6 and 7 are fixed
    // at 0 and 255. Index 2 is 200 / 5 = 40, index 5 is 4 * 200 / 5 = 160, and the index-1 pixels
    // take a1 = 200.
    block = {0, 200};
    Append(block, PackAlphaIndices(indices));
    Append(block, ColourBlock(true));
    ASSERT_TRUE(pkg::DecodeDxt5(block, 4, 4, b));
    row = Row0(b);
    EXPECT_EQ(std::vector<int>({row[0].A, row[1].A, row[2].A, row[3].A}), std::vector<int>({40, 160, 0, 255}));
    EXPECT_EQ(b.PixelColor(1, 2).A, 200);
}

TEST(Decoders, PartialBlocksAtTheEdgesAndShortData) {
    // 5 x 3 needs two blocks side by side; the second starts at x = 4.
    Bytes two = ColourBlock(true);
    // The second block has both end points blue and all indices 0. A width of 5 needs ceil(5 / 4)
    // = 2 blocks and a height of 3 needs one row of blocks.
    Append(two, {0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0}); // all blue
    TBitmap b;
    ASSERT_TRUE(pkg::DecodeDxt1(two, 5, 3, b));
    EXPECT_EQ(b.Width(), 5u);
    EXPECT_EQ(b.PixelColor(3, 0), (TColorRGBA{85, 0, 170, 255}));
    EXPECT_EQ(b.PixelColor(4, 0), kBlue);
    // The single pixel is pixel 0 of the block, which has index 0, so it is red.
    ASSERT_TRUE(pkg::DecodeDxt1(ColourBlock(true), 1, 1, b)); // 1 x 1 still takes a whole block
    EXPECT_EQ(b.PixelColor(0, 0), kRed);

    struct Case {
        const char *what;
        bool (*decode)(std::span<const uint8_t>, uint32_t, uint32_t, TBitmap &);
        // Sizes for 5 x 3: 2 blocks of 8 or 16 bytes for the DXT formats, 15 pixels of 4 bytes for
        // BGRA8, and 15 pixels of 1 or 2 bytes for the grey formats.
        size_t needed; // for 5 x 3
    } cases[] = {{"DXT1", pkg::DecodeDxt1, 16}, {"DXT3", pkg::DecodeDxt3, 32}, {"DXT5", pkg::DecodeDxt5, 32},
                 {"BGRA8", pkg::DecodeBgra8, 60}, {"grey 8", pkg::DecodeGrey8, 15}, {"grey 16", pkg::DecodeGrey16, 30}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes data(c.needed, 0x11);
        TBitmap out;
        // A 2 x 2 indexed bitmap is set up beforehand so the test can see whether a failed decode
        // left the output unchanged.
        out.SetIndexed8(2, 2);
        EXPECT_FALSE(c.decode(std::span<const uint8_t>(data.data(), c.needed - 1), 5, 3, out));
        EXPECT_EQ(out.Width(), 2u); // untouched
        EXPECT_TRUE(c.decode(data, 5, 3, out));
        // A zero side, or a side beyond kMaxBitmapSide, is refused even when enough data is
        // present.
        EXPECT_FALSE(c.decode(data, 0, 3, out));
        EXPECT_FALSE(c.decode(data, pkg::kMaxBitmapSide + 4, 1, out));
    }
}

TEST(Decoders, Bgra8AndGreyFormats) {
    TBitmap b;
    // The bytes are in B, G, R, A order, so 10, 20, 30, 40 reads as R 30, G 20, B 10, A 40.
    ASSERT_TRUE(pkg::DecodeBgra8(Bytes{10, 20, 30, 40, 50, 60, 70, 255}, 2, 1, b));
    EXPECT_EQ(b.PixelColor(0, 0), (TColorRGBA{30, 20, 10, 40}));
    EXPECT_EQ(b.PixelColor(1, 0), (TColorRGBA{70, 60, 50, 255}));

    // Grey 8 decodes to indexed pixels over a 256-entry grey palette.
    ASSERT_TRUE(pkg::DecodeGrey8(Bytes{0, 128, 255}, 3, 1, b));
    ASSERT_TRUE(b.IsIndexed());
    EXPECT_EQ(b.PixelColor(1, 0), (TColorRGBA{128, 128, 128, 255}));
    EXPECT_EQ(b.Palette().size(), 256u);

    // The 16-bit values are read little-endian and only their high byte is kept: 0x1234 becomes
    // 0x12 and 0xABFF becomes 0xAB.
    ASSERT_TRUE(pkg::DecodeGrey16(Bytes{0x34, 0x12, 0xFF, 0xAB}, 2, 1, b));
    EXPECT_EQ(b.Row(0)[0], 0x12);
    EXPECT_EQ(b.Row(0)[1], 0xAB);
}

// The same format code means different formats in the two generations: 6, 7 and 8 give DXT3, DXT5
// and unknown at 61 to 69, but NODATA, DXT3 and DXT5 at 128. Formats without a decoder map to
// Unknown but keep a name. With the upper 16 bits set aside, the two version values are 68 and
// 128.
TEST(Decoders, FormatNumbersOfBothGenerations) {
    struct Case {
        uint32_t version;
        uint8_t code;
        TTextureFormatUT format;
        const char *name;
    } cases[] = {
        {69, 0, TTextureFormatUT::P8, "P8"},        {128, 0, TTextureFormatUT::P8, "P8"},
        {61, 3, TTextureFormatUT::DXT1, "DXT1"},    {128, 3, TTextureFormatUT::DXT1, "DXT1"},
        {69, 5, TTextureFormatUT::RGBA8, "RGBA8"},  {128, 5, TTextureFormatUT::RGBA8, "RGBA8"},
        {69, 6, TTextureFormatUT::DXT3, "DXT3"},    {128, 6, TTextureFormatUT::Unknown, "NODATA"},
        {69, 7, TTextureFormatUT::DXT5, "DXT5"},    {128, 7, TTextureFormatUT::DXT3, "DXT3"},
        {69, 8, TTextureFormatUT::Unknown, "unknown 8"}, {128, 8, TTextureFormatUT::DXT5, "DXT5"},
        {128, 9, TTextureFormatUT::Grey8, "L8"},    {128, 10, TTextureFormatUT::Grey16, "G16"},
        {69, 26, TTextureFormatUT::DXT1, "DXT1"},   {69, 27, TTextureFormatUT::Grey8, "R8"},
        {69, 29, TTextureFormatUT::Grey16, "R16"},  {128, 27, TTextureFormatUT::Unknown, "unknown 27"},
        {69, 1, TTextureFormatUT::Unknown, "RGBA7"}, {128, 2, TTextureFormatUT::Unknown, "RGB16"},
        {0x00200044, 7, TTextureFormatUT::DXT5, "DXT5"},  // licensee bits do not change the generation
        {0x001D0080, 7, TTextureFormatUT::DXT3, "DXT3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + "/" + std::to_string(c.code));
        EXPECT_EQ(pkg::TextureFormat_FromCode(c.version, c.code), c.format);
        EXPECT_EQ(pkg::TextureFormat_Name(c.version, c.code), c.name);
    }
}

// Each case writes a package holding one 4 x 4 texture with no palette and its Format byte set,
// then checks that decoding follows the generation's meaning of that code. Level sizes: 8 bytes
// for DXT1, 16 for DXT3 and DXT5, 64 for RGBA8, 16 for grey 8 and 32 for grey 16.
TEST(Decoders, PackagesDecodeByTheirFormatProperty) {
    std::array<int, 16> opaque;
    opaque.fill(0);
    Bytes dxt5 = {255, 255};
    Append(dxt5, PackAlphaIndices(opaque));
    Append(dxt5, ColourBlock(true));
    struct Case {
        uint32_t version;
        uint8_t code;
        Bytes data;
        bool decodes;
        TColorRGBA first;
    } cases[] = {
        {128, 3, ColourBlock(true), true, kRed},
        {69, 3, ColourBlock(false), true, kBlue},
        {69, 7, dxt5, true, kRed},                                           // first generation: 7 is DXT5
        {128, 7, [] { Bytes b(8, 0xFF); Append(b, ColourBlock(true)); return b; }(), true, kRed}, // later: DXT3
        {128, 8, dxt5, true, kRed},
        {128, 6, ColourBlock(true), false, {}},                              // NODATA
        {128, 5, Bytes(64, 0x7F), true, {0x7F, 0x7F, 0x7F, 0x7F}},
        {128, 9, Bytes(16, 0x40), true, {0x40, 0x40, 0x40, 255}},
        {128, 10, Bytes(32, 0x90), true, {0x90, 0x90, 0x90, 255}},
        {128, 3, Bytes(7, 0), false, {}},                                    // one byte short of a block
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + "/" + std::to_string(c.code));
        // Each case gets a fresh directory, so no package file is left over from the previous
        // case.
        TTempDir dir;
        TPackageWriter w(c.version);
        TPropertyWriter props(w);
        props.Byte("Format", c.code).Bool("bMasked", true); // masking applies to P8 only
        AddTexture(w, "T", 0, {{4, 4, c.data}}, props.Stream);
        pkg::TPackageUTX p(dir.Write(w, "f.utx"));
        ASSERT_TRUE(p.List_Textures());
        TBitmap b;
        // Texture_Decode and Texture_Info's Decodable must agree; code 6 at version 128 and a
        // 7-byte DXT1 level must both fail.
        EXPECT_EQ(p.Texture_Decode(0, b), c.decodes);
        pkg::TTextureInfoUT info;
        ASSERT_TRUE(p.Texture_Info(0, info));
        EXPECT_EQ(info.Decodable, c.decodes);
        EXPECT_FALSE(info.Masked);
        if (c.decodes) {
            EXPECT_EQ(b.PixelColor(0, 0), c.first);
            // Setting bMasked gives no transparent index to formats other than P8.
            EXPECT_EQ(b.TransparentIndex(), -1);
        }
    }
}

// Index 0 sits at (0, 0) and (1, 1). Only the texture whose bMasked is true gets transparent index
// 0; an explicit false and an absent property behave the same.
TEST(Decoders, MaskedP8TexturesMakeIndexZeroTransparent) {
    TTempDir dir;
    TPackageWriter w(69);
    int32_t pal = AddPalette(w, "Pal", TestPalette(4));
    TPropertyWriter masked(w), unmasked(w);
    masked.Bool("bMasked", true);
    unmasked.Bool("bMasked", false);
    AddTexture(w, "Masked", pal, {{2, 2, {0, 1, 2, 0}}}, masked.Stream);
    AddTexture(w, "Unmasked", pal, {{2, 2, {0, 1, 2, 0}}}, unmasked.Stream);
    AddTexture(w, "Plain", pal, {{2, 2, {0, 1, 2, 0}}});
    pkg::TPackageUTX p(dir.Write(w, "m.utx"));
    ASSERT_TRUE(p.List_Textures());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(p.Texture_Caption(i));
        TBitmap b;
        ASSERT_TRUE(p.Texture_Decode(i, b));
        pkg::TTextureInfoUT info;
        ASSERT_TRUE(p.Texture_Info(i, info));
        EXPECT_EQ(info.Masked, i == 0);
        EXPECT_EQ(b.TransparentIndex(), i == 0 ? 0 : -1);
        EXPECT_EQ(b.PixelColor(0, 0).A, i == 0 ? 0 : 255);
        EXPECT_EQ(b.PixelColor(1, 0).A, 255);
    }
    // The masked PNG carries palette alpha with one entry, 0 for index 0, so pixel (1, 1) reads
    // back with alpha 0. The plain PNG carries no palette alpha.
    ASSERT_EQ(ExportPackage(p, dir.File("out"), pkg::efPng).FirstError, "");
    TImage masked_png, plain_png;
    ASSERT_TRUE(ReadImageFile(dir.File("out/m/Masked.png"), masked_png));
    ASSERT_TRUE(ReadImageFile(dir.File("out/m/Plain.png"), plain_png));
    EXPECT_EQ(masked_png.PaletteAlpha, Bytes{0});
    EXPECT_EQ(masked_png.Pixel(1, 1)[3], 0);
    EXPECT_TRUE(plain_png.PaletteAlpha.empty());
    // BMP stays 8-bit with its palette
    ASSERT_EQ(ExportPackage(p, dir.File("out"), pkg::efBmp, pkg::kJpegQualityDefault, {0}).Tally.written, 1u);
    TImage bmp;
    ASSERT_TRUE(ReadImageFile(dir.File("out/m/Masked.bmp"), bmp));
    EXPECT_EQ(bmp.BitsPerPixel, 8);
}

TEST(Decoders, FirstGenerationCompressedCopiesShowWhenTheP8LevelIsMissing) {
    std::array<int, 16> opaque;
    opaque.fill(0);
    Bytes dxt5 = {255, 255};
    Append(dxt5, PackAlphaIndices(opaque));
    Append(dxt5, ColourBlock(true));
    auto texture = [&](TPackageWriter &w, const std::string &name, std::vector<TMip> mips, bool hasComp,
                       const Bytes &comp) {
        // The properties set bHasComp and CompFormat 7, then the ordinary mip table follows, and
        // the compressed mip table is appended last.
        TPropertyWriter props(w);
        props.Bool("bHasComp", hasComp).Byte("CompFormat", 7);
        Bytes data = props.Finish();
        Append(data, MipTable(w.Version, mips));
        Append(data, comp);
        w.AddExport(w.ClassRef("Texture"), name, data);
    };
    Bytes compTable = MipTable(69, {{4, 4, dxt5}});
    // A count of three levels with no level data after it.
    Bytes badTable = CompactIndex(3); // claims levels that are not there
    for (uint32_t version : {63u, 69u, 128u}) {
        SCOPED_TRACE(version);
        TTempDir dir;
        TPackageWriter w(version);
        // The table is rebuilt for each version because MipTable's layout depends on the version.
        compTable = MipTable(version, {{4, 4, dxt5}});
        texture(w, "OnlyCompressed", {}, true, compTable);
        texture(w, "EmptyLevel", {{4, 4, {}}}, true, compTable);
        texture(w, "Both", {{4, 4, Bytes(16, 2)}}, true, compTable);
        texture(w, "NoFlag", {}, false, compTable);
        texture(w, "BrokenCopies", {{4, 4, Bytes(16, 3)}}, true, badTable);
        pkg::TPackageUTX p(dir.Write(w, "c.utx"));
        ASSERT_TRUE(p.List_Textures());
        const bool firstGeneration = version < 100;
        TBitmap b;
        pkg::TTextureInfoUT info;
        // Textures 0 and 1 have no level or an empty level. Only the first generation (below 100,
        // here 63 and 69) falls back to the DXT5 copy, whose first pixel is red.
        for (int i : {0, 1}) {
            EXPECT_EQ(p.Texture_Decode(i, b), firstGeneration) << p.Texture_Caption(i);
            ASSERT_TRUE(p.Texture_Info(i, info));
            EXPECT_EQ(info.FromCompressedMips, firstGeneration);
            if (firstGeneration) {
                EXPECT_EQ(info.FormatName, "DXT5");
                EXPECT_EQ(b.PixelColor(0, 0), kRed);
            }
        }
        // When both are present the P8 level wins: its index bytes of 2 come out, not the copy.
        ASSERT_TRUE(p.Texture_Decode(2, b)); // P8 shown when both are there
        EXPECT_TRUE(b.IsIndexed());
        EXPECT_EQ(b.Row(0)[0], 2);
        // With bHasComp false the copy is ignored, and with no P8 level nothing can be decoded.
        EXPECT_FALSE(p.Texture_Decode(3, b));
        ASSERT_TRUE(p.Texture_Decode(4, b)); // unreadable copies cost only the copies
        EXPECT_EQ(b.Row(0)[0], 3);
    }
}

TEST(TrueColourExport, OpaqueAndTransparentPicturesInEveryFormat) {
    TBitmap opaque, transparent;
    opaque.SetRgba32(6, 3);
    transparent.SetRgba32(6, 3);
    // 18 pixels fill the 6 x 3 bitmaps. The colours are the same in both; alpha is 255 in one and
    // i * 15 in the other, rising from 0 to 255.
    for (uint32_t i = 0; i < 18; ++i) {
        uint8_t *o = opaque.Data() + i * 4, *t = transparent.Data() + i * 4;
        o[0] = t[0] = uint8_t(i * 14), o[1] = t[1] = uint8_t(255 - i * 9), o[2] = t[2] = uint8_t(i * 5 + 3);
        o[3] = 255;
        t[3] = uint8_t(i * 15);
    }
    struct Case {
        const char *what;
        const TBitmap *bitmap;
        bool (*encode)(const TBitmap &, std::vector<uint8_t> &);
        bool (*read)(const std::vector<uint8_t> &, TImage &);
        int bits;
        bool keepsAlpha;
        // HeaderSize is 0 for formats other than BMP.
        uint32_t bmpHeader; // BMP info header size
    } cases[] = {
        {"BMP opaque: 24-bit", &opaque, pkg::EncodeBmp, ReadBmp, 24, true, 40},
        {"BMP alpha: 32-bit V5", &transparent, pkg::EncodeBmp, ReadBmp, 32, true, 124},
        {"PNG opaque: RGB", &opaque, pkg::EncodePng, ReadPng, 24, true, 0},
        {"PNG alpha: RGBA", &transparent, pkg::EncodePng, ReadPng, 32, true, 0},
        {"PCX: three planes", &transparent, pkg::EncodePcx, ReadPcx, 24, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file;
        ASSERT_TRUE(c.encode(*c.bitmap, file));
        TImage image;
        ASSERT_TRUE(c.read(file, image)) << image.Error;
        EXPECT_EQ(image.BitsPerPixel, c.bits);
        EXPECT_FALSE(image.Paletted);
        EXPECT_EQ(image.HeaderSize, c.bmpHeader);
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 6; ++x) {
                TColorRGBA want = c.bitmap->PixelColor(x, y);
                // Formats that drop alpha must read back fully opaque.
                if (!c.keepsAlpha) want.A = 255;
                ASSERT_EQ(image.Pixel(x, y), (std::array<uint8_t, 4>{want.R, want.G, want.B, want.A})) << x << "," << y;
            }
    }
    // JPEG is lossy and has no alpha, so only the channel count and size are checked, and even the
    // transparent picture must encode.
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(pkg::EncodeJpeg(transparent, 90, jpeg));
    TImage image;
    ASSERT_TRUE(ReadJpeg(jpeg, image));
    EXPECT_EQ(image.Channels, 3);
    EXPECT_EQ(image.Width, 6u);
}
