#include "plugin_explorer.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>

#include <memory>
#include <vector>

#include "explorer_window.h"

namespace explorer {
namespace {

constexpr char kLongName[] = "Corvane T3D Explorer: document tree, details and log";
constexpr char kShortName[] = "T3D Explorer";

// One record per PluginApi_Init call, with the storage behind the texts of
// its message, which must stay valid until the next write.
struct TPluginRecord {
    TPluginInfo Info{};
    TApiMessage Message{};
    std::string Text;

    TPluginRecord() { Info.PluginMessage = &Message; }
};

struct TLibraryState {
    // Every record stays until the library goes: the host keeps using the
    // one of an activation until it has released it.
    std::vector<std::unique_ptr<TPluginRecord>> Records;
    TPluginRecord *Latest = nullptr;
    QPointer<TForm_Explorer> Window;
    // Released windows whose deferred deletion may not have run yet.
    std::vector<QPointer<TForm_Explorer>> Leaving;

    // Unload hook. A window still alive when the library leaves the process
    // (one the host never released, or one released on the tick whose
    // deletion is still queued) must not outlive the code behind its
    // virtual functions.
    ~TLibraryState() {
        if (QCoreApplication::instance() == nullptr) return;
        for (QPointer<TForm_Explorer> &window : Leaving) delete window.data();
        delete Window.data();
    }
};

TLibraryState &State() {
    static TLibraryState state;
    return state;
}

QMdiArea *HostMdiArea(void *hostForm) {
    auto *frame = static_cast<QMainWindow *>(hostForm);
    if (frame == nullptr) return nullptr;
    if (auto *area = qobject_cast<QMdiArea *>(frame->centralWidget())) return area;
    return frame->findChild<QMdiArea *>(QStringLiteral("MdiArea"));
}

void Show() {
    TLibraryState &state = State();
    TPluginInfo *info = PluginInfo();
    if (info == nullptr || info->HostApplication == nullptr) return;
    if (state.Window == nullptr) {
        QMdiArea *area = HostMdiArea(info->HostForm);
        if (area == nullptr) return;
        state.Window = new TForm_Explorer(area);
        state.Window->ShowLog(info->LogText != nullptr ? *info->LogText : nullptr);
        state.Window->onT3DModified();
        state.Window->ShowAsChildOf(area);
    } else {
        state.Window->BringForward();
    }
}

void Release() {
    TLibraryState &state = State();
    if (state.Window == nullptr) return;
    // Deferred: events for the window may still be queued, and the host may
    // be inside a modal loop that one of its handlers started.
    state.Window->hide();
    state.Window->deleteLater();
    std::erase_if(state.Leaving, [](const QPointer<TForm_Explorer> &window) { return window.isNull(); });
    state.Leaving.push_back(state.Window);
    state.Window.clear();
}

} // namespace

TPluginInfo *PluginInfo() {
    TPluginRecord *latest = State().Latest;
    return latest != nullptr ? &latest->Info : nullptr;
}

TParseTreeT3D *Document() {
    TPluginInfo *info = PluginInfo();
    return info != nullptr ? info->ParseTree : nullptr;
}

void Send(uint8_t kind, const std::string &text) {
    TPluginRecord *record = State().Latest;
    if (record == nullptr || record->Info.Callback == nullptr) return;
    record->Message.Kind = kind;
    if (kind == amLog) {
        record->Text = text;
        record->Message.Text = record->Text.c_str();
    }
    record->Info.Callback(&record->Info);
}

} // namespace explorer

extern "C" {

/* Called by the host at registration (it reads ShortName only) and at every
 * activation (it fills in the host's half of the record). Every call makes a
 * new record, owned by this library until it is unloaded; messages go out
 * through the newest. Calls nothing of the host's. */
CORVANE_PLUGIN_EXPORT TPluginInfo *CORVANE_CALL PluginApi_Init(void) {
    auto &state = explorer::State();
    auto record = std::make_unique<explorer::TPluginRecord>();
    record->Info.LongName = explorer::kLongName;
    record->Info.ShortName = explorer::kShortName;
    state.Latest = record.get();
    state.Records.push_back(std::move(record));
    return &state.Latest->Info;
}

/* Called by the host with one message kind, on its user-interface thread,
 * possibly from inside our own Callback (the host relays our requests and
 * log lines). amShow opens the window or brings it forward; amRelease
 * destroys it; the document and log messages reach the open window. The
 * window reads HostMessage->Text and the log text only during the call. */
CORVANE_PLUGIN_EXPORT void CORVANE_CALL PluginApi_Message(uint8_t kind) {
    auto &state = explorer::State();
    TForm_Explorer *window = state.Window;
    TPluginInfo *info = explorer::PluginInfo();
    switch (kind) {
    case amShow: explorer::Show(); break;
    case amRelease: explorer::Release(); break;
    case amLog:
        if (window != nullptr && info != nullptr && info->HostMessage != nullptr)
            window->onLog(info->HostMessage->Text);
        break;
    case amClearLog:
        if (window != nullptr) window->onClearLog();
        break;
    case amT3DModified:
        if (window != nullptr) window->onT3DModified();
        break;
    case amT3DSelected:
        if (window != nullptr) window->onT3DSelected();
        break;
    default: break;
    }
}

} // extern "C"
