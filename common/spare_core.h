// How many cores a thread beside the main one would have to itself right
// now. On a busy machine (other programs' work on every core) a thread beside
// the main one only shares a core and adds its own cost, so work is split
// across threads only as far as cores are spare.
#pragma once

#include <string_view>

namespace corvane {

// From the kernel's count of tasks running or ready to run (the fourth field
// of /proc/loadavg, "running/total", which counts the caller too) against the
// machine's cores: the cores beyond those running. Without the count, every
// core but the caller's is taken to be spare.
unsigned spareCores();
inline bool spareCore() { return spareCores() > 0; }

// The rule itself, on a /proc/loadavg text and a number of cores.
unsigned spareCoresIn(std::string_view loadavg, unsigned cores);

} // namespace corvane
