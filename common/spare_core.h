// Whether a second thread would get a core of its own right now. On a busy
// machine (other programs' work on every core) a thread beside the main one
// only shares the main one's core and adds its own cost, so work is split
// across threads only when a core is spare.
#pragma once

#include <string_view>

namespace corvane {

// From the kernel's count of tasks running or ready to run (the fourth field
// of /proc/loadavg, "running/total", which counts the caller too) against the
// machine's cores: fewer running than cores leaves one spare. Without the
// count, any machine of two or more cores is taken to have one spare.
bool spareCore();

// The rule itself, on a /proc/loadavg text and a number of cores.
bool spareCoreIn(std::string_view loadavg, unsigned cores);

} // namespace corvane
