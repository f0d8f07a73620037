// The Map View's entry module: the module of plugin_module.h (its records,
// PluginApi_Init), the channel its windows use (plugin_channel.h) and the
// messages, which the one window of plugin_window.h answers.
//
// Ownership: the records are the module's and stay until the library is
// unloaded (plugin_module.h). The window belongs to the host's MDI area while
// it lives, and is destroyed on amRelease (or by the unload hook of
// plugin_window.h when the host never released it).
#include "plugin_channel.h"
#include "plugin_module.h"
#include "plugin_window.h"

#include "mapview_window.h"

CORVANE_PLUGIN_MODULE("Corvane Map View: brushes and actors from above, the front and the side", "Map View")
CORVANE_PLUGIN_CHANNEL()

/* Called by the host with one message kind, possibly from inside our own
 * Callback. amShow opens (with the document drawn) or brings forward the
 * window, amRelease destroys it, amT3DModified rebuilds the map,
 * amT3DSelected follows the tree's Selected, amLog lets go of a document the
 * host has started to replace. */
CORVANE_PLUGIN_MESSAGE(kind) {
    corvane::pluginWindow<TForm_MapView>().dispatch(kind, corvane_plugin_info(), [](QMdiArea *area) {
        auto *opened = new TForm_MapView(area);
        opened->onT3DModified();
        return opened;
    });
}
