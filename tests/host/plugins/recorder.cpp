// Test plug-in: reports every message it receives to the test's sink. Built
// several times under different short names (RECORDER_SHORT_NAME).
#include <memory>
#include <vector>

#include "recorder_api.h"

namespace {

struct Record {
    TPluginInfo Info{};
    TApiMessage Message{};
};

// Every record stays valid while the library is loaded: the host may still
// hold an older one.
std::vector<std::unique_ptr<Record>> Records;
TPluginInfo *Latest = nullptr;
RecorderSink Sink = nullptr;
int InitCalls = 0;

} // namespace

extern "C" {

CORVANE_PLUGIN_EXPORT TPluginInfo *CORVANE_CALL PluginApi_Init(void) {
    ++InitCalls;
    Records.push_back(std::make_unique<Record>());
    Record &record = *Records.back();
    record.Info.LongName = "Message recorder for the host's tests";
    record.Info.ShortName = RECORDER_SHORT_NAME;
    record.Info.PluginMessage = &record.Message;
    Latest = &record.Info;
    return Latest;
}

CORVANE_PLUGIN_EXPORT void CORVANE_CALL PluginApi_Message(uint8_t kind) {
    if (Sink == nullptr) return;
    RecorderEvent event{};
    event.Plugin = RECORDER_SHORT_NAME;
    event.Kind = kind;
    event.Info = Latest;
    if (Latest != nullptr && Latest->HostMessage != nullptr) event.HostText = Latest->HostMessage->Text;
    if (Latest != nullptr && Latest->LogText != nullptr) event.LogText = *Latest->LogText;
    Sink(&event);
}

CORVANE_PLUGIN_EXPORT void Recorder_SetSink(RecorderSink sink) { Sink = sink; }
CORVANE_PLUGIN_EXPORT int Recorder_InitCalls(void) { return InitCalls; }
CORVANE_PLUGIN_EXPORT TPluginInfo *Recorder_Latest(void) { return Latest; }
}
