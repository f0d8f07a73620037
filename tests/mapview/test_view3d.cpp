// The Map View's 3D view inside the real host: without an OpenGL context it
// says so once and the 2D views go on; with one (a display with OpenGL 3.3,
// e.g. Xvfb with Mesa: QT_QPA_PLATFORM=xcb) it draws the document, a click
// selects the brush in the T3D Explorer, an Explorer selection is framed,
// and closing the document empties it.
#include "mapview_fixture.h"

#include <QApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <utility>

#include "document_path.h"
#include "geometry_test_util.h"

namespace mapview_test {
namespace {

using geometry_test::BrushActor;
using geometry_test::PointActor;

// A room (subtracted), a pillar inside it, a light.
std::string RoomMap() {
    return "Begin Map\n" + BrushActor("Brush", "Brush0", "Location=(X=-2000,Y=-2000)", -32, 32) +
           BrushActor("Brush", "RoomA", "CsgOper=CSG_Subtract\nMainScale=(Scale=(X=8,Y=8,Z=2))") +
           BrushActor("Brush", "Pillar", "CsgOper=CSG_Add\nLocation=(X=448,Y=448,Z=0)") +
           PointActor("Light", "Lamp", -200, 300, 64) + "End Map\n";
}

bool ContextHere() {
    QOpenGLContext probe;
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    probe.setFormat(format);
    return probe.create() && probe.format().version() >= qMakePair(3, 3) && !probe.isOpenGLES();
}

int Count(const std::string &text, const std::string &part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class MapView3D : public MapViewTest {
protected:
    void OpenAndShow3D() {
        OpenText("room.t3d", RoomMap());
        ASSERT_NE(Tree().Root, nullptr);
        PickExplorer();
        PickMapView();
        ASSERT_NE(MapWindow(), nullptr);
        auto *button = MapWindow()->findChild<QToolButton *>("ToolButton_3D");
        ASSERT_NE(button, nullptr);
        button->click();
        QTest::qWait(20);
    }
    QWidget *View3D() const { return MapWindow()->findChild<QWidget *>("View_3D"); }
    QWidget *Scene() const { return MapWindow()->findChild<QWidget *>("SceneView_3D"); }
};

TEST(MapView3DDocumentPath, TheLastLoadingLineOfTheLogNamesTheFile) {
    const struct {
        const char *log, *path;
    } cases[] = {
        {"", ""},
        {"\r\nLoading file /a/One.t3d\r\nRead map", "/a/One.t3d"},
        {"\r\nLoading file /a/One.t3d\r\nx\r\nLoading file /b/Maps/DM-Two][.unr\r\n", "/b/Maps/DM-Two][.unr"},
        {"\r\nLoading file /a/End.t3d", "/a/End.t3d"},
        // Inside a line (a name a map's text put in the log) it names nothing.
        {"\r\nLoading file /a/One.t3d\r\nwarning: Loading file /evil.t3d", "/a/One.t3d"},
        {"\r\nsaid: Loading file /evil.t3d", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(corvane::documentPathFromLogText(c.log), c.path) << c.log;
}

TEST_F(MapView3D, WithoutAContextSaysSoOnceAndTheTwoDViewsGoOn) {
    if (ContextHere()) GTEST_SKIP() << "an OpenGL 3.3 context can be made here; this checks the case without one";
    OpenAndShow3D();
    ASSERT_NE(View3D(), nullptr);
    EXPECT_TRUE(View3D()->isVisible());
    EXPECT_TRUE(View3D()->property("message").toString().startsWith("The 3D view cannot draw"))
        << View3D()->property("message").toString().toStdString();
    EXPECT_FALSE(View3D()->property("drawing").toBool());
    EXPECT_EQ(Count(Host->logText(), "3D view:"), 1);

    // Another document, and the window closed and opened again: still said once.
    OpenText("again.t3d", RoomMap());
    MapWindow()->close();
    QTest::qWait(20);
    PickMapView();
    ASSERT_NE(MapWindow(), nullptr);
    MapWindow()->findChild<QToolButton *>("ToolButton_3D")->click();
    EXPECT_TRUE(View3D()->property("message").toString().startsWith("The 3D view cannot draw"));
    EXPECT_EQ(Count(Host->logText(), "3D view:"), 1);

    // The 2D views draw the map as before.
    MapWindow()->findChild<QToolButton *>("ToolButton_Top")->click();
    EXPECT_TRUE(Canvas()->isVisible());
    EXPECT_TRUE(Canvas()->property("hasMap").toBool());
    EXPECT_EQ(Canvas()->property("brushCount").toInt(), 3);
}

TEST_F(MapView3D, DrawsTheDocumentSharesTheSelectionAndEmptiesOnClose) {
    if (!ContextHere()) GTEST_SKIP() << "no OpenGL 3.3 context can be made here (run under a display with Mesa)";
    OpenAndShow3D();
    ASSERT_NE(Scene(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return View3D()->property("drawing").toBool(); }));

    // From the room's middle, looking along +X at the pillar: a click there selects it.
    QMetaObject::invokeMethod(Scene(), "showAll");
    QTest::qWait(20);
    const QPoint centre(Scene()->width() / 2, Scene()->height() / 2);
    auto press = [&](QEvent::Type type, Qt::MouseButtons held) {
        QMouseEvent event(type, centre, Scene()->mapToGlobal(centre), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(Scene(), &event);
    };
    // Fly to the room's middle: Home stands back from all of the map; walk in with W.
    QTest::keyClick(Scene(), Qt::Key_Home);
    const double before = Scene()->property("cameraX").toDouble();
    QTest::keyPress(Scene(), Qt::Key_W);
    QTest::qWait(120);
    QTest::keyRelease(Scene(), Qt::Key_W);
    EXPECT_NE(Scene()->property("cameraX").toDouble(), before) << "W did not move the camera";
    for (const auto &[key, up] : {std::pair{Qt::Key_Q, true}, {Qt::Key_Space, true}, {Qt::Key_E, false}, {Qt::Key_C, false}}) {
        const double z = Scene()->property("cameraZ").toDouble();
        QTest::keyClick(Scene(), key); // a tap moves a step
        EXPECT_EQ(Scene()->property("cameraZ").toDouble() > z, up) << "key " << key;
        EXPECT_NE(Scene()->property("cameraZ").toDouble(), z) << "key " << key;
    }
    // The wheel sets the speed; Ctrl+W is the host's, not a step.
    const double speed = Scene()->property("speed").toDouble();
    QWheelEvent wheel(centre, Scene()->mapToGlobal(centre), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(Scene(), &wheel);
    EXPECT_NEAR(Scene()->property("speed").toDouble(), speed * 1.25 * 1.25, 1e-9);
    const double x = Scene()->property("cameraX").toDouble();
    QTest::keyClick(Scene(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(Scene()->property("cameraX").toDouble(), x);

    // An Explorer selection is framed: the pillar comes to the view's centre.
    ChooseInExplorer(ActorBlock("Pillar"));
    const int pillar = Geometry().actorOfBlock.at(ActorBlock("Pillar"));
    EXPECT_EQ(Scene()->property("selectedActor").toInt(), pillar);
    // A click at the centre now picks the pillar, in the 2D views and the Explorer too.
    ChooseInExplorer(ActorBlock("Lamp"));
    ChooseInExplorer(ActorBlock("Pillar"));
    Tree().Selected = nullptr;
    press(QEvent::MouseButtonPress, Qt::LeftButton);
    press(QEvent::MouseButtonRelease, Qt::NoButton);
    EXPECT_EQ(Tree().Selected, ActorBlock("Pillar"));
    EXPECT_TRUE(ExplorerPath().endsWith("[Pillar]")) << ExplorerPath().toStdString();
    EXPECT_EQ(Highlighted(), pillar);

    // Another document rebuilds the scene: one brush more.
    const int nodes = View3D()->property("nodeCount").toInt();
    std::string more = RoomMap();
    more.insert(more.rfind("End Map"), BrushActor("Brush", "Crate", "CsgOper=CSG_Add\nLocation=(X=100,Y=700,Z=0)"));
    OpenText("more.t3d", more);
    EXPECT_EQ(View3D()->property("nodeCount").toInt(), nodes + 1);
    EXPECT_FALSE(View3D()->property("compiledLevel").toBool());

    // Closing the document empties the view with a message.
    Host->document().close();
    ASSERT_TRUE(WaitFor([&] { return !View3D()->property("drawing").toBool(); }));
    EXPECT_EQ(View3D()->property("message").toString(), "No document: open a map or a T3D file");
}

} // namespace
} // namespace mapview_test

namespace mapview_test {
namespace {

TEST_F(MapView3D, AMapPackageShowsItsCompiledLevel) {
    if (!ContextHere()) GTEST_SKIP() << "no OpenGL 3.3 context can be made here (run under a display with Mesa)";
    const QString map = QStringLiteral(MAPVIEW_CORPUS_DIR "/game/Maps/DM-Deck16][.unr");
    if (!QFileInfo::exists(map)) GTEST_SKIP() << "corpus map absent: " << map.toStdString();
    Open(map);
    ASSERT_NE(Tree().Root, nullptr);
    PickMapView();
    ASSERT_NE(MapWindow(), nullptr);
    MapWindow()->findChild<QToolButton *>("ToolButton_3D")->click();
    ASSERT_TRUE(WaitFor([&] { return View3D()->property("drawing").toBool(); }));
    EXPECT_TRUE(View3D()->property("compiledLevel").toBool());
    // The level, and a node for each mover and each actor outside it.
    EXPECT_GT(View3D()->property("nodeCount").toInt(), 500);
}

} // namespace
} // namespace mapview_test
