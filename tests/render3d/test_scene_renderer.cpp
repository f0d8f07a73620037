/*
 * Draws a test room through SceneRenderer into an offscreen 128x96 picture, then checks single
 * pixels' colours and what a pick at a pixel reports. One OpenGL context serves the whole suite,
 * and every test is skipped when it cannot be made. Otherwise each test makes it current,
 * initializes the renderer, uploads the room and makes a fresh picture target. look() sets the
 * angles, draws and reads the pixels back, and pickAt() asks what the same camera sees at a pixel.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "offscreen_context.h"
#include "placeholder.h"
#include "room_scene.h"
#include "scene_picture.h"
#include "scene_renderer.h"

using render3d::FlyCamera;
using render3d::Pick;

namespace {

constexpr int kWidth = 128, kHeight = 96;
using Rgb = std::array<int, 3>;

// Whether pixel is texel lit by the renderer's light: texel times one shade
// between render3d::kLeastShade and 1 (give or take rounding).
bool isShadeOf(Rgb pixel, std::array<uint8_t, 3> texel) {
    // The shade is measured on the brightest channel, the largest divisor. For example, texel
    // (200, 40, 0) and pixel (100, 20, 0) give shade 0.5, and every channel must then be within 3
    // of shade times the texel.
    const int brightest = std::max({texel[0], texel[1], texel[2]});
    const size_t k = texel[0] == brightest ? 0 : texel[1] == brightest ? 1 : 2;
    const double shade = double(pixel[k]) / double(texel[k]);
    if (shade < render3d::kLeastShade - 0.02 || shade > 1.01) return false;
    for (size_t c = 0; c < 3; ++c)
        if (std::fabs(pixel[c] - shade * texel[c]) > 3) return false;
    return true;
}

class SceneRenderer : public testing::Test {
protected:
    // Runs once for the suite; on failure the context is dropped and its error kept, and SetUp
    // then skips every test with that message.
    static void SetUpTestSuite() {
        Context = std::make_unique<render3d::OffscreenContext>();
        if (!Context->create(ContextError)) Context.reset();
    }
    static void TearDownTestSuite() { Context.reset(); }

    void SetUp() override {
        if (Context == nullptr) GTEST_SKIP() << "no OpenGL context can be made here (" << ContextError << ")";
        // The context must be current before the renderer touches OpenGL. Nearest filtering keeps
        // a pixel to one texel's colour, which isShadeOf relies on.
        ASSERT_TRUE(Context->makeCurrent());
        std::string error;
        ASSERT_TRUE(Renderer.initialize(error)) << error;
        Renderer.setFiltering(render3d::Filtering::Nearest);
        Renderer.upload(room::make());
        Target = std::make_unique<render3d::PictureTarget>(kWidth, kHeight);
        ASSERT_TRUE(Target->complete());
    }
    void TearDown() override {
        if (Context == nullptr) return;
        Target.reset();
        Renderer.release();
    }

    void look(double yaw, double pitch = 0) {
        Camera.setAngles(yaw, pitch);
        Renderer.draw(Camera, kWidth, kHeight, Target->framebuffer());
        Pixels = Target->readRgba();
    }
    Rgb pixel(int x, int y) const {
        // Pixels hold four bytes per pixel in rows of kWidth; the centre (64, 48) starts at (48 *
        // 128 + 64) * 4 = 24832.
        const size_t at = (size_t(y) * kWidth + size_t(x)) * 4;
        return {Pixels[at], Pixels[at + 1], Pixels[at + 2]};
    }
    Pick pickAt(int x, int y) { return Renderer.pick(Camera, kWidth, kHeight, x, y, Target->framebuffer()); }

    static std::unique_ptr<render3d::OffscreenContext> Context;
    static std::string ContextError;
    render3d::SceneRenderer Renderer;
    std::unique_ptr<render3d::PictureTarget> Target;
    FlyCamera Camera;
    std::vector<uint8_t> Pixels;
};

std::unique_ptr<render3d::OffscreenContext> SceneRenderer::Context;
std::string SceneRenderer::ContextError;

} // namespace

TEST_F(SceneRenderer, EachDirectionShowsItsWallInItsTexturesColoursAndPicksItsActor) {
    // The +Y case expects the placeholder colours made for kStrippedName and the -Y case the
    // untextured colour, while pitch -70 or 70 puts the floor or ceiling at the centre.
    const auto placeholder = scene::placeholderColours(room::kStrippedName);
    struct Case {
        double yaw, pitch;
        int32_t actor;
        std::vector<std::array<uint8_t, 3>> colours; // what the centre may show
    } cases[] = {
        {0, 0, room::kWallPlusX, {room::kRed, room::kBlue}},
        {90, 0, room::kWallPlusY, {placeholder[0], placeholder[1]}},
        {270, 0, room::kWallMinusY, {render3d::kUntexturedColour}},
        {0, -70, room::kFloor, {room::kGreen}},
        {0, 70, room::kCeiling, {room::kGreen}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " pitch " << c.pitch);
        look(c.yaw, c.pitch);
        const Rgb centre = pixel(kWidth / 2, kHeight / 2);
        bool matched = false;
        // The centre passes if it is a shade of any listed colour, since a textured wall may show
        // either texel there.
        for (const auto &colour : c.colours) matched = matched || isShadeOf(centre, colour);
        EXPECT_TRUE(matched) << centre[0] << "," << centre[1] << "," << centre[2];
        const Pick pick = pickAt(kWidth / 2, kHeight / 2);
        EXPECT_TRUE(pick.hit);
        EXPECT_EQ(pick.actor, c.actor);
        EXPECT_EQ(pick.node, 0);
    }
}

TEST_F(SceneRenderer, PlusYLiesToTheRightOfPlusX) {
    look(30); // the left edge looks 15 degrees off +X, the right edge 75
    EXPECT_EQ(pickAt(4, kHeight / 2).actor, room::kWallPlusX);
    EXPECT_EQ(pickAt(kWidth - 4, kHeight / 2).actor, room::kWallPlusY);
}

TEST_F(SceneRenderer, SurfacesAreSeenFromTheSideTheirNormalsFaceOnly) {
    // From outside, the near wall turns its back: the room is open to look into.
    Camera.setPosition({-1000, 0, 0});
    // Looking along +X from x = -1000, the -X wall is not drawn from behind, so the pick reaches
    // the +X wall.
    look(0);
    EXPECT_EQ(pickAt(kWidth / 2, kHeight / 2).actor, room::kWallPlusX);
    // A two-sided material is seen from either side.
    scene::Scene s = room::make();
    s.materials[2].twoSided = true;
    // Uploading again replaces the room. With material 2 two-sided, the -X wall now blocks the
    // view and shows yellow.
    Renderer.upload(s);
    look(0);
    EXPECT_EQ(pickAt(kWidth / 2, kHeight / 2).actor, room::kWallMinusX);
    EXPECT_TRUE(isShadeOf(pixel(kWidth / 2, kHeight / 2), room::kYellow));
}

TEST_F(SceneRenderer, MaskedTexelsAreCutOutForPictureAndPick) {
    look(0);
    // On the pane's plane (x = 128) a column sees y = (col - 64) / 64 * 128.
    const int cutOut = 64 + 52 / 2, solid = 64 + 92 / 2; // y = 52 (left half of the pane) and y = 92
    const Rgb through = pixel(cutOut, kHeight / 2);
    EXPECT_TRUE(isShadeOf(through, room::kRed) || isShadeOf(through, room::kBlue));
    EXPECT_EQ(pickAt(cutOut, kHeight / 2).actor, room::kWallPlusX);
    EXPECT_TRUE(isShadeOf(pixel(solid, kHeight / 2), room::kMagenta));
    const Pick pane = pickAt(solid, kHeight / 2);
    EXPECT_EQ(pane.actor, room::kPane);
    EXPECT_EQ(pane.node, 1);
    EXPECT_EQ(pane.material, 4);
}

TEST_F(SceneRenderer, TranslucentSurfacesAddToWhatLiesBehind) {
    look(180);
    const Rgb behind = pixel(4, kHeight / 2); // the yellow wall beside the glass
    const Rgb glass = pixel(kWidth / 2, kHeight / 2);
    ASSERT_TRUE(isShadeOf(behind, room::kYellow));
    EXPECT_NEAR(glass[0], behind[0], 3); // the glass has no red: the wall's stays
    // Blue rising by over 60 while red stays is what adding the glass's colour to the wall gives,
    // and the pick still reports the glass.
    EXPECT_GT(glass[2], behind[2] + 60);
    EXPECT_EQ(pickAt(kWidth / 2, kHeight / 2).actor, room::kGlass);
}

TEST_F(SceneRenderer, TheSelectedActorIsTinted) {
    look(0);
    const Rgb plain = pixel(kWidth / 2, kHeight / 2);
    Renderer.setSelectedActor(room::kWallPlusX);
    look(0);
    // Selecting the shown actor changes the centre, while selecting an actor not at the centre
    // leaves it exactly as before.
    EXPECT_NE(pixel(kWidth / 2, kHeight / 2), plain);
    Renderer.setSelectedActor(room::kFloor);
    look(0);
    EXPECT_EQ(pixel(kWidth / 2, kHeight / 2), plain);
}

TEST_F(SceneRenderer, BrokenPrimitivesAndABadCameraDoNotBreakThePicture) {
    scene::Scene s = room::make();
    scene::Primitive broken;
    broken.material = 99; // no such material
    broken.positions = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    broken.indices = {0, 1, 2, 0, 7, 2}; // degenerate, then past the vertices
    broken.surface = {0};
    s.nodes[0].primitives.push_back(broken);
    // A node placed beyond what a float holds, another of huge vertices, and bounds that reach them.
    scene::Node far = s.nodes[1];
    // 1e39 is beyond the largest float, about 3.4e38.
    far.translation = {1e39, -1e39, 0};
    s.nodes.push_back(far);
    scene::Node huge = s.nodes[2];
    for (float &v : huge.primitives[0].positions) v *= 1e36f;
    s.nodes.push_back(huge);
    s.bounds.add(geometry::Vec3{1e39, -1e39, 3e38});
    Renderer.upload(s);
    Camera.setPosition({std::numeric_limits<double>::quiet_NaN(), 1e300, 0});
    // The NaN x keeps the position's 0 and the infinite yaw keeps 0, and the draw with that camera
    // must still go through.
    look(std::numeric_limits<double>::infinity(), 0);
    EXPECT_EQ(Camera.position().x, 0);
    EXPECT_EQ(Camera.yaw(), 0);
    // Back in the room, the broken primitive beside the good ones changed nothing.
    Camera.setPosition({0, 0, 0});
    look(0);
    EXPECT_EQ(pickAt(kWidth / 2, kHeight / 2).actor, room::kWallPlusX);
}

TEST_F(SceneRenderer, ClearedSceneDrawsBackgroundAndPicksNothing) {
    Renderer.clearScene();
    look(0);
    const Rgb first = pixel(0, 0);
    // Every seventh pixel in each direction is compared with the corner, so the whole picture must
    // be one flat background colour.
    for (int y = 0; y < kHeight; y += 7)
        for (int x = 0; x < kWidth; x += 7) ASSERT_EQ(pixel(x, y), first);
    EXPECT_FALSE(pickAt(kWidth / 2, kHeight / 2).hit);
}

TEST(ScenePicture, RendersTheCentreAndRefusesImpossibleSizes) {
    render3d::ScenePicture picture;
    std::string error;
    render3d::PictureRequest request;
    request.width = 0;
    EXPECT_FALSE(render3d::renderScenePicture(room::make(), request, picture, error));
    EXPECT_NE(error.find("pixels"), std::string::npos);
    request.width = 64;
    request.height = 48;
    request.yaw = 90;
    error.clear();
    // The only failure accepted here is the no-OpenGL error, and then the test is skipped.
    if (!render3d::renderScenePicture(room::make(), request, picture, error)) {
        ASSERT_NE(error.find("no OpenGL"), std::string::npos) << error;
        GTEST_SKIP() << error;
    }
    // 64 * 48 pixels of 4 bytes is 12288, and yaw 90 puts the +Y wall at the centre.
    EXPECT_EQ(picture.rgba.size(), size_t(64 * 48 * 4));
    EXPECT_EQ(picture.centre.actor, room::kWallPlusY);
    EXPECT_NE(picture.context.find("OpenGL"), std::string::npos);
}
