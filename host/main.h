// The host's main window: the T3D document, the log, the status bar, the
// commands of the menu, and the plug-in manager that loads, drives and
// releases plug-in libraries.
#pragma once

#include <QMainWindow>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "include_plugininfo.h"
#include "parser.h"
#include "plugin_host.h"
#include "seams.h"

class ChildPlacement;
class LogDock;
class QAction;
class QCloseEvent;
class QSettings;
class RecentFiles;
class QDialog;
class QFileDialog;
class QLabel;
class QMdiArea;
class QMenu;
class QMimeData;
class QStatusBar;
class QTimer;
class TAboutBox;

// Every modal question goes through the prompts (seams.h); the plug-in
// manager (plugin_host.h) does the plug-in work behind the Api_ and
// Plugins_ members, which forward to it.
class TForm_Main : public QMainWindow, private PluginHostWindow {
    Q_OBJECT

public:
    // prompts: who answers the modal questions; null means real dialogs.
    // settings: where the window's geometry and the recent files are kept
    // between runs; null keeps nothing (tests, benchmarks).
    explicit TForm_Main(TPrompts *prompts = nullptr, QSettings *settings = nullptr);
    ~TForm_Main() override;

    // Document, log and plug-ins.
    PluginHost *Plugins = nullptr;
    TPlugin *PluginList() const { return Plugins->list(); }
    std::unique_ptr<t3d::TParser> Parser;
    TApiMessage ApiMessage{};
    std::string LogText;
    TAboutBox *AboutBox = nullptr; // made by the start-up sequence; shown by "&Info..."

    // Components, named as their Qt objects.
    QMdiArea *MdiArea = nullptr;
    QStatusBar *StatusBar = nullptr;
    QLabel *StatusPanelText = nullptr;     // first panel, 128 pixels
    QLabel *StatusPanelProgress = nullptr; // second panel, 50 pixels
    QTimer *Timer = nullptr; // the plug-in manager's release timer
    QMenu *MenuItem_File = nullptr;
    QMenu *MenuItem_Recent = nullptr;  // "Open &recent", under File
    QMenu *MenuItem_View = nullptr;
    QMenu *MenuItem_Plugins = nullptr;
    QMenu *MenuItem_Windows = nullptr;
    QMenu *MenuItem_Help = nullptr;
    QAction *Action_FileOpen = nullptr;
    QAction *Action_FileClose = nullptr;
    QAction *Action_FileSave = nullptr;
    QAction *Action_FileSaveAs = nullptr;
    QAction *Action_ClearLog = nullptr;
    QAction *Action_FileExit = nullptr;
    QAction *Action_WindowsCascade = nullptr;
    QAction *Action_WindowsTileH = nullptr;
    QAction *Action_WindowsTileV = nullptr;
    QAction *MenuItem_Info = nullptr; // "&Info..." has a handler but no action
    LogDock *Dock_Log = nullptr;      // "View > Log"

    // Opens a T3D file as File > Open does after its dialog (the command
    // line and "Open recent" come here too). True when the document parsed.
    bool openDocument(const std::string &fileName);
    // The file the open document came from or was last saved to; empty
    // without a document.
    const std::string &documentPath() const { return DocumentPath; }
    const RecentFiles &recentFiles() const { return *Recent; }

    // The dialogs are made on first use: building a file dialog costs more
    // than the rest of the window's start-up.
    QFileDialog *OpenDialog();
    QFileDialog *SaveDialog();

    // Status bar and log.
    void Status(const std::string &text);
    void Progress(const std::string &text);
    void Log(const std::string &text);
    void Error(const std::string &text);

    // What plug-ins reach through ApiCallback, and the relays.
    void Api_Log(const std::string &text);
    void Api_ClearLog(TPluginInfo *sender);
    void Api_T3DModified(TPluginInfo *sender);
    void Api_T3DSelected(TPluginInfo *sender);
    void Api_T3DSaveSelected();
    void Api_PluginRelease(TPluginInfo *sender);

    // The plug-in manager.
    void Plugins_Find();
    void Plugins_Register(const std::string &path);
    TPlugin *Plugins_Lookup(std::string_view shortName) const;
    void Plugins_Activate(TPlugin *entry);
    void Plugins_Unload(TPlugin *entry);

    // The log text as plug-ins see it (*info->LogText).
    const char *LogTextData() const { return LogTextPointer; }

signals:
    // A status panel changed (0 = status text, 1 = progress text).
    void statusPanelChanged(int panel, const QString &text);

public slots:
    void onException(const std::string &message);
    void onDropFiles(const QMimeData *dropped);
    void onTimer();
    void onClickMenuItem_AnyPlugin(QAction *item);
    void Action_FileOpenExecute();
    void Action_FileSaveExecute();
    void Action_FileSaveAsExecute();
    void onExecuteAction_ClearLog();
    void Action_FileExitExecute();
    void onClickMenuItem_Info();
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
    void updateWindowsMenu();
    void updateCloseAction();
    QAction *makeAction(const char *name, const QString &caption, const QIcon &icon, void (TForm_Main::*handler)());
    QAction *addMenuItem(QMenu *menu, QAction *action, const char *name);
    void tileSubWindows(Qt::Orientation stacking);
    void placeOnScreen();
    void updateTitle();
    void updateRecentMenu();
    // The first diagnostics of a failure in a box, through the prompts.
    void showFailure(const std::string &headline, const std::string &details);
    QFileDialog *makeFileDialog(const char *name, bool forSaving);
    // Runs a dialog through the prompts; on a choice, the current directory
    // moves to the chosen file's folder.
    std::string askFileName(QFileDialog *dialog);
    // Writes node to fileName with the status texts of a save; a failure is
    // logged and shown in a box. True when written.
    bool saveNode(const TTreeNodeT3D *node, const std::string &fileName, t3d::Layout layout = t3d::Layout::Kept);
    // The file name a save dialog's answer stands for: with the T3D filter
    // chosen, a name without an ending gets ".t3d".
    std::string askSaveName();
    void setPanel(QLabel *panel, int index, const std::string &text);
    void updateLogTextPointer() { LogTextPointer = LogText.c_str(); }

    // What the plug-in manager asks of the window.
    void pluginLog(const std::string &line) override { Api_Log(line); }
    void pluginStatus(const std::string &text) override { Status(text); }
    void pluginProgress(const std::string &text) override { Progress(text); }
    void pluginModified(TPluginInfo *sender) override { Api_T3DModified(sender); }
    void pluginSaveSelected() override { Api_T3DSaveSelected(); }
    void pluginException(const std::string &message) override { onException(message); }
    void pluginError(const std::string &text) override;

    TPrompts *Prompts = nullptr;
    std::unique_ptr<TPrompts> OwnPrompts;
    QFileDialog *OpenDialogObject = nullptr;
    QFileDialog *SaveDialogObject = nullptr;
    const char *LogTextPointer = nullptr;
    QSettings *Settings = nullptr;
    std::unique_ptr<RecentFiles> Recent;
    ChildPlacement *Placement = nullptr;
    std::string DocumentPath;
};

// The one main window of the program.
extern TForm_Main *Form_Main;
