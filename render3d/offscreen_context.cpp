/*
 * Creates a headless EGL display with a desktop OpenGL 3.3 core context, plus framebuffers to
 * render into and read back. OffscreenContext owns the display and context through State and
 * releases both when destroyed. A PictureTarget's GL objects belong to whichever context is
 * current when it is built, so that context must be current and must outlive it. readRgba hands
 * rows back top first.
 */
#include "offscreen_context.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstring>

namespace render3d {

struct OffscreenContext::State {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

OffscreenContext::OffscreenContext() : S(std::make_unique<State>()) {}

OffscreenContext::~OffscreenContext() {
    if (S->context != EGL_NO_CONTEXT) {
        // The context is unbound from this thread before it is destroyed, then the display is
        // terminated; a display initialised by a create that later failed is also terminated here.
        eglMakeCurrent(S->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(S->display, S->context);
    }
    if (S->display != EGL_NO_DISPLAY) eglTerminate(S->display);
}

namespace {

bool hasExtension(const char *list, const char *name) {
    if (list == nullptr) return false;
    const size_t length = std::strlen(name);
    // Matches whole space-separated names only: a hit that is just part of a longer name is
    // skipped, and the search resumes after it.
    for (const char *p = std::strstr(list, name); p != nullptr; p = std::strstr(p + length, name))
        if ((p == list || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0')) return true;
    return false;
}

} // namespace

bool OffscreenContext::create(std::string &error) {
    // A second create only makes the existing context current again.
    if (S->context != EGL_NO_CONTEXT) return makeCurrent();
    const char *clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    // Mesa's surfaceless platform needs no display server; if it is missing or fails to
    // initialise, the default display is tried next.
    if (hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless"))
        S->display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (S->display == EGL_NO_DISPLAY || eglInitialize(S->display, &major, &minor) == EGL_FALSE) {
        S->display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (S->display == EGL_NO_DISPLAY || eglInitialize(S->display, &major, &minor) == EGL_FALSE) {
            S->display = EGL_NO_DISPLAY;
            error = "no OpenGL 3.3 context: EGL has no display here";
            return false;
        }
    }
    // Without surfaceless contexts, the context could not be made current with EGL_NO_SURFACE,
    // which is what makeCurrent does.
    if (!hasExtension(eglQueryString(S->display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context") ||
        eglBindAPI(EGL_OPENGL_API) == EGL_FALSE) {
        error = "no OpenGL 3.3 context: EGL offers no desktop OpenGL without a surface";
        return false;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLConfig config = EGL_NO_CONFIG_KHR;
    // With EGL_KHR_no_config_context the context is made without a config; otherwise the first
    // config that can render desktop OpenGL is taken.
    if (!hasExtension(eglQueryString(S->display, EGL_EXTENSIONS), "EGL_KHR_no_config_context")) {
        const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLint count = 0;
        if (eglChooseConfig(S->display, wanted, &config, 1, &count) == EGL_FALSE || count == 0) {
            error = "no OpenGL 3.3 context: EGL has no configuration for desktop OpenGL";
            return false;
        }
    }
    S->context = eglCreateContext(S->display, config, EGL_NO_CONTEXT, attributes);
    if (S->context == EGL_NO_CONTEXT) {
        error = "no OpenGL 3.3 context: EGL refused one (error 0x" + std::to_string(eglGetError()) + ")";
        return false;
    }
    if (!makeCurrent()) {
        error = "no OpenGL 3.3 context: EGL could not make it current";
        return false;
    }
    return true;
}

bool OffscreenContext::makeCurrent() {
    return S->context != EGL_NO_CONTEXT &&
           eglMakeCurrent(S->display, EGL_NO_SURFACE, EGL_NO_SURFACE, S->context) == EGL_TRUE;
}

// Needs a current context; the framebuffer is left bound, with RGBA8 colour and 24-bit depth
// renderbuffers of width by height.
PictureTarget::PictureTarget(int width, int height) : Width(width), Height(height) {
    glGenFramebuffers(1, &Fbo);
    glGenRenderbuffers(1, &Colour);
    glGenRenderbuffers(1, &Depth);
    glBindRenderbuffer(GL_RENDERBUFFER, Colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, Depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, Fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, Colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, Depth);
}

PictureTarget::~PictureTarget() {
    glDeleteFramebuffers(1, &Fbo);
    glDeleteRenderbuffers(1, &Colour);
    glDeleteRenderbuffers(1, &Depth);
}

bool PictureTarget::complete() const {
    glBindFramebuffer(GL_FRAMEBUFFER, Fbo);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

std::vector<uint8_t> PictureTarget::readRgba() const {
    const size_t rowBytes = size_t(Width) * 4;
    std::vector<uint8_t> rows(rowBytes * size_t(Height));
    glBindFramebuffer(GL_FRAMEBUFFER, Fbo);
    // Rows come back with no padding, so the buffer is exactly Width * 4 bytes a row.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL's first row is the bottom one.
    std::vector<uint8_t> flipped(rows.size());
    for (int y = 0; y < Height; ++y)
        std::memcpy(flipped.data() + size_t(y) * rowBytes, rows.data() + size_t(Height - 1 - y) * rowBytes, rowBytes);
    return flipped;
}

} // namespace render3d
