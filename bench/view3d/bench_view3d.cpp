// The 3D view on the corpus maps, offscreen: the scene built from the
// package (textures looked up in the game folder) and uploaded, then frames
// at 1280x720 along a flight from the first PlayerStart (a step and a turn
// each frame, every frame finished before the clock stops). A synthetic scene
// of 64 decoded 256x256 textures with their mip levels measures uploading
// pixels, which the corpus's stripped texture packages do not have. Figures
// are medians of the rounds. Targets: build + upload <= 1000 ms, a frame <= 33 ms.
//   bench_view3d [ROUNDS]
#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "map_scene.h"
#include "offscreen_context.h"
#include "scene_renderer.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

scene::Scene texturedScene() {
    scene::Scene s;
    for (int m = 0; m < 64; ++m) {
        scene::Material material;
        material.texture = "T" + std::to_string(m);
        material.source = scene::Material::Source::Decoded;
        material.width = material.height = 256;
        for (uint32_t size = 256; size >= 1; size /= 2) {
            scene::Picture level;
            level.width = level.height = size;
            level.rgba.assign(size_t(size) * size * 4, uint8_t(m * 3));
            material.levels.push_back(std::move(level));
        }
        s.materials.push_back(std::move(material));
    }
    s.bounds.add(geometry::Vec3{0, 0, 0});
    return s;
}

struct Flight {
    geometry::Vec3 from;
    double yaw = 0;
};

Flight firstPlayerStart(const scene::Scene &s) {
    for (const scene::Node &node : s.nodes)
        if (node.kind == scene::NodeKind::Actor && node.className == "PlayerStart") {
            const auto &q = node.rotation;
            return {node.translation, std::atan2(2 * (q[3] * q[2] + q[0] * q[1]), 1 - 2 * (q[1] * q[1] + q[2] * q[2])) * 57.29577951308232};
        }
    const geometry::Box3 &b = s.bounds;
    return {{(b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2, (b.min.z + b.max.z) / 2}, 0};
}

void benchMap(const std::string &name, const std::string &path, const std::string &gameFolder, int rounds) {
    if (!std::filesystem::exists(path)) {
        std::printf("%s: absent (%s)\n", name.c_str(), path.c_str());
        return;
    }
    std::vector<double> build, upload, frames;
    size_t triangles = 0, textures = 0;
    for (int round = 0; round < rounds; ++round) {
        render3d::OffscreenContext context;
        std::string error;
        if (!context.create(error)) {
            std::printf("%s: %s\n", name.c_str(), error.c_str());
            return;
        }
        render3d::SceneRenderer renderer;
        if (!renderer.initialize(error)) {
            std::printf("%s: %s\n", name.c_str(), error.c_str());
            return;
        }
        scene::TextureSearch search;
        search.gameFolder = gameFolder;
        search.mipLevels = true;
        scene::Scene s;
        auto start = Clock::now();
        if (!scene::buildPackageScene(path, search, s, error)) {
            std::printf("%s: %s\n", name.c_str(), error.c_str());
            return;
        }
        build.push_back(msSince(start));
        start = Clock::now();
        renderer.upload(s);
        renderer.finish();
        upload.push_back(msSince(start));
        triangles = renderer.triangleCount();
        textures = renderer.textureCount();

        render3d::PictureTarget target(1280, 720);
        render3d::FlyCamera camera;
        const Flight flight = firstPlayerStart(s);
        camera.setPosition(flight.from);
        camera.setAngles(flight.yaw, 0);
        renderer.draw(camera, 1280, 720, target.framebuffer()); // the first frame compiles the shaders' variants
        renderer.finish();
        for (int frame = 0; frame < 30; ++frame) {
            camera.move(12, 0, 0);
            camera.turn(3, frame % 10 < 5 ? 0.5 : -0.5);
            start = Clock::now();
            renderer.draw(camera, 1280, 720, target.framebuffer());
            renderer.finish();
            frames.push_back(msSince(start));
        }
        renderer.release();
    }
    std::printf("%s: %zu triangles, %zu materials\n", name.c_str(), triangles, textures);
    std::printf("  build scene        median %8.1f ms\n", median(build));
    std::printf("  upload             median %8.1f ms\n", median(upload));
    std::printf("  build + upload     median %8.1f ms   (target 1000 ms)\n", median(build) + median(upload));
    std::printf("  frame 1280x720     median %8.1f ms   (target 33 ms; slowest %.1f ms, %zu frames)\n", median(frames),
                *std::max_element(frames.begin(), frames.end()), frames.size());
}

void benchTextures(int rounds) {
    const scene::Scene s = texturedScene();
    std::vector<double> upload;
    for (int round = 0; round < rounds; ++round) {
        render3d::OffscreenContext context;
        std::string error;
        render3d::SceneRenderer renderer;
        if (!context.create(error) || !renderer.initialize(error)) {
            std::printf("textures: %s\n", error.c_str());
            return;
        }
        const auto start = Clock::now();
        renderer.upload(s);
        renderer.finish();
        upload.push_back(msSince(start));
        renderer.release();
    }
    std::printf("64 textures 256x256 with 9 levels each: upload median %.1f ms\n", median(upload));
}

} // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string corpus = CORVANE_CORPUS_DIR;
    benchMap("DM-Deck16][", corpus + "/game/Maps/DM-Deck16][.unr", corpus + "/game", rounds);
    benchMap("1HH-TestBox-Large", corpus + "/packages/lgd_1HH-TestBox-Large.unr", corpus + "/game", rounds);
    benchTextures(rounds);
    return 0;
}
