// Test library with PluginApi_Message but no PluginApi_Init: not a plug-in.
#include "include_plugininfo.h"

extern "C" CORVANE_PLUGIN_EXPORT void CORVANE_CALL PluginApi_Message(uint8_t) {}
