// corvane t3d render: a map from above, the front or the side as a PNG.
#pragma once

#include "command.h"

namespace cli {

// The subcommand's arguments after "t3d render"; answers the exit status.
int RenderT3d(const Args &args);

} // namespace cli
