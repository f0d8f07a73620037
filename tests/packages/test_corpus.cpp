// The real packages of the shared corpus: every package opens (or is refused
// with a reason), every texture is listed, decoded and exported, and the
// written files show the palette colours of the indices stored in the file.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>

#include "image_readers.h"
#include "include_utpackage_utx.h"
#include "test_support.h"

using namespace pkgtest;
using pkg::TPackageUTX;

namespace {

struct TCorpusPackage {
    const char *file;
    int textures; // -1: the package is refused
};

const TCorpusPackage kCorpus[] = {
    {"eliot_TestUC1.u", 0},        {"eliot_TestUC2.u", 0},  {"eliot_TestUC3.u", -1},
    {"lgd_C4.u", 27},              {"lgd_1HH-TestBox-Large.unr", 0},
    {"lgd_DeveloperMutator.u", 0}, {"deusex_OpenDX.u", 9},  {"pd_U_SkullRifle_rc.u", 4},
};

bool CorpusPresent() { return std::filesystem::is_directory(CorpusPackages()); }

// What the file itself says texture i looks like: its level-0 indices and
// palette colours, read straight from the bytes at the recorded positions.
struct TRawTexture {
    uint32_t Width = 0, Height = 0;
    Bytes Indices;
    std::vector<std::array<uint8_t, 3>> Palette;
    std::array<uint8_t, 3> Colour(size_t pixel) const {
        uint8_t index = Indices[pixel];
        return index < Palette.size() ? Palette[index] : std::array<uint8_t, 3>{0, 0, 0};
    }
};

TRawTexture RawTexture(TPackageUTX &p, int i, const Bytes &file) {
    TRawTexture raw;
    pkg::TDataTextureUT *data = p.Texture_Data(i);
    const pkg::TDataMipMapUT &mip = data->MipMaps[0];
    raw.Width = mip.Width;
    raw.Height = mip.Height;
    raw.Indices.assign(file.begin() + mip.DataPosition, file.begin() + mip.DataPosition + mip.Width * mip.Height);
    if (data->PaletteData) {
        size_t at = data->PaletteData->ColorPosition;
        for (int c = 0; c < std::min(data->PaletteData->ColorCount, 256); ++c, at += 4)
            raw.Palette.push_back({file[at], file[at + 1], file[at + 2]});
    } else {
        for (int c = 0; c < 256; ++c) raw.Palette.push_back({uint8_t(c), uint8_t(c), uint8_t(c)});
    }
    return raw;
}

} // namespace

TEST(Corpus, EveryPackageOpensOrIsRefusedWithAReason) {
    if (!CorpusPresent()) GTEST_SKIP() << "corpus not found at " << CorpusPackages();
    for (const TCorpusPackage &c : kCorpus) {
        SCOPED_TRACE(c.file);
        TPackageUTX p(CorpusPackages() + "/" + c.file);
        if (c.textures < 0) {
            EXPECT_FALSE(p.Load_Header());
            EXPECT_FALSE(p.ErrorText.empty());
            EXPECT_FALSE(p.List_Textures());
            continue;
        }
        ASSERT_TRUE(p.Load_Header()) << p.ErrorText;
        ASSERT_TRUE(p.Load_Tables()) << p.ErrorText;
        ASSERT_TRUE(p.List_Textures()) << p.ErrorText;
        ASSERT_TRUE(p.List_Palettes()) << p.ErrorText;
        EXPECT_EQ(p.TextureCount, c.textures);
        EXPECT_EQ(size_t(p.Header.NameCount), p.Names.size());
        EXPECT_EQ(size_t(p.Header.ExportCount), p.ExportTable.size());
        for (const auto *entry : p.Textures) EXPECT_TRUE(entry->DataValid) << p.Name_Get(entry->ObjectName);
        for (const auto *entry : p.Palettes) EXPECT_TRUE(entry->DataValid) << p.Name_Get(entry->ObjectName);
    }
}

TEST(Corpus, P8TexturesDecodeToTheStoredIndicesAndPaletteColours) {
    if (!CorpusPresent()) GTEST_SKIP() << "corpus not found at " << CorpusPackages();
    int decoded = 0;
    for (const TCorpusPackage &c : kCorpus) {
        if (c.textures <= 0) continue;
        const std::string path = CorpusPackages() + "/" + c.file;
        const Bytes file = ReadFileBytes(path);
        TPackageUTX p(path);
        ASSERT_TRUE(p.List_Textures());
        ASSERT_TRUE(p.List_Palettes());
        for (int i = 0; i < p.TextureCount; ++i) {
            SCOPED_TRACE(std::string(c.file) + ": " + p.Texture_Caption(i));
            pkg::TTextureInfoUT info;
            ASSERT_TRUE(p.Texture_Info(i, info));
            pkg::TBitmap b;
            if (info.Format != pkg::TTextureFormatUT::P8) {
                EXPECT_FALSE(p.Texture_Decode(i, b));
                continue;
            }
            ASSERT_TRUE(p.Texture_Decode(i, b));
            TRawTexture raw = RawTexture(p, i, file);
            ASSERT_EQ(b.Width(), raw.Width);
            EXPECT_EQ(Bytes(b.Data(), b.Data() + b.DataSize()), raw.Indices);
            EXPECT_TRUE(p.Texture_Data(i)->PaletteData != nullptr); // every corpus texture names its palette
            for (size_t px = 0; px < raw.Indices.size(); px += 97) {
                pkg::TColorRGBA col = b.PixelColor(uint32_t(px % raw.Width), uint32_t(px / raw.Width));
                ASSERT_EQ((std::array<uint8_t, 3>{col.R, col.G, col.B}), raw.Colour(px));
            }
            ++decoded;
        }
    }
    EXPECT_EQ(decoded, 27 + 9 + 1);
}

TEST(Corpus, ExportedFilesShowTheStoredColoursInEveryFormat) {
    if (!CorpusPresent()) GTEST_SKIP() << "corpus not found at " << CorpusPackages();
    TTempDir out;
    for (const TCorpusPackage &c : kCorpus) {
        if (c.textures <= 0) continue;
        const std::string path = CorpusPackages() + "/" + c.file;
        const Bytes file = ReadFileBytes(path);
        TPackageUTX p(path);
        ASSERT_TRUE(p.List_Textures());
        ASSERT_TRUE(p.List_Palettes());
        for (uint8_t format : {pkg::efBmp, pkg::efJpeg, pkg::efPcx, pkg::efPng}) {
            p.ExportFormat = format;
            p.JpegQuality = 90;
            p.Export_AllTextures(out.Path.string());
        }
        for (int i = 0; i < p.TextureCount; ++i) {
            pkg::TTextureInfoUT info;
            ASSERT_TRUE(p.Texture_Info(i, info));
            if (info.Format != pkg::TTextureFormatUT::P8) continue;
            TRawTexture raw = RawTexture(p, i, file);
            const std::string stem = p.Export_TargetDirectory(out.Path.string()) + "/" + p.Export_FileStem(i);
            for (const char *ending : {".bmp", ".pcx", ".png", ".jpg"}) {
                SCOPED_TRACE(stem + ending);
                TImage image;
                ASSERT_TRUE(ReadImageFile(stem + ending, image)) << image.Error;
                ASSERT_EQ(image.Width, raw.Width);
                ASSERT_EQ(image.Height, raw.Height);
                double error = 0;
                for (size_t px = 0; px < raw.Indices.size(); ++px) {
                    auto got = image.Pixel(uint32_t(px % raw.Width), uint32_t(px / raw.Width));
                    auto want = raw.Colour(px);
                    if (std::string(ending) == ".jpg") {
                        for (int ch = 0; ch < 3; ++ch) error += std::abs(int(got[size_t(ch)]) - int(want[size_t(ch)]));
                    } else {
                        ASSERT_EQ((std::array<uint8_t, 3>{got[0], got[1], got[2]}), want) << "pixel " << px;
                    }
                }
                if (std::string(ending) == ".jpg") {
                    EXPECT_LT(error / (3.0 * double(raw.Indices.size())), 12.0);
                }
            }
        }
    }
}
