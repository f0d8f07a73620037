// Texture and palette payloads and the decoding of level 0 into a bitmap.
#include <gtest/gtest.h>

#include <fstream>

#include "include_utpackage_utx.h"
#include "test_support.h"

using namespace pkgtest;
using pkg::TBitmap;
using pkg::TColorRGBA;
using pkg::TPackageUTX;

namespace {

// Each byte is i * 13 + 1 kept to 8 bits. For 15 bytes this gives 1, 14, 27 … 183, all different,
// so a row read from the wrong place shows up as a mismatch.
Bytes Ramp(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 13 + 1);
    return b;
}

// Writes the package into dir, opens it and lists its textures and palettes. A failed listing is
// reported with EXPECT rather than ASSERT, so the caller still gets the package and its own checks
// run.
std::unique_ptr<TPackageUTX> Open(const TTempDir &dir, const TPackageWriter &w, const char *name = "t.utx") {
    auto p = std::make_unique<TPackageUTX>(dir.Write(w, name));
    EXPECT_TRUE(p->List_Textures());
    EXPECT_TRUE(p->List_Palettes());
    return p;
}

// Palette entries are compared with their alpha forced to 255, whatever the fourth written byte
// was.
TColorRGBA Opaque(const std::array<uint8_t, 4> &c) { return {c[0], c[1], c[2], 255}; }

} // namespace

TEST(TextureDecode, FiveByThreeLevelTakesFifteenBytesRowByRow) {
    // The same package is written under each version, so every header layout must give the same
    // levels and the same bitmap.
    for (uint32_t version : {62u, 63u, 69u, 128u}) { // 62: levels without NextPosition
        SCOPED_TRACE(version);
        TTempDir dir;
        TPackageWriter w(version);
        auto colours = TestPalette(256);
        int32_t pal = AddPalette(w, "Pal", colours);
        Bytes pixels = Ramp(15);
        // Level 0 is 5 x 3 with the ramp as pixels, and its 3 is read back as UBits below. Level 1
        // is 2 x 1 holding 200 and 201.
        AddTexture(w, "Brick", pal, {{5, 3, pixels, 3, 2}, {2, 1, {200, 201}}});
        auto p = Open(dir, w);
        auto *data = p->Texture_Data(0);
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(data->MipCount, 2);
        EXPECT_EQ(data->MipMaps[0].DataSize, 15u);
        EXPECT_EQ(data->MipMaps[0].UBits, 3);
        EXPECT_EQ(data->MipMaps[1].Width, 2u);
        TBitmap b;
        ASSERT_TRUE(p->Texture_Decode(0, b));
        ASSERT_TRUE(b.IsIndexed());
        EXPECT_EQ(b.Width(), 5u);
        EXPECT_EQ(b.Height(), 3u);
        // Row 0 being the first five bytes, and the whole data being the ramp, means rows are
        // stored top first without padding: 5 * 3 = 15 bytes.
        EXPECT_EQ(Bytes(b.Row(0), b.Row(0) + 5), Bytes(pixels.begin(), pixels.begin() + 5));
        EXPECT_EQ(Bytes(b.Data(), b.Data() + b.DataSize()), pixels);
        ASSERT_EQ(b.Palette().size(), 256u);
        // Entries 0, 1, 128 and 255 are compared with the colours as written, now opaque.
        for (int i : {0, 1, 128, 255}) EXPECT_EQ(b.Palette()[size_t(i)], Opaque(colours[size_t(i)])) << i;
        EXPECT_EQ(data->PaletteData->ColorCount, 256);
        EXPECT_EQ(b.TransparentIndex(), -1);
        TBitmap level1;
        // A level other than 0 is decoded from the texture data itself. Row 0 of level 1 holds
        // 200, 201, so index 1 is 201.
        ASSERT_TRUE(data->MipMap_Decode(1, level1));
        EXPECT_EQ(level1.Row(0)[1], 201);
    }
}

// None of the four textures has a palette that can be used. One has no reference, one points at an
// import, one at a texture export, and one has an Int property where an object reference belongs.
// Each falls back to 256 greys with entry i = (i, i, i, 255), so pixel value 200 shows as 200,
// 200, 200.
TEST(TextureDecode, WithoutAUsablePaletteTheGreyRampIsUsed) {
    TTempDir dir;
    TPackageWriter w(69);
    int32_t pal = AddPalette(w, "Pal", TestPalette(16));
    int32_t imported = w.AddImport("Engine", "Palette", "Elsewhere");
    AddTexture(w, "NoProperty", 0, {{2, 1, {0, 200}}});
    AddTexture(w, "Imported", imported, {{2, 1, {0, 200}}});
    AddTexture(w, "NotAPalette", 1 + 1, {{2, 1, {0, 200}}}); // refers to a texture export
    TPropertyWriter props(w);
    props.Int("Palette", pal); // right target, wrong kind
    AddTexture(w, "IntProperty", 0, {{2, 1, {0, 200}}}, props.Stream);
    auto p = Open(dir, w);
    ASSERT_EQ(p->TextureCount, 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(p->Texture_Caption(i));
        TBitmap b;
        ASSERT_TRUE(p->Texture_Decode(i, b));
        ASSERT_EQ(b.Palette().size(), 256u);
        EXPECT_EQ(b.PixelColor(1, 0), (TColorRGBA{200, 200, 200, 255}));
        EXPECT_EQ(b.Palette()[17], (TColorRGBA{17, 17, 17, 255}));
    }
}

// The "Other" palette between the two textures keeps the match from being by position. Both
// textures must point at the one payload owned by the palette list. That palette keeps its 4
// entries and is not padded to 256.
TEST(TextureDecode, TexturesSharingAPaletteLinkToTheSamePayload) {
    TTempDir dir;
    TPackageWriter w(69);
    int32_t pal = AddPalette(w, "Shared", TestPalette(4));
    AddTexture(w, "A", pal, {{1, 1, {1}}});
    AddPalette(w, "Other", TestPalette(8));
    AddTexture(w, "B", pal, {{1, 1, {2}}});
    auto p = Open(dir, w);
    TBitmap a, b;
    ASSERT_TRUE(p->Texture_Decode(0, a));
    ASSERT_TRUE(p->Texture_Decode(1, b));
    EXPECT_EQ(p->Texture_Data(0)->PaletteData, p->Texture_Data(1)->PaletteData);
    EXPECT_EQ(p->Texture_Data(0)->PaletteData, p->Palettes[0]->Data.get());
    EXPECT_EQ(a.Palette().size(), 4u);
}

// The bitmap's palette stops at 256 entries, while the payload's ColorCount still reports all 300.
TEST(TextureDecode, PaletteLongerThan256ColoursGivesItsFirst256) {
    TTempDir dir;
    TPackageWriter w(69);
    auto colours = TestPalette(300);
    int32_t pal = AddPalette(w, "Long", colours);
    AddTexture(w, "T", pal, {{2, 1, {255, 0}}});
    auto p = Open(dir, w);
    TBitmap b;
    ASSERT_TRUE(p->Texture_Decode(0, b));
    ASSERT_EQ(b.Palette().size(), 256u);
    EXPECT_EQ(b.Palette()[255], Opaque(colours[255]));
    EXPECT_EQ(p->Texture_Data(0)->PaletteData->ColorCount, 300);
}

// A 2-colour palette stays at 2 entries. Pixel value 2 lies past its end and shows as opaque
// black.
TEST(TextureDecode, IndicesPastAShortPaletteDrawBlack) {
    TTempDir dir;
    TPackageWriter w(69);
    int32_t pal = AddPalette(w, "Short", TestPalette(2));
    AddTexture(w, "T", pal, {{3, 1, {0, 1, 2}}});
    auto p = Open(dir, w);
    TBitmap b;
    ASSERT_TRUE(p->Texture_Decode(0, b));
    EXPECT_EQ(b.Palette().size(), 2u);
    EXPECT_EQ(b.PixelColor(2, 0), (TColorRGBA{0, 0, 0, 255}));
}

// In the last case 0x10000 * 0x10000 = 2^32, which wraps to 0 in 32-bit arithmetic. A size check
// done on that product would wrongly pass against 16 bytes.
TEST(TextureDecode, RefusesLevelsThatDoNotFitTheirData) {
    struct Case {
        const char *what;
        TMip mip;
    } cases[] = {
        {"width x height above DataSize", {4, 4, Bytes(15)}},
        {"zero width", {0, 4, Bytes(16)}},
        {"zero height", {4, 0, Bytes(16)}},
        {"side above the limit", {pkg::kMaxBitmapSide + 1, 1, Bytes(pkg::kMaxBitmapSide + 1)}},
        {"width x height overflowing 32 bits", {0x10000, 0x10000, Bytes(16)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TTempDir dir;
        TPackageWriter w(69);
        AddTexture(w, "T", 0, {c.mip});
        auto p = Open(dir, w);
        TBitmap b;
        // The bitmap is filled beforehand, so a refused decode can be shown to leave it as it was.
        // Texture_Info must also report the same level as not decodable.
        b.SetIndexed8(1, 1);
        b.Row(0)[0] = 77;
        EXPECT_FALSE(p->Texture_Decode(0, b));
        EXPECT_EQ(b.Width(), 1u); // untouched
        EXPECT_EQ(b.Row(0)[0], 77);
        pkg::TTextureInfoUT info;
        ASSERT_TRUE(p->Texture_Info(0, info));
        EXPECT_FALSE(info.Decodable);
    }
}

// "Empty" has no levels. Level indices 1 and -1 lie outside the one level of "One", and texture
// indices 2 and -1 lie outside the two textures. Texture 1 still decodes after these failures.
TEST(TextureDecode, NoLevelsOrOutOfRangeLevelsDecodeToFalse) {
    TTempDir dir;
    TPackageWriter w(69);
    AddTexture(w, "Empty", 0, {});
    AddTexture(w, "One", 0, {{1, 1, {5}}});
    auto p = Open(dir, w);
    TBitmap b;
    EXPECT_FALSE(p->Texture_Decode(0, b));
    EXPECT_FALSE(p->Texture_Data(1)->MipMap_Decode(1, b));
    EXPECT_FALSE(p->Texture_Data(1)->MipMap_Decode(-1, b));
    EXPECT_FALSE(p->Texture_Decode(2, b));
    EXPECT_FALSE(p->Texture_Decode(-1, b));
    EXPECT_TRUE(p->Texture_Decode(1, b));
}

// After an empty property list the payload holds a compact level count, then per level a 32-bit
// word and a compact data size. The cases are: a count below 0, a count above 255, a size of -4, a
// size of 1000 running past the export, and one data byte followed by too little of the rest of
// the record.
TEST(TextureDecode, MalformedPayloadsLeaveTheTextureUndecodable) {
    struct Case {
        const char *what;
        Bytes payload;
    } cases[] = {
        {"negative level count", CompactIndex(-1)},
        {"level count above 255", CompactIndex(256)},
        {"negative data size", [] { Bytes b = CompactIndex(1); AppendU32(b, 0); Append(b, CompactIndex(-4)); return b; }()},
        {"data past the object", [] { Bytes b = CompactIndex(1); AppendU32(b, 0); Append(b, CompactIndex(1000)); return b; }()},
        {"level record cut short", [] { Bytes b = CompactIndex(1); AppendU32(b, 0); Append(b, CompactIndex(1)); b.push_back(9); AppendU32(b, 1); return b; }()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TTempDir dir;
        TPackageWriter w(69);
        Bytes data = TPropertyWriter(w).Finish();
        Append(data, c.payload);
        w.AddExport(w.ClassRef("Texture"), "Bad", data);
        AddTexture(w, "Good", 0, {{1, 1, {5}}});
        auto p = Open(dir, w);
        ASSERT_EQ(p->TextureCount, 2);
        // A payload that does not parse gives no texture data at all, yet the texture still counts
        // in TextureCount.
        EXPECT_EQ(p->Texture_Data(0), nullptr);
        TBitmap b;
        EXPECT_FALSE(p->Texture_Decode(0, b));
        EXPECT_TRUE(p->Texture_Decode(1, b)); // the next texture is unaffected
    }
}

// Format byte 1 is named RGBA7 and is refused, even though its 16 bytes fill 2 x 2 texels. An
// explicit Format 0 decodes as P8 from one byte per texel.
TEST(TextureDecode, FormatsOtherThanP8AreNotDecodedAsP8) {
    TTempDir dir;
    TPackageWriter w(69);
    TPropertyWriter rgba7(w);
    rgba7.Byte("Format", 1);
    AddTexture(w, "Lightmap", 0, {{2, 2, Bytes(16, 0x40)}}, rgba7.Stream);
    TPropertyWriter p8(w);
    p8.Byte("Format", 0);
    AddTexture(w, "Explicit", 0, {{2, 2, Bytes(4, 1)}}, p8.Stream);
    auto p = Open(dir, w);
    TBitmap b;
    EXPECT_FALSE(p->Texture_Decode(0, b));
    EXPECT_TRUE(p->Texture_Decode(1, b));
    pkg::TTextureInfoUT info;
    ASSERT_TRUE(p->Texture_Info(0, info));
    EXPECT_EQ(info.FormatName, "RGBA7");
    EXPECT_FALSE(info.Decodable);
}

// Listing leaves the stream open. Each decode closes it afterwards, and the second decode reading
// 6 shows the file was opened again.
TEST(TextureDecode, StreamIsClosedAfterEachDecodeAndReopenedForTheNext) {
    TTempDir dir;
    TPackageWriter w(69);
    AddTexture(w, "A", 0, {{1, 1, {5}}});
    AddTexture(w, "B", 0, {{1, 1, {6}}});
    auto p = Open(dir, w);
    EXPECT_TRUE(p->IsOpen); // open from listing until the first decode
    TBitmap b;
    ASSERT_TRUE(p->Texture_Decode(0, b));
    EXPECT_FALSE(p->IsOpen);
    ASSERT_TRUE(p->Texture_Decode(1, b));
    EXPECT_FALSE(p->IsOpen);
    EXPECT_EQ(b.Row(0)[0], 6);
}

// The level needs 4096 bytes, but after closing and cutting the file to 600 bytes its data lies
// past the end. The decode must fail, leave the new bitmap without a format, and still close the
// stream.
TEST(TextureDecode, AFileThatShrankAfterListingFailsTheDecode) {
    TTempDir dir;
    TPackageWriter w(69);
    AddTexture(w, "A", 0, {{64, 64, Bytes(4096, 3)}});
    std::string path = dir.Write(w, "shrink.utx");
    TPackageUTX p(path);
    ASSERT_TRUE(p.List_Textures());
    p.Stream_Close();
    std::filesystem::resize_file(path, 600);
    TBitmap b;
    EXPECT_FALSE(p.Texture_Decode(0, b));
    EXPECT_EQ(b.Format(), pkg::TPixelFormat::None);
    EXPECT_FALSE(p.IsOpen);
}
