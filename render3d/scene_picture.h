// One picture of a map scene from a camera, rendered offscreen without a
// display: what `corvane map render --view 3d` writes and the tests check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scene_renderer.h"

namespace render3d {

struct PictureRequest {
    geometry::Vec3 from;
    double yaw = 0, pitch = 0; // degrees
    int width = 1280, height = 720;
    Filtering filtering = Filtering::Smooth;
};

struct ScenePicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba; // top row first
    Pick centre;               // what the picture's centre pixel shows
    std::string context;       // the renderer and OpenGL version used
};

// False with error set when no OpenGL context can be made or the scene does
// not draw; sizes beyond 16384 pixels are refused.
bool renderScenePicture(const scene::Scene &scene, const PictureRequest &request, ScenePicture &picture,
                        std::string &error);

} // namespace render3d
