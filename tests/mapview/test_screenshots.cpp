// The Map View with a real map open, in each view, rendered to PNG under the
// build folder for a person to look at; each picture is checked for what it
// must show: every control inside its parent, no text cut, the map drawn.
#include "mapview_fixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include "picture_checks.h"

namespace mapview_test {
namespace {

QString Corpus(const char *name) { return QStringLiteral(MAPVIEW_CORPUS_DIR "/t3d/") + name; }

void Save(QWidget *widget, const QString &name, const QStringList &mustShow = {QStringLiteral("Canvas_Map")}) {
    plugin_host_test::SaveScreenshot(widget, QStringLiteral(MAPVIEW_SCREENSHOT_DIR), name);
    EXPECT_EQ(picture_checks::Problems(widget, mustShow), "") << name.toStdString();
}

class MapViewScreenshots : public MapViewTest {};

// deck16 with its two known flaws mended in a copy (until the parser reads it
// as it is): the full first-generation map, picked actor highlighted.
TEST_F(MapViewScreenshots, Deck16EachView) {
    QFile original(Corpus("hogsy_deck16.t3d"));
    if (!original.open(QIODevice::ReadOnly)) GTEST_SKIP() << "corpus not found at " MAPVIEW_CORPUS_DIR;
    QByteArray text = original.readAll();
    Open(Corpus("hogsy_deck16.t3d"));
    if (Tree().Root == nullptr) {
        text.replace("Author=\"Elliot \"Myscha\" Cannon\"", "Author=\"Elliot Myscha Cannon\"");
        text.replace("+000-0.", "-00000.");
        OpenText("deck16_mended.t3d", text.toStdString());
    }
    ASSERT_NE(Tree().Root, nullptr);
    PickExplorer();
    PickMapView();
    ASSERT_NE(Canvas(), nullptr);
    MapWindow()->showMaximized();
    QTest::qWait(50);
    QMetaObject::invokeMethod(Canvas(), "FitLevel");
    const char *names[] = {"top", "front", "side"};
    for (int v = 0; v < 3; ++v) {
        QTest::keyClick(Canvas(), Qt::Key(Qt::Key_1 + v));
        QTest::qWait(20);
        Save(MapWindow(), QStringLiteral("mapview_deck16_%1.png").arg(names[v]));
    }
    // Zoomed in on a picked light, names shown.
    QTest::keyClick(Canvas(), Qt::Key_1);
    ChooseInExplorer(ActorBlock("Light3"));
    for (int i = 0; i < 12; ++i) QTest::keyClick(Canvas(), Qt::Key_Plus);
    QMetaObject::invokeMethod(Canvas(), "BringIntoView", Q_ARG(int32_t, Highlighted()));
    QTest::qWait(20);
    Save(MapWindow(), "mapview_deck16_zoomed.png");
    EXPECT_TRUE(MapLabel("Label_Picked").startsWith("Picked: Light3"));
    Save(Host.get(), "mapview_deck16_host.png", {"Canvas_Map", "TreeView_Document"});
}

TEST_F(MapViewScreenshots, CaveTestBrushExport) {
    if (!QFile::exists(Corpus("hogsy_cave_test.t3d"))) GTEST_SKIP() << "corpus not found at " MAPVIEW_CORPUS_DIR;
    PickMapView();
    Open(Corpus("hogsy_cave_test.t3d"));
    ASSERT_NE(Tree().Root, nullptr);
    ASSERT_NE(Canvas(), nullptr);
    QTest::keyClick(Canvas(), Qt::Key_2);
    QTest::qWait(20);
    Save(MapWindow(), "mapview_cave_test_front.png");
}

} // namespace
} // namespace mapview_test
