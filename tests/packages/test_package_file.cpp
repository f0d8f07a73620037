// The package writer: compact indices, the identity of a package read and
// written again, and the texture positions that move with their data.
#include <gtest/gtest.h>

#include <climits>

#include "include_utpackage_data_textures.h"
#include "package_bytes.h"
#include "package_file.h"
#include "written_packages.h"

namespace {

using namespace pkgtest;

TEST(PackageBytes, CompactIndicesTakeTheEngineEncodingAndReadBack) {
    const struct {
        int32_t value;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0, {0x00}},
        {63, {0x3F}},
        {-63, {0xBF}},
        {64, {0x40, 0x01}},
        {-64, {0xC0, 0x01}},
        {8191, {0x7F, 0x7F}},
        {8192, {0x40, 0x80, 0x01}},
        {1048576, {0x40, 0x80, 0x80, 0x01}},
        {134217728, {0x40, 0x80, 0x80, 0x80, 0x01}},
        {INT32_MAX, {0x7F, 0xFF, 0xFF, 0xFF, 0x0F}},
        {-INT32_MAX, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        pkg::ByteBuffer out;
        pkg::appendIndex(out, c.value);
        EXPECT_EQ(out, c.bytes);
        EXPECT_EQ(pkg::indexSize(c.value), c.bytes.size());
        pkg::ByteCursor cursor(out);
        EXPECT_EQ(cursor.index(), c.value);
        EXPECT_EQ(cursor.remaining(), 0u);
    }
    pkg::ByteCursor cut(std::span<const uint8_t>(cases[4].bytes).first(1));
    EXPECT_THROW(cut.index(), pkg::ByteRangeError);
}

TEST(PackageFile, EveryFirstGenerationCorpusPackageIsWrittenBackIdentical) {
    if (!CorpusThere()) GTEST_SKIP() << "corpus not found at " << CorpusRoot();
    const std::vector<std::string> files = FirstGenerationCorpus();
    // Textures, sounds, music, code and maps; versions 68 and 69.
    ASSERT_GE(files.size(), 16u);
    for (const std::string &path : files) {
        SCOPED_TRACE(path);
        const Bytes original = ReadFileBytes(path);
        pkg::PackageFile package;
        std::string error;
        ASSERT_TRUE(pkg::readPackageFile(original, package, error)) << error;
        const std::vector<uint8_t> written = pkg::writePackageFile(package);
        ASSERT_EQ(written.size(), original.size());
        EXPECT_TRUE(written == original);
    }
}

TEST(PackageFile, RefusesWhatItCannotWriteWithAReason) {
    Bytes secondGeneration(64, 0);
    const uint8_t head[] = {0xC1, 0x83, 0x2A, 0x9E, 128, 0, 0, 0};
    std::copy(std::begin(head), std::end(head), secondGeneration.begin());
    Bytes badName = secondGeneration;
    badName[4] = 69;
    badName[12] = 5;  // five names at 56, right after the header: their lengths are 0
    badName[16] = 56;
    badName.resize(100);
    const struct {
        const char *what;
        Bytes bytes;
        const char *reason;
    } cases[] = {
        {"empty", {}, "header: passes the end of the file"},
        {"not a package", Bytes(64, 'x'), "wrong signature"},
        {"second generation", secondGeneration, "not of the first generation"},
        {"bad names", badName, "name table: a name of impossible length"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        pkg::PackageFile package;
        std::string error;
        EXPECT_FALSE(pkg::readPackageFile(c.bytes, package, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// Data that moves (here behind a longer name table) keeps its texture
// levels readable: the stored positions before each level move with it.
TEST(PackageFile, TexturePositionsMoveWithTheirData) {
    if (!CorpusThere()) GTEST_SKIP() << "corpus not found at " << CorpusRoot();
    const std::string original = CorpusRoot() + "/packages/lgd_C4.u";
    pkg::PackageFile package;
    std::string error;
    ASSERT_TRUE(pkg::loadPackageFile(original, package, error)) << error;
    size_t withPositions = 0;
    for (const pkg::PackageExport &e : package.exports) withPositions += !e.filePositions.empty();
    EXPECT_EQ(withPositions, 27u); // each texture, nothing else
    const std::string added = "AnAddedNameThatMovesEverythingBehindIt";
    package.addName(added, 0);
    const uint32_t shift = uint32_t(1 + added.size() + 1 + 4); // length, text, zero, flags
    TTempDir dir;
    const std::string moved = WritePackage(dir, package, "moved.u");

    pkg::TPackageUTX before(original), after(moved);
    ASSERT_TRUE(before.List_Textures() && after.List_Textures());
    ASSERT_EQ(before.TextureCount, after.TextureCount);
    for (int i = 0; i < after.TextureCount; ++i) {
        const pkg::TDataTextureUT *a = before.Texture_Data(i), *b = after.Texture_Data(i);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->MipMaps.size(), b->MipMaps.size());
        for (size_t level = 0; level < b->MipMaps.size(); ++level) {
            const pkg::TDataMipMapUT &m = b->MipMaps[level];
            EXPECT_EQ(m.NextPosition, m.DataPosition + m.DataSize);
            EXPECT_EQ(m.DataPosition - a->MipMaps[level].DataPosition, shift);
        }
    }
    const auto decodedBefore = DecodeAll(original), decodedAfter = DecodeAll(moved);
    ASSERT_EQ(decodedBefore.size(), decodedAfter.size());
    for (size_t i = 0; i < decodedAfter.size(); ++i) {
        const pkg::TBitmap &x = decodedBefore[i].bitmap, &y = decodedAfter[i].bitmap;
        EXPECT_EQ(std::vector<uint8_t>(x.Data(), x.Data() + x.DataSize()),
                  std::vector<uint8_t>(y.Data(), y.Data() + y.DataSize()));
        EXPECT_EQ(x.Palette(), y.Palette());
    }
}

} // namespace

namespace {

TEST(PackageFile, AChangedPackageGetsAFreshGuidAndItsGenerationOrHeritage) {
    for (uint32_t version : {61u, 67u, 68u, 69u}) {
        SCOPED_TRACE(version);
        pkg::PackageFile p;
        p.version = version;
        p.guid = pkg::newGuid();
        p.heritage = {p.guid};
        p.generations = {{1, 2}, {3, 4}};
        p.addName("None", 0);
        p.exports.resize(2);
        const pkg::Guid old = p.guid;
        pkg::markChanged(p);
        EXPECT_NE(p.guid, old);
        if (version >= 68) {
            ASSERT_EQ(p.generations.size(), 1u);
            EXPECT_EQ(p.generations[0].exportCount, 2u);
            EXPECT_EQ(p.generations[0].nameCount, 1u);
        } else {
            EXPECT_EQ(p.heritage, (std::vector<pkg::Guid>{old, p.guid}));
        }
        // Written and read again, the header holds them.
        pkg::PackageFile back;
        std::string error;
        ASSERT_TRUE(pkg::readPackageFile(pkg::writePackageFile(p), back, error)) << error;
        EXPECT_EQ(back.heritage, version >= 68 ? std::vector<pkg::Guid>{} : p.heritage);
        EXPECT_EQ(back.guid, version >= 68 ? p.guid : pkg::Guid{});
        EXPECT_EQ(back.generations.size(), version >= 68 ? 1u : 0u);
    }
}

} // namespace
