// Test plug-in without PluginApi_Message: it can be activated but hears nothing.
#include "include_plugininfo.h"

namespace {
TApiMessage Message{};
TPluginInfo Info{};
} // namespace

extern "C" CORVANE_PLUGIN_EXPORT TPluginInfo *CORVANE_CALL PluginApi_Init(void) {
    Info = TPluginInfo{};
    Message = TApiMessage{};
    Info.LongName = "A plug-in that takes no messages";
    Info.ShortName = "Silent";
    Info.PluginMessage = &Message;
    return &Info;
}
