#include "plugin_swatchery.h"

#include "plugin_swatchery_form.h"
#include "plugin_swatchery_formfileformat.h"
#include "plugin_swatchery_formprefs.h"
#include "plugin_swatchery_formselector.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>

#include <memory>
#include <vector>

namespace swatchery {
namespace {

// One record per PluginApi_Init call. The texts of the plug-in's message live
// here so that the pointers handed to the host stay valid until the next write.
struct TPluginRecord {
    TPluginInfo Info{};
    TApiMessage Message{};
    std::string Text;
    std::string StatusText;
    std::string ProgressText;

    TPluginRecord() { Info.PluginMessage = &Message; }
};

constexpr char kLongName[] = "Swatchery T3D Plugin v0.1a";
constexpr char kShortName[] = "Swatchery";

// Library-wide state, one set per loaded library. Earlier records are kept
// until the library goes: the host may still hold the one of an activation
// that has not been released yet.
struct TLibraryState {
    std::vector<std::unique_ptr<TPluginRecord>> Records;
    TPluginRecord *Latest = nullptr;

    QPointer<TForm_Swatchery> Form_Swatchery;
    QPointer<TForm_SwatcheryFileformat> Form_SwatcheryFileformat;
    QPointer<TForm_SwatcheryPrefs> Form_SwatcheryPrefs;
    QPointer<TForm_OpenPackagesDialog> Form_OpenPackagesDialog;

    TSwatcheryTestSeam Seam{};

    // Unload hook. Windows still alive when the library leaves the process
    // (a host that never released us, or a release whose deferred deletion
    // has not run yet) must not outlive the code behind their virtual
    // functions, so they go now, while that code is still mapped.
    ~TLibraryState() {
        if (!QCoreApplication::instance()) return;
        delete Form_OpenPackagesDialog.data();
        delete Form_SwatcheryFileformat.data();
        delete Form_SwatcheryPrefs.data();
        delete Form_Swatchery.data();
    }
};

TLibraryState &State() {
    static TLibraryState state;
    return state;
}

void Send(TPluginRecord &record) {
    if (record.Info.Callback) record.Info.Callback(&record.Info);
}

QMdiArea *HostMdiArea(void *hostForm) {
    // The host hands over its QMainWindow as a plain pointer.
    auto *frame = static_cast<QMainWindow *>(hostForm);
    if (!frame) return nullptr;
    if (auto *area = qobject_cast<QMdiArea *>(frame->centralWidget())) return area;
    return frame->findChild<QMdiArea *>(QStringLiteral("MdiArea"));
}

void CreateWindows(TLibraryState &state, const TPluginInfo &info) {
    QMdiArea *area = HostMdiArea(info.HostForm);
    auto *form = new TForm_Swatchery(area);
    state.Form_Swatchery = form;
    state.Form_SwatcheryFileformat = new TForm_SwatcheryFileformat(form);
    state.Form_SwatcheryPrefs = new TForm_SwatcheryPrefs(form);
    state.Form_OpenPackagesDialog = new TForm_OpenPackagesDialog(form);
    form->SetCompanions(state.Form_SwatcheryFileformat, state.Form_SwatcheryPrefs, state.Form_OpenPackagesDialog);
    form->ShowAsChildOf(area);
}

void BringForward(TLibraryState &state) {
    TForm_Swatchery *form = state.Form_Swatchery;
    if (form->isMinimized()) {
        form->showNormal();
        return;
    }
    QMdiArea *area = form->mdiArea();
    if (area && area->currentSubWindow() != form) {
        area->setActiveSubWindow(form);
    } else if (!area && !form->isActiveWindow()) {
        form->raise();
        form->activateWindow();
    }
}

void ReleaseWindows(TLibraryState &state) {
    // Deferred: a release may arrive while events for these windows are
    // still queued; they are destroyed once the loop has handled them.
    for (QWidget *window : {static_cast<QWidget *>(state.Form_OpenPackagesDialog.data()),
                            static_cast<QWidget *>(state.Form_SwatcheryFileformat.data()),
                            static_cast<QWidget *>(state.Form_SwatcheryPrefs.data()),
                            static_cast<QWidget *>(state.Form_Swatchery.data())}) {
        if (!window) continue;
        window->hide();
        window->deleteLater();
    }
    state.Form_OpenPackagesDialog.clear();
    state.Form_SwatcheryFileformat.clear();
    state.Form_SwatcheryPrefs.clear();
    state.Form_Swatchery.clear();
}

} // namespace

TPluginInfo *PluginInfo() {
    TPluginRecord *latest = State().Latest;
    return latest ? &latest->Info : nullptr;
}

void LogLine(const std::string &text) {
    TPluginRecord *record = State().Latest;
    if (!record) return;
    record->Text = text;
    record->Message.Kind = amLog;
    record->Message.Text = record->Text.c_str();
    Send(*record);
}

void Warning(const std::string &text) { LogLine("Package Browser (Warning): " + text); }

void SendStatus(const std::string &text) {
    TPluginRecord *record = State().Latest;
    if (!record) return;
    record->StatusText = text;
    record->Message.Kind = amStatus;
    record->Message.StatusText = record->StatusText.c_str();
    Send(*record);
}

void SendProgress(const std::string &text) {
    TPluginRecord *record = State().Latest;
    if (!record) return;
    record->ProgressText = text;
    record->Message.Kind = amProgress;
    record->Message.ProgressText = record->ProgressText.c_str();
    Send(*record);
}

int ShowModal(QDialog &dialog) {
    const TSwatcheryTestSeam &seam = State().Seam;
    if (seam.Answer) return seam.Answer(seam.Context, &dialog);
    return dialog.exec();
}

void Beep() {
    const TSwatcheryTestSeam &seam = State().Seam;
    if (seam.Beep)
        seam.Beep(seam.Context);
    else
        QApplication::beep();
}

} // namespace swatchery

extern "C" {

/* Called by the host at registration (it reads ShortName only) and at every
 * activation (it fills in the host's half). Each call makes a new record that
 * stays owned by this library until it is unloaded; the newest is the one
 * every message goes out through. */
CORVANE_PLUGIN_EXPORT TPluginInfo *CORVANE_CALL PluginApi_Init(void) {
    auto &state = swatchery::State();
    auto record = std::make_unique<swatchery::TPluginRecord>();
    record->Info.LongName = swatchery::kLongName;
    record->Info.ShortName = swatchery::kShortName;
    state.Latest = record.get();
    state.Records.push_back(std::move(record));
    return &state.Latest->Info;
}

/* Called by the host with one message kind: amShow creates or brings forward
 * the browser window, amRelease destroys all four windows; every other kind is
 * of no interest to the browser. May be called from inside our own Callback
 * (the host relays our log lines back to us). */
CORVANE_PLUGIN_EXPORT void CORVANE_CALL PluginApi_Message(uint8_t kind) {
    auto &state = swatchery::State();
    switch (kind) {
    case amShow: {
        TPluginInfo *info = swatchery::PluginInfo();
        if (!info || !info->HostApplication) return;
        if (!state.Form_Swatchery)
            swatchery::CreateWindows(state, *info);
        else
            swatchery::BringForward(state);
        break;
    }
    case amRelease:
        swatchery::ReleaseWindows(state);
        break;
    default:
        break;
    }
}

/* Tests only: see TSwatcheryTestSeam. */
CORVANE_PLUGIN_EXPORT void CORVANE_CALL Swatchery_SetTestSeam(const TSwatcheryTestSeam *seam) {
    swatchery::State().Seam = seam ? *seam : TSwatcheryTestSeam{};
}

} // extern "C"
