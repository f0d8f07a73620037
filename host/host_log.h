// The host's log: one text that grows line by line until it is cleared, and
// the pointer to it that plug-ins read through TPluginInfo::LogText.
#pragma once

#include <string>

class HostLog {
public:
    HostLog() { updatePointer(); }
    HostLog(const HostLog &) = delete;
    HostLog &operator=(const HostLog &) = delete;

    // Appends CR LF and line.
    void append(const std::string &line);
    void clear();

    // CR LF before each line; empty after a clear.
    const std::string &text() const { return Text; }
    // What plug-ins get: *address() is the whole log, kept current by every change.
    const char **address() { return &Pointer; }

private:
    void updatePointer() { Pointer = Text.c_str(); }

    std::string Text;
    const char *Pointer = nullptr;
};
