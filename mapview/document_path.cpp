#include "document_path.h"

#include "include_plugininfo.h"

namespace corvane {

std::string documentPathFromLogText(std::string_view log) {
    constexpr std::string_view kLine = "Loading file ";
    size_t at = log.rfind(kLine);
    // Only at a line's start (the log puts CR LF before each line).
    while (at != std::string_view::npos && at > 0 && log[at - 1] != '\n') at = at == 0 ? std::string_view::npos : log.rfind(kLine, at - 1);
    if (at == std::string_view::npos) return {};
    const size_t start = at + kLine.size();
    const size_t end = log.find_first_of("\r\n", start);
    return std::string(log.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::string documentPathFromLog(const TPluginInfo *record) {
    if (record == nullptr || record->LogText == nullptr || *record->LogText == nullptr) return {};
    return documentPathFromLogText(*record->LogText);
}

} // namespace corvane
