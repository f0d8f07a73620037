// The real packages of the shared corpus: every package opens (or is refused
// with a reason), every texture is listed, decoded and exported, and the
// written files show the palette colours of the indices stored in the file.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>

#include "image_readers.h"
#include "include_utpackage_utx.h"
#include "test_support.h"

using namespace pkgtest;
using pkg::TPackageUTX;

namespace {

// Each row names one corpus file and the number of textures the package must list; a value of 0
// means the package opens but has none, and such rows are skipped by the decode and export tests
// below.
struct TCorpusPackage {
    const char *file;
    int textures; // -1: the package is refused
};

// The counts with textures add up to 27 + 9 + 4 = 40, the same total the decode test expects from
// its per-format tally.
const TCorpusPackage kCorpus[] = {
    {"eliot_TestUC1.u", 0},        {"eliot_TestUC2.u", 0},  {"eliot_TestUC3.u", -1},
    {"lgd_C4.u", 27},              {"lgd_1HH-TestBox-Large.unr", 0},
    {"lgd_DeveloperMutator.u", 0}, {"deusex_OpenDX.u", 9},  {"pd_U_SkullRifle_rc.u", 4},
};

// Every corpus test checks this first and skips rather than fails when the shared corpus directory
// is absent.
bool CorpusPresent() { return std::filesystem::is_directory(CorpusPackages()); }

// What the file itself says texture i looks like: its level-0 indices and
// palette colours, read straight from the bytes at the recorded positions.
struct TRawTexture {
    uint32_t Width = 0, Height = 0;
    Bytes Indices;
    std::vector<std::array<uint8_t, 3>> Palette;
    // An index past the end of the palette gives black instead of reading beyond it. With a
    // palette of fewer than 256 colours, the higher indices show as black. The pixel must be below
    // Width * Height.
    std::array<uint8_t, 3> Colour(size_t pixel) const {
        uint8_t index = Indices[pixel];
        return index < Palette.size() ? Palette[index] : std::array<uint8_t, 3>{0, 0, 0};
    }
};

// Builds the expected picture from the file bytes alone, apart from the decoder, so a decoder that
// misplaces data disagrees with it. It reads only level 0, as one byte per pixel, so it means
// something only for indexed textures; every caller checks for P8 or indexed first. The file must
// be the package's whole contents, since mip and palette positions are absolute offsets into it.
TRawTexture RawTexture(TPackageUTX &p, int i, const Bytes &file) {
    TRawTexture raw;
    pkg::TDataTextureUT *data = p.Texture_Data(i);
    const pkg::TDataMipMapUT &mip = data->MipMaps[0];
    raw.Width = mip.Width;
    raw.Height = mip.Height;
    // One index byte per pixel: a 64 x 64 level takes the 4096 bytes starting at DataPosition.
    raw.Indices.assign(file.begin() + mip.DataPosition, file.begin() + mip.DataPosition + mip.Width * mip.Height);
    if (data->PaletteData) {
        size_t at = data->PaletteData->ColorPosition;
        // Palette entries are four bytes apart; only the first three are kept as colour, and the
        // count is capped at 256 because an index byte cannot go higher.
        for (int c = 0; c < std::min(data->PaletteData->ColorCount, 256); ++c, at += 4)
            raw.Palette.push_back({file[at], file[at + 1], file[at + 2]});
    } else {
        // With no palette, index c is shown as the grey (c, c, c).
        for (int c = 0; c < 256; ++c) raw.Palette.push_back({uint8_t(c), uint8_t(c), uint8_t(c)});
    }
    return raw;
}

} // namespace

// A refused package must fail at the header, leave a reason in ErrorText, and also fail to list
// textures. An accepted one must pass every loading step, and its tables must hold as many entries
// as the header announces.
TEST(Corpus, EveryPackageOpensOrIsRefusedWithAReason) {
    if (!CorpusPresent()) GTEST_SKIP() << "corpus not found at " << CorpusPackages();
    for (const TCorpusPackage &c : kCorpus) {
        SCOPED_TRACE(c.file);
        TPackageUTX p(CorpusPackages() + "/" + c.file);
        if (c.textures < 0) {
            EXPECT_FALSE(p.Load_Header());
            EXPECT_FALSE(p.ErrorText.empty());
            // Listing is checked as well, so that listing cannot succeed on a file whose header
            // was refused.
            EXPECT_FALSE(p.List_Textures());
            continue;
        }
        // The steps run in order, and ASSERT stops at the first failure so that later steps never
        // run on a half-loaded package.
        ASSERT_TRUE(p.Load_Header()) << p.ErrorText;
        ASSERT_TRUE(p.Load_Tables()) << p.ErrorText;
        ASSERT_TRUE(p.List_Textures()) << p.ErrorText;
        ASSERT_TRUE(p.List_Palettes()) << p.ErrorText;
        EXPECT_EQ(p.TextureCount, c.textures);
        // The tables read must agree with the header's counts, which shows that every entry was
        // parsed.
        EXPECT_EQ(size_t(p.Header.NameCount), p.Names.size());
        EXPECT_EQ(size_t(p.Header.ExportCount), p.ExportTable.size());
        // The object name goes into the failure message so that a bad entry can be told apart.
        for (const auto *entry : p.Textures) EXPECT_TRUE(entry->DataValid) << p.Name_Get(entry->ObjectName);
        for (const auto *entry : p.Palettes) EXPECT_TRUE(entry->DataValid) << p.Name_Get(entry->ObjectName);
    }
}

TEST(Corpus, EveryTextureDecodesP8ToTheStoredIndicesAndPaletteColours) {
    if (!CorpusPresent()) GTEST_SKIP() << "corpus not found at " << CorpusPackages();
    // formats counts textures by format name across all packages. masked counts, per package, the
    // P8 textures whose Masked flag is set.
    std::map<std::string, int> formats, masked;
    for (const TCorpusPackage &c : kCorpus) {
        if (c.textures <= 0) continue;
        const std::string path = CorpusPackages() + "/" + c.file;
        // The whole file is kept so that RawTexture can read the stored indices and colours at
        // their recorded offsets.
        const Bytes file = ReadFileBytes(path);
        TPackageUTX p(path);
        // Called on a fresh object without Load_Header; listing still succeeds.
        ASSERT_TRUE(p.List_Textures());
        ASSERT_TRUE(p.List_Palettes());
        for (int i = 0; i < p.TextureCount; ++i) {
            SCOPED_TRACE(std::string(c.file) + ": " + p.Texture_Caption(i));
            pkg::TTextureInfoUT info;
            ASSERT_TRUE(p.Texture_Info(i, info));
            // Every corpus texture must be reported as decodable before its decode is tried.
            ASSERT_TRUE(info.Decodable);
            pkg::TBitmap b;
            ASSERT_TRUE(p.Texture_Decode(i, b));
            ASSERT_EQ(b.Width(), info.Width);
            ASSERT_EQ(b.Height(), info.Height);
            ++formats[info.FormatName];
            // Formats other than P8 must decode to RGBA. They cannot be compared with stored
            // indices, so the test only checks that the result is a real picture.
            if (info.Format != pkg::TTextureFormatUT::P8) {
                EXPECT_TRUE(b.IsRgba());
                // A real picture, not a fill: many distinct colours.
                std::set<uint32_t> colours;
                // A stride of 4 * 7 bytes samples every seventh RGBA pixel, and the key packs R, G
                // and B into 24 bits while ignoring alpha. A 64 x 64 picture gives about 585
                // samples, of which more than 16 must differ.
                for (size_t px = 0; px < b.DataSize(); px += 4 * 7)
                    colours.insert(uint32_t(b.Data()[px]) | b.Data()[px + 1] << 8 | b.Data()[px + 2] << 16);
                EXPECT_GT(colours.size(), 16u);
                continue;
            }
            ASSERT_TRUE(b.IsIndexed());
            // The bool adds as 0 or 1.
            masked[c.file] += info.Masked;
            // Masking is shown as transparent index 0; unmasked P8 textures have no transparent
            // index (-1).
            EXPECT_EQ(b.TransparentIndex(), info.Masked ? 0 : -1);
            TRawTexture raw = RawTexture(p, i, file);
            // The decoded bitmap must hold exactly the file's level-0 indices, one byte per pixel,
            // with no reordering.
            EXPECT_EQ(Bytes(b.Data(), b.Data() + b.DataSize()), raw.Indices);
            // Without this, raw.Colour would compare against the grey ramp instead of the file's
            // palette.
            EXPECT_TRUE(p.Texture_Data(i)->PaletteData != nullptr); // every corpus texture names its palette
            // Every 97th pixel is compared; for a width of 64, pixel 97 is x = 33, y = 1. Only RGB
            // is compared, because alpha comes from masking and not from the palette.
            for (size_t px = 0; px < raw.Indices.size(); px += 97) {
                pkg::TColorRGBA col = b.PixelColor(uint32_t(px % raw.Width), uint32_t(px / raw.Width));
                ASSERT_EQ((std::array<uint8_t, 3>{col.R, col.G, col.B}), raw.Colour(px));
            }
        }
    }
    // 37 P8 plus 2 DXT1 plus 1 DXT3 is 40, the corpus total.
    EXPECT_EQ(formats, (std::map<std::string, int>{{"P8", 27 + 9 + 1}, {"DXT1", 2}, {"DXT3", 1}}));
    // bMasked as the files set it: all of lgd_C4, all but PraxisTex1 in deusex_OpenDX.
    EXPECT_EQ(masked, (std::map<std::string, int>{{"lgd_C4.u", 27}, {"deusex_OpenDX.u", 8}, {"pd_U_SkullRifle_rc.u", 0}}));
}

TEST(Corpus, ExportedFilesShowTheDecodedPixelsInEveryFormat) {
    if (!CorpusPresent()) GTEST_SKIP() << "corpus not found at " << CorpusPackages();
    TTempDir out;
    for (const TCorpusPackage &c : kCorpus) {
        if (c.textures <= 0) continue;
        const std::string path = CorpusPackages() + "/" + c.file;
        const Bytes file = ReadFileBytes(path);
        TPackageUTX p(path);
        ASSERT_TRUE(p.List_Textures());
        ASSERT_TRUE(p.List_Palettes());
        std::vector<std::string> files;
        // Each package is exported four times into the same folder at JPEG quality 90. Only the
        // BMP run's file list is kept, because the other formats share its stems. The files are
        // taken to be in texture order: files.at throws when the list is shorter than the texture
        // count, which ends the test.
        for (uint8_t format : {pkg::efBmp, pkg::efJpeg, pkg::efPcx, pkg::efPng}) {
            const TExported exported = ExportPackage(p, out.Path.string(), format, 90);
            EXPECT_EQ(exported.FirstError, "");
            if (format == pkg::efBmp) files = exported.Files;
        }
        for (int i = 0; i < p.TextureCount; ++i) {
            pkg::TBitmap decoded;
            ASSERT_TRUE(p.Texture_Decode(i, decoded));
            const bool indexed = decoded.IsIndexed();
            std::unique_ptr<TRawTexture> raw;
            // Stored colours are checked only for indexed textures, which are the only ones
            // RawTexture can read.
            if (indexed) raw = std::make_unique<TRawTexture>(RawTexture(p, i, file));
            // Drops the four characters of ".bmp" to get the stem, which the other endings are
            // added to.
            const std::string stem = files.at(size_t(i)).substr(0, files.at(size_t(i)).size() - 4); // without ".bmp"
            for (const std::string ending : {".bmp", ".pcx", ".png", ".jpg"}) {
                SCOPED_TRACE(stem + ending);
                TImage image;
                ASSERT_TRUE(ReadImageFile(stem + ending, image)) << image.Error;
                ASSERT_EQ(image.Width, decoded.Width());
                ASSERT_EQ(image.Height, decoded.Height());
                // Alpha survives in PNG, and in BMP for true colour.
                const bool alphaKept = ending == ".png" || (ending == ".bmp" && !indexed);
                double error = 0;
                for (uint32_t y = 0; y < image.Height; ++y)
                    for (uint32_t x = 0; x < image.Width; ++x) {
                        auto got = image.Pixel(x, y);
                        pkg::TColorRGBA want = decoded.PixelColor(x, y);
                        // JPEG is lossy, so its pixels only add to an error sum; alpha is not
                        // compared.
                        if (ending == ".jpg") {
                            error += std::abs(got[0] - want.R) + std::abs(got[1] - want.G) + std::abs(got[2] - want.B);
                            continue;
                        }
                        // Lossless formats must match the decoded pixel exactly.
                        std::array<uint8_t, 4> expected{want.R, want.G, want.B, alphaKept ? want.A : uint8_t(255)};
                        ASSERT_EQ(got, expected) << x << "," << y;
                        if (raw) { // and the colours are those the file stores for the index
                            auto stored = raw->Colour(size_t(y) * raw->Width + x);
                            ASSERT_EQ((std::array<uint8_t, 3>{got[0], got[1], got[2]}), stored);
                        }
                    }
                if (ending == ".jpg") {
                    // This is the mean absolute error per channel. For a 64 x 64 texture, the sum
                    // must stay under 12 * 3 * 4096 = 147456.
                    EXPECT_LT(error / (3.0 * image.Width * image.Height), 12.0);
                }
            }
        }
    }
}

// Checks the package with 27 textures: each has a CompFormat 7 copy, and once its P8 levels are
// removed the copy must decode and look like the P8 picture.
TEST(Corpus, CompressedCopiesOfFirstGenerationTexturesMatchTheirP8Level) {
    if (!CorpusPresent()) GTEST_SKIP() << "corpus not found at " << CorpusPackages();
    // lgd_C4.u carries DXT5 copies (CompFormat 7) beside every P8 level. With
    // the P8 levels dropped, the copies decode and must show the same picture.
    TPackageUTX p(CorpusPackages() + "/lgd_C4.u");
    ASSERT_TRUE(p.List_Textures());
    ASSERT_TRUE(p.List_Palettes());
    for (int i = 0; i < p.TextureCount; ++i) {
        SCOPED_TRACE(p.Texture_Caption(i));
        // Texture_Data hands out the package's own loaded data, so clearing MipMaps below changes
        // what later calls on p see.
        pkg::TDataTextureUT *data = p.Texture_Data(i);
        ASSERT_FALSE(data->CompMipMaps.empty());
        EXPECT_EQ(data->CompFormatCode(), 7);
        pkg::TBitmap p8, copy;
        // The P8 picture is decoded before its levels are cleared; afterwards only the compressed
        // copy is left.
        ASSERT_TRUE(p.Texture_Decode(i, p8));
        data->MipMaps.clear();
        pkg::TTextureInfoUT info;
        // With no P8 levels, Texture_Info must report that the picture comes from the compressed
        // mips, as DXT5.
        ASSERT_TRUE(p.Texture_Info(i, info));
        EXPECT_TRUE(info.FromCompressedMips);
        EXPECT_EQ(info.FormatName, "DXT5");
        ASSERT_TRUE(p.Texture_Decode(i, copy));
        ASSERT_TRUE(copy.IsRgba());
        ASSERT_EQ(copy.Width(), p8.Width());
        ASSERT_EQ(copy.Height(), p8.Height());
        double error = 0;
        int alphaAgrees = 0, onlyCopyTransparent = 0, pixels = 0;
        for (uint32_t y = 0; y < p8.Height(); ++y)
            for (uint32_t x = 0; x < p8.Width(); ++x, ++pixels) {
                pkg::TColorRGBA a = p8.PixelColor(x, y), b = copy.PixelColor(x, y);
                // A P8 pixel counts as transparent when its alpha is 0, and a DXT5 pixel when its
                // alpha is below 128; a pixel agrees when both sides say the same.
                alphaAgrees += (a.A == 0) == (b.A < 128);
                onlyCopyTransparent += a.A != 0 && b.A < 128;
                // Masked P8 pixels still count in the pixel total used as the divisor below, but
                // they add no colour error.
                if (a.A == 0) continue; // masked pixels carry no colour
                error += std::abs(a.R - b.R) + std::abs(a.G - b.G) + std::abs(a.B - b.B);
            }
        EXPECT_LT(error / (3.0 * pixels), 8.0);
        // The copies were made with some index-0 areas opaque (C4HUDIcon's
        // bottom bar), never the other way round.
        EXPECT_GT(alphaAgrees, pixels * 85 / 100);
        EXPECT_LT(onlyCopyTransparent, pixels / 50);
    }
}
