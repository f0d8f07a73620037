// The Map View inside the real host, with the T3D Explorer open beside it:
// picking, following the explorer's selection, views, zoom, pan and fit,
// empty states, rebuilding, release and re-activation.
#include "mapview_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include "geometry_test_util.h"
#include "map_painter.h"

namespace mapview_test {
namespace {

using geometry::View;
using geometry_test::BrushActor;
using geometry_test::PointActor;

// A builder brush off to one side, a room, a pillar beside it, a light and a
// player start inside the room.
std::string SmallMap() {
    return "Begin Map\n" + BrushActor("Brush", "Brush0", "Location=(X=-900,Y=-900)", -32, 32) +
           BrushActor("Brush", "RoomA", "CsgOper=CSG_Subtract\nMainScale=(Scale=(X=4,Y=4,Z=2))") +
           BrushActor("Brush", "Pillar", "CsgOper=CSG_Add\nLocation=(X=1000,Y=100,Z=0)") +
           PointActor("Light", "Lamp", 200, 300, 64) + PointActor("PlayerStart", "Start", 400, 100, 40) + "End Map\n";
}

void Mouse(QWidget *w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

void Wheel(QWidget *w, QPointF at, int notches) {
    QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

class MapViewWindow : public MapViewTest {
protected:
    void OpenBoth() {
        OpenText("small.t3d", SmallMap());
        ASSERT_NE(Tree().Root, nullptr);
        PickExplorer();
        PickMapView();
        ASSERT_NE(Canvas(), nullptr);
        ASSERT_NE(ExplorerWindow(), nullptr);
        QTest::qWait(20);
    }
    std::string HighlightedName() const {
        const int i = Highlighted();
        const geometry::MapGeometry map = Geometry();
        return i < 0 || size_t(i) >= map.actors.size() ? std::string("-") : map.actors[size_t(i)].name;
    }
    void Click(QPoint at) {
        Mouse(Canvas(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        Mouse(Canvas(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
};

TEST_F(MapViewWindow, AClickOnABrushSelectsItsActorInBoth) {
    OpenBoth();
    Click(PixelOnOutline("Pillar"));
    EXPECT_EQ(Tree().Selected, ActorBlock("Pillar"));
    EXPECT_TRUE(ExplorerPath().endsWith("[Pillar]")) << ExplorerPath().toStdString();
    EXPECT_EQ(HighlightedName(), "Pillar");
    EXPECT_EQ(MapLabel("Label_Picked"), "Picked: Pillar (Brush, additive)");

    // From the front, the room's outline picks the room.
    QTest::keyClick(Canvas(), Qt::Key_2);
    ASSERT_EQ(CanvasView(), View::Front);
    Click(PixelOnOutline("RoomA"));
    EXPECT_EQ(Tree().Selected, ActorBlock("RoomA"));
    EXPECT_TRUE(ExplorerPath().endsWith("[RoomA]")) << ExplorerPath().toStdString();

    // A mark picks its actor.
    QTest::keyClick(Canvas(), Qt::Key_T);
    const QPoint lamp = CanvasViewport().toScreen({200, 300}).toPoint();
    Click(lamp + QPoint(2, 1));
    EXPECT_EQ(Tree().Selected, ActorBlock("Lamp"));
    EXPECT_EQ(MapLabel("Label_Picked"), "Picked: Lamp (Light)");

    // Empty floor picks nothing and leaves the host's selection alone.
    const QPoint empty = CanvasViewport().toScreen({640, -700}).toPoint();
    Click(empty);
    EXPECT_EQ(HighlightedName(), "-");
    EXPECT_EQ(Tree().Selected, ActorBlock("Lamp"));
}

TEST_F(MapViewWindow, AnExplorerSelectionIsHighlightedAndBroughtIntoView) {
    OpenBoth();
    // Zoom in far on the pillar, so that the lamp is out of sight.
    const QPoint pillar = CanvasViewport().toScreen({1064, 164}).toPoint();
    Wheel(Canvas(), pillar, 12);
    ASSERT_FALSE(CanvasViewport().visible().contains({200, 300}));
    const double scale = CanvasViewport().scale;

    // A pair deep inside the lamp's block selects the lamp.
    const TTreeNodeT3D *lamp = ActorBlock("Lamp");
    ChooseInExplorer(lamp->FirstChild);
    EXPECT_EQ(HighlightedName(), "Lamp");
    EXPECT_TRUE(CanvasViewport().visible().contains({200, 300})) << "the lamp was not brought into view";
    EXPECT_EQ(CanvasViewport().scale, scale) << "a mark fits at any zoom: no need to zoom out";
    EXPECT_EQ(MapLabel("Label_Picked"), "Picked: Lamp (Light)");

    // A vertex of the room, and then the map itself, which is no actor.
    const TTreeNodeT3D *room = ActorBlock("RoomA");
    const TTreeNodeT3D *inside = room->LastChild;
    while (inside != nullptr && inside->Kind == nkBlock && inside->FirstChild != nullptr) inside = inside->FirstChild;
    ChooseInExplorer(room->FirstChild->Next);
    EXPECT_EQ(HighlightedName(), "RoomA");
    const geometry::Rect2 seen = CanvasViewport().visible();
    EXPECT_TRUE(seen.contains({0, 0}) && seen.contains({512, 512})) << "the whole room is in view";
    ChooseInExplorer(Tree().Root);
    EXPECT_EQ(HighlightedName(), "-");
}

TEST_F(MapViewWindow, ViewsZoomPanAndFit) {
    OpenBoth();
    QWidget *canvas = Canvas();
    auto *front = MapWindow()->findChild<QToolButton *>("ToolButton_Front");
    auto *side = MapWindow()->findChild<QToolButton *>("ToolButton_Side");
    ASSERT_NE(front, nullptr);
    ASSERT_NE(side, nullptr);
    front->click();
    EXPECT_EQ(CanvasView(), View::Front);
    QTest::keyClick(canvas, Qt::Key_3);
    EXPECT_EQ(CanvasView(), View::Side);
    EXPECT_TRUE(side->isChecked()) << "the button follows the key";
    QTest::keyClick(canvas, Qt::Key_1);
    EXPECT_EQ(CanvasView(), View::Top);

    // Until the user zooms or pans, a larger window shows the map larger.
    const double small = CanvasViewport().scale;
    MapWindow()->resize(MapWindow()->size() + QSize(200, 150));
    QTest::qWait(30);
    EXPECT_GT(CanvasViewport().scale, small);

    const mapdraw::Viewport fitted = CanvasViewport();
    // The wheel zooms around the cursor: the point under it stays put.
    const QPointF at(150, 120);
    const geometry::Vec2 under = CanvasViewport().toPlane(at);
    Wheel(canvas, at, 3);
    EXPECT_NEAR(CanvasViewport().scale, fitted.scale * 1.25 * 1.25 * 1.25, 1e-12);
    const geometry::Vec2 still = CanvasViewport().toPlane(at);
    EXPECT_NEAR(still.x, under.x, 1e-6);
    EXPECT_NEAR(still.y, under.y, 1e-6);
    // Once zoomed, a resize leaves the scale alone.
    MapWindow()->resize(MapWindow()->size() - QSize(100, 50));
    QTest::qWait(30);
    EXPECT_NEAR(CanvasViewport().scale, fitted.scale * 1.25 * 1.25 * 1.25, 1e-12);
    EXPECT_TRUE(MapLabel("Label_Grid").startsWith(
        QStringLiteral("Grid %1 ").arg(mapdraw::gridStep(CanvasViewport().scale))));

    // Dragging moves the map with the mouse and picks nothing.
    const geometry::Vec2 before = CanvasViewport().center;
    Mouse(canvas, QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton, Qt::LeftButton);
    Mouse(canvas, QEvent::MouseMove, QPointF(140, 90), Qt::NoButton, Qt::LeftButton);
    Mouse(canvas, QEvent::MouseMove, QPointF(160, 80), Qt::NoButton, Qt::LeftButton);
    Mouse(canvas, QEvent::MouseButtonRelease, QPointF(160, 80), Qt::LeftButton, Qt::NoButton);
    const double s = CanvasViewport().scale;
    EXPECT_NEAR(CanvasViewport().center.x, before.x - 60 / s, 1e-6);
    EXPECT_NEAR(CanvasViewport().center.y, before.y + 20 / s, 1e-6);
    EXPECT_EQ(Tree().Selected, nullptr);
    // The status line tells where the cursor is, in the engine's axes.
    const geometry::Vec2 p = CanvasViewport().toPlane(QPointF(160, 80));
    EXPECT_EQ(MapLabel("Label_Cursor"), QStringLiteral("X %1  Y %2")
                                            .arg(QLocale(QLocale::English).toString(p.x, 'f', 0),
                                                 QLocale(QLocale::English).toString(p.y, 'f', 0)));

    QTest::keyClick(canvas, Qt::Key_Home);
    mapdraw::Viewport expected = CanvasViewport();
    expected.fit(Geometry().bounds, mapdraw::fitMargin(expected.size));
    EXPECT_EQ(CanvasViewport().scale, expected.scale);
    EXPECT_EQ(CanvasViewport().center, expected.center);
    EXPECT_EQ(CanvasViewport().center, fitted.center) << "the same map, the same centre";
}

TEST_F(MapViewWindow, EmptyStatesAndRebuildOnEveryDocument) {
    PickMapView();
    ASSERT_NE(Canvas(), nullptr);
    EXPECT_FALSE(Canvas()->property("hasMap").toBool()) << "no document";
    EXPECT_FALSE(Canvas()->grab().isNull());

    OpenText("actors.t3d", "Begin Map\n" + PointActor("Light", "L1", 0, 0, 0) +
                               PointActor("PathNode", "P1", 500, 0, 0) + "End Map\n");
    ASSERT_TRUE(Canvas()->property("hasMap").toBool());
    EXPECT_EQ(Canvas()->property("actorCount").toInt(), 2);
    EXPECT_EQ(Canvas()->property("brushCount").toInt(), 0);
    // Both marks are in view after the rebuild.
    EXPECT_TRUE(CanvasViewport().visible().contains({0, 0}));
    EXPECT_TRUE(CanvasViewport().visible().contains({500, 0}));

    OpenText("small.t3d", SmallMap());
    ASSERT_TRUE(Canvas()->property("hasMap").toBool());
    EXPECT_EQ(Canvas()->property("brushCount").toInt(), 3);
    EXPECT_EQ(Canvas()->property("mapRoot").value<quintptr>(), quintptr(Tree().Root));

    // A file that does not open leaves the open map in place.
    const TTreeNodeT3D *root = Tree().Root;
    const QString picked = MapLabel("Label_Picked");
    OpenText("broken.t3d", "Begin Map\nBegin Actor\nEnd Map\n");
    EXPECT_EQ(Tree().Root, root);
    EXPECT_EQ(Prompts.Boxes.size(), 1u) << "the host says the file did not open";
    EXPECT_TRUE(Canvas()->property("hasMap").toBool());
    EXPECT_EQ(Canvas()->property("brushCount").toInt(), 3);
    EXPECT_EQ(MapLabel("Label_Picked"), picked);
}

// A dense level of 8 x 5 rooms 512 units apart, a light in each row, and
// four brushes parked at the world's corners.
std::string LevelWithFarCorners() {
    std::string text = "Begin Map\n" + BrushActor("Brush", "Brush0", "Location=(X=64,Y=64)", -32, 32);
    for (int i = 0; i < 40; ++i)
        text += BrushActor("Brush", "Room" + std::to_string(i),
                           "CsgOper=CSG_Subtract\nLocation=(X=" + std::to_string((i % 8) * 512) +
                               ",Y=" + std::to_string((i / 8) * 512) + ",Z=0)");
    for (int row = 0; row < 5; ++row)
        text += PointActor("Light", "Light" + std::to_string(row), 64, row * 512.0 + 64, 64);
    const int corners[4][2] = {{-262000, -262000}, {262000, -262000}, {-262000, 262000}, {262000, 262000}};
    for (int c = 0; c < 4; ++c)
        text += BrushActor("Brush", "Corner" + std::to_string(c),
                           "CsgOper=CSG_Add\nLocation=(X=" + std::to_string(corners[c][0]) +
                               ",Y=" + std::to_string(corners[c][1]) + ",Z=0)");
    return text + "End Map\n";
}

// Home fits the level, End everything; the status line says which, and
// what the fit leaves out.
TEST_F(MapViewWindow, HomeFitsTheLevelAndEndShowsEverything) {
    OpenText("far.t3d", LevelWithFarCorners());
    PickMapView();
    ASSERT_NE(Canvas(), nullptr);
    QTest::qWait(20);
    const geometry::Rect2 level{0, 0, 7 * 512 + 128, 4 * 512 + 128}; // the rooms' shadow from above
    auto shows = [&](geometry::Vec2 p) { return CanvasViewport().visible().contains(p); };
    auto fillsAtLeast = [&](double share) {
        const mapdraw::Viewport vp = CanvasViewport();
        return level.width() * vp.scale >= share * vp.size.width() ||
               level.height() * vp.scale >= share * vp.size.height();
    };
    EXPECT_TRUE(shows({0, 0}) && shows({level.right, level.bottom}));
    EXPECT_FALSE(shows({262000, 262000}));
    EXPECT_TRUE(fillsAtLeast(0.8)) << "the level fills the view";
    EXPECT_EQ(Canvas()->property("fitted").toInt(), int(mapdraw::FitTo::Level));
    EXPECT_EQ(MapLabel("Label_Extent"), "4 far items outside (End: all)");

    QTest::keyClick(Canvas(), Qt::Key_End);
    EXPECT_TRUE(shows({-262000, -262000}) && shows({262064, 262064}));
    EXPECT_FALSE(fillsAtLeast(0.1)) << "the level is small among its far corners";
    EXPECT_EQ(MapLabel("Label_Extent"), "4 far items shown (Home: level)");
    // The view stays fitted to everything as the window grows.
    MapWindow()->resize(MapWindow()->size() + QSize(120, 80));
    QTest::qWait(30);
    EXPECT_TRUE(shows({262064, 262064}));

    QTest::keyClick(Canvas(), Qt::Key_Home);
    EXPECT_TRUE(fillsAtLeast(0.8));
    Wheel(Canvas(), QPointF(100, 100), 1);
    EXPECT_EQ(Canvas()->property("fitted").toInt(), -1) << "zoomed: no longer fitted";
    EXPECT_EQ(MapLabel("Label_Extent"), "4 far items outside (End: all)");

    // The buttons do the same as the keys, and their tooltips name the keys.
    auto *all = MapWindow()->findChild<QToolButton *>("ToolButton_FitAll");
    auto *fit = MapWindow()->findChild<QToolButton *>("ToolButton_Fit");
    ASSERT_NE(all, nullptr);
    ASSERT_NE(fit, nullptr);
    EXPECT_TRUE(all->toolTip().contains("(End)"));
    EXPECT_TRUE(fit->toolTip().contains("(Home)"));
    all->click();
    EXPECT_TRUE(shows({-262000, 262064}));
    fit->click();
    EXPECT_FALSE(shows({-262000, 262064}));
}

// A damaged document with a coordinate near 1e22 opens, draws and fits its
// sane part; the status line says what was left out.
TEST_F(MapViewWindow, HugeCoordinatesAreLeftOutOfTheFitWithAWarning) {
    const std::string huge = "1" + std::string(22, '0') + ".0";
    OpenText("huge.t3d", "Begin Map\n" + BrushActor("Brush", "Brush0", "", -8, 8) +
                             BrushActor("Brush", "Room", "CsgOper=CSG_Subtract\nLocation=(X=400,Y=400)") +
                             BrushActor("Brush", "Wild", "CsgOper=CSG_Add\nLocation=(X=" + huge + ",Y=-" + huge + ",Z=0)") +
                             PointActor("Light", "FarLamp", 1e22, 1e22, 0) + "End Map\n");
    ASSERT_NE(Tree().Root, nullptr);
    PickMapView();
    ASSERT_NE(Canvas(), nullptr);
    QTest::qWait(20);
    EXPECT_TRUE(CanvasViewport().visible().contains({528, 528}));
    EXPECT_GT(CanvasViewport().scale, 0.1) << "fitted to the room, not to 1e22";
    EXPECT_TRUE(MapLabel("Label_Extent").startsWith("Warning: 2 actors have coordinates out of range"))
        << MapLabel("Label_Extent").toStdString();
    // End fits the same: what is out of range is in no fit.
    const double scale = CanvasViewport().scale;
    QTest::keyClick(Canvas(), Qt::Key_End);
    EXPECT_EQ(CanvasViewport().scale, scale);
    const QImage picture = Canvas()->grab().toImage();
    EXPECT_FALSE(picture.isNull());
}

// View keys act alone: with Alt or Ctrl held they are the host's (Alt+F is
// its File menu), not the view's.
TEST_F(MapViewWindow, ViewKeysActOnlyWithoutModifiers) {
    OpenBoth();
    QWidget *canvas = Canvas();
    canvas->setFocus();
    const double scale = CanvasViewport().scale;
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Press &p : {Press{Qt::Key_F, Qt::AltModifier}, Press{Qt::Key_S, Qt::ControlModifier},
                           Press{Qt::Key_2, Qt::AltModifier}, Press{Qt::Key_T, Qt::ShiftModifier},
                           Press{Qt::Key_Minus, Qt::ControlModifier}, Press{Qt::Key_End, Qt::ControlModifier}}) {
        QKeyEvent press(QEvent::KeyPress, p.key, p.modifiers);
        QApplication::sendEvent(canvas, &press);
        EXPECT_EQ(CanvasView(), View::Top) << "key " << p.key << " with modifiers " << p.modifiers.toInt();
        EXPECT_EQ(CanvasViewport().scale, scale) << "key " << p.key << " with modifiers " << p.modifiers.toInt();
    }
    // Alone, the same keys act; + needs Shift on many keyboards.
    QTest::keyClick(canvas, Qt::Key_F);
    EXPECT_EQ(CanvasView(), View::Front);
    const double front = CanvasViewport().scale;
    QTest::keyClick(canvas, Qt::Key_Plus, Qt::ShiftModifier);
    EXPECT_NEAR(CanvasViewport().scale, front * 1.25, 1e-12);
    // And Alt+F through the application opens the host's File menu.
    QTest::keyClick(canvas, Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(CanvasView(), View::Front);
    auto *file = Host->findChild<QMenu *>(QStringLiteral("MenuItem_File"));
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(WaitFor([&] { return file->isVisible(); }, 500)) << "the File menu did not open";
    file->hide();
}

// The status line keeps its texts inside the window: a long name ends in
// "…" with the whole of it in the tooltip; no grid is told of without a map.
TEST_F(MapViewWindow, StatusTextStaysInsideAndNoGridWithoutADocument) {
    PickMapView();
    ASSERT_NE(Canvas(), nullptr);
    EXPECT_EQ(MapLabel("Label_Grid"), "") << "no document, no grid";
    EXPECT_EQ(MapLabel("Label_Cursor"), "");

    const std::string name(120, 'W');
    OpenText("long.t3d", "Begin Map\n" + BrushActor("Brush", "Brush0", "", -8, 8) +
                             PointActor("Light", name + "Tail", 200, 200, 0) + "End Map\n");
    EXPECT_TRUE(MapLabel("Label_Grid").startsWith("Grid "));
    PickExplorer();
    ChooseInExplorer(ActorBlock(name + "Tail"));
    PickMapView();
    MapWindow()->resize(520, 360);
    QTest::qWait(30);
    auto *picked = MapWindow()->findChild<QLabel *>("Label_Picked");
    ASSERT_NE(picked, nullptr);
    EXPECT_TRUE(picked->text().contains(QString::fromStdString(name + "Tail")));
    const QString shown = picked->property("shownText").toString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(picked->fontMetrics().horizontalAdvance(shown), picked->contentsRect().width());
    EXPECT_EQ(picked->toolTip(), picked->text());
    const QRect inWindow(picked->mapTo(MapWindow(), QPoint(0, 0)), picked->size());
    EXPECT_TRUE(MapWindow()->rect().contains(inWindow));
}

TEST_F(MapViewWindow, ReleaseAndReactivationKeepTheSelectionAndTheView) {
    OpenBoth();
    ChooseInExplorer(ActorBlock("Pillar"));
    EXPECT_EQ(HighlightedName(), "Pillar");
    ASSERT_EQ(CanvasView(), View::Top) << "a first window looks from above";
    QTest::keyClick(Canvas(), Qt::Key_S);
    ASSERT_EQ(CanvasView(), View::Side);
    TPlugin *entry = Host->plugins().lookup("Map View");
    ASSERT_NE(entry, nullptr);

    // Closing only asks: the window stays until the host's tick releases it.
    MapWindow()->close();
    EXPECT_NE(MapWindow(), nullptr);
    EXPECT_FALSE(entry->Active);
    ASSERT_TRUE(WaitFor([&] { return !entry->Loaded && MapWindow() == nullptr; }));

    // While it is gone the explorer moves on; the new window follows the tree.
    ChooseInExplorer(ActorBlock("RoomA"));
    PickMapView();
    ASSERT_NE(Canvas(), nullptr);
    EXPECT_TRUE(entry->Active);
    EXPECT_EQ(HighlightedName(), "RoomA");
    // The new window looks the way the last one did, its button too.
    EXPECT_EQ(CanvasView(), View::Side);
    EXPECT_TRUE(MapWindow()->findChild<QToolButton *>(QStringLiteral("ToolButton_Side"))->isChecked());
    // And its clicks reach the explorer again.
    Click(PixelOnOutline("Pillar"));
    EXPECT_EQ(Tree().Selected, ActorBlock("Pillar"));
    EXPECT_TRUE(ExplorerPath().endsWith("[Pillar]")) << ExplorerPath().toStdString();
}

TEST_F(MapViewWindow, ItsGltfButtonExportsTheMapThroughTheHost) {
    OpenBoth();
    auto *button = MapWindow()->findChild<QToolButton *>("ToolButton_ExportGltf");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(QDir(Folder->path()).mkpath("game/Textures"));
    Prompts.FileAnswers = {Folder->filePath("game"), Folder->filePath("small.glb")};
    const size_t asked = Prompts.FileQuestions.size();
    button->click();
    ASSERT_EQ(Prompts.FileQuestions.size(), asked + 2);
    EXPECT_EQ(Prompts.FileQuestions[asked].DialogName, "GameFolderDialog");
    EXPECT_EQ(Prompts.FileQuestions[asked + 1].DialogName, "GltfExportDialog");
    QFile file(Folder->filePath("small.glb"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(4), QByteArray("glTF"));
}

} // namespace
} // namespace mapview_test
