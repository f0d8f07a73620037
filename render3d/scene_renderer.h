// Draws a map scene (scene::Scene) with OpenGL 3.3 core and answers what lies
// under a pixel. Holds the scene's GL objects: one texture per material (with
// its mip levels; the placeholder checker of placeholder.h where the
// texture's pixels are missing or stripped), one vertex array per primitive, and a small picking
// framebuffer. Every call needs the context it was initialised in to be
// current; it includes no GL header, so a Qt widget can hold one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fly_camera.h"

namespace scene {
struct Scene;
}

namespace render3d {

enum class Filtering : uint8_t {
    Smooth,  // bilinear within and between mip levels
    Nearest, // the nearest texel of the nearest level: pictures show the textures' own colours
};

// What a pixel shows.
struct Pick {
    bool hit = false;
    int32_t node = -1, primitive = -1; // indices into the scene
    uint32_t triangle = 0;             // within the primitive
    int32_t surface = -1;              // Node::surfaces index of that triangle, -1 when not given
    int32_t actor = -1;                // the actor a click selects, -1 when none
    int32_t material = -1;
};

// The colour of surfaces without a texture.
constexpr std::array<uint8_t, 3> kUntexturedColour{150, 150, 150};
// Surfaces are lit by a fixed light from above: a face is drawn at this share
// of its texture's colour at least (facing the light: all of it).
constexpr float kLeastShade = 0.62f;

class SceneRenderer {
public:
    SceneRenderer();
    ~SceneRenderer(); // GL objects must have been released (release()) with the context current
    SceneRenderer(const SceneRenderer &) = delete;
    SceneRenderer &operator=(const SceneRenderer &) = delete;

    // Compiles the shaders. False with error set when the context is not
    // OpenGL 3.3 core (or newer) or a shader does not build.
    bool initialize(std::string &error);
    bool initialized() const;
    // "llvmpipe (LLVM 15.0.6, 256 bits), OpenGL 4.5 (Core Profile) Mesa 22.3.6".
    std::string contextDescription() const;

    // Replaces the drawn scene (textures decoded into the scene are uploaded
    // now; the scene itself is not kept).
    void upload(const scene::Scene &scene);
    // Lets go of the scene's GL objects; draws nothing until the next upload.
    void clearScene();
    // Lets go of every GL object (shaders too).
    void release();

    void setFiltering(Filtering filtering); // before upload
    void setSelectedActor(int32_t actor) { Selected = actor; }
    int32_t selectedActor() const { return Selected; }
    void setBackground(std::array<float, 3> rgb) { Background = rgb; }

    // Draws into framebuffer (0: the default one) of width x height pixels.
    void draw(const FlyCamera &camera, int width, int height, unsigned framebuffer = 0);
    // What pixel (x, y) (from the top left) of such a picture shows; leaves
    // framebuffer bound afterwards.
    Pick pick(const FlyCamera &camera, int width, int height, int x, int y, unsigned framebuffer = 0);

    // Waits until every GL command given so far is done (for timing).
    void finish();

    // The scene's bounds as uploaded.
    const geometry::Box3 &bounds() const;
    size_t triangleCount() const;
    size_t textureCount() const;

    // The GL objects, defined where they are used.
    struct State;

private:
    std::unique_ptr<State> S;
    int32_t Selected = -1;
    std::array<float, 3> Background{0.08f, 0.09f, 0.11f};
};

} // namespace render3d
