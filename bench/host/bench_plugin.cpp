// A plug-in for the start-up benchmark: registers and does nothing else.
#include <QWidget>

#include "include_plugininfo.h"

namespace {
TApiMessage Message{};
TPluginInfo Info{};
} // namespace

extern "C" CORVANE_PLUGIN_EXPORT TPluginInfo *CORVANE_CALL PluginApi_Init(void) {
    Info = TPluginInfo{};
    Info.LongName = "Start-up benchmark plug-in";
    Info.ShortName = "Bench " BENCH_PLUGIN_NAME;
    Info.PluginMessage = &Message;
    return &Info;
}

// Keeps the toolkit a real dependency of the library.
extern "C" CORVANE_PLUGIN_EXPORT void CORVANE_CALL PluginApi_Message(uint8_t kind) {
    if (kind == amShow && Info.HostForm != nullptr) static_cast<QWidget *>(Info.HostForm)->update();
}
