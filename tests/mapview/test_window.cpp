// The Map View inside the real host, with the T3D Explorer open beside it:
// picking, following the explorer's selection, views, zoom, pan and fit,
// empty states, rebuilding, release and re-activation.
#include "mapview_fixture.h"

#include <QApplication>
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

} // namespace
} // namespace mapview_test
