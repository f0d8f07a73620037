// The explorer in the real host: rows against the document, the filter, the
// selection shared with other plug-ins, saving the selected node, the log
// pane, rebuilding on amT3DModified, release and re-activation.
#include "explorer_fixture.h"

#include <QAction>
#include <QMenu>

#include <functional>
#include "qt_text.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTreeView>

#include "map_maker.h"

namespace explorer_test {
namespace {

// The text a details pane or a saved file is compared with, as shown.
QString Shown(const std::string &written) {
    QString text = corvane::screenText(written);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith('\n')) text.chop(1);
    return text;
}

// Rows of the whole model under parent against the document under node:
// same number, same order, same texts.
void ExpectRowsMatch(const ExplorerTest &test, QAbstractItemModel *model, const QModelIndex &parent,
                     const TTreeNodeT3D *node, size_t *compared,
                     const std::function<QString(const TTreeNodeT3D *)> &expected) {
    int row = 0;
    for (const TTreeNodeT3D *child = node->FirstChild; child != nullptr; child = child->Next, ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        ASSERT_TRUE(index.isValid()) << "missing row " << row << " under " << RowText(parent).toStdString();
        ASSERT_EQ(RowText(index), expected(child));
        ASSERT_EQ(model->hasChildren(index), child->FirstChild != nullptr) << RowText(index).toStdString();
        ++*compared;
        ExpectRowsMatch(test, model, index, child, compared, expected);
    }
    ASSERT_EQ(model->rowCount(parent), row) << "extra rows under " << RowText(parent).toStdString();
}

// The colour the log pane gives to line number; invalid for plain lines.
QColor LineColour(QPlainTextEdit *pane, int number) {
    const QTextBlock block = pane->document()->findBlockByNumber(number);
    const QList<QTextLayout::FormatRange> formats = block.layout()->formats();
    if (formats.isEmpty()) return QColor();
    return formats.front().format.foreground().color();
}

int LineCount(QPlainTextEdit *pane) { return pane->document()->blockCount(); }

QString LastLine(QPlainTextEdit *pane) { return pane->document()->lastBlock().text(); }

bool IsRed(const QColor &colour) {
    return colour.isValid() && colour.red() > 150 && colour.green() < 80 && colour.blue() < 80;
}

} // namespace

class ExplorerWindow : public ExplorerTest {
protected:
    void CheckWholeDocument() {
        ASSERT_NE(Tree().Root, nullptr);
        const QModelIndex top = Model()->index(0, 0);
        ASSERT_EQ(Model()->rowCount(), 1);
        EXPECT_EQ(RowText(top), ExpectedRow(Tree().Root));
        EXPECT_TRUE(View()->isExpanded(top)) << "the root opens with the document";
        size_t compared = 1;
        ExpectRowsMatch(*this, Model(), top, Tree().Root, &compared,
                        [this](const TTreeNodeT3D *node) { return ExpectedRow(node); });
        EXPECT_EQ(compared, t3d::CountNodes(Tree().Root));
    }
};

TEST_F(ExplorerWindow, PickingTheMenuItemShowsTheDocumentRowByRow) {
    OpenText("generated.t3d", MakeMap(25));
    ASSERT_NE(Tree().Root, nullptr);
    PickExplorer();
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(Window()->windowTitle(), "T3D Explorer");
    QStringList captions;
    for (QAction *item : Host->pluginsMenu()->actions()) captions << item->text();
    EXPECT_TRUE(captions.contains(Window()->windowTitle())) << "the menu item and the window name it alike";
    EXPECT_EQ(Window()->mdiArea(), Host->mdiArea());
    // Rows are listed as the view asks: the root, and its children once open.
    QTest::qWait(1);
    EXPECT_LE(Model()->property("ListedRows").toInt(), 2);
    EXPECT_EQ(LabelText("Label_Count"), QString("%1 nodes, %2 blocks").arg(t3d::CountNodes(Tree().Root)).arg(1 + 25 + 5 * 3));
    CheckWholeDocument();

    // Kinds are told apart by their icons: actor, other block, and pairs of different kinds.
    const QModelIndex actor = Model()->index(0, 0, Model()->index(0, 0));
    const QModelIndex brush = Model()->index(10, 0, RowOf(FindChild(Tree().Root, "Actor  Class=Brush Name=Brush4")));
    ASSERT_EQ(RowText(brush), "Brush  Name=Brush4");
    const QModelIndex integer = Model()->index(4, 0, actor);
    const QModelIndex text = Model()->index(6, 0, actor);
    ASSERT_EQ(RowText(integer), "LightBrightness=0");
    ASSERT_TRUE(RowText(text).startsWith("Tag=\"Lamp 0 "));
    std::vector<QImage> icons;
    for (const QModelIndex &index : {actor, brush, integer, text}) {
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        ASSERT_FALSE(icon.isNull()) << RowText(index).toStdString();
        icons.push_back(icon.pixmap(16, 16).toImage());
    }
    for (size_t a = 0; a < icons.size(); ++a)
        for (size_t b = a + 1; b < icons.size(); ++b) EXPECT_NE(icons[a], icons[b]) << a << " and " << b;

    // A second pick brings the window forward, restoring it when minimized;
    // it makes no second one.
    Window()->showMinimized();
    PickExplorer();
    EXPECT_EQ(WindowCount(), 1);
    EXPECT_FALSE(Window()->isMinimized());
}

TEST_F(ExplorerWindow, CorpusMapRows) {
    const QString path = QStringLiteral(EXPLORER_CORPUS_DIR "/t3d/hogsy_cave_test.t3d");
    if (!QFile::exists(path)) GTEST_SKIP() << "corpus not found at " EXPLORER_CORPUS_DIR;
    PickExplorer();
    EXPECT_EQ(LabelText("Label_Count"), "No document");
    Open(path);
    ASSERT_NE(Tree().Root, nullptr) << "the corpus map no longer parses";
    CheckWholeDocument();
}

TEST_F(ExplorerWindow, FilterShowsMatchingBlocksWithTheirAncestors) {
    OpenText("generated.t3d", MakeMap(25));
    PickExplorer();
    const int blocks = 1 + 25 + 5 * 3;
    const QModelIndex map = Model()->index(0, 0);

    auto actorRows = [](const std::vector<int> &numbers) {
        QStringList rows;
        for (int i : numbers) {
            const std::string cls = kActorClasses[i % 5];
            rows << QString::fromStdString("Actor  Class=" + cls + " Name=" + cls + std::to_string(i));
        }
        return rows;
    };

    // By Class, ignoring case; a matching block shows all it holds.
    SetFilter("light");
    ASSERT_EQ(Rows(map), actorRows({0, 5, 10, 15, 20}));
    EXPECT_EQ(LabelText("Label_Count"), QString("5 of %1 blocks match").arg(blocks));
    const QModelIndex light5 = Model()->index(1, 0, map);
    EXPECT_EQ(Model()->rowCount(light5), 10);

    // By Name, as a part of it.
    SetFilter("PLAYERSTART1");
    EXPECT_EQ(Rows(map), actorRows({1, 11, 16}));

    // By type word, deep down: ancestors show only the way to the match, open.
    SetFilter("polyg");
    ASSERT_EQ(Rows(map), actorRows({4, 9, 14, 19, 24}));
    const QModelIndex actor9 = Model()->index(1, 0, map);
    ASSERT_EQ(Rows(actor9), QStringList{"Brush  Name=Brush9"});
    const QModelIndex brush9 = Model()->index(0, 0, actor9);
    ASSERT_EQ(Rows(brush9), QStringList{"PolyList"});
    const QModelIndex polyList = Model()->index(0, 0, brush9);
    ASSERT_EQ(Rows(polyList), QStringList{"Polygon"});
    EXPECT_EQ(Model()->rowCount(Model()->index(0, 0, polyList)), 8) << "the match shows all its pairs";
    for (const QModelIndex &index : {map, actor9, brush9, polyList})
        EXPECT_TRUE(View()->isExpanded(index)) << RowText(index).toStdString();

    // Matches inside matching blocks: the count is what the tree shows.
    SetFilter("brush");
    int shown = 0;
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        for (int row = 0; row < Model()->rowCount(parent); ++row) {
            const QModelIndex index = Model()->index(row, 0, parent);
            const QString text = RowText(index);
            const bool block = text.startsWith("Actor ") || text.startsWith("Brush ") || text.startsWith("Map");
            if (block && text.contains("brush", Qt::CaseInsensitive)) ++shown;
            if (View()->isExpanded(index)) walk(index);
        }
    };
    walk(QModelIndex());
    EXPECT_EQ(shown, 10) << "5 Brush actors and the Brush block inside each";
    EXPECT_EQ(LabelText("Label_Count"), QString("%1 of %2 blocks match").arg(shown).arg(blocks));

    SetFilter("no such thing");
    EXPECT_EQ(Model()->rowCount(), 0);
    EXPECT_EQ(LabelText("Label_Count"), QString("0 of %1 blocks match").arg(blocks));

    // Escape clears the filter at once.
    QTest::keyClick(Filter(), Qt::Key_Escape);
    EXPECT_TRUE(Filter()->text().isEmpty());
    EXPECT_EQ(Model()->rowCount(Model()->index(0, 0)), 25);

    // Typing alone applies the filter after a pause, and it stays for the next document.
    Filter()->setText("trig");
    EXPECT_EQ(Model()->rowCount(Model()->index(0, 0)), 25) << "applied before the pause";
    ASSERT_TRUE(WaitFor([&] { return Model()->rowCount(Model()->index(0, 0)) == 5; }));
    OpenText("smaller.t3d", MakeMap(10));
    EXPECT_EQ(Rows(Model()->index(0, 0)), actorRows({2, 7}));
}

TEST_F(ExplorerWindow, ChoosingARowSelectsTheNodeForEveryPlugin) {
    OpenText("generated.t3d", MakeMap(10));
    StartWitness();
    PickExplorer();
    EXPECT_FALSE(Child<QPushButton>("Button_SaveSelected")->isEnabled()) << "nothing chosen yet";

    const TTreeNodeT3D *actor = FindChild(Tree().Root, "Actor  Class=Light Name=Light0");
    WitnessEvents.clear();
    Choose(RowOf(actor));
    EXPECT_EQ(Tree().Selected, actor);
    ASSERT_EQ(WitnessEvents.size(), 1u);
    EXPECT_EQ(WitnessEvents[0].Kind, amT3DSelected);
    EXPECT_EQ(WitnessEvents[0].Selected, actor) << "the selection was set before the message";
    EXPECT_TRUE(Child<QPushButton>("Button_SaveSelected")->isEnabled());

    // The details: kind, name, value, where, and the text as written.
    EXPECT_EQ(LabelText("Label_Kind"), "Block");
    EXPECT_EQ(LabelText("Label_Name"), "Actor");
    EXPECT_EQ(LabelText("Label_Value"), "10 pairs");
    EXPECT_EQ(LabelText("Label_Path"), "Map \u203A Actor [Light0]");
    EXPECT_EQ(Details()->toPlainText(), Shown(Written(actor)));
    // Copied as the writer writes it, ready to paste into an editor.
    Child<QAction>("Action_CopyText")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), corvane::screenText(Written(actor)));

    const TTreeNodeT3D *location = FindChild(actor, "Location=(X=0.5,Y=-8.0,Z=128.25)");
    Choose(RowOf(location->FirstChild->Next));
    EXPECT_EQ(LabelText("Label_Kind"), "Float");
    EXPECT_EQ(LabelText("Label_Name"), "Y");
    EXPECT_EQ(LabelText("Label_Value"), "-8.0");
    EXPECT_EQ(LabelText("Label_Path"), "Map \u203A Actor [Light0] \u203A Location \u203A Y");
    EXPECT_EQ(Details()->toPlainText(), "Y=-8.0");

    // Another plug-in's choice becomes the current row, and is not echoed.
    const TTreeNodeT3D *brushActor = FindChild(Tree().Root, "Actor  Class=Brush Name=Brush9");
    const TTreeNodeT3D *polygon = brushActor->LastChild->LastChild->FirstChild;
    const TTreeNodeT3D *pan = FindChild(polygon, "Pan   U=0 V=-12");
    WitnessEvents.clear();
    Tree().Selected = const_cast<TTreeNodeT3D *>(pan);
    Send(WitnessInfo(), amT3DSelected);
    EXPECT_EQ(RowText(View()->currentIndex()), "Pan   U=0 V=-12");
    EXPECT_EQ(View()->currentIndex(), RowOf(pan));
    EXPECT_EQ(LabelText("Label_Kind"), "Property list");
    EXPECT_TRUE(WitnessEvents.empty()) << "the explorer sent the selection back";
    EXPECT_EQ(Tree().Selected, pan);

    // And its clearing empties the details.
    Tree().Selected = nullptr;
    Send(WitnessInfo(), amT3DSelected);
    EXPECT_FALSE(View()->currentIndex().isValid());
    EXPECT_TRUE(LabelText("Label_Kind").isEmpty());
    EXPECT_FALSE(Child<QPushButton>("Button_SaveSelected")->isEnabled());
}

TEST_F(ExplorerWindow, SaveSelectedWritesExactlyThatNode) {
    OpenText("generated.t3d", MakeMap(10));
    StartWitness();
    PickExplorer();
    const TTreeNodeT3D *root = Tree().Root;
    const TTreeNodeT3D *light = FindChild(root, "Actor  Class=Light Name=Light5");
    const TTreeNodeT3D *brushActor = FindChild(root, "Actor  Class=Brush Name=Brush4");
    const TTreeNodeT3D *polygon = brushActor->LastChild->LastChild->FirstChild;
    const TTreeNodeT3D *pan = FindChild(polygon, "Pan   U=0 V=-12");
    const TTreeNodeT3D *location = FindChild(light, "Location=(X=80.5,Y=-8.0,Z=128.25)");
    struct Case {
        const char *What;
        const TTreeNodeT3D *Node;
    } cases[] = {
        {"the root", root},
        {"an actor", light},
        {"a polygon three blocks down", polygon},
        {"a pair", FindChild(light, "LightBrightness=5")},
        {"a string with Latin-1 bytes", FindChild(light, corvane::screenText("Tag=\"Lamp 5 \xE9t\xE9\""))},
        {"a group", location},
        {"a group member", location->FirstChild->Next->Next},
        {"a property list", pan},
        {"a list member", pan->LastChild},
        {"a vector of big numbers", FindChild(polygon, "Vertex   64.0,-224.0,100000000000000000000.0")},
        {"a vector with a negative zero", FindChild(polygon, "Origin   128.0,-128.5,-0.0")},
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        ASSERT_NE(c.Node, nullptr);
        Choose(RowOf(c.Node));
        // Another plug-in may move the selection without a word: the save
        // still writes the explorer's choice.
        Tree().Selected = Tree().Root->FirstChild;
        const QString target = Folder->filePath(QString("selected%1.t3d").arg(++number));
        Prompts.FileAnswers.push_back(target);
        Child<QPushButton>("Button_SaveSelected")->click();
        EXPECT_EQ(Tree().Selected, c.Node);
        EXPECT_EQ(Prompts.FileQuestions.back().DialogName, "SaveDialog");
        const std::string saved = ReadFile(target);
        EXPECT_EQ(saved, Written(c.Node)) << "the file holds exactly the node as the writer writes it";
        EXPECT_EQ(Details()->toPlainText(), Shown(saved)) << "the details show the same text";
    }

    // A cancelled dialog: the host's line shows in the log, but not in red:
    // the user cancelled, nothing failed.
    Prompts.FileAnswers.push_back(QString());
    Child<QPushButton>("Button_SaveSelected")->click();
    EXPECT_EQ(LastLine(LogPane()), corvane::screenText("Error: Couldn\xB4t launch open dialog or canceled by user"));
    EXPECT_FALSE(IsRed(LineColour(LogPane(), LineCount(LogPane()) - 1)));

    // A name typed without an ending gets ".t3d" under the T3D filter.
    Prompts.FileAnswers.push_back(Folder->filePath("typed"));
    Child<QPushButton>("Button_SaveSelected")->click();
    EXPECT_EQ(ReadFile(Folder->filePath("typed.t3d")), Written(cases[std::size(cases) - 1].Node));
    EXPECT_FALSE(QFile::exists(Folder->filePath("typed")));
}

TEST_F(ExplorerWindow, LogPaneShowsTheWholeLogThenEachLine) {
    Host->Log("before the window");
    OpenText("broken.t3d", "Begin Map\r\nBegin Actor Class=Light\r\nEnd Map\r\n");
    PickExplorer();
    QPlainTextEdit *pane = LogPane();
    ASSERT_NE(pane, nullptr);
    QString whole = corvane::screenText(Host->logText());
    whole.replace("\r\n", "\n");
    whole.remove(0, 1); // the line end before the first line
    EXPECT_EQ(pane->toPlainText(), whole);

    // Each file's report stands out, its errors in red with their details.
    const QStringList lines = pane->toPlainText().split('\n');
    int checkedErrors = 0;
    for (int number = 0; number < lines.size(); ++number) {
        const QString &line = lines[number];
        const QColor colour = LineColour(pane, number);
        if (line.startsWith("Parse error: ") || line.startsWith("scanString: ") ||
            line.startsWith("Finished Parsing (1 errors")) {
            EXPECT_TRUE(IsRed(colour)) << line.toStdString();
            ++checkedErrors;
        } else if (line.startsWith("Loading file ")) {
            EXPECT_TRUE(colour.isValid() && !IsRed(colour)) << line.toStdString();
        } else if (line == "before the window") {
            EXPECT_FALSE(colour.isValid()) << "a plain line is not coloured";
        }
    }
    EXPECT_GE(checkedErrors, 3);

    // Lines as they arrive, entries of several lines included.
    const int before = LineCount(pane);
    Host->Log("one line");
    Host->Log("first of two\r\nsecond of two");
    Host->Error("something failed");
    EXPECT_EQ(LineCount(pane), before + 4);
    EXPECT_EQ(pane->document()->findBlockByNumber(before).text(), "one line");
    EXPECT_EQ(pane->document()->findBlockByNumber(before + 2).text(), "second of two");
    EXPECT_EQ(LastLine(pane), "Error: something failed");
    EXPECT_FALSE(LineColour(pane, before).isValid());
    EXPECT_TRUE(IsRed(LineColour(pane, before + 3)));

    // Cleared with the host's log; the next line is the first.
    Host->onExecuteAction_ClearLog();
    EXPECT_TRUE(pane->toPlainText().isEmpty());
    Host->Log("after clearing");
    EXPECT_EQ(pane->toPlainText(), "after clearing");
    EXPECT_EQ(LineCount(pane), 1);
}

TEST_F(ExplorerWindow, NewDocumentRebuildsAndDropsEveryNode) {
    OpenText("first.t3d", MakeMap(10));
    StartWitness();
    PickExplorer();
    const TTreeNodeT3D *actor = FindChild(Tree().Root, "Actor  Class=Trigger Name=Trigger2");
    Choose(RowOf(FindChild(actor, "Group=Walls")));
    ASSERT_EQ(RowText(View()->currentIndex()), "Group=Walls");

    // While the host reads the new file the open document stays whole (its
    // nodes are valid until amT3DModified): the rows stay.
    int rowsDuringRebuild = -1;
    OnWitness = [&](uint8_t kind) {
        if (kind == amLog && std::string(Host->plugins().message().Text).find("Finished Parsing") != std::string::npos)
            rowsDuringRebuild = Model()->rowCount();
    };
    Open(QStringLiteral(EXPLORER_SAMPLES_DIR "/lamp_room.t3d"));
    OnWitness = nullptr;
    ASSERT_NE(Tree().Root, nullptr);
    EXPECT_EQ(rowsDuringRebuild, 1);
    EXPECT_EQ(Tree().Selected, nullptr);
    EXPECT_FALSE(View()->currentIndex().isValid());
    EXPECT_TRUE(LabelText("Label_Kind").isEmpty());
    EXPECT_FALSE(Child<QPushButton>("Button_SaveSelected")->isEnabled());
    EXPECT_EQ(Rows(Model()->index(0, 0)), (QStringList{"Actor  Class=Light Name=Light3", "Brush"}));

    // Another plug-in's amT3DModified rebuilds too, and the selection, still
    // valid, stays the current row.
    const TTreeNodeT3D *skin = FindChild(Tree().Root->FirstChild, "Skin=Texture'Pkg.Wall'");
    Choose(RowOf(skin));
    Send(WitnessInfo(), amT3DModified);
    EXPECT_EQ(View()->currentIndex(), RowOf(skin));
    EXPECT_EQ(LabelText("Label_Name"), "Skin");

    // A file that does not parse leaves the open document as it was.
    const TTreeNodeT3D *root = Tree().Root;
    const QString count = LabelText("Label_Count");
    OpenText("broken.t3d", "Begin Map\r\nBegin Actor\r\nEnd Map\r\n");
    EXPECT_EQ(Tree().Root, root);
    EXPECT_EQ(Model()->rowCount(), 1);
    EXPECT_EQ(LabelText("Label_Count"), count);
}

TEST_F(ExplorerWindow, ClosingAsksForReleaseAndTheNextPickOpensItAnew) {
    OpenText("generated.t3d", MakeMap(10));
    PickExplorer();
    const TTreeNodeT3D *chosen = FindChild(Tree().Root, "Actor  Class=PathNode Name=PathNode3");
    Choose(RowOf(chosen));
    TPlugin *entry = Host->plugins().lookup("T3D Explorer");
    ASSERT_NE(entry, nullptr);

    // Closing only asks: the window stays until the host's tick releases it.
    Window()->close();
    EXPECT_NE(Window(), nullptr);
    EXPECT_FALSE(entry->Active);
    EXPECT_TRUE(entry->Loaded);
    Host->Log("logged while the window is closing");
    ASSERT_TRUE(WaitFor([&] { return !entry->Loaded && Window() == nullptr; }));
    Host->Log("logged while released");

    PickExplorer();
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(WindowCount(), 1);
    EXPECT_TRUE(entry->Active);
    EXPECT_TRUE(LastLine(LogPane()) == "logged while released") << "the whole log is read anew";
    EXPECT_TRUE(LogPane()->toPlainText().contains("logged while the window is closing"));
    // The selection lives in the host's tree: the new window shows it.
    EXPECT_EQ(View()->currentIndex(), RowOf(chosen));
    EXPECT_EQ(LabelText("Label_Path"), "Map \u203A Actor [PathNode3]");
    CheckWholeDocument();
}

} // namespace explorer_test
