// Test plug-in whose PluginApi_Init declines: from the first call on unless
// the test moves the point with NullInit_DeclineFrom.
#include "include_plugininfo.h"

namespace {
TApiMessage Message{};
TPluginInfo Info{};
int Calls = 0;
int DeclineFrom = 1;
} // namespace

extern "C" {

CORVANE_PLUGIN_EXPORT TPluginInfo *CORVANE_CALL PluginApi_Init(void) {
    if (++Calls >= DeclineFrom) return nullptr;
    Info = TPluginInfo{};
    Info.LongName = "A plug-in that declines";
    Info.ShortName = "Declining";
    Info.PluginMessage = &Message;
    return &Info;
}

CORVANE_PLUGIN_EXPORT void CORVANE_CALL PluginApi_Message(uint8_t) {}

CORVANE_PLUGIN_EXPORT void NullInit_DeclineFrom(int call) { DeclineFrom = call; }
}
