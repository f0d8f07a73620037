/*
 * Tests FlyCamera: the forward, right and up vectors for given yaw and pitch, where its view and
 * projection matrices put points on screen, how it treats NaN, infinite and huge inputs, and how
 * it frames a box. The matrices are combined as projection times view. project() carries world
 * points through that product to normalized coordinates, where x and y within [-1, 1] are on
 * screen and z within (-1, 1) lies between the near and far planes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fly_camera.h"

using render3d::FlyCamera;
using geometry::Vec3;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Compares component by component with an absolute tolerance of 1e-9, which is enough for results
// built from sines and cosines.
void expectNear(Vec3 a, Vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
    EXPECT_NEAR(a.z, b.z, 1e-9);
}

// Where a world point lands in clip space, divided by w.
Vec3 project(const render3d::Matrix4 &m, Vec3 p) {
    // The matrix is read column-major, with element (row r, column c) at index 4c + r, and the
    // point is taken with w = 1; out[3] is the clip w.
    double out[4];
    for (int r = 0; r < 4; ++r)
        out[r] = m[size_t(r)] * p.x + m[size_t(4 + r)] * p.y + m[size_t(8 + r)] * p.z + m[size_t(12 + r)];
    return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

} // namespace

TEST(FlyCamera, DirectionsFollowTheEnginesLeftHandedFrame) {
    struct Case {
        // Yaw turns about +Z and pitch tilts forward toward +Z. At yaw 0 forward is +X and right
        // is +Y, so yaw 90 turns right to -X.
        double yaw, pitch;
        Vec3 forward, right, up;
    } cases[] = {
        {0, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {90, 0, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {-90, 0, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, // yaw is kept in [0, 360): 270
        {0, 45, {std::sqrt(0.5), 0, std::sqrt(0.5)}, {0, 1, 0}, {-std::sqrt(0.5), 0, std::sqrt(0.5)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " pitch " << c.pitch);
        FlyCamera camera;
        camera.setAngles(c.yaw, c.pitch);
        expectNear(camera.forward(), c.forward);
        expectNear(camera.right(), c.right);
        expectNear(camera.up(), c.up);
    }
}

TEST(FlyCamera, ViewAndProjectionPutRightOnTheRightAndAheadInFront) {
    FlyCamera camera;
    camera.setPosition({100, 200, 50});
    camera.setAngles(90, 0); // looking along +Y: +X is on the left
    // Projection is applied after the view because the matrices act on column vectors; near 1 and
    // far 10000 keep a point 1000 units ahead inside the depth range.
    const auto m = render3d::multiply(camera.projectionMatrix(16.0 / 9, 1, 10000), camera.viewMatrix());
    const Vec3 ahead = project(m, {100, 1200, 50});
    EXPECT_NEAR(ahead.x, 0, 1e-5);
    EXPECT_NEAR(ahead.y, 0, 1e-5);
    EXPECT_GT(ahead.z, -1);
    EXPECT_LT(ahead.z, 1);
    EXPECT_LT(project(m, {600, 1200, 50}).x, 0);  // +X: left
    EXPECT_GT(project(m, {100, 1200, 300}).y, 0); // +Z: up
    // A 90 degree horizontal field of view: 45 degrees off to the side is the edge.
    EXPECT_NEAR(project(m, {-900, 1200, 50}).x, 1, 1e-5);
}

TEST(FlyCamera, NotANumberAndHugeValuesKeepTheCameraUsable) {
    FlyCamera camera;
    camera.setPosition({10, 20, 30});
    camera.setAngles(30, 10);
    // A NaN or infinite component keeps its old value, as x and z show, while a finite one beyond
    // kReach is clamped to it.
    camera.setPosition({kNaN, 1e300, -kInf});
    EXPECT_EQ(camera.position().x, 10);
    EXPECT_EQ(camera.position().y, FlyCamera::kReach);
    EXPECT_EQ(camera.position().z, 30);
    // Angles follow the same rule: a NaN yaw keeps 30, while pitch 500 clamps to kMaxPitch.
    camera.setAngles(kNaN, 500);
    EXPECT_EQ(camera.yaw(), 30);
    EXPECT_EQ(camera.pitch(), FlyCamera::kMaxPitch);
    // Even after a turn by -1e18 and an infinite pitch, yaw stays wrapped into [0, 360).
    camera.turn(-1e18, kInf);
    EXPECT_TRUE(camera.yaw() >= 0 && camera.yaw() < 360);
    camera.move(kNaN, 1e300, 0);
    for (double v : {camera.position().x, camera.position().y, camera.position().z}) {
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_LE(std::fabs(v), FlyCamera::kReach);
    }
    // Framing a box that is not finite, or empty, leaves the camera where it was.
    const Vec3 before = camera.position();
    geometry::Box3 bad;
    camera.frame(bad, 1.5);
    bad.add(Vec3{0, 0, 0});
    bad.max.x = kInf;
    camera.frame(bad, 1.5);
    EXPECT_EQ(camera.position(), before);
    // Even with a NaN aspect, every float of the combined matrix stays finite.
    for (float f : render3d::multiply(camera.projectionMatrix(kNaN, 1, 1000), camera.viewMatrix()))
        EXPECT_TRUE(std::isfinite(f));
}

TEST(FlyCamera, FrameShowsTheWholeBoxInEitherAspect) {
    geometry::Box3 box;
    box.add(Vec3{-3000, 500, -200});
    box.add(Vec3{1000, 2500, 900});
    for (double aspect : {0.5, 1.0, 2.5}) {
        SCOPED_TRACE(aspect);
        FlyCamera camera;
        camera.setAngles(35, -20);
        camera.frame(box, aspect);
        double nearPlane = 0, farPlane = 0;
        // depthRange fills nearPlane and farPlane for the box; the z check below needs every
        // corner to lie between them.
        camera.depthRange(box, nearPlane, farPlane);
        const auto m = render3d::multiply(camera.projectionMatrix(aspect, nearPlane, farPlane), camera.viewMatrix());
        for (double x : {box.min.x, box.max.x})
            for (double y : {box.min.y, box.max.y})
                for (double z : {box.min.z, box.max.z}) {
                    const Vec3 p = project(m, {x, y, z});
                    EXPECT_LE(std::fabs(p.x), 1.0);
                    EXPECT_LE(std::fabs(p.y), 1.0);
                    EXPECT_LE(std::fabs(p.z), 1.0);
                }
    }
}
