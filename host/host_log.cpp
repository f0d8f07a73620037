#include "host_log.h"

void HostLog::append(const std::string &line) {
    Text += "\r\n";
    Text += line;
    updatePointer();
}

void HostLog::clear() {
    Text.clear();
    updatePointer();
}
