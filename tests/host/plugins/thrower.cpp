// Test plug-in that throws out of its exports where the test asks it to.
#include <stdexcept>
#include <string>

#include "include_plugininfo.h"

namespace {
TApiMessage Message{};
TPluginInfo Info{};
int Calls = 0;
int InitThrowsFrom = 0;        // 0: never
uint32_t ThrowOnKinds = 0;     // bit k: throw std::runtime_error on kind k
uint32_t ThrowOtherOnKinds = 0; // bit k: throw something that is no std::exception
} // namespace

extern "C" {

CORVANE_PLUGIN_EXPORT TPluginInfo *CORVANE_CALL PluginApi_Init(void) {
    ++Calls;
    if (InitThrowsFrom != 0 && Calls >= InitThrowsFrom) throw std::runtime_error("Thrower fails to start");
    Info = TPluginInfo{};
    Info.LongName = "A plug-in that throws";
    Info.ShortName = "Thrower";
    Info.PluginMessage = &Message;
    return &Info;
}

CORVANE_PLUGIN_EXPORT void CORVANE_CALL PluginApi_Message(uint8_t kind) {
    if (kind < 32 && (ThrowOnKinds >> kind & 1u)) throw std::runtime_error("Thrower fails on kind " + std::to_string(kind));
    if (kind < 32 && (ThrowOtherOnKinds >> kind & 1u)) throw 42;
}

CORVANE_PLUGIN_EXPORT void Thrower_Set(int initThrowsFrom, uint32_t throwOnKinds, uint32_t throwOtherOnKinds) {
    InitThrowsFrom = initThrowsFrom;
    ThrowOnKinds = throwOnKinds;
    ThrowOtherOnKinds = throwOtherOnKinds;
}
}
