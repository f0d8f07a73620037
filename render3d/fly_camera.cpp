/*
 * Keeps a camera's position, yaw, pitch and horizontal field of view, and turns them into the
 * vectors and matrices a renderer needs. Every change goes through setPosition, setAngles or
 * setFieldOfView, so move, turn and frame share their guards against values that are not finite or
 * are out of range. The view and projection matrices are column-major and are combined with
 * multiply, projection first.
 */
#include "fly_camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace render3d {
namespace {

constexpr double kRadians = std::numbers::pi / 180.0;

// Returns previous for NaN or an infinity, so a bad coordinate changes nothing; a finite one is
// held within plus or minus kReach, so 5e6 becomes 4194304.
double clampCoordinate(double value, double previous) {
    if (!std::isfinite(value)) return previous;
    return std::clamp(value, -FlyCamera::kReach, FlyCamera::kReach);
}

double dot(geometry::Vec3 a, geometry::Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
geometry::Vec3 scaled(geometry::Vec3 v, double s) { return {v.x * s, v.y * s, v.z * s}; }

} // namespace

void FlyCamera::setPosition(geometry::Vec3 p) {
    Position = {clampCoordinate(p.x, Position.x), clampCoordinate(p.y, Position.y), clampCoordinate(p.z, Position.z)};
}

void FlyCamera::setAngles(double yawDegrees, double pitchDegrees) {
    if (std::isfinite(yawDegrees)) {
        // fmod keeps the sign of its argument, so -30 comes back as -30 and is moved to 330 below;
        // 725 becomes 5.
        Yaw = std::fmod(yawDegrees, 360.0);
        if (Yaw < 0) Yaw += 360.0;
        if (Yaw >= 360.0) Yaw = 0; // fmod of a tiny negative number
    }
    if (std::isfinite(pitchDegrees)) Pitch = std::clamp(pitchDegrees, -kMaxPitch, kMaxPitch);
}

void FlyCamera::setFieldOfView(double degrees) {
    if (std::isfinite(degrees)) Fov = std::clamp(degrees, 10.0, 150.0);
}

geometry::Vec3 FlyCamera::forward() const {
    const double y = Yaw * kRadians, p = Pitch * kRadians;
    // Spherical to Cartesian: yaw 90 at pitch 0 gives (0, 1, 0), and pitch 30 at yaw 0 gives about
    // (0.87, 0, 0.5).
    return {std::cos(y) * std::cos(p), std::sin(y) * std::cos(p), std::sin(p)};
}

geometry::Vec3 FlyCamera::right() const {
    // Left-handed with Z up: +Y lies to the right of +X.
    const double y = Yaw * kRadians;
    return {-std::sin(y), std::cos(y), 0};
}

geometry::Vec3 FlyCamera::up() const {
    const double y = Yaw * kRadians, p = Pitch * kRadians;
    // The derivative of forward with respect to pitch, so it is perpendicular to forward and right
    // and equals world Z at pitch 0.
    return {-std::cos(y) * std::sin(p), -std::sin(y) * std::sin(p), std::cos(p)};
}

void FlyCamera::move(double ahead, double sideways, double upwards) {
    // Only the forward part follows pitch; right stays level and upwards is world Z, so moving
    // ahead while looking down also loses height.
    const geometry::Vec3 step = scaled(forward(), ahead) + scaled(right(), sideways) + geometry::Vec3{0, 0, upwards};
    setPosition(Position + step);
}

void FlyCamera::turn(double yawDegrees, double pitchDegrees) { setAngles(Yaw + yawDegrees, Pitch + pitchDegrees); }

void FlyCamera::frame(const geometry::Box3 &box, double aspect) {
    if (box.empty()) return;
    for (double v : {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z})
        if (!std::isfinite(v)) return;
    const geometry::Vec3 centre{(box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2, (box.min.z + box.max.z) / 2};
    const geometry::Vec3 half{(box.max.x - box.min.x) / 2, (box.max.y - box.min.y) / 2, (box.max.z - box.min.z) / 2};
    // Bounding sphere of the box, with a radius of at least 64 for flat or tiny boxes; half
    // extents (300, 400, 0) give radius 500.
    const double radius = std::max(std::sqrt(dot(half, half)), 64.0);
    // The narrower of the two fields of view decides.
    const double h = Fov * kRadians / 2;
    // Vertical half angle from the horizontal one: with Fov 90 and aspect 16/9, h is 45 degrees
    // and v about 29.4; an aspect under 1e-3 is raised to it.
    const double v = std::atan(std::tan(h) / std::max(aspect, 1e-3));
    // Distance at which the sphere just fits the narrower view: 500 / sin 29.4 degrees is about
    // 1020, backed off along forward from the centre.
    const double distance = radius / std::sin(std::min(h, v));
    setPosition(centre - scaled(forward(), distance));
}

Matrix4 FlyCamera::viewMatrix() const {
    const geometry::Vec3 r = right(), u = up(), f = forward();
    const geometry::Vec3 e = Position;
    // Rows: camera x = right, y = up, z = -forward; column-major storage.
    return {float(r.x), float(u.x), float(-f.x), 0,
            float(r.y), float(u.y), float(-f.y), 0,
            float(r.z), float(u.z), float(-f.z), 0,
            float(-dot(r, e)), float(-dot(u, e)), float(dot(f, e)), 1};
}

Matrix4 FlyCamera::projectionMatrix(double aspect, double nearPlane, double farPlane) const {
    aspect = std::isfinite(aspect) && aspect > 1e-3 ? aspect : 1.0;
    const double tanHalfH = std::tan(Fov * kRadians / 2);
    // Fov is horizontal, so x scales by 1/tan(h) and y by aspect times that: Fov 90 with aspect 2
    // gives sx 1 and sy 2.
    const double sx = 1 / tanHalfH, sy = aspect / tanHalfH;
    const double n = nearPlane, f = farPlane;
    return {float(sx), 0, 0, 0,
            0, float(sy), 0, 0,
            0, 0, float((f + n) / (n - f)), -1,
            0, 0, float(2 * f * n / (n - f)), 0};
}

void FlyCamera::depthRange(const geometry::Box3 &box, double &nearPlane, double &farPlane) const {
    double farthest = 1024;
    if (!box.empty()) {
        for (double x : {box.min.x, box.max.x})
            for (double y : {box.min.y, box.max.y})
                for (double z : {box.min.z, box.max.z}) {
                    const geometry::Vec3 d = geometry::Vec3{x, y, z} - Position;
                    const double length = std::sqrt(dot(d, d));
                    if (std::isfinite(length)) farthest = std::max(farthest, length);
                }
    }
    // Five percent past the farthest corner, capped at four times kReach (16777216); near then
    // follows as far / 100000 held within 1 and 16, so far 500000 gives near 5 and an empty box
    // gives near 1.
    farPlane = std::min(farthest * 1.05, kReach * 4);
    // A 24-bit depth buffer keeps about 1:100000 between near and far; walls
    // closer than a player's radius need no detail.
    nearPlane = std::clamp(farPlane / 100000.0, 1.0, 16.0);
}

Matrix4 multiply(const Matrix4 &a, const Matrix4 &b) {
    Matrix4 out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float sum = 0;
            // out at column c, row r sums a's row r times b's column c, so this is a times b and
            // multiply(projection, view) applies view to a point first.
            for (int k = 0; k < 4; ++k) sum += a[size_t(k * 4 + r)] * b[size_t(c * 4 + k)];
            out[size_t(c * 4 + r)] = sum;
        }
    return out;
}

} // namespace render3d
