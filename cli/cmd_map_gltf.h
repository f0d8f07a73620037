// corvane map gltf: a map as a textured glTF scene.
#pragma once

#include "command.h"

namespace cli {

// The subcommand's arguments after "map gltf"; answers the exit status.
int MapGltf(const Args &args);

} // namespace cli
