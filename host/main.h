// The host's main window: the T3D document, the log, the status bar, the
// commands of the menu, and the plug-in manager that loads, drives and
// releases plug-in libraries.
#pragma once

#include <QApplication>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "include_plugininfo.h"
#include "parser.h"

class QAction;
class QDialog;
class QFileDialog;
class QLabel;
class QMdiArea;
class QMenu;
class QMimeData;
class QStatusBar;
class QTimer;
class TAboutBox;

// The host's texts are 8-bit byte strings: its own (with the 0xB4 accent of
// "Couldn´t"), file names, and whatever plug-ins send. On screen they read as
// UTF-8 where the bytes are valid UTF-8 and as Latin-1 otherwise.
QString ScreenText(std::string_view bytes);
// A file name from a dialog or a drop, as the 8-bit text the host keeps.
std::string FileNameBytes(const QString &name);

// Every modal question the main window asks goes through here, so that tests
// can answer them without a user.
class TPrompts {
public:
    virtual ~TPrompts() = default;
    // Runs a prepared file dialog; the chosen file's full name, or empty when
    // the dialog was cancelled.
    virtual QString RunFileDialog(QFileDialog *dialog);
    // An error box: error icon, one OK button.
    virtual void ShowError(QWidget *parent, const QString &text);
    // Any other modal window (the about box).
    virtual void RunModal(QDialog *dialog);
};

// The application object. Exceptions that escape an event handler end up in
// OnException instead of ending the program.
class TApplication : public QApplication {
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
    std::function<void(const std::string &message)> OnException;
};

// One registered plug-in library. Entries are made at start-up only and live
// as long as the main window.
struct TPlugin {
    TPlugin *Next = nullptr;
    bool Loaded = false;           // the activation's library reference is held
    bool Active = false;           // loaded and not asked to be released: gets relays
    std::string FileName;          // as found at start-up, without directory
    std::string Path;              // full name as found at start-up; what activation loads
    std::string ShortName;         // copy of the short name; the menu item's caption
    void *Handle = nullptr;        // library reference of the latest activation
    TPluginInfo *Info = nullptr;   // record of the latest activation (the plug-in's)
    QAction *MenuItem = nullptr;
    TPluginApiInit InitProc = nullptr;
    TPluginApiMessage MessageProc = nullptr;
};

// Handed to plug-ins as Callback; reaches the one main window.
extern "C" void CORVANE_CALL ApiCallback(TPluginInfo *info);

class TForm_Main : public QMainWindow {
    Q_OBJECT

public:
    // prompts: who answers the modal questions; null means real dialogs.
    explicit TForm_Main(TPrompts *prompts = nullptr);
    ~TForm_Main() override;

    // Document, log and plug-ins.
    TPlugin *PluginList = nullptr;
    std::unique_ptr<t3d::TParser> Parser;
    TApiMessage ApiMessage{};
    std::string LogText;
    TAboutBox *AboutBox = nullptr; // made by the start-up sequence; shown by "&Info..."

    // Components, named as their Qt objects.
    QMdiArea *MdiArea = nullptr;
    QStatusBar *StatusBar = nullptr;
    QLabel *StatusPanelText = nullptr;     // first panel, 128 pixels
    QLabel *StatusPanelProgress = nullptr; // second panel, 50 pixels
    QTimer *Timer = nullptr;
    QMenu *MenuItem_File = nullptr;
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
    void Api_Callback(TPluginInfo *info);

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
    void Action_PluginsClickExecute();
    void onExecuteAction_WindowsCascade();
    void onExecuteAction_WindowsTileH();
    void onExecuteAction_WindowsTileV();

protected:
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
    void centreOnScreen();
    QFileDialog *makeFileDialog(const char *name, bool forSaving);
    // Runs a dialog through the prompts; on a choice, the current directory
    // moves to the chosen file's folder.
    std::string askFileName(QFileDialog *dialog);
    // Writes node to fileName with the status texts of a save; a failure is logged under shownName.
    void saveNode(const TTreeNodeT3D *node, const std::string &fileName, const std::string &shownName);
    void setPanel(QLabel *panel, int index, const std::string &text);
    void updateLogTextPointer() { LogTextPointer = LogText.c_str(); }

    // The boundary with plug-in code: every call into a plug-in goes through
    // one of these, which catch whatever the plug-in throws.
    bool deliver(TPlugin *entry, uint8_t kind, std::string *failure);
    void send(TPlugin *entry, uint8_t kind);
    void relay(uint8_t kind, TPluginInfo *skip, const std::string *line);
    void noteException(const std::string &message);
    void reportExceptions();
    friend class TBoundaryScope;

    TPrompts *Prompts = nullptr;
    std::unique_ptr<TPrompts> OwnPrompts;
    QFileDialog *OpenDialogObject = nullptr;
    QFileDialog *SaveDialogObject = nullptr;
    const char *LogTextPointer = nullptr;
    std::string ApiMessageText;                   // storage behind ApiMessage.Text
    std::vector<std::unique_ptr<TPlugin>> PluginStore;
    int BoundaryDepth = 0;                        // nesting of host operations that call plug-ins
    bool ReportingExceptions = false;
    std::vector<std::string> PendingExceptions;   // reported when the outermost operation ends
};

// The one main window of the program; ApiCallback dispatches to it.
extern TForm_Main *Form_Main;
