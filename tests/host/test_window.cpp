// The main window itself: start-up state, menus, log, dropped files, the
// about box, child windows, and how texts show on screen.
#include <QAction>
#include <QDropEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QScreen>
#include <QSettings>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTest>
#include <QUrl>

#include <clocale>

#include "about.h"
#include "child_placement.h"
#include "log_dock.h"
#include "recent_files.h"
#include "host_fixture.h"
#include "qt_text.h"

namespace {

// One entry of a menu as the tests compare it; a separator becomes an empty caption and shortcut
// with Enabled true, so it matches the literal {"", "", true} in the expected lists.
struct MenuLine {
    QString Caption; // empty: separator
    QString Shortcut;
    bool Enabled;
};

// Reads a menu's actions in their order, so a comparison also checks their order; for example
// "&Open T3D\tCtrl+O" gives caption "&Open T3D" and shortcut "Ctrl+O", and a text with no tab
// gives an empty shortcut.
std::vector<MenuLine> LinesOf(QMenu *menu) {
    std::vector<MenuLine> lines;
    for (QAction *item : menu->actions()) {
        // Separators are handled first because their text and enabled state are not compared.
        if (item->isSeparator())
            lines.push_back({QString(), QString(), true});
        else // the key is written after a tab, as a menu shows it
            lines.push_back({item->text().section('\t', 0, 0), item->text().section('\t', 1), item->isEnabled()});
    }
    return lines;
}

// The message kinds, in order, that a plug-in records when it is brought up to show an opened
// document; the same three kinds follow a click on a plug-in's menu entry.
const std::vector<uint8_t> kOpeningMessages = {amShow, amT3DModified, amT3DSelected};

// Needed by EXPECT_EQ on vectors of MenuLine; being in the same unnamed namespace as the type, it
// is found by argument-dependent lookup.
bool operator==(const MenuLine &a, const MenuLine &b) {
    return a.Caption == b.Caption && a.Shortcut == b.Shortcut && a.Enabled == b.Enabled;
}

// Google Test calls PrintTo when a comparison fails, so a mismatch shows the quoted caption, the
// shortcut and "(off)" for a disabled entry.
void PrintTo(const MenuLine &line, std::ostream *out) {
    *out << '"' << line.Caption.toStdString() << "\" " << line.Shortcut.toStdString() << (line.Enabled ? "" : " (off)");
}

} // namespace

using Window = HostTest;

// Checks the frame as built, before it is shown, with one plug-in loaded.
TEST_F(Window, StartsAsTheFrameWithItsMenusAndPanels) {
    StartWithPlugins({"recorder_alpha"});
    EXPECT_EQ(Form->objectName(), "Form_Main");
    EXPECT_EQ(Form->windowTitle(), "") << "no document: the desktop shows the program's name alone";
    // The first start takes three quarters of the screen's free area, centred.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Integer division: an available area of 1920x1040 gives 1440x780.
    EXPECT_EQ(Form->size(), QSize(screen.width() * 3 / 4, screen.height() * 3 / 4));
    // One pixel of slack because halving an odd difference between frame and screen rounds.
    EXPECT_LE(std::abs(Form->frameGeometry().center().x() - screen.center().x()), 1);
    EXPECT_TRUE(Form->acceptDrops());
    // The C numeric locale must keep '.' as the decimal point, so numbers written to and read from
    // text keep one form.
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    EXPECT_TRUE(Form->logText().empty());
    EXPECT_NE(Form->findChild<QMdiArea *>("MdiArea"), nullptr);
    EXPECT_EQ(Form->findChild<QTimer *>("Timer")->interval(), 200);
    // No plug-in is waiting to be released right after start.
    EXPECT_FALSE(Form->plugins().releasePending());

    QStringList bar;
    // Menu titles keep their '&' mnemonic markers, so the markers are part of the expected texts.
    for (QAction *menu : Form->menuBar()->actions()) bar << menu->text();
    EXPECT_EQ(bar, QStringList({"&File", "&View", "&Plugins", "&Windows", "&Help"}));
    // With no document only Open, Clear Log and Exit are enabled, and the shortcut is compared
    // apart from the caption.
    EXPECT_EQ(LinesOf(Menu("MenuItem_File")),
              (std::vector<MenuLine>{{"&Open T3D", "Ctrl+O", true},
                                     {"Open &recent", "", false},
                                     {"&Close", "", false},
                                     {"Close &Document", "", false},
                                     {"&Save", "Ctrl+S", false},
                                     {"Save &as...", "", false},
                                     {"&Export", "", false},
                                     {"", "", true},
                                     {"Clear &Log", "", true},
                                     {"", "", true},
                                     {"E&xit", "", true}}));
    // The Plugins menu holds one entry per loaded plug-in, named as the plug-in names itself.
    EXPECT_EQ(LinesOf(Menu("MenuItem_Plugins")), (std::vector<MenuLine>{{"Alpha", "", true}}));
    // The Windows menu ends in a separator; the child list is added after it when the menu is
    // about to show.
    EXPECT_EQ(LinesOf(Menu("MenuItem_Windows")), (std::vector<MenuLine>{{"&Cascade", "", true},
                                                                     {"Tile &Horizontally", "", true},
                                                                     {"Tile &Vertically", "", true},
                                                                     {"", "", true}}));
    EXPECT_EQ(LinesOf(Menu("MenuItem_Help")), (std::vector<MenuLine>{{"&Info...", "", true}}));
    for (const char *name : {"Action_FileOpen", "Action_FileSave", "Action_WindowsCascade", "Action_WindowsTileH",
                             "Action_WindowsTileV"})
        EXPECT_FALSE(Form->findChild<QAction *>(name)->icon().isNull()) << name;

    QStatusBar *statusBar = Form->findChild<QStatusBar *>("StatusBar");
    ASSERT_NE(statusBar, nullptr);
    // Minimum widths of the two status panels, in pixels.
    EXPECT_GE(Form->findChild<QLabel *>("StatusBar_Panel0")->width(), 128);
    EXPECT_GE(Form->findChild<QLabel *>("StatusBar_Panel1")->width(), 50);
    EXPECT_EQ(LinesOf(Menu("MenuItem_View")), (std::vector<MenuLine>{{"&Log", "", true}}));
    // The View menu offers the log, but the dock starts hidden.
    EXPECT_FALSE(Form->findChild<LogDock *>("Dock_Log")->isVisible());
}

// Ctrl+O must open exactly one file prompt from either focus place; two actions sharing the key
// would make Qt treat it as ambiguous and run neither, giving zero prompts.
TEST_F(Window, ShortcutsRunTheirCommandsOnce) {
    StartWithPlugins({});
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return Form->isActiveWindow(); }));
    // Wherever the keyboard focus is, menu bar included (Alt pressed and let
    // go gives it the focus), the key has one command to run.
    for (QWidget *focus : {static_cast<QWidget *>(Form->mdiArea()), static_cast<QWidget *>(Form->menuBar())}) {
        SCOPED_TRACE(focus->metaObject()->className());
        // Each round starts with no recorded question and one queued answer, so the count of
        // questions belongs to that round alone.
        Prompts.FileQuestions.clear();
        Prompts.FileAnswers = {QString()};
        focus->setFocus();
        ASSERT_TRUE(WaitFor([&] { return focus->hasFocus(); }));
        QTest::keyClick(focus, Qt::Key_O, Qt::ControlModifier);
        EXPECT_EQ(Prompts.FileQuestions.size(), 1u) << "an ambiguous shortcut runs nothing";
    }
    // Unused answers are dropped so they cannot leak into later checks.
    Prompts.FileAnswers.clear();
}

// Each Log call starts with "\r\n", so the log begins with a line break: "" gives "\r\na", then
// "\r\na\r\nb"; Error adds the "Error: " prefix the same way.
TEST_F(Window, LogJoinsLinesWithCrLfAndClearEmptiesIt) {
    StartWithPlugins({"recorder_alpha"});
    Record("recorder_alpha");
    Click("Alpha");
    Form->Log("a");
    Form->Log("b");
    EXPECT_EQ(Form->logText(), "\r\na\r\nb");
    Form->Error("x");
    EXPECT_EQ(Form->logText(), "\r\na\r\nb\r\nError: x");
    EXPECT_STREQ(Form->logText().c_str(), Form->logText().c_str());
    // Events are cleared so only what Clear Log sends is counted.
    Events.clear();
    Form->findChild<QAction *>("MenuItem_ClearLog")->trigger();
    ASSERT_EQ(Events.size(), 1u);
    // The one recorded event carries an empty log, so the log is emptied before plug-ins are told.
    EXPECT_EQ(Events[0].LogText, "") << "amClearLog tells of a log already cleared";
    EXPECT_EQ(Form->logText(), "");
    // The text a plug-in reads through its Info is empty as well.
    EXPECT_STREQ(*Form->plugins().lookup("Alpha")->Info->LogText, "");
    EXPECT_EQ(KindsOf("Alpha"), std::vector<uint8_t>{amClearLog});
}

// Three dropped files, of which only the first exists; the log counts all three and names the
// first, and nothing is opened.
TEST_F(Window, DroppedFilesAreLoggedNotOpened) {
    StartWithPlugins({});
    const QString first = WriteFile("first.t3d", kValidT3D);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile("/tmp/second.t3d"),
                  QUrl::fromLocalFile("/tmp/third.utx")});
    // The drag must be accepted on entry, as a real drag needs before any drop arrives.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Form.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Form.get(), &drop);
    EXPECT_EQ(Form->logText(), "\r\nyou dropped 3 files and the first file is " + first.toStdString());
    // The document tree keeps no root, so no file was loaded.
    EXPECT_EQ(Form->document().tree().Root, nullptr);
}

// The Info entry shows the about box; Prompts records it by object name in place of running it.
TEST_F(Window, InfoShowsTheAboutBox) {
    StartWithPlugins({});
    auto *box = new TAboutBox(Form.get());
    Form->setAboutBox(box);
    Form->findChild<QAction *>("MenuItem_Info")->trigger();
    EXPECT_EQ(Prompts.ModalWindows, std::vector<QString>{"AboutBox"});
    EXPECT_EQ(box->windowTitle(), "Info");
    // The box has a fixed size of 298 by 218.
    EXPECT_EQ(box->size(), QSize(298, 218));
    EXPECT_TRUE(box->OKButton->isDefault());
    EXPECT_EQ(box->OKButton->text(), "OK");
    box->show();
    // Once shown, the OK button takes the keyboard focus.
    EXPECT_TRUE(WaitFor([&] { return box->focusWidget() == box->OKButton; }));
    box->OKButton->click();
    EXPECT_EQ(box->result(), QDialog::Accepted);
    EXPECT_FALSE(box->isVisible());
}

// Emitting aboutToShow rebuilds the Windows menu without opening it; each child gets a numbered
// mnemonic and a literal '&' in a title is doubled so it shows as itself.
TEST_F(Window, WindowsMenuListsChildrenAndTilingFollowsTheMode) {
    StartWithPlugins({});
    Form->show();
    std::vector<QMdiSubWindow *> windows;
    for (const char *title : {"One", "Two & Three"}) {
        QMdiSubWindow *window = Form->mdiArea()->addSubWindow(new QWidget);
        window->setWindowTitle(title);
        window->show();
        windows.push_back(window);
    }
    Form->mdiArea()->setActiveSubWindow(windows[1]);
    emit Menu("MenuItem_Windows")->aboutToShow();
    QStringList captions;
    for (QAction *item : Menu("MenuItem_Windows")->actions()) captions << item->text();
    EXPECT_EQ(captions, QStringList({"&Cascade", "Tile &Horizontally", "Tile &Vertically", "", "&1 One",
                                     "&2 Two && Three"}));
    // The last entry belongs to the active child, the second one, and is checked.
    EXPECT_TRUE(Menu("MenuItem_Windows")->actions().last()->isChecked());
    EXPECT_TRUE(Enabled("Action_FileClose"));

    // Tiling fills the viewport: with two children, horizontal tiling gives each the full width
    // and half the height, for example 500 pixels high gives 250 each.
    const QRect area = Form->mdiArea()->viewport()->rect();
    Trigger("Action_WindowsTileH");
    EXPECT_EQ(windows[0]->geometry(), QRect(0, 0, area.width(), area.height() / 2));
    EXPECT_EQ(windows[1]->geometry().top(), area.height() / 2);
    EXPECT_EQ(windows[1]->geometry().width(), area.width());
    Trigger("Action_WindowsTileV");
    EXPECT_EQ(windows[0]->geometry(), QRect(0, 0, area.width() / 2, area.height()));
    EXPECT_EQ(windows[1]->geometry().left(), area.width() / 2);
    Trigger("Action_WindowsCascade");
    EXPECT_LT(windows[0]->geometry().top(), windows[1]->geometry().top());

    // Close removes the active child, the second, leaving one.
    Trigger("Action_FileClose");
    EXPECT_EQ(Form->mdiArea()->subWindowList().size(), 1) << "Close closes the active child";
}

// What a desktop shows in the title bar: the window's title followed by the
// program's name, unless the title ends with it already (the rule the X11
// and Windows platforms of Qt apply when an application display name is set).
QString ShownTitle(const QString &title) {
    // A title already ending in the product name is kept; an empty one becomes the name alone; any
    // other is joined with " — ", so "valid.t3d" is shown as "valid.t3d — Corvane".
    const QString product = "Corvane";
    if (title.endsWith(product)) return title;
    return title.isEmpty() ? product : title + QString::fromUtf8(" \u2014 ") + product;
}

// With and without a document and a maximised child, the shown title holds the program name once,
// starts with the file name only when a document is open, and holds the child's title only while
// the child is maximised.
TEST_F(Window, TheTitleNamesTheProgramOnceAlsoWithAMaximisedChild) {
    StartWithPlugins({});
    Form->show();
    QMdiSubWindow *child = Form->mdiArea()->addSubWindow(new QWidget);
    child->setWindowTitle("T3D Explorer");
    child->show();
    for (const bool withDocument : {false, true}) {
        SCOPED_TRACE(withDocument ? "with a document" : "without");
        if (withDocument) {
            Prompts.FileAnswers = {WriteFile("valid.t3d", kValidT3D)};
            Trigger("Action_FileOpen");
        }
        for (const bool maximised : {true, false}) {
            if (maximised)
                child->showMaximized();
            else
                child->showNormal();
            // A short wait lets the title follow the child's new state.
            QTest::qWait(10);
            const QString shown = ShownTitle(Form->windowTitle());
            EXPECT_EQ(shown.count("Corvane"), 1) << shown.toStdString();
            EXPECT_EQ(shown.startsWith("valid.t3d"), withDocument) << shown.toStdString();
            EXPECT_EQ(shown.contains("T3D Explorer"), maximised) << shown.toStdString();
        }
    }
}

// Two window objects share one settings file, so what is open when the first quits decides what
// the second opens.
TEST_F(Window, AFileOpensTheViewsOfTheLastRunOrTheExplorer) {
    StartHost({"recorder_explorer", "recorder_alpha"});
    Form.reset();
    QSettings settings(Folder->filePath("ostrel.ini"), QSettings::IniFormat);
    const QString file = WriteFile("valid.t3d", kValidT3D);
    {
        // The first run: no view is remembered, the Explorer shows the document.
        Form = std::make_unique<TForm_Main>(&Prompts, &settings);
        Find();
        Record("recorder_explorer");
        Record("recorder_alpha");
        ASSERT_TRUE(Form->document().open(file.toStdString()));
        // With no view remembered, opening a file brings up only the Explorer.
        EXPECT_EQ(KindsOf("T3D Explorer"), kOpeningMessages);
        EXPECT_TRUE(KindsOf("Alpha").empty());
        // With a view open, the next file opens none.
        Events.clear();
        ASSERT_TRUE(Form->document().open(file.toStdString()));
        // A view is already open, so a second open brings up no other view.
        EXPECT_EQ(KindsOf("Alpha"), std::vector<uint8_t>{});
        // The user ends with Alpha's view alone.
        Click("Alpha");
        Send(Form->plugins().lookup("T3D Explorer")->Info, amRelease);
        ASSERT_TRUE(WaitFor([&] { return !Form->plugins().lookup("T3D Explorer")->Loaded; }));
        // Closing and destroying the first window come before the second is built on the same
        // settings.
        Form->close();
        Form.reset();
        DropOwnReferences();
    }
    Events.clear();
    Form = std::make_unique<TForm_Main>(&Prompts, &settings);
    Find();
    Record("recorder_explorer");
    Record("recorder_alpha");
    ASSERT_TRUE(Form->document().open(file.toStdString()));
    // The second run opens Alpha, the view open at the last quit, and not the Explorer.
    EXPECT_EQ(KindsOf("Alpha"), kOpeningMessages) << "what was open at the last quit";
    EXPECT_TRUE(KindsOf("T3D Explorer").empty());
}

TEST_F(Window, ExitClosesTheWindow) {
    StartWithPlugins({});
    Form->show();
    Trigger("Action_FileExit");
    EXPECT_FALSE(Form->isVisible());
    // Exit hides the window without asking anything.
    EXPECT_TRUE(Prompts.ModalWindows.empty()) << "no question on exit";
}

// Text that is valid UTF-8 is decoded as UTF-8; otherwise each byte is read as Latin-1, so "cut
// \xC3", whose last byte starts a sequence that never ends, shows as "cut Ã".
TEST(ScreenText, DecodesUtf8WhereValidAndLatin1Otherwise) {
    struct Case {
        std::string Bytes;
        QString Shown;
    };
    for (const Case &c : std::vector<Case>{
             {"plain", "plain"},
             {"", ""},
             {"Couldn\xB4t load", QString::fromUtf8("Couldn\u00B4t load")},
             {"Gr\xC3\xBC\xC3\x9F", QString::fromUtf8("Gr\u00FC\u00DF")},
             {"Caf\xE9", QString::fromUtf8("Caf\u00E9")},
             {"cut \xC3", QString::fromUtf8("cut \u00C3")},
             {"\xE2\x82\xAC 5", QString::fromUtf8("\u20AC 5")},
         }) {
        EXPECT_EQ(corvane::screenText(c.Bytes), c.Shown) << c.Bytes;
    }
}

// The plug-in's name is not valid UTF-8, so its menu caption is the Latin-1 reading, while Click
// and KindsOf still take the raw bytes.
TEST_F(Window, PluginNamesShowAsTheirBytesMean) {
    StartWithPlugins({"recorder_cafe"});
    Record("recorder_cafe");
    EXPECT_EQ(PluginMenuCaptions(), QStringList({QString::fromUtf8("Caf\u00E9")}));
    Click("Caf\xE9");
    EXPECT_EQ(KindsOf("Caf\xE9"), (std::vector<uint8_t>{amShow, amT3DModified, amT3DSelected}));
}

// At 1400 pixels wide, each panel must fit its whole text and lie inside the status bar.
TEST_F(Window, StatusTextsAreShownWhole) {
    StartWithPlugins({});
    Form->resize(1400, 600); // room for both texts
    Form->show();
    Form->Status("Opened DM-Liandri-with-a-longer-name.t3d: 61,400 nodes, 2 warnings, see the log");
    Form->Progress("5,242,880 of 10,485,760 bytes read");
    QTest::qWait(20);
    for (QLabel *panel : {Form->findChild<QLabel *>("StatusBar_Panel0"), Form->findChild<QLabel *>("StatusBar_Panel1")}) {
        EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(panel->text()))
            << panel->text().toStdString();
        EXPECT_TRUE(Form->findChild<QStatusBar *>("StatusBar")->rect().contains(panel->geometry())) << panel->objectName().toStdString();
    }
}

// The dock shows the log with "\n" line ends and without the leading break; the second Log call
// begins with "\r\n" itself, so an empty line follows "first".
TEST_F(Window, LogDockShowsTheLogPluginsRead) {
    StartWithPlugins({});
    Form->show();
    Form->findChild<QAction *>("Action_ViewLog")->trigger();
    EXPECT_TRUE(Form->findChild<LogDock *>("Dock_Log")->isVisible());
    Form->Log("first");
    Form->Log("\r\nParse error: at line 3\r\nFinished Parsing (1 errors, 0 warnings)");
    Form->Error("Couldn\xB4t save");
    EXPECT_EQ(Form->findChild<LogDock *>("Dock_Log")->shownText(),
              QString::fromUtf8("first\n\nParse error: at line 3\nFinished Parsing (1 errors, 0 warnings)\n"
                                "Error: Couldn\u00B4t save"));
    // Rebuilding the dock's text from logText: decode it, turn "\r\n" into "\n", and put back the
    // leading "\n" the dock leaves out.
    QString fromLog = corvane::screenText(Form->logText());
    fromLog.replace("\r\n", "\n");
    EXPECT_EQ("\n" + Form->findChild<LogDock *>("Dock_Log")->shownText(), fromLog) << "the same text plug-ins read";
    Form->onExecuteAction_ClearLog();
    EXPECT_TRUE(Form->findChild<LogDock *>("Dock_Log")->shownText().isEmpty());
    // The same action hides the dock again.
    Form->findChild<QAction *>("Action_ViewLog")->trigger();
    EXPECT_FALSE(Form->findChild<LogDock *>("Dock_Log")->isVisible());
}

// The first window lives in its own scope so it is destroyed before the second is built on the
// same settings.
TEST_F(Window, GeometryDockAndRecentFilesAreKeptBetweenRuns) {
    StartHost({});
    Form.reset();
    QSettings settings(Folder->filePath("ostrel.ini"), QSettings::IniFormat);
    std::vector<QString> files;
    for (int i = 0; i < 10; ++i) files.push_back(WriteFile(QString("map%1.t3d").arg(i), kValidT3D));
    QRect placed;
    {
        TForm_Main first(&Prompts, &settings);
        first.show();
        // Moves the window 10 right and 20 down and shrinks it by 40 wide and 60 high, so a kept
        // geometry differs from the default.
        first.setGeometry(first.geometry().adjusted(10, 20, -30, -40));
        first.findChild<LogDock *>("Dock_Log")->show();
        QTest::qWait(20);
        placed = first.geometry();
        for (const QString &file : files) ASSERT_TRUE(first.document().open(file.toStdString()));
        // After ten opens the list is map9 down to map2; opening map3 again moves it to the front,
        // and as it was already listed nothing falls off.
        ASSERT_TRUE(first.document().open(files[3].toStdString())) << "opened again: moves to the front";
        first.close();
    }
    TForm_Main second(&Prompts, &settings);
    second.show();
    QTest::qWait(20);
    EXPECT_EQ(second.geometry(), placed);
    EXPECT_TRUE(second.findChild<LogDock *>("Dock_Log")->isVisible());
    const QStringList expected = {files[3], files[9], files[8], files[7], files[6], files[5], files[4], files[2]};
    EXPECT_EQ(second.document().recentFiles().files(), expected) << "the last 8, newest first, each once";
    QStringList captions;
    for (QAction *item : second.findChild<QMenu *>("MenuItem_Recent")->actions())
        if (!item->isSeparator()) captions << item->text();
    // Eight files plus "&Clear list", separators not counted; each file shows as a number mnemonic
    // and its full path.
    ASSERT_EQ(captions.size(), 9);
    EXPECT_EQ(captions[0], "&1 " + files[3]);
    EXPECT_EQ(captions[8], "&Clear list");
    EXPECT_TRUE(second.findChild<QMenu *>("MenuItem_Recent")->isEnabled());

    // A recent item opens its file as File > Open does.
    second.findChild<QMenu *>("MenuItem_Recent")->actions()[1]->trigger();
    EXPECT_EQ(second.document().path(), files[9].toStdString());
    EXPECT_EQ(second.windowTitle(), "map9.t3d");
    EXPECT_TRUE(Prompts.FileQuestions.empty());
}

// A window beyond an edge is moved in, and one larger than the area is cut to it: (700,500) sized
// 300x200 in 800x600 ends at (500,400), and a width of 1000 becomes 800 at x 0 while y and height
// stay.
TEST(ChildPlacement, FitsAWindowInsideTheWorkspace) {
    const QRect area(0, 0, 800, 600);
    struct Case {
        QRect Window;
        QRect Fitted;
    };
    for (const Case &c : std::vector<Case>{
             {{10, 10, 300, 200}, {10, 10, 300, 200}},    // inside: untouched
             {{700, 500, 300, 200}, {500, 400, 300, 200}}, // beyond the bottom right: moved in
             {{-50, -20, 300, 200}, {0, 0, 300, 200}},     // beyond the top left: moved in
             {{100, 50, 1000, 900}, {0, 0, 800, 600}},     // larger: fitted
             {{100, 50, 1000, 100}, {0, 50, 800, 100}},    // wider only
         }) {
        EXPECT_EQ(FitInside(c.Window, area), c.Fitted);
    }
}

// Children are fitted into the viewport when they appear: one larger than the area takes exactly
// the area, and one sized just after showing is moved in while keeping its size.
TEST_F(Window, NewChildWindowsOpenInsideTheWorkspace) {
    StartWithPlugins({});
    Form->show();
    QTest::qWait(20);
    const QRect area = Form->mdiArea()->viewport()->rect();
    QMdiSubWindow *big = Form->mdiArea()->addSubWindow(new QWidget);
    big->setGeometry(area.width() / 2, area.height() / 2, area.width() + 200, area.height() + 100);
    big->show();
    QMdiSubWindow *late = Form->mdiArea()->addSubWindow(new QWidget);
    late->show();
    late->setGeometry(area.width() - 50, area.height() - 50, 300, 200); // sized right after showing
    QTest::qWait(20);
    EXPECT_EQ(big->geometry(), area);
    EXPECT_TRUE(area.contains(late->geometry())) << late->geometry().x() << "," << late->geometry().y();
    EXPECT_EQ(late->size(), QSize(300, 200));
    // Later moves are the user's.
    late->move(area.width() - 10, 0);
    QTest::qWait(20);
    EXPECT_EQ(late->x(), area.width() - 10);
}
