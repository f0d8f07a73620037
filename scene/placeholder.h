// What a textured surface shows where its texture's pixels are not to be had
// (a package stripped by a server install, say): a checker in two shades of
// a hue that follows from the texture's name, letter case ignored, so every
// such texture keeps its own colour from run to run and from the 3D view to
// an exported file, and shows its real size and alignment. The 3D view and
// the glTF export both draw it, with nearest texels.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "map_scene.h"

namespace scene {

// The checker's two colours: [0] the light squares, [1] the dark.
std::array<std::array<uint8_t, 3>, 2> placeholderColours(std::string_view textureName);

// The picture for one texture repeat: 8x8 opaque pixels in squares of 2,
// light where (x / 2 + y / 2) is even.
Picture placeholderPicture(std::string_view textureName);

} // namespace scene
