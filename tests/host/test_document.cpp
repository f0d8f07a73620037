// The T3D document as the host's commands handle it: open, report, save,
// save as, save selected.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QProcess>
#include <QSettings>

#include "host_fixture.h"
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
    EXPECT_EQ(Prompts.FileQuestions[0].Filters, QStringList({"T3D Files (*.t3d)", "All Files (*)"}));
    EXPECT_EQ(Form->LogText, "\r\nLoading file " + name + "\r\n\r\nFinished Parsing (0 errors, 0 warnings)");
    EXPECT_EQ(KindsOf("Alpha"), (std::vector<uint8_t>{amLog, amLog, amT3DModified}));
    EXPECT_TRUE(hourglassDuringParse);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(Form->Action_FileSave->isEnabled());
    EXPECT_EQ(PanelChanges(panels), (Panels{{0, "Please wait..."}, {1, "parsing t3d"}, {1, "rendering GUI"},
                                           {0, "Opened valid.t3d: 13 nodes"}, {1, ""}}));
    EXPECT_EQ(Form->windowTitle(), QString::fromUtf8("valid.t3d \u2014 Corvane"));
    EXPECT_TRUE(Form->Action_FileSaveAs->isEnabled());
    EXPECT_TRUE(Prompts.Errors.empty());
    EXPECT_EQ(QDir::current().absolutePath(), QFileInfo(file).absolutePath())
        << "the dialog leaves the current directory at the file's folder";
}

TEST_F(Open, FileWithParseErrorsCompletesTheCommand) {
    StartWithPlugins({"recorder_alpha"});
    Record("recorder_alpha");
    Click("Alpha");
    const QString valid = WriteFile("valid.t3d", kValidT3D);
    const QString broken = WriteFile("broken.t3d", kBrokenT3D);
    Prompts.FileAnswers = {valid, broken};
    Form->Action_FileOpen->trigger();
    ASSERT_TRUE(Form->Action_FileSave->isEnabled());
    Events.clear();

    Form->Action_FileOpen->trigger();

    const Expected expected = ParseAlone(broken.toStdString());
    ASSERT_FALSE(expected.HasRoot);
    ASSERT_NE(expected.Report.find("errors"), std::string::npos);
    EXPECT_NE(expected.Report.find("Parse error: "), std::string::npos);
    EXPECT_EQ(Last(Form->LogText, "\r\n\r\n"), "\r\n" + expected.Report);
    EXPECT_FALSE(Form->Action_FileSave->isEnabled());
    EXPECT_EQ(KindsOf("Alpha"), (std::vector<uint8_t>{amLog, amLog, amT3DModified}));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(StatusText(), "broken.t3d: 1 error, see the log");
    EXPECT_EQ(ProgressText(), "");
    EXPECT_FALSE(Form->Action_FileSaveAs->isEnabled());
    EXPECT_EQ(Form->windowTitle(), "Corvane");
    // The box names the file and shows the first diagnostics.
    ASSERT_EQ(Prompts.Errors.size(), 1u);
    EXPECT_TRUE(Prompts.Errors[0].startsWith("Could not open " + broken + "\n\n")) << Prompts.Errors[0].toStdString();
    EXPECT_TRUE(Prompts.Errors[0].contains("Parse error: ")) << Prompts.Errors[0].toStdString();
}

TEST_F(Open, CancelledDialogAndUnreadableFileAreLogged) {
    StartWithPlugins({"recorder_alpha"});
    Record("recorder_alpha");
    Click("Alpha");
    const QString valid = WriteFile("valid.t3d", kValidT3D);
    Prompts.FileAnswers = {valid};
    Form->Action_FileOpen->trigger();

    Form->onExecuteAction_ClearLog();
    Events.clear();
    Prompts.FileAnswers = {QString()};
    Form->Action_FileOpen->trigger();
    EXPECT_EQ(Form->LogText, "\r\n" + kDialogFailed);
    EXPECT_TRUE(Form->Action_FileSave->isEnabled()) << "the document stays";
    EXPECT_NE(Form->Parser->Tree.Root, nullptr);
    EXPECT_EQ(KindsOf("Alpha"), std::vector<uint8_t>{amLog});

    Form->onExecuteAction_ClearLog();
    Events.clear();
    const QString missing = Folder->filePath("missing.t3d");
    Prompts.FileAnswers = {missing};
    Form->Action_FileOpen->trigger();
    EXPECT_EQ(Form->LogText, "\r\nError: Couldn\xB4t load file: " + missing.toStdString());
    EXPECT_EQ(Form->Parser->Tree.Root, nullptr);
    EXPECT_FALSE(Form->Action_FileSave->isEnabled()) << "the load has emptied the document";
    EXPECT_EQ(KindsOf("Alpha"), (std::vector<uint8_t>{amLog, amT3DModified})) << "plug-ins drop their node pointers";
    EXPECT_EQ(StatusText(), "Could not open missing.t3d");
    ASSERT_EQ(Prompts.Errors.size(), 1u) << "only the unreadable file shows a box, not the cancelled dialog";
    EXPECT_EQ(Prompts.Errors[0], "Could not open " + missing + "\n\n" + QString::fromStdString(Form->Parser->LoadError));
    EXPECT_FALSE(Form->Parser->LoadError.empty());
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
    Form->Action_FileOpen->trigger();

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
    EXPECT_TRUE(Form->Action_FileSave->isEnabled());
}

using Save = HostTest;

TEST_F(Save, WithoutDocumentNothingHappens) {
    StartWithPlugins({});
    Form->Status("untouched");
    Form->Action_FileSave->setEnabled(true); // even if it were enabled
    Form->Action_FileSave->trigger();
    Form->Action_FileSaveAs->trigger();
    EXPECT_TRUE(Prompts.FileQuestions.empty());
    EXPECT_FALSE(QFileInfo::exists(Folder->filePath("test_output.t3d")));
    EXPECT_TRUE(Form->LogText.empty());
    EXPECT_EQ(StatusText(), "untouched");
    EXPECT_FALSE(Form->Action_FileSaveAs->isEnabled()) << "enabled only with a document";
}

TEST_F(Save, SaveWritesBackToTheOpenFileAndSaveAsMovesIt) {
    StartWithPlugins({});
    // Save keeps the file's own layout: the unedited document is its own text.
    const std::string whole = std::string(kValidT3D) + "\r\n\r\n";
    const QString file = WriteFile("maps/valid.t3d", whole);
    Prompts.FileAnswers = {file};
    Form->Action_FileOpen->trigger();
    ASSERT_NE(t3d::NodeText(Form->Parser->Tree, Form->Parser->Tree.Root).Text, whole)
        << "the file must differ from what the normalising writer writes";
    WriteFile("maps/valid.t3d", "changed outside");

    Form->Action_FileSave->trigger();
    EXPECT_TRUE(Prompts.FileQuestions.size() == 1) << "Save asks nothing";
    EXPECT_EQ(ReadFile(file), whole) << "Save writes the document back to its own file";
    EXPECT_FALSE(QFileInfo::exists(Folder->filePath("maps/test_output.t3d")));
    EXPECT_EQ(StatusText(), "Saved valid.t3d");
    EXPECT_EQ(ProgressText(), "");

    // Save As asks with the save dialog and writes the whole document there.
    ASSERT_TRUE(QDir(Folder->path()).mkdir("out"));
    Prompts.FileAnswers = {Folder->filePath("out/copy.t3d")};
    Form->Action_FileSaveAs->trigger();
    ASSERT_EQ(Prompts.FileQuestions.size(), 2u);
    EXPECT_EQ(Prompts.FileQuestions[1].DialogName, "SaveDialog");
    EXPECT_EQ(Prompts.FileQuestions[1].Mode, QFileDialog::AcceptSave);
    EXPECT_EQ(Prompts.FileQuestions[1].Filters, QStringList({"T3D Files (*.t3d)", "All Files (*)"}));
    EXPECT_EQ(ReadFile(Folder->filePath("out/copy.t3d")), whole);
    EXPECT_EQ(Form->windowTitle(), QString::fromUtf8("copy.t3d \u2014 Corvane"));

    // From now on Save goes to the new name and leaves the old file alone.
    WriteFile("out/copy.t3d", "changed outside");
    WriteFile("maps/valid.t3d", "left alone");
    Form->Action_FileSave->trigger();
    EXPECT_EQ(ReadFile(Folder->filePath("out/copy.t3d")), whole) << "Save follows Save As";
    EXPECT_EQ(ReadFile(Folder->filePath("maps/valid.t3d")), "left alone");
    EXPECT_EQ(Form->documentPath(), Folder->filePath("out/copy.t3d").toStdString());
    EXPECT_TRUE(Form->LogText.find("Error") == std::string::npos) << Form->LogText;
    EXPECT_TRUE(Prompts.Errors.empty());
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
        Form->Action_FileOpen->trigger();
        Form->SaveDialog()->selectNameFilter(c.Filter != nullptr ? c.Filter : "T3D Files (*.t3d)");
        Prompts.FileAnswers = {Folder->filePath(c.Typed)};
        Form->Action_FileSaveAs->trigger();
        EXPECT_TRUE(QFileInfo::exists(Folder->filePath(c.Written)));
        if (QString(c.Written) != c.Typed) {
            EXPECT_FALSE(QFileInfo::exists(Folder->filePath(c.Typed)));
        }
        EXPECT_EQ(Form->documentPath(), Folder->filePath(c.Written).toStdString());
        Form.reset();
    }
}

TEST_F(Save, SaveAsCancelledOrFailingIsLogged) {
    StartWithPlugins({});
    Prompts.FileAnswers = {WriteFile("valid.t3d", kValidT3D)};
    Form->Action_FileOpen->trigger();
    Form->onExecuteAction_ClearLog();

    Prompts.FileAnswers = {QString()};
    Form->findChild<QAction *>("MenuItem_SaveAs")->trigger();
    EXPECT_EQ(Form->LogText, "\r\n" + kDialogFailed);

    Form->onExecuteAction_ClearLog();
    const QString unreachable = Folder->filePath("no/such/folder/copy.t3d");
    Prompts.FileAnswers = {unreachable};
    Form->Action_FileSaveAs->trigger();
    EXPECT_EQ(Form->LogText.rfind("\r\nError: Couldn\xB4t save file: " + unreachable.toStdString() + " (", 0), 0u)
        << Form->LogText;
    EXPECT_FALSE(QFileInfo::exists(unreachable));
    EXPECT_EQ(StatusText(), "Could not save copy.t3d");
    ASSERT_EQ(Prompts.Errors.size(), 1u);
    EXPECT_EQ(Prompts.Errors[0], "Could not save " + unreachable + "\n\n" + QString::fromStdString(Form->Parser->SaveError));
    EXPECT_EQ(Form->documentPath(), QFileInfo(Folder->filePath("valid.t3d")).absoluteFilePath().toStdString())
        << "a failed Save As keeps the document's name";
}

TEST_F(Save, PluginsSelectionGoesToTheFileTheUserNames) {
    StartWithPlugins({"recorder_alpha"});
    Click("Alpha");
    Prompts.FileAnswers = {WriteFile("valid.t3d", kValidT3D)};
    Form->Action_FileOpen->trigger();
    TPluginInfo *alpha = Form->Plugins_Lookup("Alpha")->Info;
    TTreeNodeT3D *actor = alpha->ParseTree->Root->FirstChild;
    ASSERT_NE(actor, nullptr);
    alpha->ParseTree->Selected = actor;

    QSignalSpy panels(Form.get(), &TForm_Main::statusPanelChanged);
    const QString target = Folder->filePath("selected.t3d");
    Prompts.FileAnswers = {target};
    Send(alpha, amT3DSaveSelected);
    EXPECT_EQ(Prompts.FileQuestions.back().DialogName, "SaveDialog");
    EXPECT_EQ(ReadFile(target), t3d::NodeText(Form->Parser->Tree, actor).Text);
    EXPECT_EQ(PanelChanges(panels), (Panels{{0, "select target file"}, {0, "please wait..."},
                                           {1, "saving selected item to file"}, {0, "Saved selected.t3d"}, {1, ""}}));

    Form->onExecuteAction_ClearLog();
    Prompts.FileAnswers = {QString()};
    Send(alpha, amT3DSaveSelected);
    EXPECT_EQ(StatusText(), "select target file");
    EXPECT_EQ(Form->LogText, "\r\n" + kDialogFailed);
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
        Form->Action_FileOpen->trigger();
        EXPECT_EQ(Form->LogText, "\r\nLoading file " + path + "\r\n" + expected.Report);
        EXPECT_EQ(Form->Action_FileSave->isEnabled(), expected.HasRoot);
        EXPECT_EQ(KindsOf("Alpha"), (std::vector<uint8_t>{amLog, amLog, amT3DModified}));
        const std::string said = StatusText();
        if (expected.HasRoot)
            EXPECT_EQ(said.rfind("Opened " + name.toStdString() + ": ", 0), 0u) << said;
        else
            EXPECT_EQ(said.rfind(name.toStdString() + ": ", 0), 0u) << said;
        if (name == "hogsy_cave_test.t3d") {
            EXPECT_EQ(Last(Form->LogText), "\r\nFinished Parsing (0 errors, 0 warnings)");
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
