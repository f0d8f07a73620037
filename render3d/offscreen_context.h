// An OpenGL 3.3 core context without a window or a display (EGL on Mesa's
// surfaceless platform, or the default display where that is missing), for
// rendering pictures into framebuffers: the command-line tool, tests and
// benchmarks.
#pragma once

#include <memory>
#include <cstdint>
#include <string>
#include <vector>

namespace render3d {

class OffscreenContext {
public:
    OffscreenContext();
    ~OffscreenContext();
    OffscreenContext(const OffscreenContext &) = delete;
    OffscreenContext &operator=(const OffscreenContext &) = delete;

    // Creates the context and makes it current on this thread. False with
    // error set ("no OpenGL 3.3 context: ...") when none can be made.
    bool create(std::string &error);
    bool makeCurrent();

private:
    struct State;
    std::unique_ptr<State> S;
};

// A framebuffer of its own size (colour RGBA8 and depth) in the current context.
class PictureTarget {
public:
    PictureTarget(int width, int height);
    ~PictureTarget();
    PictureTarget(const PictureTarget &) = delete;
    PictureTarget &operator=(const PictureTarget &) = delete;

    bool complete() const;
    unsigned framebuffer() const { return Fbo; }
    int width() const { return Width; }
    int height() const { return Height; }
    // The picture, top row first, 4 bytes (RGBA) per pixel.
    std::vector<uint8_t> readRgba() const;

private:
    unsigned Fbo = 0, Colour = 0, Depth = 0;
    int Width, Height;
};

} // namespace render3d
