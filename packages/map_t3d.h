// A map's level as T3D text in the editor's layout (Begin Map, one Begin
// Actor block per actor with Class and Name on its Begin line, the actor's
// properties, a brush's Begin Brush / Begin PolyList / Begin Polygon blocks
// before its Brush property, Name last), written exactly as the T3D writer
// writes the tree that text parses to.
#pragma once

#include <string>

#include "map_level.h"

namespace pkg {

// Appends the whole map to out.
void writeMapT3D(const MapLevel &level, std::string &out);

} // namespace pkg
