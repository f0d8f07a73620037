#include "plugin_host.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QTimer>

#include <cstring>
#include <exception>
#include <set>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "qt_text.h"

PluginHost *PluginHost::Instance = nullptr;

namespace {

#if defined(_WIN32)
const char kPluginPattern[] = "*.dll";
void *LibraryLoad(const std::string &path) { return reinterpret_cast<void *>(LoadLibraryA(path.c_str())); }
void *LibrarySymbol(void *library, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}
void LibraryFree(void *library) { FreeLibrary(static_cast<HMODULE>(library)); }
std::string LibraryError() { return "error " + std::to_string(GetLastError()); }
#else
const char kPluginPattern[] = "*.so";
// RTLD_LOCAL: two plug-ins may export the same names without meeting.
void *LibraryLoad(const std::string &path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
void *LibrarySymbol(void *library, const char *name) { return dlsym(library, name); }
void LibraryFree(void *library) { dlclose(library); }
std::string LibraryError() {
    const char *text = dlerror();
    return text != nullptr ? text : "unknown reason";
}
#endif

template <typename Function> Function SymbolAs(void *library, const char *name) {
    void *address = LibrarySymbol(library, name);
    Function function;
    static_assert(sizeof function == sizeof address);
    std::memcpy(&function, &address, sizeof function);
    return function;
}

std::string Quoted(const std::string &text) { return "\"" + text + "\""; }

// Characters of a short name the menu shows; a longer one is cut in its
// middle, and its item's tool tip has it whole.
constexpr int kCaptionCharacters = 48;

// A menu caption shows its text literally: a '&' in a plug-in's short name is
// not an accelerator.
QString LiteralCaption(const QString &text) {
    QString caption = text;
    caption.replace(QLatin1Char('&'), QLatin1String("&&"));
    return caption;
}

QString MenuCaption(const QString &name, const QFont &font) {
    const QFontMetrics metrics(font);
    const int room = metrics.horizontalAdvance(QLatin1Char('x')) * kCaptionCharacters;
    return LiteralCaption(metrics.elidedText(name, Qt::ElideMiddle, room));
}

std::string Described(const std::exception &error) { return error.what(); }

} // namespace

// Counts one call across the boundary while it runs.
class CallScope {
public:
    explicit CallScope(PluginHost &host) : Host(host) { ++Host.CallsInProgress; }
    ~CallScope() { --Host.CallsInProgress; }
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;

private:
    PluginHost &Host;
};

PluginHost::Boundary::Boundary(PluginHost &host) : Host(host) { ++Host.BoundaryDepth; }

PluginHost::Boundary::~Boundary() {
    if (--Host.BoundaryDepth == 0) Host.reportExceptions();
}

extern "C" void CORVANE_CALL ApiCallback(TPluginInfo *info) {
    // Nothing may unwind into the plug-in's frames: it may not be C++.
    PluginHost *host = PluginHost::instance();
    if (host == nullptr) return;
    try {
        host->callback(info);
    } catch (const std::exception &error) {
        host->callbackFailed(error.what());
    } catch (...) {
        host->callbackFailed("unknown exception");
    }
}

PluginHost::PluginHost(PluginHostWindow &window, const PluginHostShare &share, QMenu *menu, QObject *parent)
    : QObject(parent), Window(window), Share(share), Menu(menu) {
    setObjectName("PluginHost");
    Timer = new QTimer(this);
    Timer->setObjectName("Timer");
    Timer->setInterval(200);
    connect(Timer, &QTimer::timeout, this, &PluginHost::onTimer);
    Menu->setToolTipsVisible(true);
    setMessageText(std::string());
    Instance = this;
}

PluginHost::~PluginHost() {
    if (Instance == this) Instance = nullptr;
}

void PluginHost::setMessageText(const std::string &line) {
    MessageText = line;
    Message.Text = MessageText.c_str();
}

void PluginHost::callback(TPluginInfo *info) {
    if (info == nullptr || info->PluginMessage == nullptr) return;
    CallScope call(*this);
    Boundary scope(*this);
    const TApiMessage &message = *info->PluginMessage;
    auto text = [](const char *bytes) { return std::string(bytes != nullptr ? bytes : ""); };
    switch (message.Kind) {
    case amLog: Window.Api_Log(text(message.Text)); break;
    case amStatus: Window.Status(text(message.StatusText)); break;
    case amProgress: Window.Progress(text(message.ProgressText)); break;
    case amT3DModified: Window.Api_T3DModified(info); break;
    case amT3DSelected: relay(amT3DSelected, info); break;
    case amT3DSaveSelected: Window.Api_T3DSaveSelected(); break;
    case amRelease: requestRelease(info); break;
    default: break; // 1, amClearLog, amShow and unknown kinds are not taken from plug-ins
    }
}

void PluginHost::callbackFailed(const std::string &message) { Window.onException(message); }

bool PluginHost::releasePending() const { return Timer->isActive(); }

std::vector<std::string> PluginHost::activeNames() const {
    std::vector<std::string> names;
    for (TPlugin *entry = First; entry != nullptr; entry = entry->Next) {
        if (entry->Active) names.insert(names.begin(), entry->ShortName);
    }
    return names;
}

void PluginHost::skip(const std::string &path, const std::string &reason) {
    Window.Api_Log("Plugin skipped: " + path + ": " + reason);
}

bool PluginHost::deliver(TPlugin *entry, uint8_t kind, std::string *failure) {
    CallScope call(*this);
    try {
        entry->MessageProc(kind);
        return true;
    } catch (const std::exception &error) {
        *failure = Described(error);
    } catch (...) {
        *failure = "unknown exception in plugin " + Quoted(entry->FileName);
    }
    return false;
}

void PluginHost::send(TPlugin *entry, uint8_t kind) {
    std::string failure;
    if (!deliver(entry, kind, &failure)) noteException(failure);
}

void PluginHost::relay(uint8_t kind, TPluginInfo *skip) {
    Boundary scope(*this);
    // Calls may nest (a plug-in logs while it handles a relay); the list never
    // changes after start-up, so the walk stays valid.
    for (TPlugin *entry = First; entry != nullptr; entry = entry->Next) {
        if (!entry->Active || entry->MessageProc == nullptr) continue;
        if (skip != nullptr && entry->Info == skip) continue;
        send(entry, kind);
    }
}

void PluginHost::relayLog(const std::string &text) {
    Boundary scope(*this);
    const std::string line = text; // text may be the storage the relay rewrites
    setMessageText(line);
    for (TPlugin *entry = First; entry != nullptr; entry = entry->Next) {
        if (!entry->Active || entry->MessageProc == nullptr) continue;
        // A nested log line may have replaced the text: every plug-in gets
        // the line of this relay.
        setMessageText(line);
        send(entry, amLog);
    }
}

void PluginHost::noteException(const std::string &message) {
    // A plug-in that throws on every line would otherwise answer each report
    // with another one.
    if (ReportingExceptions) return;
    PendingExceptions.push_back(message);
    if (BoundaryDepth == 0) reportExceptions();
}

void PluginHost::reportExceptions() {
    if (ReportingExceptions) return;
    ReportingExceptions = true;
    while (!PendingExceptions.empty()) {
        const std::string message = PendingExceptions.front();
        PendingExceptions.erase(PendingExceptions.begin());
        Window.onException(message);
    }
    ReportingExceptions = false;
}

std::vector<std::string> PluginHost::searchFolders(const QString &programFolder, const QString &relativePluginFolder,
                                                   const QString &pathVariable, const QString &workingFolder) {
    QStringList folders;
    if (!programFolder.isEmpty()) folders << QDir::cleanPath(QDir(programFolder).filePath(relativePluginFolder));
    for (const QString &folder : pathVariable.split(QDir::listSeparator(), Qt::SkipEmptyParts))
        folders << QDir::cleanPath(folder);
    if (!workingFolder.isEmpty()) folders << QDir::cleanPath(workingFolder);
    std::vector<std::string> result;
    for (const QString &folder : folders) result.push_back(corvane::fileNameBytes(folder));
    return result;
}

void PluginHost::find(const std::vector<std::string> &folders) {
    std::set<QString> seenFolders;
    std::set<QString> seenFiles;
    for (const std::string &folderBytes : folders) {
        const QDir folder(QFile::decodeName(folderBytes.c_str()));
        const QString canonical = folder.canonicalPath();
        if (canonical.isEmpty() || !seenFolders.insert(canonical).second) continue;
        // Every kind of entry, as the platform's file search returns them; what
        // is not a library fails to load and is passed over. Sorted by name, so
        // the menu order does not depend on the file system.
        const QStringList names = folder.entryList(
            {kPluginPattern}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::CaseSensitive,
            QDir::Name);
        for (const QString &name : names) {
            // A library of the same file name in a later folder is another
            // copy of a plug-in already offered: not even loaded.
            if (seenFiles.count(name) != 0) {
                skip(corvane::fileNameBytes(folder.absoluteFilePath(name)), "a library of this name was found first");
                continue;
            }
            const size_t before = Store.size();
            registerLibrary(corvane::fileNameBytes(folder.absoluteFilePath(name)));
            if (Store.size() != before) seenFiles.insert(name);
        }
    }
}

bool PluginHost::speaksOurInterface(void *library, const std::string &path) {
    // Without the export a plug-in is of the first interface version.
    auto version = SymbolAs<TPluginApiVersion>(library, PLUGIN_API_VERSION_NAME);
    if (version == nullptr) return true;
    uint32_t theirs = 0;
    try {
        CallScope call(*this);
        theirs = version();
    } catch (...) {
        skip(path, PLUGIN_API_VERSION_NAME " threw an exception");
        return false;
    }
    if (theirs / 100 == CORVANE_PLUGIN_API_VERSION_MAJOR) return true;
    Window.Api_Log("Error: " + path + " was built for plug-in interface " + std::to_string(theirs / 100) + "." +
                     std::to_string(theirs % 100) + "; this host speaks " +
                     std::to_string(CORVANE_PLUGIN_API_VERSION_MAJOR) + ".x: not loaded");
    return false;
}

void PluginHost::registerLibrary(const std::string &path) {
    void *library = LibraryLoad(path);
    if (library == nullptr) {
        skip(path, "not a library that loads (" + LibraryError() + ")");
        return;
    }
    auto init = SymbolAs<TPluginApiInit>(library, PLUGIN_API_INIT_NAME);
    if (init == nullptr) {
        LibraryFree(library);
        skip(path, "it exports no " PLUGIN_API_INIT_NAME);
        return;
    }
    if (!speaksOurInterface(library, path)) {
        LibraryFree(library);
        return;
    }
    std::string shortName;
    std::string refused;
    try {
        CallScope call(*this);
        TPluginInfo *info = init();
        if (info == nullptr)
            refused = PLUGIN_API_INIT_NAME " declined (returned null)";
        else if (info->ShortName == nullptr || info->ShortName[0] == 0)
            refused = "its short name is empty";
        else
            shortName = info->ShortName;
    } catch (const std::exception &error) {
        Window.onException(Described(error));
        refused = PLUGIN_API_INIT_NAME " threw an exception";
    } catch (...) {
        Window.onException("unknown exception in plugin " + Quoted(path));
        refused = PLUGIN_API_INIT_NAME " threw an exception";
    }
    if (refused.empty()) {
        if (const TPlugin *holder = lookup(shortName))
            refused = "the short name " + Quoted(shortName) + " is taken by " + holder->Path;
    }
    if (!refused.empty()) {
        LibraryFree(library); // the library found first keeps a name
        skip(path, refused);
        return;
    }

    auto entry = std::make_unique<TPlugin>();
    entry->FileName = corvane::fileNameBytes(QFileInfo(QFile::decodeName(path.c_str())).fileName());
    entry->Path = path;
    entry->ShortName = shortName;
    const QString shown = corvane::screenText(shortName);
    entry->MenuItem = Menu->addAction(MenuCaption(shown, Menu->font()));
    entry->MenuItem->setToolTip(shown);
    entry->MenuItem->setObjectName(QString("MenuItem_Plugin%1").arg(Store.size() + 1));
    entry->MenuItem->setProperty("shortName", QByteArray::fromStdString(shortName));
    QAction *item = entry->MenuItem;
    connect(item, &QAction::triggered, this, [this, item] { clickItem(item); });
    entry->Next = First;
    First = entry.get();
    Store.push_back(std::move(entry));
    // The library stays loaded until the process ends: a released plug-in's
    // code must outlive the windows it is still tearing down.
}

TPlugin *PluginHost::lookup(std::string_view shortName) const {
    for (TPlugin *entry = First; entry != nullptr; entry = entry->Next) {
        if (entry->ShortName == shortName) return entry;
    }
    return nullptr;
}

void PluginHost::clickItem(QAction *item) {
    if (item == nullptr) return;
    TPlugin *entry = lookup(item->property("shortName").toByteArray().toStdString());
    if (entry == nullptr) return;
    Boundary scope(*this);
    if (!entry->Loaded)
        activate(entry);
    else if (entry->MessageProc != nullptr)
        send(entry, amShow);
}

void PluginHost::activate(TPlugin *entry) {
    if (entry == nullptr || entry->Loaded) return;
    Boundary scope(*this);
    const std::string initFailed = "Error: could not initialize plugin " + Quoted(entry->FileName);
    // The full name found at start-up: the dialogs move the current directory.
    entry->Handle = LibraryLoad(entry->Path);
    if (entry->Handle == nullptr) {
        Window.Api_Log(initFailed + ": " + LibraryError());
        return;
    }
    auto giveBack = [entry] {
        LibraryFree(entry->Handle);
        entry->Handle = nullptr;
    };
    entry->InitProc = SymbolAs<TPluginApiInit>(entry->Handle, PLUGIN_API_INIT_NAME);
    if (entry->InitProc == nullptr) {
        giveBack();
        Window.Api_Log(initFailed + ": it exports no " PLUGIN_API_INIT_NAME);
        return;
    }
    TPluginInfo *info = nullptr;
    std::string failure;
    try {
        CallScope call(*this);
        info = entry->InitProc();
    } catch (const std::exception &error) {
        failure = Described(error);
    } catch (...) {
        failure = "unknown exception in plugin " + Quoted(entry->FileName);
    }
    if (!failure.empty()) {
        giveBack();
        Window.onException(failure);
        Window.showError(initFailed);
        return;
    }
    if (info == nullptr) {
        // A decline is the plug-in's answer, not a fault.
        giveBack();
        Window.Api_Log("Plugin " + Quoted(entry->FileName) + " declined to start");
        return;
    }
    entry->Info = info;
    info->HostApplication = Share.Application;
    info->HostForm = Share.Form;
    info->ParseTree = Share.Tree;
    info->LogText = Share.LogText;
    info->HostMessage = &Message;
    info->Callback = ApiCallback;
    entry->MessageProc = SymbolAs<TPluginApiMessage>(entry->Handle, PLUGIN_API_MESSAGE_NAME);
    entry->Loaded = true;
    entry->Active = true;
    if (entry->MessageProc == nullptr) return;
    for (uint8_t kind : {uint8_t(amShow), uint8_t(amT3DModified), uint8_t(amT3DSelected)}) {
        if (deliver(entry, kind, &failure)) continue;
        // Half started: it gets no more messages but amRelease, on the
        // release timer's next tick, to take down what it made.
        entry->Active = false;
        Timer->start();
        Window.onException(failure);
        Window.showError(initFailed);
        return;
    }
}

void PluginHost::unload(TPlugin *entry) {
    if (entry == nullptr || !entry->Loaded) return;
    Boundary scope(*this);
    if (entry->MessageProc != nullptr) send(entry, amRelease);
    LibraryFree(entry->Handle);
    entry->Handle = nullptr;
    entry->Loaded = false;
}

void PluginHost::requestRelease(TPluginInfo *sender) {
    if (sender == nullptr) return;
    for (TPlugin *entry = First; entry != nullptr; entry = entry->Next) {
        if (entry->Info == sender) {
            // Only marked: the request comes from inside the plug-in's code,
            // so its library is given back on a later tick.
            entry->Active = false;
            Timer->start();
            return;
        }
    }
}

void PluginHost::onTimer() {
    // A modal loop that runs inside a plug-in's call (a dialog the host opens
    // for amT3DSaveSelected, an error box) delivers ticks too; releasing then
    // would pull the library from under the unfinished call. The timer keeps
    // running, and the first tick after the calls have returned releases.
    if (CallsInProgress > 0) return;
    Timer->stop();
    Boundary scope(*this);
    // One tick serves every request since the last one.
    for (TPlugin *entry = First; entry != nullptr; entry = entry->Next) {
        if (entry->Loaded && !entry->Active) unload(entry);
    }
}
