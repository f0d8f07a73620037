// The T3D document as the host's commands handle it: open, report, save,
// save as, save selected.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QProcess>
#include <QSettings>

#include "host_fixture.h"
#include "recent_files.h"
#include "writer.h"

namespace {

const std::string kDialogFailed = "Error: Couldn\xB4t launch open dialog or canceled by user";

using Panels = std::vector<std::pair<int, QString>>;

Panels PanelChanges(const QSignalSpy &spy) {
    Panels changes;
    for (const QList<QVariant> &arguments : spy) changes.emplace_back(arguments[0].toInt(), arguments[1].toString());
    return changes;
}

// The report entry the host must log for a file, as the parser alone sees it.
struct Expected {
    std::string Report;
    bool HasRoot = false;
    std::string Written; // the whole tree as the writer writes it
};

Expected ParseAlone(const std::string &fileName) {
    auto parser = std::make_unique<t3d::TParser>();
    Expected expected;
    if (!parser->Load(fileName)) return expected;
    parser->Parse();
    expected.Report = t3d::ParseReport(parser->Stats);
    expected.HasRoot = parser->Tree.Root != nullptr;
    if (expected.HasRoot) expected.Written = t3d::NodeText(parser->Tree, parser->Tree.Root).Text;
    return expected;
}

std::string Last(const std::string &log, const std::string &separator = "\r\nFinished") {
    const size_t at = log.rfind(separator);
    return at == std::string::npos ? std::string() : log.substr(at);
}

} // namespace

using Open = HostTest;

TEST_F(Open, ValidFileIsReportedAndEnablesSave) {
    StartWithPlugins({"recorder_alpha"});
    Record("recorder_alpha");
    Click("Alpha");
    const QString file = WriteFile("maps/valid.t3d", kValidT3D);
    const std::string name = QFileInfo(file).absoluteFilePath().toStdString();
    Prompts.FileAnswers = {file};
    Events.clear();
    bool hourglassDuringParse = false;
    OnEvent = [&](const TEvent &event) {
        if (event.Kind == amLog && event.HostText.rfind("Loading file ", 0) == 0)
            hourglassDuringParse = QGuiApplication::overrideCursor() != nullptr &&
                                   QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
    };
    QSignalSpy panels(Form.get(), &TForm_Main::statusPanelChanged);

    Form->findChild<QAction *>("MenuItem_Open")->trigger();

    ASSERT_EQ(Prompts.FileQuestions.size(), 1u);
    EXPECT_EQ(Prompts.FileQuestions[0].DialogName, "OpenDialog");
    EXPECT_EQ(Prompts.FileQuestions[0].Mode, QFileDialog::AcceptOpen);
    EXPECT_EQ(Prompts.FileQuestions[0].Filters,
              QStringList({"T3D Files (*.t3d)", "Maps (*.unr *.dx *.run *.wot)", "All Files (*)"}));
    EXPECT_EQ(Form->logText(), "\r\nLoading file " + name + "\r\n\r\nFinished Parsing (0 errors, 0 warnings)");
    EXPECT_EQ(KindsOf("Alpha"), (std::vector<uint8_t>{amLog, amLog, amT3DModified}));
    EXPECT_TRUE(hourglassDuringParse);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(Enabled("Action_FileSave"));
    EXPECT_EQ(PanelChanges(panels), (Panels{{0, "Please wait..."}, {1, "parsing t3d"}, {1, "rendering GUI"},
                                           {0, "Opened valid.t3d: 13 nodes"}, {1, ""}}));
    EXPECT_EQ(Form->windowTitle(), "valid.t3d");
    EXPECT_TRUE(Enabled("Action_FileSaveAs"));
    EXPECT_TRUE(Prompts.Boxes.empty());
    EXPECT_EQ(QDir::current().absolutePath(), QFileInfo(file).absolutePath())
        << "the dialog leaves the current directory at the file's folder";
}

TEST_F(Open, AFileThatFailsLeavesTheOpenDocumentAsItWas) {
    StartWithPlugins({"recorder_alpha"});
    Record("recorder_alpha");
    Click("Alpha");
    const QString valid = WriteFile("valid.t3d", kValidT3D);
    const QString broken = WriteFile("broken.t3d", kBrokenT3D);
    const QString missing = Folder->filePath("missing.t3d");
    Prompts.FileAnswers = {valid};
    Trigger("Action_FileOpen");
    const TTreeNodeT3D *root = Form->document().tree().Root;
    ASSERT_NE(root, nullptr);
    const std::string before = Form->document().written(root);

    for (const QString &failing : {broken, missing}) {
        SCOPED_TRACE(failing.toStdString());
        Events.clear();
        Prompts.Boxes.clear();
        // Plug-ins may read the open document while the new one is read.
        bool treeWhileLoading = false;
        OnEvent = [&](const TEvent &event) {
            if (event.Kind == amLog && event.HostText.rfind("Loading file ", 0) == 0)
                treeWhileLoading = event.Info->ParseTree->Root == root;
        };
        Prompts.FileAnswers = {failing};
        Trigger("Action_FileOpen");
        OnEvent = nullptr;
        EXPECT_TRUE(treeWhileLoading);
        EXPECT_EQ(Form->document().tree().Root, root);
        EXPECT_EQ(Form->document().written(root), before);
        EXPECT_EQ(Form->document().path(), QFileInfo(valid).absoluteFilePath().toStdString());
        EXPECT_EQ(Form->windowTitle(), "valid.t3d");
        EXPECT_TRUE(Enabled("Action_FileSave"));
        EXPECT_TRUE(Enabled("Action_FileSaveAs"));
        EXPECT_EQ(KindsOf("Alpha"), (std::vector<uint8_t>{amLog, amLog})) << "nothing changed: no amT3DModified";
        EXPECT_EQ(Form->document().recentFiles().files(), QStringList({QFileInfo(valid).absoluteFilePath()}))
            << "Open recent keeps only files that opened";
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(ProgressText(), "");
        ASSERT_EQ(Prompts.Boxes.size(), 1u);
        EXPECT_TRUE(Prompts.Boxes[0].startsWith("Could not open " + failing + "\n\n")) << Prompts.Boxes[0].toStdString();
    }
    const Expected expected = ParseAlone(broken.toStdString());
    EXPECT_NE(Form->logText().find("\r\nLoading file " + broken.toStdString() + "\r\n" + expected.Report), std::string::npos)
        << "the report is logged whole";
    EXPECT_EQ(Last(Form->logText(), "\r\nError"), "\r\nError: Couldn\xB4t load file: " + missing.toStdString());
    EXPECT_EQ(StatusText(), "Could not open missing.t3d");

    // The next file that opens takes the document's place; plug-ins are told once it is in place.
    const QString other = WriteFile("other.t3d", kValidT3D);
    const TTreeNodeT3D *rootWhenTold = nullptr;
    OnEvent = [&](const TEvent &event) {
        if (event.Kind == amT3DModified) rootWhenTold = event.Info->ParseTree->Root;
    };
    Prompts.FileAnswers = {other};
    Trigger("Action_FileOpen");
    OnEvent = nullptr;
    EXPECT_NE(rootWhenTold, nullptr);
    EXPECT_EQ(rootWhenTold, Form->document().tree().Root);
    EXPECT_EQ(Form->windowTitle(), "other.t3d");
}

TEST_F(Open, TheBoxShowsTheFirstErrorWithItsPlaceAndCharacter) {
    struct Case {
        const char *Name;
        std::string Text;
        std::vector<QString> Shown; // parts the box must hold
    };
    // Three comment lines warn before the error: the box shows the error, not them.
    const std::string warnings = "; one\r\n; two\r\n; three\r\n";
    const std::vector<Case> cases = {
        {"character.t3d", "Begin Map\r\n  Name=Box\r\n  ?bad\r\nEnd Map\r\n",
         {"invalid character", "line 2, column 3: the character '?' (0x3F)", "?bad"}},
        {"unclosed.t3d", warnings + kBrokenT3D, {"Parse error: ", "line ", "to close Begin Actor"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        StartWithPlugins({});
        Prompts.Boxes.clear();
        Prompts.FileAnswers = {WriteFile(c.Name, c.Text)};
        Trigger("Action_FileOpen");
        ASSERT_EQ(Prompts.Boxes.size(), 1u);
        const QString box = Prompts.Boxes[0];
        for (const QString &part : c.Shown) EXPECT_TRUE(box.contains(part)) << box.toStdString() << "\nlacks " << part.toStdString();
        EXPECT_FALSE(box.contains("warning: ", Qt::CaseInsensitive)) << box.toStdString();
        Form.reset();
    }
}

TEST_F(Open, CancelledDialogAndUnreadableFileAreLogged) {
    StartWithPlugins({"recorder_alpha"});
    Record("recorder_alpha");
    Click("Alpha");
    Prompts.FileAnswers = {WriteFile("valid.t3d", kValidT3D)};
    Trigger("Action_FileOpen");

    Form->onExecuteAction_ClearLog();
    Events.clear();
    Prompts.FileAnswers = {QString()};
    Trigger("Action_FileOpen");
    EXPECT_EQ(Form->logText(), "\r\n" + kDialogFailed);
    EXPECT_TRUE(Enabled("Action_FileSave")) << "the document stays";
    EXPECT_NE(Form->document().tree().Root, nullptr);
    EXPECT_EQ(KindsOf("Alpha"), std::vector<uint8_t>{amLog});
    EXPECT_TRUE(Prompts.Boxes.empty()) << "a cancelled dialog shows no box";

    Form->onExecuteAction_ClearLog();
    const QString missing = Folder->filePath("missing.t3d");
    Prompts.FileAnswers = {missing};
    Trigger("Action_FileOpen");
    EXPECT_EQ(Form->logText(), "\r\nLoading file " + missing.toStdString() + "\r\nError: Couldn\xB4t load file: " +
                                   missing.toStdString());
    ASSERT_EQ(Prompts.Boxes.size(), 1u);
    t3d::TParser reader;
    ASSERT_FALSE(reader.Load(missing.toStdString()));
    EXPECT_EQ(Prompts.Boxes[0], "Could not open " + missing + "\n\n" + QString::fromStdString(reader.LoadError));
    EXPECT_FALSE(reader.LoadError.empty());
}

TEST_F(Open, LargeFileKeepsTheProgressTextMoving) {
    StartWithPlugins({});
    std::string text = "Begin Map\r\n";
    for (int i = 0; i < 4000; ++i) {
        text += "Begin Actor Class=Light Name=Light" + std::to_string(i) + "\r\n";
        text += "    Location=(X=" + std::to_string(i) + ".500000,Y=-8.000000,Z=128.000000)\r\n";
        text += "    LightBrightness=" + std::to_string(i % 256) + "\r\nEnd Actor\r\n";
    }
    text += "End Map\r\n";
    Prompts.FileAnswers = {WriteFile("large.t3d", text)};
    QSignalSpy panels(Form.get(), &TForm_Main::statusPanelChanged);
    Trigger("Action_FileOpen");

    const QRegularExpression bytesRead("^(\\d+) of (\\d+) bytes read$");
    long long previous = 0;
    int updates = 0;
    for (const auto &[panel, shown] : PanelChanges(panels)) {
        const QRegularExpressionMatch match = bytesRead.match(shown);
        if (panel != 1 || !match.hasMatch()) continue;
        ++updates;
        const long long position = match.captured(1).toLongLong();
        EXPECT_GE(position - previous, 16384);
        EXPECT_EQ(match.captured(2).toLongLong(), (long long)text.size());
        previous = position;
    }
    EXPECT_GE(updates, int(text.size() / 16384) - 2) << "one update per 16 KiB";
    EXPECT_EQ(StatusText(), "Opened large.t3d: 32,001 nodes");
    EXPECT_TRUE(Enabled("Action_FileSave"));
}

using Save = HostTest;

TEST_F(Save, WithoutDocumentNothingHappens) {
    StartWithPlugins({});
    Form->Status("untouched");
    Action("Action_FileSave")->setEnabled(true); // even if it were enabled
    Trigger("Action_FileSave");
    Trigger("Action_FileSaveAs");
    EXPECT_TRUE(Prompts.FileQuestions.empty());
    EXPECT_FALSE(QFileInfo::exists(Folder->filePath("test_output.t3d")));
    EXPECT_TRUE(Form->logText().empty());
    EXPECT_EQ(StatusText(), "untouched");
    EXPECT_FALSE(Enabled("Action_FileSaveAs")) << "enabled only with a document";
}

TEST_F(Save, SaveWritesBackToTheOpenFileAndSaveAsMovesIt) {
    StartWithPlugins({});
    // Save keeps the file's own layout: the unedited document is its own text.
    const std::string whole = std::string(kValidT3D) + "\r\n\r\n";
    const QString file = WriteFile("maps/valid.t3d", whole);
    Prompts.FileAnswers = {file};
    Trigger("Action_FileOpen");
    ASSERT_NE(Form->document().written(Form->document().tree().Root), whole)
        << "the file must differ from what the normalising writer writes";
    WriteFile("maps/valid.t3d", "changed outside");

    Trigger("Action_FileSave");
    EXPECT_TRUE(Prompts.FileQuestions.size() == 1) << "Save asks nothing";
    EXPECT_EQ(ReadFile(file), whole) << "Save writes the document back to its own file";
    EXPECT_FALSE(QFileInfo::exists(Folder->filePath("maps/test_output.t3d")));
    EXPECT_EQ(StatusText(), "Saved valid.t3d");
    EXPECT_EQ(ProgressText(), "");

    // Save As asks with the save dialog and writes the whole document there.
    ASSERT_TRUE(QDir(Folder->path()).mkdir("out"));
    Prompts.FileAnswers = {Folder->filePath("out/copy.t3d")};
    Trigger("Action_FileSaveAs");
    ASSERT_EQ(Prompts.FileQuestions.size(), 2u);
    EXPECT_EQ(Prompts.FileQuestions[1].DialogName, "SaveDialog");
    EXPECT_EQ(Prompts.FileQuestions[1].Mode, QFileDialog::AcceptSave);
    EXPECT_EQ(Prompts.FileQuestions[1].Filters, QStringList({"T3D Files (*.t3d)", "All Files (*)"}));
    EXPECT_EQ(ReadFile(Folder->filePath("out/copy.t3d")), whole);
    EXPECT_EQ(Form->windowTitle(), "copy.t3d");

    // From now on Save goes to the new name and leaves the old file alone.
    WriteFile("out/copy.t3d", "changed outside");
    WriteFile("maps/valid.t3d", "left alone");
    Trigger("Action_FileSave");
    EXPECT_EQ(ReadFile(Folder->filePath("out/copy.t3d")), whole) << "Save follows Save As";
    EXPECT_EQ(ReadFile(Folder->filePath("maps/valid.t3d")), "left alone");
    EXPECT_EQ(Form->document().path(), Folder->filePath("out/copy.t3d").toStdString());
    EXPECT_TRUE(Form->logText().find("Error") == std::string::npos) << Form->logText();
    EXPECT_TRUE(Prompts.Boxes.empty());
}

TEST_F(Save, TheT3DFilterAddsTheEndingToABareName) {
    struct Case {
        const char *Typed;
        const char *Filter; // null: the dialog's first, the T3D filter
        const char *Written;
    };
    const std::vector<Case> cases = {
        {"bare", nullptr, "bare.t3d"},
        {"named.t3d", nullptr, "named.t3d"},
        {"other.txt", nullptr, "other.txt"},
        {"dotted.name/inside", nullptr, "dotted.name/inside.t3d"},
        {"plain", "All Files (*)", "plain"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Typed);
        StartWithPlugins({});
        QDir(Folder->path()).mkdir("dotted.name");
        Prompts.FileAnswers = {WriteFile("valid.t3d", kValidT3D)};
        Trigger("Action_FileOpen");
        Form->document().saveDialog()->selectNameFilter(c.Filter != nullptr ? c.Filter : "T3D Files (*.t3d)");
        Prompts.FileAnswers = {Folder->filePath(c.Typed)};
        Trigger("Action_FileSaveAs");
        EXPECT_TRUE(QFileInfo::exists(Folder->filePath(c.Written)));
        if (QString(c.Written) != c.Typed) {
            EXPECT_FALSE(QFileInfo::exists(Folder->filePath(c.Typed)));
        }
        EXPECT_EQ(Form->document().path(), Folder->filePath(c.Written).toStdString());
        Form.reset();
    }
}

TEST_F(Save, SaveAsCancelledOrFailingIsLogged) {
    StartWithPlugins({});
    Prompts.FileAnswers = {WriteFile("valid.t3d", kValidT3D)};
    Trigger("Action_FileOpen");
    Form->onExecuteAction_ClearLog();

    Prompts.FileAnswers = {QString()};
    Form->findChild<QAction *>("MenuItem_SaveAs")->trigger();
    EXPECT_EQ(Form->logText(), "\r\n" + kDialogFailed);

    Form->onExecuteAction_ClearLog();
    const QString unreachable = Folder->filePath("no/such/folder/copy.t3d");
    Prompts.FileAnswers = {unreachable};
    Trigger("Action_FileSaveAs");
    EXPECT_EQ(Form->logText().rfind("\r\nError: Couldn\xB4t save file: " + unreachable.toStdString() + " (", 0), 0u)
        << Form->logText();
    EXPECT_FALSE(QFileInfo::exists(unreachable));
    EXPECT_EQ(StatusText(), "Could not save copy.t3d");
    ASSERT_EQ(Prompts.Boxes.size(), 1u);
    t3d::TParser writer;
    ASSERT_TRUE(writer.LoadText(kValidT3D));
    writer.Parse();
    ASSERT_FALSE(writer.SaveTree(unreachable.toStdString()));
    EXPECT_EQ(Prompts.Boxes[0], "Could not save " + unreachable + "\n\n" + QString::fromStdString(writer.SaveError));
    EXPECT_EQ(Form->document().path(), QFileInfo(Folder->filePath("valid.t3d")).absoluteFilePath().toStdString())
        << "a failed Save As keeps the document's name";
}

TEST_F(Save, PluginsSelectionGoesToTheFileTheUserNames) {
    StartWithPlugins({"recorder_alpha"});
    Click("Alpha");
    Prompts.FileAnswers = {WriteFile("valid.t3d", kValidT3D)};
    Trigger("Action_FileOpen");
    TPluginInfo *alpha = Form->plugins().lookup("Alpha")->Info;
    TTreeNodeT3D *actor = alpha->ParseTree->Root->FirstChild;
    ASSERT_NE(actor, nullptr);
    alpha->ParseTree->Selected = actor;

    QSignalSpy panels(Form.get(), &TForm_Main::statusPanelChanged);
    const QString target = Folder->filePath("selected.t3d");
    Prompts.FileAnswers = {target};
    Send(alpha, amT3DSaveSelected);
    EXPECT_EQ(Prompts.FileQuestions.back().DialogName, "SaveDialog");
    EXPECT_EQ(ReadFile(target), Form->document().written(actor));
    EXPECT_EQ(PanelChanges(panels), (Panels{{0, "select target file"}, {0, "please wait..."},
                                           {1, "saving selected item to file"}, {0, "Saved selected.t3d"}, {1, ""}}));

    Form->onExecuteAction_ClearLog();
    Prompts.FileAnswers = {QString()};
    Send(alpha, amT3DSaveSelected);
    EXPECT_EQ(StatusText(), "select target file");
    EXPECT_EQ(Form->logText(), "\r\n" + kDialogFailed);
}

TEST_F(Save, SaveAsOffersTheDocumentsOwnNameNotTheLastSelectionsName) {
    StartWithPlugins({"recorder_alpha"});
    Click("Alpha");
    const QString file = QFileInfo(WriteFile("maps/valid.t3d", kValidT3D)).absoluteFilePath();
    Prompts.FileAnswers = {file};
    Trigger("Action_FileOpen");
    TPluginInfo *alpha = Form->plugins().lookup("Alpha")->Info;
    alpha->ParseTree->Selected = alpha->ParseTree->Root->FirstChild;
    Prompts.FileAnswers = {Folder->filePath("selected.t3d")};
    Send(alpha, amT3DSaveSelected);

    Prompts.FileAnswers = {QString()};
    Trigger("Action_FileSaveAs");
    EXPECT_EQ(Prompts.FileQuestions.back().Offered, file);
    Prompts.FileAnswers = {QString()};
    Send(alpha, amT3DSaveSelected);
    EXPECT_EQ(Prompts.FileQuestions.back().Offered, "") << "a selection offers no name of its own";
}

using CloseDocument = HostTest;

TEST_F(CloseDocument, EmptiesTheDocumentAndLeavesTheWindowsOpen) {
    StartWithPlugins({"recorder_alpha"});
    Record("recorder_alpha");
    Click("Alpha");
    Form->show();
    EXPECT_FALSE(Enabled("Action_FileCloseDocument")) << "nothing to close";
    Prompts.FileAnswers = {WriteFile("valid.t3d", kValidT3D)};
    Trigger("Action_FileOpen");
    ASSERT_TRUE(Enabled("Action_FileCloseDocument"));
    QMdiSubWindow *child = Form->mdiArea()->addSubWindow(new QWidget);
    child->show();
    Events.clear();
    const TTreeNodeT3D *rootWhenTold = Form->document().tree().Root;
    OnEvent = [&](const TEvent &event) {
        if (event.Kind == amT3DModified) rootWhenTold = event.Info->ParseTree->Root;
    };

    Form->findChild<QAction *>("MenuItem_CloseDocument")->trigger();
    OnEvent = nullptr;
    EXPECT_EQ(Form->document().tree().Root, nullptr);
    EXPECT_EQ(rootWhenTold, nullptr);
    EXPECT_EQ(KindsOf("Alpha"), std::vector<uint8_t>{amT3DModified});
    EXPECT_EQ(Form->document().path(), "");
    EXPECT_EQ(Form->windowTitle(), "");
    EXPECT_EQ(StatusText(), "Closed valid.t3d");
    for (const char *action : {"Action_FileSave", "Action_FileSaveAs", "Action_FileCloseDocument"})
        EXPECT_FALSE(Enabled(action)) << action;
    EXPECT_EQ(Form->mdiArea()->subWindowList().size(), 1) << "File > Close is for windows; this closed none";
    Trigger("Action_FileSave");
    EXPECT_EQ(Prompts.FileQuestions.size(), 1u) << "Save has nothing to write and asks nothing";
}

// A map package opens as its level's T3D; Save never writes T3D text into
// the package, and a package without a level is refused with the reason.
TEST_F(Open, AMapPackageOpensAsItsLevelAndIsSavedOnlyAsT3D) {
    const QString map = HOST_TEST_SOURCE_DIR "/fuzz/seeds/fuzz_package/small_map_v69.unr";
    const QString textures = HOST_TEST_SOURCE_DIR "/fuzz/seeds/fuzz_package/masked_v64.utx";
    ASSERT_TRUE(QFileInfo::exists(map) && QFileInfo::exists(textures));
    StartWithPlugins({"recorder_alpha"});
    Form->show();
    const QString copy = Folder->filePath("Small.unr");
    ASSERT_TRUE(QFile::copy(map, copy));
    const std::string packageBytes = ReadFile(copy);
    Prompts.FileAnswers = {copy};
    Trigger("Action_FileOpen");
    ASSERT_NE(Form->document().tree().Root, nullptr) << Form->logText();
    EXPECT_TRUE(Form->document().fromPackage());
    EXPECT_EQ(Form->windowTitle(), "Small.unr");
    EXPECT_NE(Form->logText().find("Read map " + copy.toStdString() + ": "), std::string::npos) << Form->logText();
    EXPECT_EQ(StatusText().rfind("Opened Small.unr: ", 0), 0u) << StatusText();
    EXPECT_NE(StatusText().find(" actor"), std::string::npos) << StatusText();

    // Save asks for a T3D file beside the package instead of writing over it.
    const QString t3d = Folder->filePath("Small.t3d");
    Prompts.FileAnswers = {t3d};
    Trigger("Action_FileSave");
    ASSERT_EQ(Prompts.FileQuestions.size(), 2u);
    EXPECT_EQ(Prompts.FileQuestions[1].DialogName, "SaveDialog");
    EXPECT_EQ(ReadFile(copy), packageBytes) << "the package is left as it was";
    EXPECT_EQ(ReadFile(t3d).rfind("Begin Map", 0), 0u) << ReadFile(t3d).substr(0, 80);
    EXPECT_FALSE(Form->document().fromPackage());
    EXPECT_EQ(Form->windowTitle(), "Small.t3d");

    // A package that holds no level: refused with the reason, the open document stays.
    const TTreeNodeT3D *root = Form->document().tree().Root;
    Prompts.FileAnswers = {textures};
    Trigger("Action_FileOpen");
    EXPECT_EQ(Form->document().tree().Root, root);
    ASSERT_FALSE(Prompts.Boxes.empty());
    EXPECT_NE(Prompts.Boxes.back().indexOf("holds no level"), -1) << Prompts.Boxes.back().toStdString();
}

using Corpus = HostTest;

TEST_F(Corpus, RealFilesAreReportedAsTheParserSeesThem) {
    const QDir corpus(HOST_TEST_CORPUS_DIR "/t3d");
    const QStringList files = corpus.entryList({"*.t3d"}, QDir::Files, QDir::Name);
    if (files.isEmpty()) GTEST_SKIP() << "no T3D corpus at " HOST_TEST_CORPUS_DIR "/t3d";
    StartWithPlugins({"recorder_alpha"});
    Record("recorder_alpha");
    Click("Alpha");
    for (const QString &name : files) {
        const std::string path = corpus.absoluteFilePath(name).toStdString();
        SCOPED_TRACE(path);
        const Expected expected = ParseAlone(path);
        ASSERT_FALSE(expected.Report.empty());
        Form->onExecuteAction_ClearLog();
        Events.clear();
        Prompts.FileAnswers = {QString::fromStdString(path)};
        Trigger("Action_FileOpen");
        EXPECT_EQ(Form->logText(), "\r\nLoading file " + path + "\r\n" + expected.Report);
        EXPECT_EQ(Enabled("Action_FileSave"), expected.HasRoot);
        EXPECT_EQ(KindsOf("Alpha"), (std::vector<uint8_t>{amLog, amLog, amT3DModified}));
        const std::string said = StatusText();
        if (expected.HasRoot)
            EXPECT_EQ(said.rfind("Opened " + name.toStdString() + ": ", 0), 0u) << said;
        else
            EXPECT_EQ(said.rfind(name.toStdString() + ": ", 0), 0u) << said;
        if (name == "hogsy_cave_test.t3d") {
            EXPECT_EQ(Last(Form->logText()), "\r\nFinished Parsing (0 errors, 0 warnings)");
        }
    }
}

TEST_F(Open, TheProgramOpensTheFileNamedOnItsCommandLine) {
    StartHost({});
    const QString file = WriteFile("maps/from the shell.t3d", kValidT3D);
    const QString config = Folder->filePath("config");
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", config);
    environment.insert("CORVANE_BENCHMARK_STARTUP", "1"); // ends once the window has painted
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(Folder->filePath("maps"));
    program.start(HOST_TEST_OSTREL, {"from the shell.t3d"}); // relative to the working directory
    ASSERT_TRUE(program.waitForFinished(20000)) << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    // The open is remembered as File > Open remembers it: first in the recent files.
    QSettings kept(config + "/Corvane/ostrel.conf", QSettings::IniFormat);
    EXPECT_EQ(kept.value("recentFiles").toStringList().value(0), QFileInfo(file).absoluteFilePath());
}
