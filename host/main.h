// The host's main window: the menus and their commands, the status bar, and
// the operations plug-ins reach through ApiCallback. What it shows lives in
// owners of its own: the document (document.h), the log (host_log.h), the
// plug-ins (plugin_host.h) and the workspace's window commands (workspace.h).
#pragma once

#include <QMainWindow>

#include <memory>
#include <string>

#include "document.h"
#include "host_log.h"
#include "include_plugininfo.h"
#include "plugin_host.h"
#include "seams.h"

class ChildPlacement;
class GltfExport;
class LogDock;
class QAction;
class QCloseEvent;
class QLabel;
class QMdiArea;
class QMenu;
class QMimeData;
class QSettings;
class QStatusBar;
class TAboutBox;
class Workspace;

// Every modal question goes through the prompts (seams.h).
class TForm_Main : public QMainWindow, private PluginHostWindow, private DocumentOwner::Window {
    Q_OBJECT

public:
    // prompts: who answers the modal questions; null means real dialogs.
    // settings: where the window's geometry, the recent files and the views
    // open at the last quit are kept between runs; null keeps nothing (tests,
    // benchmarks).
    explicit TForm_Main(TPrompts *prompts = nullptr, QSettings *settings = nullptr);
    ~TForm_Main() override;

    // Start-up: the about box "&Info..." shows, and the plug-ins.
    void setAboutBox(TAboutBox *box) { AboutBox = box; }
    void Plugins_Find();
    void Plugins_Register(const std::string &path);

    // Status bar and log.
    void Status(const std::string &text) override;
    void Progress(const std::string &text) override;
    void Log(const std::string &text) override;
    void Error(const std::string &text) override;
    // Logs text, relayed to every active plug-in before it joins the log.
    void Api_Log(const std::string &text) override;
    // Empties the log, then tells every active plug-in but sender.
    void Api_ClearLog(TPluginInfo *sender);
    // The Save state follows the tree; every active plug-in but sender hears amT3DModified.
    void Api_T3DModified(TPluginInfo *sender) override;
    // Asks for a file and writes the node a plug-in selected there.
    void Api_T3DSaveSelected() override;

    // What the window holds, for reading.
    DocumentOwner &document() { return *Document; }
    GltfExport &gltfExport() { return *Export; }
    PluginHost &plugins() { return *Plugins; }
    const std::string &logText() const { return LogBuffer.text(); }
    QString statusText() const;
    QString progressText() const;
    QMdiArea *mdiArea() const { return MdiArea; }
    QMenu *pluginsMenu() const { return MenuItem_Plugins; }

signals:
    // A status panel changed (0 = status text, 1 = progress text).
    void statusPanelChanged(int panel, const QString &text);

public slots:
    void onException(const std::string &message) override;
    void onDropFiles(const QMimeData *dropped);
    void Action_FileOpenExecute();
    void Action_FileSaveExecute();
    void Action_FileSaveAsExecute();
    void Action_FileExportGltfExecute();
    void Action_FileCloseDocumentExecute();
    void onExecuteAction_ClearLog();
    void Action_FileExitExecute();
    void Action_PluginsClickExecute(); // "&Info...": the about box
    void onExecuteAction_WindowsCascade();
    void onExecuteAction_WindowsTileH();
    void onExecuteAction_WindowsTileV();

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void onCreate();
    void createActions();
    void createMenus();
    void createStatusBar();
    QAction *makeAction(const char *name, const QString &caption, const QIcon &icon, void (TForm_Main::*handler)());
    QAction *addMenuItem(QMenu *menu, QAction *action, const char *name);
    void placeOnScreen();
    void updateTitle();
    void updateRecentMenu();
    void updateDocumentActions();
    void setPanel(QLabel *panel, int index, const std::string &text);
    // After a document opened with no view to show it: the views open at the
    // last quit, or the T3D Explorer.
    void openViews();
    void showError(const std::string &text) override;
    void documentPublished() override { Api_T3DModified(nullptr); }

    TPrompts *Prompts = nullptr;
    std::unique_ptr<TPrompts> OwnPrompts;
    QSettings *Settings = nullptr;
    HostLog LogBuffer;
    DocumentOwner *Document = nullptr;
    GltfExport *Export = nullptr;
    PluginHost *Plugins = nullptr;
    TAboutBox *AboutBox = nullptr;

    QMdiArea *MdiArea = nullptr;
    Workspace *Windows = nullptr;
    ChildPlacement *Placement = nullptr;
    LogDock *Dock_Log = nullptr; // "View > Log"
    QStatusBar *StatusBar = nullptr;
    QLabel *StatusPanelText = nullptr;     // first panel, 128 pixels
    QLabel *StatusPanelProgress = nullptr; // second panel, 50 pixels
    QMenu *MenuItem_File = nullptr;
    QMenu *MenuItem_Recent = nullptr; // "Open &recent", under File
    QMenu *MenuItem_Export = nullptr; // "&Export", under File
    QMenu *MenuItem_View = nullptr;
    QMenu *MenuItem_Plugins = nullptr;
    QMenu *MenuItem_Windows = nullptr;
    QMenu *MenuItem_Help = nullptr;
    QAction *Action_FileOpen = nullptr;
    QAction *Action_FileClose = nullptr;
    QAction *Action_FileCloseDocument = nullptr;
    QAction *Action_FileSave = nullptr;
    QAction *Action_FileSaveAs = nullptr;
    QAction *Action_FileExportGltf = nullptr;
    QAction *Action_ClearLog = nullptr;
    QAction *Action_FileExit = nullptr;
    QAction *Action_WindowsCascade = nullptr;
    QAction *Action_WindowsTileH = nullptr;
    QAction *Action_WindowsTileV = nullptr;
    QAction *MenuItem_Info = nullptr;
};
