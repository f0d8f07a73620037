// A map scene as glTF 2.0: one core that lays out the JSON document and the
// binary buffer, and two forms of file: a single .glb (buffer and PNG
// images inside), or a .gltf with its .bin and the PNG images beside it.
//
// Frame: the engine's left-handed, Z-up world units become glTF's
// right-handed, Y-up metres by
//     glTF (X, Y, Z) = scale * engine (X, Z, Y)
// (the engine's Y and Z swapped, nothing mirrored: the map's top view in a
// Y-up viewer looking down is the engine's top view). The default scale
// 0.02 makes 50 engine units one metre. The asset's extras state both.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "map_scene.h"

namespace scene {

constexpr double kDefaultGltfScale = 0.02;

struct GltfOptions {
    double scale = kDefaultGltfScale; // metres per engine unit; must be finite and above 0
    bool lights = true;               // lights as KHR_lights_punctual point lights
    std::string name;                 // the scene's name (the map's); also the root node's
};

enum class GltfForm { Binary, Separate };

// What a layout produced: the main file's bytes and, for the separate form,
// the files that go beside it (name relative to the main file, bytes).
struct GltfFiles {
    std::vector<uint8_t> main;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> beside;
};

// Lays the scene out. stem names the files beside a .gltf ("<stem>.bin",
// "<stem>-<package>.<texture>.png"). False with error set when the options
// are invalid, a picture does not encode, or the buffer passes 4 GiB.
bool layoutGltf(const Scene &scene, const GltfOptions &options, GltfForm form, const std::string &stem,
                GltfFiles &files, std::string &error);

// The form a path asks for: .gltf (any case) is Separate, anything else Binary.
GltfForm gltfFormOf(const std::string &path);

// Lays the scene out and writes path (and, for a .gltf, its files beside it),
// each replaced only once completely written. written receives the paths.
bool writeGltf(const Scene &scene, const GltfOptions &options, const std::string &path, std::string &error,
               std::vector<std::string> *written = nullptr);

} // namespace scene
