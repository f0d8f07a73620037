// The Map View's window reaches the host through the shared channel of
// plugin_channel.h; these two names are that channel's, kept for the window
// file until it includes plugin_channel.h itself.
#pragma once

#include <cstdint>

#include "plugin_channel.h"

namespace mapview {

inline TParseTreeT3D *Document() { return corvane::plugin::document(); }
inline void Send(uint8_t kind) { corvane::plugin::send(kind); }

} // namespace mapview
