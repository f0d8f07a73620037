// The file the host's document was read from, as far as a plug-in can tell:
// the record carries no path, so it is the last "Loading file PATH" line of
// the host's log. Empty when the log names none.
#pragma once

#include <string>
#include <string_view>

struct TPluginInfo;

namespace corvane {

std::string documentPathFromLogText(std::string_view log);
std::string documentPathFromLog(const TPluginInfo *record);

} // namespace corvane
