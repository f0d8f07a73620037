/*
 * Renders one picture of a scene in a context of its own: it checks the size, creates the context,
 * uploads the scene, draws into a PictureTarget, reads it back and picks what the centre pixel
 * shows.
 */
#include "scene_picture.h"

#include "offscreen_context.h"

namespace render3d {

bool renderScenePicture(const scene::Scene &scene, const PictureRequest &request, ScenePicture &picture,
                        std::string &error) {
    if (request.width < 1 || request.height < 1 || request.width > 16384 || request.height > 16384) {
        error = "a picture is 1 to 16384 pixels wide and high";
        return false;
    }
    OffscreenContext context;
    if (!context.create(error)) return false;
    SceneRenderer renderer;
    if (!renderer.initialize(error)) return false;
    renderer.setFiltering(request.filtering);
    renderer.upload(scene);
    FlyCamera camera;
    camera.setPosition(request.from);
    camera.setAngles(request.yaw, request.pitch);
    bool ok = true;
    {
        // Scoped so the framebuffer is deleted while the context is still current.
        PictureTarget target(request.width, request.height);
        if (!target.complete()) {
            error = "the framebuffer for a " + std::to_string(request.width) + "x" + std::to_string(request.height) +
                    " picture could not be made";
            ok = false;
        } else {
            renderer.draw(camera, request.width, request.height, target.framebuffer());
            picture.width = request.width;
            picture.height = request.height;
            picture.rgba = target.readRgba();
            // The centre of a 1280 by 720 picture is pixel (640, 360).
            picture.centre = renderer.pick(camera, request.width, request.height, request.width / 2,
                                           request.height / 2, target.framebuffer());
            picture.context = renderer.contextDescription();
        }
    }
    // The renderer's GL objects are freed explicitly here, before the context, declared first, is
    // destroyed.
    renderer.release();
    return ok;
}

} // namespace render3d
