#include "main.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>


#include "about.h"
#include "child_placement.h"
#include "gltf_export.h"
#include "icons.h"
#include "log_dock.h"
#include "qt_text.h"
#include "recent_files.h"
#include "workspace.h"

namespace {

// What opens after a file when no view is open and none is remembered.
const char kFirstView[] = "T3D Explorer";
const char kOpenViewsKey[] = "plugins/openViews";

// A menu caption shows its text literally: a '&' in a file name is not an accelerator.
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
    setWindowIcon(ApplicationIcon());
    // Child windows without an icon of their own show the program's.
    QApplication::setWindowIcon(windowIcon());

    MdiArea = new QMdiArea(this);
    MdiArea->setObjectName("MdiArea");
    MdiArea->setBackground(palette().brush(QPalette::Dark));
    setCentralWidget(MdiArea);
    Windows = new Workspace(MdiArea);
    Placement = new ChildPlacement(MdiArea);
    Document = new DocumentOwner(*this, *Prompts, this, Settings, this);
    Export = new GltfExport(*this, *Prompts, this, Settings, this);

    Dock_Log = new LogDock(this);
    addDockWidget(Qt::BottomDockWidgetArea, Dock_Log);
    Dock_Log->hide();

    createActions();
    createMenus();
    createStatusBar();
    connect(Document, &DocumentOwner::changed, this, [this] {
        updateTitle();
        updateDocumentActions();
    });
    connect(Document, &DocumentOwner::recentFilesChanged, this, &TForm_Main::updateRecentMenu);
    connect(Document, &DocumentOwner::opened, this, &TForm_Main::openViews);

    placeOnScreen();
    onCreate();
    updateTitle();
}

TForm_Main::~TForm_Main() {
    if (auto *app = dynamic_cast<TApplication *>(QCoreApplication::instance())) app->OnException = nullptr;
    // Plug-in windows live in the MDI area and may read the tree while they
    // go: let them go before the document does.
    delete takeCentralWidget();
    MdiArea = nullptr;
}

void TForm_Main::onCreate() {
    if (auto *app = dynamic_cast<TApplication *>(QCoreApplication::instance()))
        app->OnException = [this](const std::string &message) { onException(message); };
    PluginHostShare share;
    share.Application = QCoreApplication::instance();
    share.Form = static_cast<QMainWindow *>(this);
    share.Tree = &Document->tree();
    share.LogText = LogBuffer.address();
    Plugins = new PluginHost(*this, share, MenuItem_Plugins, this);
    setAcceptDrops(true);
}

QAction *TForm_Main::makeAction(const char *name, const QString &caption, const QIcon &icon,
                                void (TForm_Main::*handler)()) {
    auto *action = new QAction(icon, caption, this);
    action->setObjectName(name);
    if (handler != nullptr) connect(action, &QAction::triggered, this, handler);
    addAction(action); // shortcuts work while the window has focus
    return action;
}

// A menu item bound to an action: it shows the action's caption, picture and
// shortcut, follows its enabled state and runs it. The shortcut is only
// written beside the caption: a second key binding on the item would make
// the key ambiguous wherever both are in reach (the menu bar with the
// keyboard focus), and an ambiguous key runs nothing.
QAction *TForm_Main::addMenuItem(QMenu *menu, QAction *action, const char *name) {
    QString caption = action->text();
    if (!action->shortcut().isEmpty()) caption += QLatin1Char('\t') + action->shortcut().toString(QKeySequence::NativeText);
    auto *item = new QAction(action->icon(), caption, menu);
    item->setObjectName(name);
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
    connect(Action_FileClose, &QAction::triggered, Windows, &Workspace::closeActive);
    Action_FileClose->setEnabled(false);
    Action_FileCloseDocument = makeAction("Action_FileCloseDocument", "Close &Document", QIcon(),
                                          &TForm_Main::Action_FileCloseDocumentExecute);
    Action_FileCloseDocument->setEnabled(false);

    Action_FileSave = makeAction("Action_FileSave", "&Save", ImageList_Buttons(8), &TForm_Main::Action_FileSaveExecute);
    Action_FileSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    Action_FileSave->setEnabled(false);

    Action_FileSaveAs = makeAction("Action_FileSaveAs", "Save &as...", QIcon(), &TForm_Main::Action_FileSaveAsExecute);
    Action_FileSaveAs->setEnabled(false);
    Action_FileExportGltf =
        makeAction("Action_FileExportGltf", "&glTF...", QIcon(), &TForm_Main::Action_FileExportGltfExecute);
    Action_FileExportGltf->setEnabled(false);
    Action_ClearLog = makeAction("Action_ClearLog", "Clear &Log", QIcon(), &TForm_Main::onExecuteAction_ClearLog);
    Action_FileExit = makeAction("Action_FileExit", "E&xit", QIcon(), &TForm_Main::Action_FileExitExecute);
    Action_WindowsCascade = makeAction("Action_WindowsCascade", "&Cascade", ImageList_Buttons(17),
                                       &TForm_Main::onExecuteAction_WindowsCascade);
    Action_WindowsTileH = makeAction("Action_WindowsTileH", "Tile &Horizontally", ImageList_Buttons(15),
                                     &TForm_Main::onExecuteAction_WindowsTileH);
    Action_WindowsTileV = makeAction("Action_WindowsTileV", "Tile &Vertically", ImageList_Buttons(16),
                                     &TForm_Main::onExecuteAction_WindowsTileV);

    connect(MdiArea, &QMdiArea::subWindowActivated, this,
            [this] { Action_FileClose->setEnabled(Windows->hasActiveChild()); });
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
    addMenuItem(MenuItem_File, Action_FileCloseDocument, "MenuItem_CloseDocument");
    addMenuItem(MenuItem_File, Action_FileSave, "MenuItem_Save");
    addMenuItem(MenuItem_File, Action_FileSaveAs, "MenuItem_SaveAs");
    MenuItem_Export = MenuItem_File->addMenu("&Export");
    MenuItem_Export->setObjectName("MenuItem_Export");
    MenuItem_Export->setEnabled(false);
    addMenuItem(MenuItem_Export, Action_FileExportGltf, "MenuItem_ExportGltf");
    MenuItem_File->addSeparator();
    addMenuItem(MenuItem_File, Action_ClearLog, "MenuItem_ClearLog");
    MenuItem_File->addSeparator();
    addMenuItem(MenuItem_File, Action_FileExit, "MenuItem_Exit");
    connect(MenuItem_File, &QMenu::aboutToShow, this,
            [this] { Action_FileClose->setEnabled(Windows->hasActiveChild()); });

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
    connect(MenuItem_Windows, &QMenu::aboutToShow, this, [this] { Windows->listChildren(MenuItem_Windows); });

    MenuItem_Help = menuBar()->addMenu("&Help");
    MenuItem_Help->setObjectName("MenuItem_Help");
    MenuItem_Info = MenuItem_Help->addAction("&Info...");
    MenuItem_Info->setObjectName("MenuItem_Info");
    connect(MenuItem_Info, &QAction::triggered, this, &TForm_Main::Action_PluginsClickExecute);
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
    QStringList views;
    for (const std::string &name : Plugins->activeNames()) views << QString::fromStdString(name);
    // Every child window is asked first: one holding unsaved work (a package
    // edited in the Package Browser) may ask, and a Cancel keeps the program.
    MdiArea->closeAllSubWindows();
    if (!MdiArea->subWindowList().isEmpty()) {
        event->ignore();
        return;
    }
    if (Settings != nullptr) {
        Settings->setValue("window/geometry", saveGeometry());
        Settings->setValue("window/state", saveState());
        Settings->setValue(kOpenViewsKey, views);
    }
    QMainWindow::closeEvent(event);
}

// The document's name alone: the desktop adds the program's name to every
// title (and to the "name - [child]" an MDI area makes of it while a child is
// maximised). Without a document the title is empty and shows the program's
// name only.
void TForm_Main::updateTitle() { setWindowTitle(Document->displayName()); }

void TForm_Main::updateDocumentActions() {
    const bool open = Document->isOpen();
    Action_FileSave->setEnabled(open);
    Action_FileSaveAs->setEnabled(open);
    Action_FileExportGltf->setEnabled(open);
    MenuItem_Export->setEnabled(open);
    Action_FileCloseDocument->setEnabled(open);
}

void TForm_Main::updateRecentMenu() {
    MenuItem_Recent->clear();
    const QStringList &files = Document->recentFiles().files();
    for (int i = 0; i < files.size(); ++i) {
        const QString path = files[i];
        QAction *item = MenuItem_Recent->addAction(QString("&%1 %2").arg(i + 1).arg(LiteralCaption(path)));
        item->setObjectName(QString("MenuItem_Recent%1").arg(i + 1));
        connect(item, &QAction::triggered, this, [this, path] { Document->open(fileNameBytes(path)); });
    }
    if (!files.isEmpty()) {
        MenuItem_Recent->addSeparator();
        QAction *clear = MenuItem_Recent->addAction("&Clear list");
        clear->setObjectName("MenuItem_RecentClear");
        connect(clear, &QAction::triggered, Document, &DocumentOwner::clearRecentFiles);
    }
    MenuItem_Recent->setEnabled(!files.isEmpty());
}

void TForm_Main::openViews() {
    if (!Plugins->activeNames().empty()) return;
    QStringList views;
    if (Settings != nullptr) views = Settings->value(kOpenViewsKey).toStringList();
    if (views.isEmpty()) views << kFirstView;
    for (const QString &name : views) {
        if (TPlugin *entry = Plugins->lookup(name.toStdString())) Plugins->clickItem(entry->MenuItem);
    }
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

QString TForm_Main::statusText() const { return StatusPanelText->text(); }

QString TForm_Main::progressText() const { return StatusPanelProgress->text(); }

void TForm_Main::Status(const std::string &text) { setPanel(StatusPanelText, 0, text); }

void TForm_Main::Progress(const std::string &text) { setPanel(StatusPanelProgress, 1, text); }

void TForm_Main::Log(const std::string &text) { Api_Log(text); }

void TForm_Main::Error(const std::string &text) { Log("Error: " + text); }

void TForm_Main::onException(const std::string &message) { Log("(Exception) " + message); }

void TForm_Main::showError(const std::string &text) { Prompts->ShowError(this, screenText(text)); }

void TForm_Main::Api_Log(const std::string &text) {
    PluginHost::Boundary scope(*Plugins);
    const std::string line = text; // text may be the storage the relay rewrites
    Plugins->relayLog(line);
    // The line joins the log only after the plug-ins have seen it.
    LogBuffer.append(line);
    Dock_Log->appendEntry(line);
}

void TForm_Main::Api_ClearLog(TPluginInfo *sender) {
    PluginHost::Boundary scope(*Plugins);
    LogBuffer.clear();
    Dock_Log->clearLog();
    // Plug-ins hear of it once it is done: *LogText is empty during the call.
    Plugins->relay(amClearLog, sender);
}

void TForm_Main::Api_T3DModified(TPluginInfo *sender) {
    PluginHost::Boundary scope(*Plugins);
    updateDocumentActions();
    updateTitle();
    Plugins->relay(amT3DModified, sender);
}

void TForm_Main::Api_T3DSaveSelected() { Document->saveSelected(); }

void TForm_Main::Plugins_Find() {
    Plugins->find(PluginHost::searchFolders(QCoreApplication::applicationDirPath(), CORVANE_PLUGIN_RELATIVE_DIR,
                                            qEnvironmentVariable("CORVANE_PLUGIN_PATH"), QDir::currentPath()));
}

void TForm_Main::Plugins_Register(const std::string &path) { Plugins->registerLibrary(path); }

void TForm_Main::Action_FileOpenExecute() { Document->openWithDialog(); }

void TForm_Main::Action_FileSaveExecute() { Document->save(); }

void TForm_Main::Action_FileSaveAsExecute() { Document->saveAs(); }

void TForm_Main::Action_FileExportGltfExecute() { Export->exportDocument(*Document); }

void TForm_Main::Action_FileCloseDocumentExecute() { Document->close(); }

void TForm_Main::onExecuteAction_ClearLog() { Api_ClearLog(nullptr); }

void TForm_Main::Action_FileExitExecute() { close(); }

void TForm_Main::Action_PluginsClickExecute() {
    if (AboutBox == nullptr) AboutBox = new TAboutBox(this);
    Prompts->RunModal(AboutBox);
}

void TForm_Main::onExecuteAction_WindowsCascade() { Windows->cascade(); }

void TForm_Main::onExecuteAction_WindowsTileH() { Windows->tile(Qt::Vertical); }

void TForm_Main::onExecuteAction_WindowsTileV() { Windows->tile(Qt::Horizontal); }

void TForm_Main::dragEnterEvent(QDragEnterEvent *event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm_Main::dropEvent(QDropEvent *event) {
    onDropFiles(event->mimeData());
    event->acceptProposedAction();
}

void TForm_Main::onDropFiles(const QMimeData *dropped) {
    const std::string line = Workspace::droppedFilesLine(dropped);
    if (!line.empty()) Log(line);
}
