// The map drawing on every map of the corpus that loads, and through
// `corvane t3d render`.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "geometry_test_util.h"
#include "map_geometry.h"
#include "map_painter.h"

namespace {

namespace fs = std::filesystem;
using geometry::View;

// Pixels in a brush or actor colour (the grid and background are greys and
// near-greys; every kind and family colour is saturated, but for non-solid
// grey, which is lighter than any grid line).
bool IsDrawn(QRgb p) {
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
    return hi - lo > 60 || hi > 0x80;
}

struct Ink {
    int count = 0;
    QRect box;
};

Ink InkOf(const QImage &image) {
    Ink ink;
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (!IsDrawn(row[x])) continue;
            ++ink.count;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    if (ink.count > 0) ink.box = QRect(QPoint(left, top), QPoint(right, bottom));
    return ink;
}

TEST(Render, EveryCorpusMapThatLoadsHasBrushesActorsAndAFittedPicture) {
    const fs::path dir = fs::path(MAPVIEW_CORPUS_DIR) / "t3d";
    if (!fs::is_directory(dir)) GTEST_SKIP() << "corpus not found at " << dir;
    int loaded = 0;
    for (const auto &entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".t3d") continue;
        const std::string name = entry.path().filename().string();
        t3d::TParser parser;
        if (!parser.Load(entry.path().string())) continue;
        parser.Parse();
        if (parser.Tree.Root == nullptr) {
            std::printf("[ SKIPPED  ] %s does not load yet\n", name.c_str());
            continue;
        }
        ++loaded;
        const geometry::MapGeometry map = geometry::buildGeometry(parser.Tree);
        EXPECT_FALSE(map.brushes.empty()) << name;
        EXPECT_FALSE(map.actors.empty()) << name;
        ASSERT_FALSE(map.bounds.empty()) << name;
        for (View view : {View::Top, View::Front, View::Side}) {
            const int size = 400;
            const QImage image = mapdraw::renderMap(map, view, size);
            const Ink ink = InkOf(image);
            ASSERT_GT(ink.count, 200) << name << " view " << int(view);
            // The map fills the picture inside its margin along its longer
            // side, and nothing is drawn in the margin.
            const double margin = mapdraw::fitMargin(QSize(size, size));
            const QRect inside = QRect(0, 0, size, size).adjusted(int(margin) - 4, int(margin) - 4,
                                                                  -int(margin) + 4, -int(margin) + 4);
            EXPECT_TRUE(inside.contains(ink.box)) << name << " view " << int(view) << ": drawn outside the margin";
            const int span = std::max(ink.box.width(), ink.box.height());
            EXPECT_GE(span, size - 2 * margin - 8) << name << " view " << int(view) << ": does not fill the picture";
        }
    }
    if (loaded == 0) GTEST_SKIP() << "no corpus map loads";
}

class RenderCli : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = fs::temp_directory_path() / ("mapdraw_cli_" + std::to_string(::getpid()));
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }
    int Run(const std::string &args) {
        const std::string command = std::string(CORVANE_EXE) + " t3d render " + args + " >" +
                                    (Dir / "out.txt").string() + " 2>" + (Dir / "err.txt").string();
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::path Dir;
};

// The tool writes the very picture the drawing makes: one code for both.
TEST_F(RenderCli, WritesTheSamePictureAsTheDrawing) {
    using namespace geometry_test;
    const std::string text = "Begin Map\n" + BrushActor("Brush", "Brush0", "", -8, 8) +
                             BrushActor("Brush", "Room", "CsgOper=CSG_Subtract\nLocation=(X=300,Y=-200,Z=40)") +
                             PointActor("Light", "Lamp", 100, 100, 100) + "End Map\n";
    const fs::path file = Dir / "small.t3d";
    {
        std::FILE *f = std::fopen(file.string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    auto parser = Parse(text);
    const geometry::MapGeometry map = geometry::buildGeometry(parser->Tree);
    for (const auto &[name, view] : {std::pair{"top", View::Top}, {"front", View::Front}, {"side", View::Side}}) {
        const fs::path png = Dir / (std::string(name) + ".png");
        ASSERT_EQ(Run(file.string() + " -o " + png.string() + " --view " + name + " --size 300"), 0) << name;
        QImage written(QString::fromStdString(png.string()));
        ASSERT_FALSE(written.isNull()) << name;
        EXPECT_EQ(written.size(), QSize(300, 300));
        const QImage drawn = mapdraw::renderMap(map, view, 300);
        EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32), drawn.convertToFormat(QImage::Format_RGB32)) << name;
    }
}

TEST_F(RenderCli, RefusesBadArgumentsAndUnparsableFiles) {
    const fs::path broken = Dir / "broken.t3d";
    {
        std::FILE *f = std::fopen(broken.string().c_str(), "wb");
        std::fputs("Begin Map\nBegin Actor\nEnd Map\n", f);
        std::fclose(f);
    }
    const std::string out = " -o " + (Dir / "x.png").string();
    EXPECT_EQ(Run(broken.string()), 2) << "no -o";
    EXPECT_EQ(Run(broken.string() + out + " --view below"), 2);
    EXPECT_EQ(Run(broken.string() + out + " --size 8"), 2);
    EXPECT_EQ(Run(broken.string() + out + " --size 12x"), 2);
    EXPECT_EQ(Run(broken.string() + out), 1) << "does not parse";
    EXPECT_EQ(Run((Dir / "missing.t3d").string() + out), 1);
    EXPECT_FALSE(fs::exists(Dir / "x.png"));
}

} // namespace

namespace {

// The window's outlines fill in over several frames on a big map and end up
// as the whole drawing shows them.
TEST(Render, OutlineLayerFillsInOverFramesToTheSamePicture) {
    using namespace geometry_test;
    std::string text = "Begin Map\n" + BrushActor("Brush", "Brush0", "", -8, 8);
    for (int i = 0; i < 800; ++i)
        text += BrushActor("Brush", "B" + std::to_string(i),
                           "CsgOper=CSG_Add\nLocation=(X=" + std::to_string((i % 20) * 200) +
                               ",Y=" + std::to_string((i / 20) * 200) + ")\nRotation=(Yaw=" + std::to_string(i * 300) + ")");
    text += "End Map\n";
    auto parser = Parse(text);
    const geometry::MapGeometry map = geometry::buildGeometry(parser->Tree);
    ASSERT_GT(map.edges.size(), 4000u);

    mapdraw::Viewport vp;
    vp.size = QSize(500, 400);
    vp.fit(map.bounds, mapdraw::fitMargin(vp.size));
    QImage whole(vp.size, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&whole);
        mapdraw::drawMap(painter, map, vp);
    }
    mapdraw::OutlineLayer layer;
    QImage frame(vp.size, QImage::Format_ARGB32_Premultiplied);
    int frames = 0;
    bool complete = false;
    while (!complete && frames < 1000) {
        QPainter painter(&frame);
        // A budget this small stops after every batch of lines.
        complete = mapdraw::drawMap(painter, map, vp, {}, layer, 1e-6).complete;
        ++frames;
    }
    EXPECT_TRUE(complete);
    EXPECT_GT(frames, 2) << "the outlines came in one frame; the budget did nothing";
    // Outlines drawn through the layer blend over the background a little
    // differently; nothing may be missing or extra.
    int differing = 0;
    for (int y = 0; y < vp.size.height(); ++y)
        for (int x = 0; x < vp.size.width(); ++x) {
            const QRgb a = whole.pixel(x, y), b = frame.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > 24 || std::abs(qGreen(a) - qGreen(b)) > 24 || std::abs(qBlue(a) - qBlue(b)) > 24)
                ++differing;
        }
    EXPECT_LT(differing, vp.size.width() * vp.size.height() / 1000) << differing << " pixels differ";
    // Moving the view starts the layer anew.
    vp.center.x += 100;
    QPainter painter(&frame);
    EXPECT_FALSE(mapdraw::drawMap(painter, map, vp, {}, layer, 1e-6).complete);
}

} // namespace
