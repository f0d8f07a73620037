// What the recorder test plug-in tells the test that loaded it.
#pragma once

#include <stdint.h>

#include "include_plugininfo.h"

extern "C" {

// One message the plug-in received, with what the host had shared at that moment.
typedef struct RecorderEvent {
    const char *Plugin;    // the plug-in's short name
    uint8_t Kind;          // the message kind
    const char *HostText;  // HostMessage->Text, or null before activation
    const char *LogText;   // *LogText, or null before activation
    TPluginInfo *Info;     // the record the plug-in works with (its latest)
} RecorderEvent;

// Called for every message, from inside PluginApi_Message; may call back.
typedef void (*RecorderSink)(const RecorderEvent *event);

typedef void (*RecorderSetSinkFn)(RecorderSink sink);
typedef int (*RecorderInitCallsFn)(void);
typedef TPluginInfo *(*RecorderLatestFn)(void);
}
