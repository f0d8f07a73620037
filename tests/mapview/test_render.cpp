// The map drawing on every map of the corpus that loads, and through
// `corvane t3d render`.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QFontMetricsF>
#include <QGuiApplication>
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
    static std::string ReadAll(const fs::path &path) {
        std::string text;
        if (std::FILE *f = std::fopen(path.string().c_str(), "rb")) {
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
            std::fclose(f);
        }
        return text;
    }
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

// A dense level with four brushes parked at the world's corners: the
// picture fits the level and says so; --fit all shows the corners too.
TEST_F(RenderCli, FitsTheLevelAndFitAllShowsTheFarCorners) {
    using namespace geometry_test;
    std::string text = "Begin Map\n" + BrushActor("Brush", "Brush0", "", -8, 8);
    for (int i = 0; i < 40; ++i)
        text += BrushActor("Brush", "Room" + std::to_string(i),
                           "CsgOper=CSG_Subtract\nLocation=(X=" + std::to_string((i % 8) * 512) +
                               ",Y=" + std::to_string((i / 8) * 512) + ")");
    for (int c = 0; c < 4; ++c)
        text += BrushActor("Brush", "Corner" + std::to_string(c),
                           "CsgOper=CSG_Add\nLocation=(X=" + std::string(c % 2 ? "262000" : "-262000") +
                               ",Y=" + std::string(c / 2 ? "262000" : "-262000") + ")",
                           0, 4096);
    text += "End Map\n";
    const fs::path file = Dir / "far.t3d";
    {
        std::FILE *f = std::fopen(file.string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    const int size = 1024;
    const double margin = mapdraw::fitMargin(QSize(size, size));
    const fs::path level = Dir / "level.png", all = Dir / "all.png";
    ASSERT_EQ(Run(file.string() + " --size 1024 -o " + level.string()), 0);
    EXPECT_NE(ReadAll(Dir / "err.txt").find("warning: " + file.string() +
                                            ": fitted to the level: 4 far items lie outside the picture (--fit all "
                                            "shows them)"),
              std::string::npos)
        << ReadAll(Dir / "err.txt");
    const Ink levelInk = InkOf(QImage(QString::fromStdString(level.string())));
    EXPECT_GE(std::max(levelInk.box.width(), levelInk.box.height()), size - 2 * margin - 8) << "the level fills it";

    ASSERT_EQ(Run(file.string() + " --size 1024 --fit all -o " + all.string()), 0);
    EXPECT_EQ(ReadAll(Dir / "err.txt"), "");
    const QImage everything(QString::fromStdString(all.string()));
    const Ink allInk = InkOf(everything);
    EXPECT_GE(allInk.box.width(), size - 2 * margin - 8) << "corner to corner";
    // The level is a speck in the middle, the corners at the picture's corners.
    const Ink middle = InkOf(everything.copy(size / 2 - 16, size / 2 - 16, 32, 32));
    EXPECT_GT(middle.count, 0);
    EXPECT_LT(middle.box.width(), 16) << "a speck";
    EXPECT_EQ(Run(file.string() + " --fit most -o " + all.string()), 2);
}

// A coordinate near 1e22 (which the parser accepts) neither hangs the
// drawing nor fills memory: the actor is left out of the fit with a warning.
TEST_F(RenderCli, HugeCoordinatesAreLeftOutWithAWarning) {
    using namespace geometry_test;
    const std::string kHuge = "1" + std::string(22, '0') + ".000000";
    const std::string text = "Begin Map\n" + BrushActor("Brush", "Brush0", "", -8, 8) +
                             BrushActor("Brush", "Room", "CsgOper=CSG_Subtract\nLocation=(X=300,Y=300)") +
                             BrushActor("Brush", "Wild", "CsgOper=CSG_Add\nLocation=(X=" + kHuge + ",Y=" + kHuge + ",Z=0)") +
                             PointActor("Light", "Lost", 1e22, -1e22, 0) + "End Map\n";
    const fs::path file = Dir / "huge.t3d";
    {
        std::FILE *f = std::fopen(file.string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    const fs::path png = Dir / "huge.png";
    for (const char *view : {"top", "front", "side"}) {
        ASSERT_EQ(Run(file.string() + " --size 200 --view " + view + " -o " + png.string()), 0) << view;
        EXPECT_NE(ReadAll(Dir / "err.txt").find("warning: " + file.string() + ": 2 actors have coordinates out of range"),
                  std::string::npos)
            << ReadAll(Dir / "err.txt");
        const Ink ink = InkOf(QImage(QString::fromStdString(png.string())));
        EXPECT_GE(std::max(ink.box.width(), ink.box.height()), 200 - 2 * 8 - 8) << view << ": the room fills it";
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
// Pixels whose colours differ by more than a little blending does.
int Differing(const QImage &a, const QImage &b) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 24 || std::abs(qGreen(p) - qGreen(q)) > 24 ||
                std::abs(qBlue(p) - qBlue(q)) > 24)
                ++differing;
        }
    return differing;
}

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
    const int differing = Differing(whole, frame);
    EXPECT_LT(differing, vp.size.width() * vp.size.height() / 1000) << differing << " pixels differ";

    // A drag by whole pixels: every frame is whole at once, even with no
    // time for outlines, and shows what a fresh drawing shows; steps along
    // either axis, both, and back.
    const QPointF drags[] = {{37, 0}, {0, -21}, {-12, 15}, {-25, 6}, {180, -90}, {-180, 90}};
    for (const QPointF &step : drags) {
        SCOPED_TRACE(testing::Message() << step.x() << "," << step.y());
        vp.center.x -= step.x() / vp.scale;
        vp.center.y -= step.y() / vp.scale;
        {
            QPainter painter(&frame);
            EXPECT_TRUE(mapdraw::drawMap(painter, map, vp, {}, layer, 1e-6).complete);
        }
        {
            QPainter painter(&whole);
            mapdraw::drawMap(painter, map, vp);
        }
        EXPECT_LT(Differing(whole, frame), vp.size.width() * vp.size.height() / 1000);
    }
    // A fraction of a pixel, or a zoom, starts the layer anew.
    vp.center.x += 0.5 / vp.scale;
    {
        QPainter painter(&frame);
        EXPECT_FALSE(mapdraw::drawMap(painter, map, vp, {}, layer, 1e-6).complete);
    }
    mapdraw::DrawStats stats;
    ASSERT_TRUE(layer.advance(map, vp, 0, stats));
    vp.zoomAround(QPointF(100, 100), 1.25);
    {
        QPainter painter(&frame);
        EXPECT_FALSE(mapdraw::drawMap(painter, map, vp, {}, layer, 1e-6).complete);
    }
    // A drag before the layer is whole moves what it has; the rest comes
    // after, and the picture is the one a fresh drawing makes.
    vp.center.x -= 40 / vp.scale;
    {
        QPainter painter(&frame);
        EXPECT_FALSE(mapdraw::drawMap(painter, map, vp, {}, layer, 1e-6).complete);
    }
    ASSERT_TRUE(layer.advance(map, vp, 0, stats));
    {
        QPainter painter(&frame);
        EXPECT_TRUE(mapdraw::drawMap(painter, map, vp, {}, layer, 1e-6).complete);
    }
    QPainter painter(&whole);
    mapdraw::drawMap(painter, map, vp);
    painter.end();
    EXPECT_LT(Differing(whole, frame), vp.size.width() * vp.size.height() / 1000);
}

} // namespace

namespace {

// The grid far from the origin, where a grid step is smaller than the gap
// between neighbouring doubles: the drawing ends, with a bounded picture.
TEST(Render, TheGridEndsFarFromTheOrigin) {
    using namespace geometry_test;
    auto parser = Parse("Begin Map\n" + BrushActor("Brush", "Brush0", "", -8, 8) + "End Map\n");
    const geometry::MapGeometry map = geometry::buildGeometry(parser->Tree);
    for (const geometry::Vec2 centre : {geometry::Vec2{5e21, 0}, geometry::Vec2{-3e18, 7e20}, geometry::Vec2{1e300, 1e300}}) {
        mapdraw::Viewport vp;
        vp.size = QSize(120, 90);
        vp.scale = mapdraw::kMinScale;
        vp.center = centre;
        QImage image(vp.size, QImage::Format_RGB32);
        QPainter painter(&image);
        mapdraw::drawMap(painter, map, vp);
    }
    SUCCEED() << "returned";
}

// Names beside marks and brushes stay inside the picture at its edges: the
// picture is drawn into the middle of a larger image, whose frame must stay
// untouched.
TEST(Render, LabelsStayInsideThePicture) {
    using namespace geometry_test;
    // Text needs the fonts of a GUI application (offscreen under ctest).
    static int argc = 1;
    static char name[] = "mapdraw_tests";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    const std::string longName(60, 'M');
    auto parser = Parse("Begin Map\n" + BrushActor("Brush", "Brush0", "", -8, 8) +
                        BrushActor("Brush", "EdgeRoom", "CsgOper=CSG_Subtract\nLocation=(X=562,Y=-140)") +
                        PointActor("Light", "EastLamp" + longName, 690, 100, 0) +
                        PointActor("Light", "NorthLamp", 500, -140, 0) +
                        PointActor("Light", "CornerLamp", 690, -140, 0) + "End Map\n");
    const geometry::MapGeometry map = geometry::buildGeometry(parser->Tree);
    mapdraw::Viewport vp;
    vp.size = QSize(400, 300);
    vp.center = {500, 0};
    vp.scale = 1.0; // past kLabelScale: every name shows
    const int frame = 80;
    QImage image(vp.size + QSize(2 * frame, 2 * frame), QImage::Format_RGB32);
    image.fill(Qt::black);
    mapdraw::DrawStats stats;
    {
        QPainter painter(&image);
        painter.translate(frame, frame);
        mapdraw::DrawOptions options;
        options.labels = true;
        options.highlighted = 1; // the room: its name shows too
        stats = mapdraw::drawMap(painter, map, vp, options);
    }
    EXPECT_EQ(stats.labels, 4);
    QImage outside = image.copy();
    {
        QPainter blank(&outside);
        blank.fillRect(QRect(QPoint(frame, frame), vp.size), Qt::black);
    }
    const Ink ink = InkOf(outside);
    EXPECT_EQ(ink.count, 0) << "drawn outside the picture within (" << ink.box.x() << "," << ink.box.y() << " "
                            << ink.box.width() << "x" << ink.box.height() << ")";
    // A name as wide as the picture starts at its left edge.
    QFont font;
    font.setPointSizeF(8);
    const QFontMetricsF metrics(font);
    const QRectF place = mapdraw::labelPlace(QRectF(390, 100, 10, 0), 400, metrics, QSize(400, 300));
    EXPECT_EQ(place.left(), 0);
    const QRectF right = mapdraw::labelPlace(QRectF(380, 2, 10, 0), 50, metrics, QSize(400, 300));
    EXPECT_EQ(right.right(), 380) << "flipped to the left of the mark";
    EXPECT_EQ(right.top(), 0) << "kept below the top edge";
}

} // namespace
