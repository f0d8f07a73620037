// The plug-in manager: finds plug-in libraries, registers each under its
// short name in the "Plugins" menu, activates a plug-in when its item is
// picked, carries messages between the host and the active plug-ins, and
// gives a plug-in's library back on the release timer's tick.
//
// Ownership: the entries, their menu items and the timer are the manager's;
// each TPluginInfo record is the plug-in's (never freed here, used until the
// plug-in has been released); the shared message, tree and log text are the
// host window's (PluginHostShare). Everything runs on the UI thread.
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "include_plugininfo.h"

class QAction;
class QMenu;
class QTimer;

// One registered plug-in library. Entries are made at start-up only and live
// as long as the manager.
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

// Handed to plug-ins as Callback; reaches the one plug-in manager.
extern "C" void CORVANE_CALL ApiCallback(TPluginInfo *info);

// What the manager asks of the window that hosts it: the log, the status
// bar, the document and the error boxes are the window's. The names are the
// window's own operations, which these calls reach directly.
class PluginHostWindow {
public:
    virtual ~PluginHostWindow() = default;
    virtual void Api_Log(const std::string &line) = 0;           // a plug-in's amLog, and the manager's own lines
    virtual void Status(const std::string &text) = 0;            // amStatus
    virtual void Progress(const std::string &text) = 0;          // amProgress
    virtual void Api_T3DModified(TPluginInfo *sender) = 0;       // amT3DModified
    virtual void Api_T3DSaveSelected() = 0;                      // amT3DSaveSelected
    virtual void onException(const std::string &message) = 0;    // a caught exception: "(Exception) " + message
    virtual void showError(const std::string &text) = 0;         // an activation's error box
};

// The host's half of every plug-in record, filled in at activation.
struct PluginHostShare {
    void *Application = nullptr;     // HostApplication
    void *Form = nullptr;            // HostForm
    TParseTreeT3D *Tree = nullptr;   // ParseTree
    const char **LogText = nullptr;  // LogText
};

class PluginHost : public QObject {
    Q_OBJECT

public:
    // menu: the "Plugins" menu the items are appended to.
    PluginHost(PluginHostWindow &window, const PluginHostShare &share, QMenu *menu, QObject *parent = nullptr);
    ~PluginHost() override;

    // The first entry of the list (the library registered last).
    TPlugin *list() const { return First; }
    // The host's message, handed to every plug-in as HostMessage.
    const TApiMessage &message() const { return Message; }
    // A release was asked for and the timer (200 ms) will carry it out.
    bool releasePending() const;
    // The short names of the plug-ins now active, in menu order.
    std::vector<std::string> activeNames() const;

    // Where plug-ins are looked for, in this order: the plug-in folder of the
    // installation (programFolder/relativePluginFolder, lib/corvane beside
    // bin/), each folder of pathVariable (CORVANE_PLUGIN_PATH, separated as
    // PATH is), then the working directory. Empty entries are left out.
    static std::vector<std::string> searchFolders(const QString &programFolder, const QString &relativePluginFolder,
                                                  const QString &pathVariable, const QString &workingFolder);
    // Registers every library of the folders, in the order given; within a
    // folder by name. A folder is searched once; a file name found again in
    // a later folder, or a short name already registered, keeps the first.
    void find(const std::vector<std::string> &folders);
    // Registers one library, or logs why it is passed over.
    void registerLibrary(const std::string &path);
    TPlugin *lookup(std::string_view shortName) const;
    void clickItem(QAction *item);
    void activate(TPlugin *entry);
    void unload(TPlugin *entry);
    void requestRelease(TPluginInfo *sender);
    void onTimer();
    // A plug-in's Callback call, dispatched on its message's kind.
    void callback(TPluginInfo *info);
    // An exception that escaped callback(): ApiCallback hands it here
    // rather than let it unwind into the plug-in.
    void callbackFailed(const std::string &message);

    // Relays kind to every active plug-in, passing over skip (may be null).
    void relay(uint8_t kind, TPluginInfo *skip);
    // Relays amLog with line in the host message: every plug-in of this
    // relay gets this line, even if another is logged while it runs.
    void relayLog(const std::string &line);
    // False, with a log line, for a library built against another major
    // version of the plug-in interface.
    bool speaksOurInterface(void *library, const std::string &path);

    // Calls across the boundary that have not returned yet, in either
    // direction (a plug-in's Callback, the host's PluginApi_Init or
    // PluginApi_Message). No release happens while this is above zero.
    int callsInProgress() const { return CallsInProgress; }

    // Held by every host operation that calls into plug-ins. Exceptions that
    // plug-ins throw are noted at the boundary and reported when the
    // outermost operation ends, so a report never cuts into a relay or a
    // log line.
    class Boundary {
    public:
        explicit Boundary(PluginHost &host);
        ~Boundary();
        Boundary(const Boundary &) = delete;
        Boundary &operator=(const Boundary &) = delete;

    private:
        PluginHost &Host;
    };

    // The manager ApiCallback reaches (the last one made that still lives).
    static PluginHost *instance() { return Instance; }

private:
    bool deliver(TPlugin *entry, uint8_t kind, std::string *failure);
    void skip(const std::string &path, const std::string &reason);
    void send(TPlugin *entry, uint8_t kind);
    void setMessageText(const std::string &line);
    void noteException(const std::string &message);
    void reportExceptions();

    PluginHostWindow &Window;
    PluginHostShare Share;
    QMenu *Menu = nullptr;
    QTimer *Timer = nullptr;
    TPlugin *First = nullptr;
    std::vector<std::unique_ptr<TPlugin>> Store;
    TApiMessage Message{};                      // HostMessage; the manager writes only its Text
    std::string MessageText;                    // storage behind Message.Text
    int BoundaryDepth = 0;                      // nesting of host operations that call plug-ins
    int CallsInProgress = 0;
    bool ReportingExceptions = false;
    std::vector<std::string> PendingExceptions; // reported when the outermost operation ends

    static PluginHost *Instance;
    friend class CallScope;
};
