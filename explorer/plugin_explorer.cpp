// The T3D Explorer's entry module: the module of plugin_module.h (its
// records, PluginApi_Init), the channel its windows use (plugin_channel.h)
// and the messages, which the one window of plugin_window.h answers.
#include "plugin_channel.h"
#include "plugin_module.h"
#include "plugin_window.h"

#include "explorer_window.h"

CORVANE_PLUGIN_MODULE("Corvane T3D Explorer: document tree, details and log", "T3D Explorer")
CORVANE_PLUGIN_CHANNEL()

/* Called by the host with one message kind, possibly from inside our own
 * Callback (the host relays our requests and log lines). amShow opens the
 * window (with the whole log so far and the document) or brings it forward;
 * amRelease destroys it; the document and log messages reach the window,
 * which reads HostMessage->Text and the log text only during the call. */
CORVANE_PLUGIN_MESSAGE(kind) {
    TPluginInfo *info = corvane_plugin_info();
    corvane::pluginWindow<TForm_Explorer>().dispatch(kind, info, [info](QMdiArea *area) {
        auto *opened = new TForm_Explorer(area);
        opened->ShowLog(info->LogText != nullptr ? *info->LogText : nullptr);
        opened->onT3DModified();
        return opened;
    });
}
