// corvane map render: a map's textured 3D picture as a PNG.
#pragma once

#include "command.h"

namespace cli {

// corvane map render MAP --view 3d [--from X,Y,Z] [--look YAW,PITCH] -o OUT.png [--size WxH] [--game DIR]
int RenderMap(const Args &args);

} // namespace cli
