#include "main.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QLocale>
#include <QSettings>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <clocale>
#include <algorithm>

#include "about.h"
#include "child_placement.h"
#include "icons.h"
#include "log_dock.h"
#include "recent_files.h"
#include "qt_text.h"

TForm_Main *Form_Main = nullptr;

namespace {

// "Couldn´t" with the acute accent of the 8-bit code page, as the host has
// always written it.
const char kDialogFailed[] = "Couldn\xB4t launch open dialog or canceled by user";
const char kLoadFailed[] = "Couldn\xB4t load file: ";
const char kSaveFailed[] = "Couldn\xB4t save file: ";
const char kProduct[] = "Corvane";
const char kT3DFilter[] = "T3D Files (*.t3d)";
// Diagnostics a failure box shows at most; the log has them all.
constexpr int kBoxLines = 6;

// The last part of a file name, in bytes.
std::string BaseName(const std::string &fileName) {
    const size_t slash = fileName.find_last_of('/');
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

// 61400 as "61,400", whatever the user's locale: the same text in every report.
std::string Grouped(long long value) { return QLocale(QLocale::English).toString(value).toStdString(); }

std::string Counted(long long count, const char *noun) {
    return Grouped(count) + " " + noun + (count == 1 ? "" : "s");
}

// The first lines of a diagnostics text (CR LF or LF separated), empty lines left out.
std::string FirstLines(const std::string &text, int limit) {
    std::string result;
    int lines = 0;
    size_t at = 0;
    while (at <= text.size() && lines < limit) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) {
            if (lines > 0) result += "\n";
            result += line;
            ++lines;
        }
        at = end + 1;
    }
    return result;
}

// A menu caption shows its text literally: a '&' in a plug-in's short name is
// not an accelerator.
QString LiteralCaption(const QString &text) {
    QString caption = text;
    caption.replace(QLatin1Char('&'), QLatin1String("&&"));
    return caption;
}

} // namespace

using corvane::fileNameBytes;
using corvane::screenText;

TForm_Main::TForm_Main(TPrompts *prompts, QSettings *settings) : Prompts(prompts), Settings(settings) {
    if (Prompts == nullptr) {
        OwnPrompts = std::make_unique<TPrompts>();
        Prompts = OwnPrompts.get();
    }
    setObjectName("Form_Main");
    setWindowTitle(kProduct);
    setWindowIcon(ApplicationIcon());
    // Child windows without an icon of their own show the program's.
    QApplication::setWindowIcon(windowIcon());

    MdiArea = new QMdiArea(this);
    MdiArea->setObjectName("MdiArea");
    MdiArea->setBackground(palette().brush(QPalette::Dark));
    setCentralWidget(MdiArea);
    Placement = new ChildPlacement(MdiArea);
    Recent = std::make_unique<RecentFiles>(Settings);

    Dock_Log = new LogDock(this);
    addDockWidget(Qt::BottomDockWidgetArea, Dock_Log);
    Dock_Log->hide();

    createActions();
    createMenus();
    createStatusBar();

    placeOnScreen();
    onCreate();
}

TForm_Main::~TForm_Main() {
    if (Form_Main == this) Form_Main = nullptr;
    if (auto *app = dynamic_cast<TApplication *>(QCoreApplication::instance())) app->OnException = nullptr;
    // Plug-in windows live in the MDI area and may read the tree while they
    // go: let them go before the document does.
    delete takeCentralWidget();
    MdiArea = nullptr;
}

void TForm_Main::onCreate() {
    if (auto *app = dynamic_cast<TApplication *>(QCoreApplication::instance()))
        app->OnException = [this](const std::string &message) { onException(message); };
    // T3D numbers use "." whatever the user's locale; QApplication has just
    // set the numeric locale from the environment.
    std::setlocale(LC_NUMERIC, "C");
    Parser = std::make_unique<t3d::TParser>();
    ApiMessage = TApiMessage{};
    updateLogTextPointer();
    PluginHostShare share;
    share.Application = QCoreApplication::instance();
    share.Form = static_cast<QMainWindow *>(this);
    share.Tree = &Parser->Tree;
    share.LogText = &LogTextPointer;
    share.Message = &ApiMessage;
    Plugins = new PluginHost(*this, share, MenuItem_Plugins, this);
    Timer = Plugins->timer();
    setAcceptDrops(true);
    Form_Main = this;
}

QAction *TForm_Main::makeAction(const char *name, const QString &caption, const QIcon &icon,
                                void (TForm_Main::*handler)()) {
    auto *action = new QAction(icon, caption, this);
    action->setObjectName(name);
    if (handler != nullptr) connect(action, &QAction::triggered, this, handler);
    addAction(action); // shortcuts work while the window has focus
    return action;
}

// A menu item bound to an action, as in the action lists of old: it shows the
// action's caption, picture and shortcut, follows its enabled state and runs
// it. Its own shortcut is inert so that the action's alone fires.
QAction *TForm_Main::addMenuItem(QMenu *menu, QAction *action, const char *name) {
    auto *item = new QAction(action->icon(), action->text(), menu);
    item->setObjectName(name);
    item->setShortcut(action->shortcut());
    item->setShortcutContext(Qt::WidgetShortcut);
    item->setEnabled(action->isEnabled());
    connect(action, &QAction::enabledChanged, item, &QAction::setEnabled);
    connect(item, &QAction::triggered, action, &QAction::trigger);
    menu->addAction(item);
    return item;
}

void TForm_Main::createActions() {
    Action_FileOpen = makeAction("Action_FileOpen", "&Open T3D", ImageList_Buttons(7), &TForm_Main::Action_FileOpenExecute);
    Action_FileOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));

    Action_FileClose = makeAction("Action_FileClose", "&Close", QIcon(), nullptr);
    connect(Action_FileClose, &QAction::triggered, this, [this] {
        if (QMdiSubWindow *window = MdiArea->currentSubWindow()) window->close();
    });
    Action_FileClose->setEnabled(false);

    Action_FileSave = makeAction("Action_FileSave", "&Save", ImageList_Buttons(8), &TForm_Main::Action_FileSaveExecute);
    Action_FileSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    Action_FileSave->setEnabled(false);

    Action_FileSaveAs = makeAction("Action_FileSaveAs", "Save &as...", QIcon(), &TForm_Main::Action_FileSaveAsExecute);
    Action_FileSaveAs->setEnabled(false);
    Action_ClearLog = makeAction("Action_ClearLog", "Clear &Log", QIcon(), &TForm_Main::onExecuteAction_ClearLog);
    Action_FileExit = makeAction("Action_FileExit", "E&xit", QIcon(), &TForm_Main::Action_FileExitExecute);
    Action_WindowsCascade = makeAction("Action_WindowsCascade", "&Cascade", ImageList_Buttons(17),
                                       &TForm_Main::onExecuteAction_WindowsCascade);
    Action_WindowsTileH = makeAction("Action_WindowsTileH", "Tile &Horizontally", ImageList_Buttons(15),
                                     &TForm_Main::onExecuteAction_WindowsTileH);
    Action_WindowsTileV = makeAction("Action_WindowsTileV", "Tile &Vertically", ImageList_Buttons(16),
                                     &TForm_Main::onExecuteAction_WindowsTileV);

    connect(MdiArea, &QMdiArea::subWindowActivated, this, [this] { updateCloseAction(); });
}

void TForm_Main::createMenus() {
    menuBar()->setObjectName("Menu_Main");

    MenuItem_File = menuBar()->addMenu("&File");
    MenuItem_File->setObjectName("MenuItem_File");
    addMenuItem(MenuItem_File, Action_FileOpen, "MenuItem_Open");
    MenuItem_Recent = MenuItem_File->addMenu("Open &recent");
    MenuItem_Recent->setObjectName("MenuItem_Recent");
    updateRecentMenu();
    addMenuItem(MenuItem_File, Action_FileClose, "MenuItem_Close");
    addMenuItem(MenuItem_File, Action_FileSave, "MenuItem_Save");
    addMenuItem(MenuItem_File, Action_FileSaveAs, "MenuItem_SaveAs");
    MenuItem_File->addSeparator();
    addMenuItem(MenuItem_File, Action_ClearLog, "MenuItem_ClearLog");
    MenuItem_File->addSeparator();
    addMenuItem(MenuItem_File, Action_FileExit, "MenuItem_Exit");
    connect(MenuItem_File, &QMenu::aboutToShow, this, [this] { updateCloseAction(); });

    MenuItem_View = menuBar()->addMenu("&View");
    MenuItem_View->setObjectName("MenuItem_View");
    QAction *viewLog = Dock_Log->toggleViewAction();
    viewLog->setText("&Log");
    viewLog->setObjectName("Action_ViewLog");
    MenuItem_View->addAction(viewLog);

    MenuItem_Plugins = menuBar()->addMenu("&Plugins");
    MenuItem_Plugins->setObjectName("MenuItem_Plugins");

    MenuItem_Windows = menuBar()->addMenu("&Windows");
    MenuItem_Windows->setObjectName("MenuItem_Windows");
    addMenuItem(MenuItem_Windows, Action_WindowsCascade, "MenuItem_Cascade");
    addMenuItem(MenuItem_Windows, Action_WindowsTileH, "MenuItem_TileH");
    addMenuItem(MenuItem_Windows, Action_WindowsTileV, "MenuItem_TileV");
    MenuItem_Windows->addSeparator();
    connect(MenuItem_Windows, &QMenu::aboutToShow, this, &TForm_Main::updateWindowsMenu);

    MenuItem_Help = menuBar()->addMenu("&Help");
    MenuItem_Help->setObjectName("MenuItem_Help");
    MenuItem_Info = MenuItem_Help->addAction("&Info...");
    MenuItem_Info->setObjectName("MenuItem_Info");
    connect(MenuItem_Info, &QAction::triggered, this, &TForm_Main::onClickMenuItem_Info);
}

void TForm_Main::createStatusBar() {
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName("StatusBar");
    setStatusBar(StatusBar);
    auto makePanel = [this](const char *name, int width) {
        auto *panel = new QLabel(StatusBar);
        panel->setObjectName(name);
        // At least the classic widths; wider when a text needs it, so that
        // nothing is cut. The status text takes the room that is left.
        panel->setMinimumWidth(width);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setContentsMargins(2, 0, 2, 0);
        StatusBar->addWidget(panel, width > 100 ? 1 : 0);
        return panel;
    };
    StatusPanelText = makePanel("StatusBar_Panel0", 128);
    StatusPanelProgress = makePanel("StatusBar_Panel1", 50);
}

void TForm_Main::placeOnScreen() {
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // The first time: three quarters of the screen's free area, centred.
        const QRect area = screen->availableGeometry();
        resize(area.width() * 3 / 4, area.height() * 3 / 4);
        const QRect frame = frameGeometry();
        move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
    if (Settings == nullptr) return;
    // Later: where the user left it (restoreGeometry keeps it on a screen).
    restoreGeometry(Settings->value("window/geometry").toByteArray());
    restoreState(Settings->value("window/state").toByteArray());
}

void TForm_Main::closeEvent(QCloseEvent *event) {
    if (Settings != nullptr) {
        Settings->setValue("window/geometry", saveGeometry());
        Settings->setValue("window/state", saveState());
    }
    QMainWindow::closeEvent(event);
}

void TForm_Main::updateTitle() {
    const bool loaded = Parser != nullptr && Parser->Tree.Root != nullptr;
    QString title = kProduct;
    // The platform adds nothing to a title that already ends in the product name.
    if (loaded)
        title = (DocumentPath.empty() ? QString("Untitled") : screenText(BaseName(DocumentPath))) +
                QString::fromUtf8(" \u2014 ") + kProduct;
    setWindowTitle(title);
}

void TForm_Main::updateRecentMenu() {
    MenuItem_Recent->clear();
    const QStringList &files = Recent->files();
    for (int i = 0; i < files.size(); ++i) {
        const QString path = files[i];
        QAction *item = MenuItem_Recent->addAction(QString("&%1 %2").arg(i + 1).arg(LiteralCaption(path)));
        item->setObjectName(QString("MenuItem_Recent%1").arg(i + 1));
        connect(item, &QAction::triggered, this, [this, path] { openDocument(fileNameBytes(path)); });
    }
    if (!files.isEmpty()) {
        MenuItem_Recent->addSeparator();
        QAction *clear = MenuItem_Recent->addAction("&Clear list");
        clear->setObjectName("MenuItem_RecentClear");
        connect(clear, &QAction::triggered, this, [this] {
            Recent->clear();
            updateRecentMenu();
        });
    }
    MenuItem_Recent->setEnabled(!files.isEmpty());
}

void TForm_Main::showFailure(const std::string &headline, const std::string &details) {
    std::string text = headline;
    const std::string first = FirstLines(details, kBoxLines);
    if (!first.empty()) text += "\n\n" + first;
    Prompts->ShowError(this, screenText(text));
}

void TForm_Main::updateCloseAction() { Action_FileClose->setEnabled(MdiArea->currentSubWindow() != nullptr); }

// The platform's MDI window list: after the separator, one item per child.
void TForm_Main::updateWindowsMenu() {
    const QList<QAction *> items = MenuItem_Windows->actions();
    for (QAction *item : items) {
        if (item->property("childWindowItem").toBool()) delete item;
    }
    const QList<QMdiSubWindow *> windows = MdiArea->subWindowList();
    for (int i = 0; i < windows.size(); ++i) {
        QMdiSubWindow *window = windows[i];
        QString caption = LiteralCaption(window->windowTitle());
        if (i < 9) caption = QString("&%1 %2").arg(i + 1).arg(caption);
        QAction *item = MenuItem_Windows->addAction(caption);
        item->setProperty("childWindowItem", true);
        item->setCheckable(true);
        item->setChecked(window == MdiArea->currentSubWindow());
        connect(item, &QAction::triggered, this, [this, window] { MdiArea->setActiveSubWindow(window); });
    }
}

QFileDialog *TForm_Main::makeFileDialog(const char *name, bool forSaving) {
    auto *dialog = new QFileDialog(this);
    dialog->setObjectName(name);
    // "T3D Files|*.t3d|All Files (*.*)|*.*" in this platform's terms.
    dialog->setNameFilters({kT3DFilter, "All Files (*)"});
    dialog->setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (forSaving) {
        // The dialog's own overwrite question then sees the final name.
        dialog->setDefaultSuffix("t3d");
        connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString &filter) {
            dialog->setDefaultSuffix(filter == kT3DFilter ? QString("t3d") : QString());
        });
    }
    return dialog;
}

QFileDialog *TForm_Main::OpenDialog() {
    if (OpenDialogObject == nullptr) OpenDialogObject = makeFileDialog("OpenDialog", false);
    return OpenDialogObject;
}

QFileDialog *TForm_Main::SaveDialog() {
    if (SaveDialogObject == nullptr) SaveDialogObject = makeFileDialog("SaveDialog", true);
    return SaveDialogObject;
}

std::string TForm_Main::askFileName(QFileDialog *dialog) {
    dialog->setDirectory(QDir::current());
    const QString chosen = Prompts->RunFileDialog(dialog);
    if (chosen.isEmpty()) return std::string();
    const QFileInfo file(chosen);
    // Dialogs leave the current directory at the chosen file's folder; Save
    // writes there.
    QDir::setCurrent(file.absolutePath());
    return fileNameBytes(file.absoluteFilePath());
}

std::string TForm_Main::askSaveName() {
    QFileDialog *dialog = SaveDialog();
    std::string fileName = askFileName(dialog);
    if (fileName.empty()) return fileName;
    const bool t3dFilter = dialog->selectedNameFilter() == kT3DFilter;
    if (t3dFilter && QFileInfo(QFile::decodeName(fileName.c_str())).suffix().isEmpty()) fileName += ".t3d";
    return fileName;
}

void TForm_Main::setPanel(QLabel *panel, int index, const std::string &text) {
    const QString shown = screenText(text);
    panel->setText(shown);
    panel->setToolTip(shown);
    // Paint now: the panels are the only feedback while a long open or save
    // keeps the event loop busy.
    panel->repaint();
    emit statusPanelChanged(index, shown);
}

void TForm_Main::Status(const std::string &text) { setPanel(StatusPanelText, 0, text); }

void TForm_Main::Progress(const std::string &text) { setPanel(StatusPanelProgress, 1, text); }

void TForm_Main::Log(const std::string &text) { Api_Log(text); }

void TForm_Main::Error(const std::string &text) { Log("Error: " + text); }

void TForm_Main::onException(const std::string &message) { Log("(Exception) " + message); }

void TForm_Main::Api_Log(const std::string &text) {
    PluginHost::Boundary scope(*Plugins);
    const std::string line = text; // text may be the storage the relay rewrites
    Plugins->relayLog(line);
    // The line joins the log only after the plug-ins have seen it.
    LogText += "\r\n";
    LogText += line;
    updateLogTextPointer();
    Dock_Log->appendEntry(line);
}

void TForm_Main::Api_ClearLog(TPluginInfo *sender) {
    PluginHost::Boundary scope(*Plugins);
    Plugins->relay(amClearLog, sender);
    LogText.clear();
    updateLogTextPointer();
    Dock_Log->clearLog();
}

void TForm_Main::Api_T3DModified(TPluginInfo *sender) {
    PluginHost::Boundary scope(*Plugins);
    Action_FileSave->setEnabled(Parser->Tree.Root != nullptr);
    Action_FileSaveAs->setEnabled(Parser->Tree.Root != nullptr);
    updateTitle();
    Plugins->relay(amT3DModified, sender);
}

void TForm_Main::Api_T3DSelected(TPluginInfo *sender) { Plugins->relay(amT3DSelected, sender); }

void TForm_Main::Api_T3DSaveSelected() {
    Status("select target file");
    const std::string fileName = askSaveName();
    if (fileName.empty()) {
        Error(kDialogFailed);
        return;
    }
    saveNode(Parser->Tree.Selected, fileName, t3d::Layout::Normalised); // the chosen node alone, as the writer writes it
}

// Every write of the document goes through here.
bool TForm_Main::saveNode(const TTreeNodeT3D *node, const std::string &fileName, t3d::Layout layout) {
    Status("please wait...");
    Progress("saving selected item to file");
    const bool saved = Parser->SaveNode(node, fileName, layout);
    if (saved) {
        Status("Saved " + BaseName(fileName));
    } else {
        Error(kSaveFailed + fileName + " (" + Parser->SaveError + ")");
        Status("Could not save " + BaseName(fileName));
    }
    Progress("");
    if (!saved) showFailure("Could not save " + fileName, Parser->SaveError);
    return saved;
}

void TForm_Main::Api_PluginRelease(TPluginInfo *sender) { Plugins->requestRelease(sender); }

void TForm_Main::pluginError(const std::string &text) { Prompts->ShowError(this, screenText(text)); }

void TForm_Main::Plugins_Find() {
    Plugins->find(PluginHost::searchFolders(QCoreApplication::applicationDirPath(), CORVANE_PLUGIN_RELATIVE_DIR,
                                            qEnvironmentVariable("CORVANE_PLUGIN_PATH"), QDir::currentPath()));
}

void TForm_Main::Plugins_Register(const std::string &path) { Plugins->registerLibrary(path); }

TPlugin *TForm_Main::Plugins_Lookup(std::string_view shortName) const { return Plugins->lookup(shortName); }

void TForm_Main::onClickMenuItem_AnyPlugin(QAction *item) { Plugins->clickItem(item); }

void TForm_Main::Plugins_Activate(TPlugin *entry) { Plugins->activate(entry); }

void TForm_Main::Plugins_Unload(TPlugin *entry) { Plugins->unload(entry); }

void TForm_Main::onTimer() { Plugins->onTimer(); }

void TForm_Main::Action_FileOpenExecute() {
    const std::string fileName = askFileName(OpenDialog());
    if (fileName.empty()) {
        Error(kDialogFailed);
        return;
    }
    openDocument(fileName);
}

// Every read of a document goes through here.
bool TForm_Main::openDocument(const std::string &fileName) {
    const std::string name = BaseName(fileName);
    if (!Parser->Load(fileName)) {
        Error(kLoadFailed + fileName);
        // Load has emptied the document: Save and the plug-ins must know.
        DocumentPath.clear();
        Api_T3DModified(nullptr);
        Status("Could not open " + name);
        showFailure("Could not open " + fileName, Parser->LoadError);
        return false;
    }
    Recent->add(QFile::decodeName(fileName.c_str()));
    updateRecentMenu();
    Status("Please wait...");
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // Put back even if something below throws.
        struct CursorBack {
            ~CursorBack() { QGuiApplication::restoreOverrideCursor(); }
        } cursorBack;
        Log("Loading file " + fileName);
        Progress("parsing t3d");
        Parser->Parse([this](const std::string &text) { Progress(text); });
        Log(t3d::ParseReport(Parser->Stats));
        Progress("rendering GUI");
        DocumentPath = Parser->Tree.Root != nullptr ? fileName : std::string();
        Api_T3DModified(nullptr);
    }
    const t3d::TParserStats &stats = Parser->Stats;
    const bool opened = Parser->Tree.Root != nullptr;
    if (opened) {
        std::string said = "Opened " + name + ": " + Counted((long long)t3d::CountNodes(Parser->Tree.Root), "node");
        if (stats.Warnings > 0) said += ", " + Counted(stats.Warnings, "warning") + ", see the log";
        Status(said);
    } else {
        Status(name + ": " + (stats.Errors > 0 ? Counted(stats.Errors, "error") : std::string("no document")) +
               ", see the log");
    }
    Progress("");
    if (!opened) showFailure("Could not open " + fileName, stats.Messages);
    return opened;
}

void TForm_Main::Action_FileSaveExecute() {
    if (Parser->Tree.Root == nullptr) return;
    // A document that came from no file is saved as a new one.
    if (DocumentPath.empty()) {
        Action_FileSaveAsExecute();
        return;
    }
    saveNode(Parser->Tree.Root, DocumentPath);
}

void TForm_Main::Action_FileSaveAsExecute() {
    if (Parser->Tree.Root == nullptr) return;
    const std::string fileName = askSaveName();
    if (fileName.empty()) {
        Error(kDialogFailed);
        return;
    }
    if (!saveNode(Parser->Tree.Root, fileName)) return;
    // Later Saves go to the new name.
    DocumentPath = fileName;
    Recent->add(QFile::decodeName(fileName.c_str()));
    updateRecentMenu();
    updateTitle();
}

void TForm_Main::onExecuteAction_ClearLog() { Api_ClearLog(nullptr); }

void TForm_Main::Action_FileExitExecute() { close(); }

void TForm_Main::onClickMenuItem_Info() {
    if (AboutBox == nullptr) AboutBox = new TAboutBox(this);
    Prompts->RunModal(AboutBox);
}

void TForm_Main::onExecuteAction_WindowsCascade() { MdiArea->cascadeSubWindows(); }

void TForm_Main::onExecuteAction_WindowsTileH() { tileSubWindows(Qt::Vertical); }

void TForm_Main::onExecuteAction_WindowsTileV() { tileSubWindows(Qt::Horizontal); }

// Horizontal tiling stacks full-width windows from top to bottom; vertical
// tiling puts full-height windows side by side. Minimized windows stay put.
void TForm_Main::tileSubWindows(Qt::Orientation stacking) {
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *window : MdiArea->subWindowList()) {
        if (window->isVisible() && !window->isMinimized()) windows.append(window);
    }
    if (windows.isEmpty()) return;
    const QRect area = MdiArea->viewport()->rect();
    const int count = int(windows.size());
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow *window = windows[i];
        if (window->isMaximized()) window->showNormal();
        if (stacking == Qt::Vertical) {
            const int top = area.height() * i / count, bottom = area.height() * (i + 1) / count;
            window->setGeometry(0, top, area.width(), bottom - top);
        } else {
            const int left = area.width() * i / count, right = area.width() * (i + 1) / count;
            window->setGeometry(left, 0, right - left, area.height());
        }
    }
}

void TForm_Main::dragEnterEvent(QDragEnterEvent *event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm_Main::dropEvent(QDropEvent *event) {
    onDropFiles(event->mimeData());
    event->acceptProposedAction();
}

void TForm_Main::onDropFiles(const QMimeData *dropped) {
    const QList<QUrl> urls = dropped != nullptr ? dropped->urls() : QList<QUrl>();
    if (urls.isEmpty()) return;
    const QUrl &first = urls.first();
    // The name is read into a buffer of 253 characters, as it always was.
    const QString name = (first.isLocalFile() ? first.toLocalFile() : first.toString()).left(253);
    Log("you dropped " + std::to_string(urls.size()) + " files and the first file is " + fileNameBytes(name));
}
