// True-colour and masked textures: the grid draws what the reader decodes,
// transparent texels over the cell's black, and every export format of the
// browser writes those pixels. Generated packages of both engine
// generations, and the real packages of the corpus.
#include "browser_fixture.h"
#include "qt_image_readers.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QFileInfo>
#include <QListWidget>
#include <QScrollBar>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "include_utpackage_utx.h"
#include "texture_export.h"

namespace browser_test {
namespace {

constexpr int kPitchX = 129; // 128 and a grid line
constexpr int kPitchY = 161; // 160 and a grid line
constexpr int kBand = 16;
constexpr int kPicture = 128; // the picture area of a cell is square
constexpr int kJpegQuality = 90;

// Format numbers as the packages store them.
constexpr int kDxt1 = 3;        // both generations
constexpr int kRgba8 = 5;       // both generations
constexpr int kDxt5Later = 8;   // version 128
constexpr int kL8Later = 9;     // version 128

void Le16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Le32(std::vector<uint8_t> &out, uint32_t v) {
    Le16(out, v & 0xFFFF);
    Le16(out, v >> 16);
}

uint16_t Rgb565(int r, int g, int b) { return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); }

// Varied but repeatable bits for a block.
uint32_t Scramble(int bx, int by, uint32_t salt) {
    uint32_t v = static_cast<uint32_t>(bx) * 0x9E3779B1u ^ static_cast<uint32_t>(by) * 0x85EBCA77u ^ salt * 0xC2B2AE3Du;
    v ^= v >> 15;
    v *= 0x2C1B3C6Du;
    v ^= v >> 12;
    return v;
}

// DXT1 with its 1-bit alpha: every other block is in the three-colour mode,
// whose index 3 is transparent. Block (0, 0) is one of those; its top row
// holds, from the left: transparent, the mean of its ends (128, 0, 124),
// its second end (255, 0, 41) and its first end (0, 0, 206).
std::vector<uint8_t> Dxt1Blocks(int width, int height) {
    std::vector<uint8_t> out;
    for (int by = 0; by < (height + 3) / 4; ++by) {
        for (int bx = 0; bx < (width + 3) / 4; ++bx) {
            const uint16_t low = Rgb565((bx * 37) & 127, (by * 53) & 255, 200); // red below 128: always the smaller
            const uint16_t high = Rgb565(250, (bx * by * 11) & 255, 40);
            const bool threeColours = (bx + by) % 2 == 0;
            Le16(out, threeColours ? low : high);
            Le16(out, threeColours ? high : low);
            Le32(out, bx == 0 && by == 0 ? 0x1B1B1B1Bu : Scramble(bx, by, 1));
        }
    }
    return out;
}

// DXT5: an alpha block (two ends and 3-bit indices) before a colour block.
// With checker set, texels alternate between opaque white and transparent
// red, so a picture shrunk by half must come out grey: red that leaks
// through means the scaling mixed colours without their alpha.
std::vector<uint8_t> Dxt5Blocks(int width, int height, bool checker) {
    std::vector<uint8_t> out;
    for (int by = 0; by < (height + 3) / 4; ++by) {
        for (int bx = 0; bx < (width + 3) / 4; ++bx) {
            uint64_t alphaBits = 0;
            uint32_t colourBits = 0;
            if (checker) {
                for (int p = 0; p < 16; ++p) {
                    const uint32_t odd = static_cast<uint32_t>((p % 4 + p / 4) % 2);
                    alphaBits |= uint64_t(odd) << (3 * p); // 0: first end (255), 1: second end (0)
                    colourBits |= odd << (2 * p);          // 0: white, 1: red
                }
                out.push_back(255);
                out.push_back(0);
            } else {
                const uint32_t ends = Scramble(bx, by, 2);
                out.push_back(static_cast<uint8_t>(ends));
                out.push_back(static_cast<uint8_t>(ends >> 8));
                alphaBits = (uint64_t(Scramble(bx, by, 3)) << 16 | (ends >> 16)) & 0xFFFFFFFFFFFFull;
                colourBits = Scramble(bx, by, 4);
            }
            for (int i = 0; i < 6; ++i) out.push_back(static_cast<uint8_t>(alphaBits >> (8 * i)));
            Le16(out, checker ? 0xFFFF : Rgb565((bx * 29) & 255, 180, (by * 41) & 255));
            Le16(out, checker ? 0xF800 : Rgb565(30, (bx * by * 7) & 255, 90));
            Le32(out, colourBits);
        }
    }
    return out;
}

// RGBA8 as stored: blue, green, red, alpha; alpha runs through all values.
std::vector<uint8_t> Bgra8(int width, int height) {
    std::vector<uint8_t> out;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            out.push_back(static_cast<uint8_t>(x * 8));
            out.push_back(static_cast<uint8_t>(y * 8));
            out.push_back(static_cast<uint8_t>(x * y));
            out.push_back(static_cast<uint8_t>(x * 5 + y * 3));
        }
    }
    return out;
}

// Textures of the later generation in every true-colour shape the grid meets:
// the picture's own size, growing and shrinking.
TPackageMaker LaterGenerationPackage() {
    TPackageMaker maker;
    maker.Version = 128;
    maker.AddRawTexture("Dxt1Alpha", 128, 128, kDxt1, Dxt1Blocks(128, 128));
    maker.AddRawTexture("Dxt5", 128, 128, kDxt5Later, Dxt5Blocks(128, 128, false));
    maker.AddRawTexture("Rgba8", 128, 128, kRgba8, Bgra8(128, 128));
    maker.AddRawTexture("Rgba8Small", 32, 32, kRgba8, Bgra8(32, 32));
    std::vector<uint8_t> grey;
    for (int i = 0; i < 128 * 128; ++i) grey.push_back(static_cast<uint8_t>(i % 128 + i / 128));
    maker.AddRawTexture("Grey", 128, 128, kL8Later, grey);
    maker.AddRawTexture("Dxt5Checker", 256, 256, kDxt5Later, Dxt5Blocks(256, 256, true));
    maker.AddRawTexture("Dxt1Tiny", 2, 2, kDxt1, Dxt1Blocks(2, 2)); // the corner of one block
    return maker;
}

// First generation: one P8 texture masked and one not, over a palette whose
// entry 0 is bright green, a texture that only has its DXT1 copy, and a
// single texel.
TPackageMaker FirstGenerationPackage() {
    TPackageMaker maker;
    const int palette = maker.AddPalette("Pal", [](int i) { return i == 0 ? 0x00FF00 : (i << 16) | (255 - i); });
    auto pattern = [](int x, int y) { return (x / 4 + y / 4) % 3 == 0 ? 0 : 1 + (x * 7 + y * 3) % 255; };
    maker.AddTexture("Masked", 64, 64, palette, pattern);
    maker.Textures.back().Masked = true;
    maker.AddTexture("Unmasked", 64, 64, palette, pattern);
    maker.AddRawTexture("CopyDxt1", 64, 64, -1, Dxt1Blocks(64, 64));
    maker.Textures.back().CompFormat = kDxt1;
    maker.AddTexture("Dot", 1, 1, palette, [](int, int) { return 200; }); // rows of one byte
    return maker;
}

// What the grid must show for a decoded texture: the picture stretched to
// 128 x 128 without keeping the aspect, texel by texel where it grows, each
// block of texels averaged with its alpha where it shrinks, over black.
// Alpha 0 marks pixels over nothing but transparent texels.
// Whole-number ratios only, which is what every texture here has.
QImage ExpectedPicture(const pkg::TBitmap &bitmap) {
    const int w = static_cast<int>(bitmap.Width()), h = static_cast<int>(bitmap.Height());
    EXPECT_TRUE((w % kPicture == 0 || kPicture % w == 0) && (h % kPicture == 0 || kPicture % h == 0)) << w << "x" << h;
    const int fx = std::max(1, w / kPicture), fy = std::max(1, h / kPicture);
    QImage out(kPicture, kPicture, QImage::Format_ARGB32);
    for (int y = 0; y < kPicture; ++y) {
        for (int x = 0; x < kPicture; ++x) {
            const int sx = w >= kPicture ? x * fx : x * w / kPicture;
            const int sy = h >= kPicture ? y * fy : y * h / kPicture;
            double r = 0, g = 0, b = 0;
            bool covered = false;
            for (int dy = 0; dy < fy; ++dy) {
                for (int dx = 0; dx < fx; ++dx) {
                    const pkg::TColorRGBA c = bitmap.PixelColor(uint32_t(sx + dx), uint32_t(sy + dy));
                    r += c.R * c.A / 255.0;
                    g += c.G * c.A / 255.0;
                    b += c.B * c.A / 255.0;
                    covered = covered || c.A > 0;
                }
            }
            const double n = fx * fy;
            out.setPixel(x, y, qRgba(int(std::lround(r / n)), int(std::lround(g / n)), int(std::lround(b / n)),
                                     covered ? 255 : 0));
        }
    }
    return out;
}

int ChannelDifference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

QRgb Rgba(const pkg::TColorRGBA &c) { return qRgba(c.R, c.G, c.B, c.A); }

struct TFormat {
    int Item; // in the file-format window
    const char *Ending;
};
constexpr TFormat kFormats[] = {{1, "bmp"}, {2, "pcx"}, {3, "jpg"}, {4, "png"}};

class TrueColour : public BrowserTest {
protected:
    // The two generated packages, both selected, in a grid 3 columns wide.
    void OpenGeneratedPackages() {
        ClickPluginsMenu();
        const QString folder = MakeFolder("truecolour");
        Later = WritePackage(folder, "later.utx", LaterGenerationPackage());
        First = WritePackage(folder, "first.utx", FirstGenerationPackage());
        Scan(folder);
        SetGridWidth(400);
        Action("Action_SelectAll")->trigger();
        ASSERT_EQ(GridProperty("ColCount"), 3);
    }

    // The picture area of the cell of a texture index, scrolled into view.
    QImage CellPicture(int index) {
        const int cols = GridProperty("ColCount");
        QScrollBar *bar = Grid()->verticalScrollBar();
        bar->setValue(index / cols * kPitchY);
        const int top = index / cols * kPitchY - bar->value();
        return GrabGrid().copy(index % cols * kPitchX, top + kBand, kPicture, kPicture);
    }

    // Every texture of reader's package drawn as it decodes, from grid index first.
    void ExpectCellsAsDecoded(pkg::TPackageUTX &reader, int first) {
        for (int i = 0; i < reader.TextureCount; ++i) {
            SCOPED_TRACE(reader.Texture_Caption(i));
            pkg::TBitmap bitmap;
            ASSERT_TRUE(reader.Texture_Decode(i, bitmap));
            const QImage drawn = CellPicture(first + i);
            const QImage expected = ExpectedPicture(bitmap);
            int worst = 0, lit = 0, expectedLit = 0;
            QPoint worstAt;
            for (int y = 0; y < kPicture; ++y) {
                for (int x = 0; x < kPicture; ++x) {
                    const QRgb want = expected.pixel(x, y), got = drawn.pixel(x, y);
                    // Black exactly where only transparent texels lie under the
                    // pixel; elsewhere rounding of the alpha blend and the averaging.
                    const int difference =
                        qAlpha(want) == 0 ? ((got & 0xFFFFFF) != 0 ? 255 : 0) : ChannelDifference(want, got);
                    if (difference > worst) {
                        worst = difference;
                        worstAt = QPoint(x, y);
                    }
                    lit += (got & 0xFFFFFF) != 0;
                    expectedLit += (want & 0xFFFFFF) != 0;
                }
            }
            EXPECT_LE(worst, 2) << "at " << worstAt.x() << "," << worstAt.y() << " drew " << std::hex
                                << drawn.pixel(worstAt) << " for " << expected.pixel(worstAt);
            if (expectedLit > 0) {
                EXPECT_GT(lit, 0) << "the picture stayed empty";
            }
        }
    }

    // Runs "Export this &package..." on a list row.
    void ExportRow(const QString &fileName, int item, const QString &target) {
        const int row = static_cast<int>(Rows().indexOf(fileName));
        ASSERT_GE(row, 0) << fileName.toStdString();
        ClickRow(row, Qt::RightButton);
        ExpectExportTarget(item, target);
        Action("MenuItem_ExportPackage")->trigger();
        ClosePopups();
    }

    // The file of every texture of reader's package below target holds the
    // decoded pixels: exactly for PNG (alpha too), BMP and PCX (colours),
    // closely for JPEG.
    void ExpectExportsAsDecoded(pkg::TPackageUTX &reader, const QString &target, const std::string &ending) {
        // Where the export's rules put them: the package's folder, the stems of its names.
        const QString folder =
            QString::fromStdString(pkg::ExportPlan(target.toStdString(), {}, {reader.FullPath}).folderOf(0));
        const std::vector<std::string> stems = pkg::uniqueFileStems(pkg::textureNames(reader));
        ASSERT_EQ(QDir(folder).entryList(QDir::Files).size(), reader.TextureCount) << "one file per texture";
        for (int i = 0; i < reader.TextureCount; ++i) {
            SCOPED_TRACE(reader.Texture_Caption(i) + "." + ending);
            pkg::TBitmap bitmap;
            ASSERT_TRUE(reader.Texture_Decode(i, bitmap));
            const QString path = folder + "/" + QString::fromStdString(stems.at(size_t(i)) + "." + ending);
            const QSize size(int(bitmap.Width()), int(bitmap.Height()));
            QImage image;
            if (ending == "pcx") {
                const TPcxFile pcx = ReadPcx(path);
                EXPECT_EQ(pcx.Planes, bitmap.IsIndexed() ? 1 : 3);
                image = pcx.Image;
            } else {
                image = QImage(path, ending.c_str()).convertToFormat(QImage::Format_ARGB32);
            }
            ASSERT_EQ(image.size(), size) << path.toStdString();
            if (ending == "bmp") {
                EXPECT_EQ(BmpBitsPerPixel(path), bitmap.IsIndexed() ? 8 : bitmap.HasTransparency() ? 32 : 24);
            }

            if (ending == "jpg") {
                ExpectCloseColours(bitmap, image, kJpegQuality);
                continue;
            }
            // PNG keeps alpha, and so does BMP in its 32-bit form; PCX drops it.
            const bool alpha = ending == "png" || (ending == "bmp" && bitmap.IsRgba() && bitmap.HasTransparency());
            const QRgb mask = alpha ? 0xFFFFFFFF : 0x00FFFFFF;
            int mismatches = 0;
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x) {
                    const QRgb want = Rgba(bitmap.PixelColor(uint32_t(x), uint32_t(y))), got = image.pixel(x, y);
                    if ((want & mask) != (got & mask) && mismatches++ == 0)
                        ADD_FAILURE() << "first wrong pixel " << x << "," << y << ": " << std::hex << got
                                      << " instead of " << want;
                }
            }
            EXPECT_EQ(mismatches, 0);
        }
    }

    // JPEG loses detail, and how much depends on the picture; the file must
    // come as close to the decoded colours (alpha dropped) as the same
    // picture put through a standard encoder at the same quality.
    static void ExpectCloseColours(const pkg::TBitmap &bitmap, const QImage &image, int quality) {
        QImage opaque(image.size(), QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque.setPixel(x, y, Rgba(bitmap.PixelColor(uint32_t(x), uint32_t(y))) | 0xFF000000);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(opaque.save(&buffer, "JPG", quality));
        const QImage yardstick = QImage::fromData(bytes, "JPG");
        const double exported = BlockColourDifference(opaque, image), standard = BlockColourDifference(opaque, yardstick);
        EXPECT_LE(exported, standard * 1.25 + 0.5) << "mean difference of 8 x 8 block colours";
    }

    // Mean difference per channel between the average colours of the 8 x 8
    // blocks of two pictures.
    static double BlockColourDifference(const QImage &a, const QImage &b) {
        double total = 0;
        int blocks = 0;
        for (int by = 0; by < a.height(); by += 8) {
            for (int bx = 0; bx < a.width(); bx += 8) {
                double sum[3] = {0, 0, 0};
                int texels = 0;
                for (int y = by; y < std::min(by + 8, a.height()); ++y) {
                    for (int x = bx; x < std::min(bx + 8, a.width()); ++x, ++texels) {
                        const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                        sum[0] += qRed(p) - qRed(q);
                        sum[1] += qGreen(p) - qGreen(q);
                        sum[2] += qBlue(p) - qBlue(q);
                    }
                }
                for (double channel : sum) total += std::abs(channel) / texels;
                ++blocks;
            }
        }
        return total / (3 * blocks);
    }

    void SetJpegQuality(int quality) {
        Dialog("Form_SwatcheryPrefs")->findChild<QSlider *>(QStringLiteral("TrackBar"))->setValue(quality);
    }

    QString Later, First;
};

TEST_F(TrueColour, CellsDrawTheDecodedColoursWithTransparentTexelsOverBlack) {
    OpenGeneratedPackages();
    pkg::TPackageUTX later(Later.toStdString()), first(First.toStdString());
    ASSERT_TRUE(later.List_Textures() && first.List_Textures());
    ASSERT_EQ(IntProperty("TextureTotal"), later.TextureCount + first.TextureCount);
    ASSERT_EQ(later.TextureCount, 7);
    // Rows are in file-system order; the grid follows the list.
    const bool laterFirst = Rows().indexOf("later.utx") < Rows().indexOf("first.utx");
    const int laterAt = laterFirst ? 0 : first.TextureCount, firstAt = laterFirst ? later.TextureCount : 0;
    ExpectCellsAsDecoded(later, laterAt);
    ExpectCellsAsDecoded(first, firstAt);

    // Colours known from the bytes, not from the reader.
    struct Spot {
        int Texture; // grid index
        QPoint At;   // in the picture area
        QRgb Colour;
    };
    const Spot spots[] = {
        {laterAt + 0, {0, 0}, 0x000000},     // DXT1 index 3 in the three-colour mode: transparent
        {laterAt + 0, {1, 0}, 0x80007C},     // the mean of the block's ends
        {laterAt + 0, {2, 0}, 0xFF0029},
        {laterAt + 0, {3, 0}, 0x0000CE},
        {laterAt + 5, {0, 0}, 0x808080},     // white and transparent red shrunk together: grey
        {laterAt + 5, {77, 40}, 0x808080},
        {firstAt + 0, {1, 1}, 0x000000},     // masked: index 0 is transparent
        {firstAt + 1, {1, 1}, 0x00FF00},     // not masked: index 0 is green
        {firstAt + 2, {0, 0}, 0x000000},     // the DXT1 copy of a first-generation texture
        {firstAt + 2, {2, 1}, 0x80007C},     // texel (1, 0) grown to 2 x 2
    };
    for (const Spot &spot : spots) {
        const QRgb drawn = CellPicture(spot.Texture).pixel(spot.At) & 0xFFFFFF;
        EXPECT_LE(ChannelDifference(drawn, spot.Colour), 1)
            << spot.Texture << " at " << spot.At.x() << "," << spot.At.y() << ": " << std::hex << drawn;
    }
}

TEST_F(TrueColour, EveryExportFormatWritesTheDecodedPixelsOfBothGenerations) {
    OpenGeneratedPackages();
    SetJpegQuality(kJpegQuality);
    for (const TFormat &format : kFormats) {
        const QString target = MakeFolder(QStringLiteral("out-") + format.Ending);
        ExportRow("later.utx", format.Item, target);
        ExportRow("first.utx", format.Item, target);
        for (const QString &path : {Later, First}) {
            pkg::TPackageUTX reader(path.toStdString());
            ASSERT_TRUE(reader.List_Textures());
            ExpectExportsAsDecoded(reader, target, format.Ending);
        }
    }
    EXPECT_EQ(LogLines(), std::vector<std::string>{});
}

TEST_F(TrueColour, TexturesThatDoNotDecodeAreMarkedInTheirCellsAndWriteNoFile) {
    ClickPluginsMenu();
    TPackageMaker maker;
    maker.Version = 128;
    maker.AddRawTexture("Before", 8, 8, kRgba8, Bgra8(8, 8));
    std::vector<uint8_t> half = Dxt1Blocks(128, 128);
    half.resize(half.size() / 2);
    maker.AddRawTexture("Short", 128, 128, kDxt1, half);
    maker.AddRawTexture("Unknown", 8, 8, 11, Bgra8(8, 8)); // a format number no decoder takes
    maker.AddRawTexture("After", 8, 8, kRgba8, Bgra8(8, 8));
    Drop({WritePackage(MakeFolder("broken"), "broken.utx", maker)});
    SetGridWidth(560);
    ASSERT_EQ(IntProperty("TextureTotal"), 4);
    const QImage grid = GrabGrid();
    // A cell that does not decode shows its name in the footer and the
    // red "cannot decode" mark over black where the picture would be; a
    // decoded one shows its picture and no such red.
    auto marked = [&grid](int col) {
        int red = 0, black = 0;
        for (int y = kBand; y < kBand + kPicture; ++y)
            for (int x = col * kPitchX; x < col * kPitchX + kPicture; ++x) {
                const uint32_t c = Rgb(grid, x, y);
                red += c == 0xE05050;
                black += c == 0;
            }
        return red > 100 && black > kPicture * kPicture / 2;
    };
    auto footerInk = [&grid](int col) {
        for (int y = kBand + kPicture; y < 160; ++y)
            for (int x = col * kPitchX; x < col * kPitchX + kPicture; ++x)
                if (Rgb(grid, x, y) != 0) return true;
        return false;
    };
    EXPECT_FALSE(marked(0));
    EXPECT_TRUE(marked(1));
    EXPECT_TRUE(marked(2));
    EXPECT_FALSE(marked(3));
    EXPECT_TRUE(footerInk(1) && footerInk(2)) << "the name of a texture that does not decode is shown";

    const QString target = MakeFolder("out");
    QString problems;
    ClickRow(static_cast<int>(Rows().indexOf("broken.utx")), Qt::RightButton);
    ExpectExportTarget(4, target);
    ExpectExportProblems(problems);
    Action("MenuItem_ExportPackage")->trigger();
    ClosePopups();
    EXPECT_EQ(QDir(target + "/broken").entryList(QDir::Files), (QStringList{"After.png", "Before.png"}));
    // Said in the status panel, in a box with the reasons, and one log line each.
    const QString summary = "Exported 2 of 4 textures from 1 package to " + target + ", 2 failed";
    EXPECT_EQ(Host->statusText(), summary);
    EXPECT_TRUE(problems.startsWith(summary)) << problems.toStdString();
    EXPECT_NE(problems.indexOf("Short in broken.utx: "), -1) << problems.toStdString();
    EXPECT_NE(problems.indexOf("Unknown in broken.utx: "), -1) << problems.toStdString();
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Package Browser (Warning): texture not exported, Short in broken.utx: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("Package Browser (Warning): texture not exported, Unknown in broken.utx: ", 0), 0u) << lines[1];
}

TEST_F(TrueColour, EveryTextureOfTheCorpusPackagesShowsAndExportsAsDecoded) {
    const QString corpus = QStringLiteral(BROWSER_CORPUS_DIR "/packages");
    if (!QFileInfo::exists(corpus + "/pd_U_SkullRifle_rc.u"))
        GTEST_SKIP() << "corpus not found at " << corpus.toStdString();
    ClickPluginsMenu();
    Scan(corpus);
    SetGridWidth(400);
    SetJpegQuality(kJpegQuality);
    // Later generation with DXT1, DXT3 and P8; first generation, masked P8.
    for (const char *name : {"pd_U_SkullRifle_rc.u", "lgd_C4.u", "deusex_OpenDX.u"}) {
        SCOPED_TRACE(name);
        const QString path = corpus + "/" + name;
        if (!QFileInfo::exists(path)) continue;
        Action("Action_DeselectAll")->trigger();
        const int row = static_cast<int>(Rows().indexOf(name));
        ASSERT_GE(row, 0);
        ClickRow(row);
        pkg::TPackageUTX reader(path.toStdString());
        ASSERT_TRUE(reader.List_Textures());
        ASSERT_GT(reader.TextureCount, 0);
        ASSERT_EQ(IntProperty("TextureTotal"), reader.TextureCount);
        ExpectCellsAsDecoded(reader, 0);
        for (const TFormat &format : kFormats) {
            const QString target = MakeFolder(QStringLiteral("corpus-") + format.Ending);
            ExportRow(name, format.Item, target);
            ExpectExportsAsDecoded(reader, target, format.Ending);
        }
    }
    for (const std::string &line : LogLines()) EXPECT_EQ(line.rfind("(Exception) ", 0), std::string::npos) << line;
}

} // namespace
} // namespace browser_test
