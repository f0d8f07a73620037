// What the witness test plug-in tells the test that loaded it.
#pragma once

#include <stdint.h>

#include "include_plugininfo.h"

extern "C" {

// Called for every message the witness receives, from inside its
// PluginApi_Message, with the record it works with (its latest).
typedef void (*WitnessSink)(uint8_t kind, TPluginInfo *info);
typedef void (*WitnessSetSinkFn)(WitnessSink sink);
typedef TPluginInfo *(*WitnessLatestFn)(void);

#define WITNESS_SET_SINK_NAME "Witness_SetSink"
#define WITNESS_LATEST_NAME "Witness_Latest"
}
