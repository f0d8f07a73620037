// Image writers and the export of textures: file layout of each format read
// back by independent readers, names, folders and the write-then-rename.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "file_names.h"
#include "image_readers.h"
#include "image_writers.h"
#include "include_utpackage_utx.h"
#include "test_support.h"
#include "texture_export.h"

using namespace pkgtest;
using pkg::TBitmap;
using pkg::TColorRGBA;
using pkg::TPackageUTX;

namespace {

// A w x h indexed bitmap whose pixels run through the indices, with a
// palette of `colours` entries.
TBitmap IndexedBitmap(uint32_t w, uint32_t h, size_t colours = 256) {
    TBitmap b;
    b.SetIndexed8(w, h);
    // Each index mixes its position with its row, so neighbouring rows differ: for width 4 and 200
    // colours, pixel 5 gets (5 × 37 + 5 / 4) % 200 = 186, and the modulo keeps every index inside
    // the palette.
    for (size_t i = 0; i < b.DataSize(); ++i) b.Data()[i] = uint8_t((i * 37 + i / w) % colours);
    std::vector<TColorRGBA> palette;
    // Entry i is (i, 255 − i, 3i cut to a byte, 255), so entry 0 is pure green, which the BMP test
    // reads at the start of the table, and entry 100 has blue 300 − 256 = 44.
    for (size_t i = 0; i < colours; ++i) palette.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 255});
    b.SetPalette(palette);
    return b;
}

// Compares the reader's RGBA at every pixel with the colour the bitmap resolves through its
// palette; the size checks come first so the loop stays inside both images, and the first mismatch
// stops the test with its coordinates.
void ExpectSamePixels(const TBitmap &expected, const TImage &image) {
    ASSERT_EQ(image.Width, expected.Width());
    ASSERT_EQ(image.Height, expected.Height());
    for (uint32_t y = 0; y < image.Height; ++y)
        for (uint32_t x = 0; x < image.Width; ++x) {
            TColorRGBA c = expected.PixelColor(x, y);
            ASSERT_EQ(image.Pixel(x, y), (std::array<uint8_t, 4>{c.R, c.G, c.B, c.A})) << x << "," << y;
        }
}

// Mean absolute difference per colour channel, alpha left out, as a value from 0 to 255; used for
// lossy JPEG, where exact pixels cannot be expected.
double MeanError(const TBitmap &expected, const TImage &image) {
    double sum = 0;
    for (uint32_t y = 0; y < image.Height; ++y)
        for (uint32_t x = 0; x < image.Width; ++x) {
            TColorRGBA c = expected.PixelColor(x, y);
            auto p = image.Pixel(x, y);
            // Both channels are promoted to int before the subtraction, so 10 − 250 gives −240 and
            // std::abs yields 240 rather than a wrapped byte.
            sum += std::abs(c.R - p[0]) + std::abs(c.G - p[1]) + std::abs(c.B - p[2]);
        }
    return sum / (3.0 * image.Width * image.Height);
}

} // namespace

// The widths cover no padding (width 4), one padding byte (width 7) and three padding bytes
// (widths 1 and 5), since BMP rows are stored in multiples of four bytes.
TEST(ImageWriters, Bmp8KeepsPaletteAndIndicesWithPaddedBottomUpRows) {
    for (uint32_t width : {1u, 4u, 5u, 7u}) {
        SCOPED_TRACE(width);
        TBitmap b = IndexedBitmap(width, 3, 200); // fewer colours than the table holds
        std::vector<uint8_t> file;
        ASSERT_TRUE(pkg::EncodeBmp(b, file));
        // Rounds the row length up to a multiple of four: width 7 gives (7 + 3) / 4 × 4 = 8.
        const uint32_t stride = (width + 3) / 4 * 4;
        // A 14-byte file header, a 40-byte info header and a full table of 256 four-byte entries,
        // though only 200 colours are used, then three padded rows: width 5 gives 14 + 40 + 1024 +
        // 24 = 1102 bytes.
        EXPECT_EQ(file.size(), 14u + 40 + 1024 + stride * 3);
        // Offset 28 is byte 14 of the info header, where the bit count is stored.
        EXPECT_EQ(file[28], 8);                                   // bits per pixel
        // Only the low 16 bits of the little-endian pixel offset at byte 10 are checked; the
        // expected value, 1078, fits in them.
        EXPECT_EQ(file[10] | file[11] << 8, 14 + 40 + 1024);      // pixels after the colour table
        // Table entries are stored as blue, green, red, reserved; palette entry 0 is (0, 255, 0,
        // 255), so byte 55 is its green, and byte 57 must be 0 rather than the palette's alpha.
        EXPECT_EQ(file[14 + 40 + 1], 255);                        // entry 0 is blue, green, red, 0: G = 255
        EXPECT_EQ(file[14 + 40 + 3], 0);
        // Bottom-up: the file's first row is the bitmap's last, then padding zeros.
        const size_t pixels = 14 + 40 + 1024;
        // Row(2) is the last of the three rows, so the pixel data must start with it.
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + pixels, file.begin() + pixels + width),
                  std::vector<uint8_t>(b.Row(2), b.Row(2) + width));
        // The padding bytes after the indices must be zero.
        for (size_t pad = width; pad < stride; ++pad) EXPECT_EQ(file[pixels + pad], 0);
        TImage image;
        ASSERT_TRUE(ReadBmp(file, image)) << image.Error;
        EXPECT_TRUE(image.Paletted);
        // The reader's raw indices match the bitmap's, so the writer kept the indices instead of
        // remapping colours.
        EXPECT_EQ(image.Indices, std::vector<uint8_t>(b.Data(), b.Data() + b.DataSize()));
        ExpectSamePixels(b, image);
    }
}

TEST(ImageWriters, PcxIsZSoftVersion5WithRunsAndTrailingPalette) {
    TBitmap b = IndexedBitmap(9, 4);
    // A long run, a run longer than 63, and single bytes with the top bits set.
    b.SetIndexed8(70, 3);
    // The bitmap is reshaped to 70 × 3 and given its own palette, where entry i is (i, 0, 255 − i,
    // 255); the rows set below decide the encoding.
    std::vector<TColorRGBA> palette(256);
    for (size_t i = 0; i < 256; ++i) palette[i] = {uint8_t(i), 0, uint8_t(255 - i), 255};
    b.SetPalette(palette);
    // A count byte holds at most 63 in its low six bits, so 70 equal bytes become 0xC0|63, 0xC5,
    // then 0xC0|7, 0xC5, which the checks from byte 128 read.
    for (uint32_t x = 0; x < 70; ++x) b.Row(0)[x] = 0xC5;               // one run of 70 = 63 + 7
    // Values 0xC0 to 0xC2 have both top bits set and would be taken for a count, so each of them
    // is written as 0xC1 followed by the value, even though it is not repeated.
    for (uint32_t x = 0; x < 70; ++x) b.Row(1)[x] = uint8_t(0xC0 + x % 3); // singles needing a count byte
    // Indices 0 to 69 stay below 0xC0 and differ from their neighbours, so this row is written
    // byte for byte.
    for (uint32_t x = 0; x < 70; ++x) b.Row(2)[x] = uint8_t(x);
    std::vector<uint8_t> file;
    ASSERT_TRUE(pkg::EncodePcx(b, file));
    // Header layout: a 0x0A marker, version 5, encoding 1 for run-length, and 8 bits per pixel;
    // byte 65 holds the plane count and bytes 66–67 the little-endian bytes per scan line.
    EXPECT_EQ(file[0], 0x0A);
    EXPECT_EQ(file[1], 5);  // version
    EXPECT_EQ(file[2], 1);  // RLE
    EXPECT_EQ(file[3], 8);  // bits per pixel
    EXPECT_EQ(file[65], 1); // planes
    EXPECT_EQ(file[66] | file[67] << 8, 70);
    // Pixel data starts right after the 128-byte header.
    EXPECT_EQ(file[128], 0xC0 | 63);
    EXPECT_EQ(file[129], 0xC5);
    EXPECT_EQ(file[130], 0xC0 | 7);
    // The 768-byte palette (256 × 3) ends the file and is preceded by a 0x0C marker byte.
    EXPECT_EQ(file[file.size() - 769], 0x0C);
    TImage image;
    ASSERT_TRUE(ReadPcx(file, image)) << image.Error;
    EXPECT_EQ(image.Indices, std::vector<uint8_t>(b.Data(), b.Data() + b.DataSize()));
    ExpectSamePixels(b, image);

    TBitmap odd = IndexedBitmap(5, 2); // scan lines have an even length
    ASSERT_TRUE(pkg::EncodePcx(odd, file));
    // Width 5 rounds up to 6 stored bytes; the reader must drop the extra byte and still return 5
    // pixels per row.
    EXPECT_EQ(file[66] | file[67] << 8, 6);
    // Assigning a fresh TImage clears what the first read left, so stale fields cannot make this
    // check pass.
    ASSERT_TRUE(ReadPcx(file, image = TImage{})) << image.Error;
    ExpectSamePixels(odd, image);
}

TEST(ImageWriters, PngIsPalettedWithTheSameIndicesAndOptionalTransparency) {
    TBitmap b = IndexedBitmap(13, 5, 100);
    std::vector<uint8_t> file;
    ASSERT_TRUE(pkg::EncodePng(b, file));
    TImage image;
    ASSERT_TRUE(ReadPng(file, image)) << image.Error;
    EXPECT_TRUE(image.Paletted);
    EXPECT_EQ(image.BitsPerPixel, 8);
    // At least the 100 used colours are stored; the writer may store more entries than the bitmap
    // uses.
    EXPECT_GE(image.Palette.size(), 100u);
    // Without a transparent index, no alpha entries are read back.
    EXPECT_TRUE(image.PaletteAlpha.empty());
    EXPECT_EQ(image.Indices, std::vector<uint8_t>(b.Data(), b.Data() + b.DataSize()));
    ExpectSamePixels(b, image);

    // Marking index 0 transparent must give exactly one alpha entry, for index 0 with value 0, and
    // none for the opaque indices after it.
    b.SetTransparentIndex(0);
    ASSERT_TRUE(pkg::EncodePng(b, file));
    ASSERT_TRUE(ReadPng(file, image = TImage{})) << image.Error;
    ASSERT_EQ(image.PaletteAlpha.size(), 1u);
    EXPECT_EQ(image.PaletteAlpha[0], 0);
    ExpectSamePixels(b, image); // index 0 reads back with alpha 0
}

TEST(ImageWriters, JpegEncodesRgbAtTheChosenQuality) {
    TBitmap b = IndexedBitmap(64, 48);
    for (uint32_t y = 0; y < 48; ++y) // smooth content, so quality shows in size and error
        for (uint32_t x = 0; x < 64; ++x) b.Row(y)[x] = uint8_t(x * 2 + y);
    // Indices x × 2 + y run from 0 to 126 + 47 = 173 and change by one or two between neighbours;
    // the same bitmap is encoded at three qualities.
    std::vector<uint8_t> low, high, clamped;
    ASSERT_TRUE(pkg::EncodeJpeg(b, 5, low));
    ASSERT_TRUE(pkg::EncodeJpeg(b, 95, high));
    // Quality 1000 lies outside the range and is clamped rather than refused, so its output is
    // compared with quality 95.
    ASSERT_TRUE(pkg::EncodeJpeg(b, 1000, clamped));
    EXPECT_LT(low.size(), high.size());
    EXPECT_GT(clamped.size(), high.size()); // clamped to 100
    TImage image;
    ASSERT_TRUE(ReadJpeg(high, image)) << image.Error;
    // The JPEG holds three colour channels and no palette, so pixels are compared by mean error
    // rather than exactly.
    EXPECT_EQ(image.Channels, 3);
    EXPECT_EQ(image.Width, 64u);
    // The average error is under 4 of 255 per channel at quality 95.
    EXPECT_LT(MeanError(b, image), 4.0);
    TImage rough;
    ASSERT_TRUE(ReadJpeg(low, rough));
    // The quality-5 file is smaller than the quality-95 file and further from the source.
    EXPECT_GT(MeanError(b, rough), MeanError(b, image));
}

TEST(ImageWriters, EmptyBitmapsAreRefused) {
    TBitmap empty;
    std::vector<uint8_t> out{1, 2, 3};
    EXPECT_FALSE(pkg::EncodeBmp(empty, out));
    // A refused BMP encode also empties the output buffer; the other encoders are only checked for
    // returning false.
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(pkg::EncodePcx(empty, out));
    EXPECT_FALSE(pkg::EncodePng(empty, out));
    EXPECT_FALSE(pkg::EncodeJpeg(empty, 50, out));
}

// Each case shows one rule: path separators, controls and the characters < > : " | ? * become
// underscores, as do names made only of dots and trailing dots or spaces, while a dot inside a
// name or at its start stays.
TEST(FileNames, SanitisingKeepsNamesInsideTheFolderAndVisible) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Brick", "Brick"},
        {"", "_"},
        {".", "_"},
        {"..", "__"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"a\\b", "a_b"},
        {"tab\there\x7f", "tab_here_"},
        {"a<b>c:d\"e|f?g*h", "a_b_c_d_e_f_g_h"},
        {"trailing. ", "trailing__"},
        {"caf\xE9", "caf\xC3\xA9"},     // Latin-1 to UTF-8
        {"caf\xC3\xA9", "caf\xC3\xA9"}, // UTF-8 kept as it is, not encoded twice
        {"\xE6\x9D\xB1", "\xE6\x9D\xB1"},
        {"c1\x85", "c1_"},
        {"c1\xC2\x85", "c1_"},         // the same control in UTF-8
        {".hidden", ".hidden"},
    };
    // Bytes that are not valid UTF-8 are read as Latin-1 and re-encoded, so a lone 0xE9 becomes C3
    // A9; valid UTF-8 is kept, and the C1 control 0x85 is replaced whichever way it arrives.
    for (const Case &c : cases) EXPECT_EQ(pkg::safeFileName(c.in), c.out) << c.in;
    std::string longName(400, 'x');
    // 400 single-byte characters are cut to exactly the stem limit.
    EXPECT_EQ(pkg::safeFileName(longName).size(), pkg::kMaxFileStemBytes);
    std::string accents(200, '\xE9'); // two bytes each: cut on a character boundary
    EXPECT_EQ(pkg::safeFileName(accents).size(), pkg::kMaxFileStemBytes);
    // With a limit of 7, three two-byte characters use 6 bytes and a fourth would need 8, so the
    // cut lands at 6 rather than inside a character.
    EXPECT_EQ(pkg::safeFileName(accents, 7).size(), 6u);
}

TEST(FileNames, WriteReplacesThroughATemporaryFileAndCleansUpOnFailure) {
    // Files of an export are written by the plan's writeFile.
    TTempDir dir;
    // An output root, default options and one package; the package's folder is its file stem, so
    // the files of package 0 land in root/A.
    pkg::ExportPlan plan(dir.Path.string(), {}, {"/p/A.utx"});
    std::string target = dir.File("A/a.bin");
    // The arguments are the package index, the file stem, the ending and the bytes; the result
    // holds the final path.
    pkg::ExportResult r = plan.writeFile(0, "a", ".bin", std::vector<uint8_t>{1, 2, 3});
    ASSERT_TRUE(r.written()) << r.reason;
    EXPECT_EQ(r.file, target);
    // Writing the same name again replaces the content, and the listing below shows no temporary
    // file beside it.
    r = plan.writeFile(0, "a", ".bin", std::vector<uint8_t>{4, 5});
    ASSERT_TRUE(r.written()) << r.reason;
    EXPECT_EQ(ReadFileBytes(target), (std::vector<uint8_t>{4, 5}));
    EXPECT_EQ(FilesBelow(dir.Path), std::vector<std::string>{"A/a.bin"});

    std::filesystem::create_directory(dir.Path / "A" / "taken.bin"); // rename onto a folder fails
    r = plan.writeFile(0, "taken", ".bin", std::vector<uint8_t>{1});
    // The failure is CannotWrite, the reason names the file, and the temporary file written before
    // the rename is removed.
    EXPECT_EQ(r.status, pkg::ExportStatus::CannotWrite);
    EXPECT_NE(r.reason.find("taken.bin"), std::string::npos);
    EXPECT_EQ(FilesBelow(dir.Path), std::vector<std::string>{"A/a.bin"}); // no temporary left
}

// Builds one package, Foo.utx, with a palette and six textures in this order: 0 Brick (7 × 5), 1
// Empty with no level, 2 brick, 3 Brick, 4 ../Escape and 5 Brick_2; the tests refer to the
// textures by these indices.
class TextureExport : public ::testing::Test {
protected:
    void SetUp() override {
        TPackageWriter w(69);
        Colours = TestPalette(256);
        int32_t pal = AddPalette(w, "Pal", Colours);
        Pixels = Bytes(7 * 5);
        // Pixel i is i × 11 + 190 cut to a byte, so the values wrap: pixel 0 is 190 and pixel 6 is
        // 256 → 0, which gives both high and low indices.
        for (size_t i = 0; i < Pixels.size(); ++i) Pixels[i] = uint8_t(i * 11 + 190);
        AddTexture(w, "Brick", pal, {{7, 5, Pixels}});
        AddTexture(w, "Empty", pal, {});
        AddTexture(w, "brick", pal, {{1, 1, {1}}}); // same name but for case
        AddTexture(w, "Brick", pal, {{1, 1, {2}}}); // same name
        AddTexture(w, "../Escape", pal, {{1, 1, {3}}});
        AddTexture(w, "Brick_2", pal, {{1, 1, {4}}}); // the name a duplicate would get
        Package = std::make_unique<TPackageUTX>(Dir.Write(w, "Foo.utx"));
        // Textures and palettes are listed here, before any test decodes or exports.
        ASSERT_TRUE(Package->List_Textures());
        ASSERT_TRUE(Package->List_Palettes());
    }
    // Decodes texture 0 as the reference; it uses EXPECT rather than ASSERT because gtest's ASSERT
    // macros only work in functions returning void.
    TBitmap Expected() {
        TBitmap b;
        EXPECT_TRUE(Package->Texture_Decode(0, b));
        return b;
    }
    TTempDir Dir;
    std::vector<std::array<uint8_t, 4>> Colours;
    Bytes Pixels;
    std::unique_ptr<TPackageUTX> Package;
};

TEST_F(TextureExport, EachFormatLandsInThePackageFolderAndReadsBack) {
    const std::string out = Dir.File("Export");
    struct Case {
        uint8_t format;
        const char *file;
    } cases[] = {{pkg::efBmp, "Brick.bmp"}, {pkg::efJpeg, "Brick.jpg"}, {pkg::efPcx, "Brick.pcx"}, {pkg::efPng, "Brick.png"}};
    TBitmap expected = Expected();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // Each pass exports only texture 0, at quality 75, into the same root, so the four files
        // accumulate in out/Foo and are listed together at the end.
        const TExported exported = ExportPackage(*Package, out, c.format, 75, {0});
        ASSERT_EQ(exported.Tally.written, 1u) << exported.FirstError;
        TImage image;
        // The folder is the package's stem, Foo, and the file is the texture's name with the
        // format's ending.
        ASSERT_TRUE(ReadImageFile(out + "/Foo/" + c.file, image)) << image.Error;
        if (c.format == pkg::efJpeg) {
            EXPECT_EQ(image.Width, 7u); // colour accuracy: ImageWriters and the corpus test
            EXPECT_EQ(image.Height, 5u);
        } else {
            ExpectSamePixels(expected, image);
            // The stored indices are those of the package, not a re-quantisation.
            EXPECT_EQ(image.Indices, Pixels);
        }
    }
    EXPECT_EQ(FilesBelow(out), (std::vector<std::string>{"Foo/Brick.bmp", "Foo/Brick.jpg", "Foo/Brick.pcx", "Foo/Brick.png"}));
}

TEST_F(TextureExport, WholePackageGivesEveryTextureItsOwnFileInsideTheFolder) {
    const std::string out = Dir.File("All");
    // "Empty" has no level, as a server install leaves a texture: passed by, not a failure.
    const TExported all = ExportPackage(*Package, out, pkg::efPng);
    // The stripped texture supplies the first error message but is counted as stripped, not
    // failed.
    EXPECT_EQ(all.FirstError, "Empty: no pixel data (stripped)");
    EXPECT_EQ(all.Tally.stripped, 1u);
    EXPECT_EQ(all.Tally.failed(), 0u);
    // Names differing only in case count as equal; a taken "_2" moves on.
    EXPECT_EQ(FilesBelow(out), (std::vector<std::string>{"Foo/.._Escape.png", "Foo/Brick.png", "Foo/Brick_2_2.png",
                                                         "Foo/Brick_3.png", "Foo/brick_2.png"}));
    // A texture keeps its name when exported alone.
    EXPECT_EQ(ExportPackage(*Package, Dir.File("Alone"), pkg::efPng, 50, {3}).Files[0], Dir.File("Alone/Foo/Brick_3.png"));
    // Textures 3 and 5 exported alone get Brick_3 and Brick_2_2, so names are decided over the
    // whole package rather than the chosen items. Trace: Brick keeps its name; brick meets it
    // without regard to case and becomes brick_2; the second Brick becomes Brick_3; ../Escape has
    // its slash replaced; Brick_2 finds brick_2 taken and becomes Brick_2_2.
    EXPECT_EQ(ExportPackage(*Package, Dir.File("Alone"), pkg::efPng, 50, {5}).Files[0], Dir.File("Alone/Foo/Brick_2_2.png"));
    TImage image;
    // Brick_3 is texture 3, whose single pixel is index 2.
    ASSERT_TRUE(ReadImageFile(out + "/Foo/Brick_3.png", image));
    EXPECT_EQ(image.Indices, Bytes{2});
}

TEST_F(TextureExport, NothingIsWrittenForUndecodableTexturesOrUnknownFormats) {
    const std::string out = Dir.File("None");
    // Texture 1 has no level, so it is counted as stripped.
    EXPECT_EQ(ExportPackage(*Package, out, pkg::efBmp, 50, {1}).Tally.stripped, 1u);
    // An index past the end has no name, so the message uses #99.
    EXPECT_EQ(ExportPackage(*Package, out, pkg::efBmp, 50, {99}).FirstError, "#99: no such texture");
    // Format 0 is not in the table; the message names the texture.
    EXPECT_EQ(ExportPackage(*Package, out, 0, 50, {0}).FirstError, "Brick: unknown export format 0");
    EXPECT_FALSE(std::filesystem::exists(out)); // not even the folder
}

TEST_F(TextureExport, FolderFollowsTheFileNameWithoutItsExtension) {
    // The folder is the root plus the file name without its last extension; .utx leaves an empty
    // stem, which is written as _.
    for (const auto &[file, folder] : {std::pair{"Foo.utx", "/x/Foo"}, std::pair{"NoExtension", "/x/NoExtension"},
                                       std::pair{"My.Pack.u", "/x/My.Pack"}, std::pair{".utx", "/x/_"}}) {
        pkg::ExportPlan alone("/x", {}, {Dir.File(file)});
        EXPECT_EQ(alone.folderOf(0), folder) << file;
    }
    // Folders of a command with several packages: ExportPlan (below).
    pkg::ExportPlan plan("/x", {}, {Package->FullPath, Dir.File("Foo.u")});
    // Foo.utx and Foo.u share the stem Foo, so each takes its whole file name.
    EXPECT_EQ(plan.folderOf(0), "/x/Foo.utx");
}

TEST_F(TextureExport, AnExistingFileIsReplacedAndAFailedWriteLeavesNoTrace) {
    const std::string out = Dir.File("Replace");
    // An old file with other content sits where Brick.bmp will be written.
    std::filesystem::create_directories(out + "/Foo");
    std::ofstream(out + "/Foo/Brick.bmp") << "old";
    // The old file is replaced, and what is there now reads as a BMP.
    ASSERT_EQ(ExportPackage(*Package, out, pkg::efBmp, 50, {0}).Tally.written, 1u);
    TImage image;
    EXPECT_TRUE(ReadImageFile(out + "/Foo/Brick.bmp", image)) << image.Error;

    std::filesystem::create_directories(out + "/Foo/Brick.pcx"); // cannot be replaced
    const std::string error = ExportPackage(*Package, out, pkg::efPcx, 50, {0}).FirstError;
    EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
    // The failure leaves only the earlier BMP and no temporary file.
    EXPECT_EQ(FilesBelow(out), std::vector<std::string>{"Foo/Brick.bmp"});
}
