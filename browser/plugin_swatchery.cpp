// The package browser's entry module: the module of plugin_module.h (its
// records, PluginApi_Init), the channel its windows use (plugin_channel.h),
// the messages, which the one window of plugin_window.h answers, and the
// test seam every modal question goes through.
#include "plugin_swatchery.h"

#include "plugin_module.h"
#include "plugin_window.h"

#include "plugin_swatchery_form.h"

#include <QApplication>
#include <QDialog>

// The short name is the menu item's caption: the same words as the window title.
CORVANE_PLUGIN_MODULE("Swatchery T3D Plugin v0.1a", "Package Browser")
CORVANE_PLUGIN_CHANNEL()

namespace {

TSwatcheryTestSeam &seam() {
    static TSwatcheryTestSeam seam{};
    return seam;
}

} // namespace

namespace swatchery {

int ShowModal(QDialog &dialog) {
    const TSwatcheryTestSeam &answerer = seam();
    if (answerer.Answer) return answerer.Answer(answerer.Context, &dialog);
    return dialog.exec();
}

void Beep() {
    const TSwatcheryTestSeam &answerer = seam();
    if (answerer.Beep)
        answerer.Beep(answerer.Context);
    else
        QApplication::beep();
}

} // namespace swatchery

/* Called by the host with one message kind: amShow creates or brings forward
 * the browser window, amRelease destroys it with its dialogs; every other
 * kind is of no interest to the browser. May be called from inside our own
 * Callback (the host relays our log lines back to us). */
CORVANE_PLUGIN_MESSAGE(kind) {
    corvane::pluginWindow<TForm_Swatchery>().dispatch(kind, corvane_plugin_info(), [](QMdiArea *area) { return new TForm_Swatchery(area); });
}

/* Tests only: see TSwatcheryTestSeam. */
CORVANE_EXTERN_C CORVANE_PLUGIN_EXPORT void CORVANE_CALL Swatchery_SetTestSeam(const TSwatcheryTestSeam *answerer) {
    seam() = answerer ? *answerer : TSwatcheryTestSeam{};
}
