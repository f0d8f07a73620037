// Test plug-in standing beside the explorer: it reports the messages it gets
// (the explorer's relays among them) and lets the test talk to the host as
// a second plug-in would.
#include <memory>
#include <vector>

#include "witness_api.h"

namespace {

struct Record {
    TPluginInfo Info{};
    TApiMessage Message{};
};

// Kept while the library is loaded: the host may still hold an older record.
std::vector<std::unique_ptr<Record>> Records;
TPluginInfo *Latest = nullptr;
WitnessSink Sink = nullptr;

} // namespace

extern "C" {

CORVANE_PLUGIN_EXPORT TPluginInfo *CORVANE_CALL PluginApi_Init(void) {
    Records.push_back(std::make_unique<Record>());
    Record &record = *Records.back();
    record.Info.LongName = "Witness for the explorer's tests";
    record.Info.ShortName = "Witness";
    record.Info.PluginMessage = &record.Message;
    Latest = &record.Info;
    return Latest;
}

CORVANE_PLUGIN_EXPORT void CORVANE_CALL PluginApi_Message(uint8_t kind) {
    if (Sink != nullptr) Sink(kind, Latest);
}

CORVANE_PLUGIN_EXPORT void Witness_SetSink(WitnessSink sink) { Sink = sink; }
CORVANE_PLUGIN_EXPORT TPluginInfo *Witness_Latest(void) { return Latest; }
}
