// The drawing module's side of cli/drawing.h: CORVANE_DRAWING_ENTRY(name, fn)
// exports fn, an `int fn(const cli::Args &)` command, as the C function
// corvane_drawing_<name> the tool looks up. The module hides every other
// symbol.
#pragma once

#include "atomic_file.h"
#include "command.h"

// What the tool calls: argc arguments (the subcommand's own), answering the
// command's exit status. The module has its own copy of the shared rules, so
// it installs its own interrupt handlers: an interrupt then removes the
// files this module is writing.
#define CORVANE_DRAWING_ENTRY(name, fn)                                                                    \
    extern "C" __attribute__((visibility("default"))) int corvane_drawing_##name(int argc,                 \
                                                                                  const char *const *argv) { \
        corvane::removeTemporariesOnSignals();                                                             \
        return fn(cli::Args(argv, argv + argc));                                                           \
    }
