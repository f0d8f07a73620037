// Test plug-in built twice (TWIN_NUMBER 1 and 2) under the same short name.
#include "include_plugininfo.h"

namespace {
TApiMessage Message{};
TPluginInfo Info{};
} // namespace

extern "C" {

CORVANE_PLUGIN_EXPORT TPluginInfo *CORVANE_CALL PluginApi_Init(void) {
    Info = TPluginInfo{};
    Info.LongName = "One of two plug-ins with the same short name";
    Info.ShortName = "Twin";
    Info.PluginMessage = &Message;
    return &Info;
}

CORVANE_PLUGIN_EXPORT void CORVANE_CALL PluginApi_Message(uint8_t) {}

CORVANE_PLUGIN_EXPORT int Twin_Number(void) { return TWIN_NUMBER; }
}
