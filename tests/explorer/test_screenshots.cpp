// The explorer with real maps open, rendered to PNG under the build folder
// for a person to look at; each picture is checked for what it must show:
// every control inside its parent, no text cut, the tree and details filled.
#include "explorer_fixture.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QSplitter>
#include <QTest>
#include <QTreeView>

#include "picture_checks.h"

namespace explorer_test {
namespace {

QString Corpus(const char *name) { return QStringLiteral(EXPLORER_CORPUS_DIR "/t3d/") + name; }

void Save(QWidget *widget, const QString &name,
          const QStringList &mustShow = {QStringLiteral("TreeView_Document"), QStringLiteral("Text_Details")}) {
    plugin_host_test::SaveScreenshot(widget, QStringLiteral(EXPLORER_SCREENSHOT_DIR), name);
    EXPECT_EQ(picture_checks::Problems(widget, mustShow), "") << name.toStdString();
}

} // namespace

class ExplorerScreenshots : public ExplorerTest {
protected:
    void SetUp() override {
        ExplorerTest::SetUp();
        Host->resize(1280, 900);
    }

    // The first actor of class cls, opened, with its first group open too.
    void ShowFirstActor(const char *cls) {
        const TTreeNodeT3D *actor = nullptr;
        for (const TTreeNodeT3D *child = Tree().Root->FirstChild; child != nullptr && actor == nullptr; child = child->Next)
            if (ExpectedRow(child).startsWith(QString("Actor  Class=%1 ").arg(cls))) actor = child;
        ASSERT_NE(actor, nullptr) << cls;
        const QModelIndex row = RowOf(actor);
        View()->expand(row);
        for (const TTreeNodeT3D *pair = actor->FirstChild; pair != nullptr; pair = pair->Next) {
            if (pair->Kind == nkGroup) {
                View()->expand(RowOf(pair));
                break;
            }
        }
        Choose(row);
        View()->scrollTo(row, QAbstractItemView::PositionAtCenter);
    }
};

// deck16 is a full map; it opens as it comes, with warnings for its
// unescaped quotes and its padded negative zeros.
TEST_F(ExplorerScreenshots, Deck16) {
    if (!QFile::exists(Corpus("hogsy_deck16.t3d"))) GTEST_SKIP() << "corpus not found at " EXPLORER_CORPUS_DIR;
    Open(Corpus("hogsy_deck16.t3d"));
    ASSERT_NE(Tree().Root, nullptr);

    PickExplorer();
    ShowFirstActor("Light");
    QTest::qWait(50);
    Save(Host.get(), "explorer_deck16.png");
    Save(Window(), "explorer_deck16_window.png");

    SetFilter("playerstart");
    ASSERT_EQ(Model()->rowCount(Model()->index(0, 0)), 15);
    Choose(Model()->index(2, 0, Model()->index(0, 0)));
    QTest::qWait(50);
    Save(Window(), "explorer_deck16_filter.png");
}

TEST_F(ExplorerScreenshots, CaveTest) {
    if (!QFile::exists(Corpus("hogsy_cave_test.t3d"))) GTEST_SKIP() << "corpus not found at " EXPLORER_CORPUS_DIR;
    PickExplorer();
    Open(Corpus("hogsy_cave_test.t3d"));
    ASSERT_NE(Tree().Root, nullptr);
    const TTreeNodeT3D *polygon = Tree().Root->FirstChild->Next->Next;
    const QModelIndex row = RowOf(polygon);
    View()->expand(row);
    Choose(row);
    QTest::qWait(50);
    Save(Window(), "explorer_cave_test.png");
}

} // namespace explorer_test
