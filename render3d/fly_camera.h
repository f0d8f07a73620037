// A flying camera in the engine's frame (left-handed, Z up, world units):
// yaw 0 looks along +X and turns towards +Y, pitch up is positive, both in
// degrees. It never holds a coordinate that is not a number or lies beyond
// the world's reach, whatever it is asked to do.
#pragma once

#include <array>

#include "vec.h"

namespace render3d {

// 4x4 matrix, column-major as OpenGL takes it.
using Matrix4 = std::array<float, 16>;

class FlyCamera {
public:
    // Farthest a camera may stand from the origin on any axis.
    static constexpr double kReach = 1048576.0 * 4;
    static constexpr double kMaxPitch = 89.0;

    geometry::Vec3 position() const { return Position; }
    double yaw() const { return Yaw; }
    double pitch() const { return Pitch; }
    // Horizontal field of view in degrees.
    double fieldOfView() const { return Fov; }

    // Each setter keeps the camera valid: a coordinate that is not finite
    // leaves that coordinate as it was, one beyond reach is clamped, yaw is
    // brought into [0, 360) and pitch into +-kMaxPitch.
    void setPosition(geometry::Vec3 p);
    void setAngles(double yawDegrees, double pitchDegrees);
    void setFieldOfView(double degrees);

    // Unit vectors of where the camera looks, its right and its up.
    geometry::Vec3 forward() const;
    geometry::Vec3 right() const;
    geometry::Vec3 up() const;

    // Moves by amounts along forward, right and world up (Z).
    void move(double ahead, double sideways, double upwards);
    // Turns by the given degrees (yaw right, pitch up).
    void turn(double yawDegrees, double pitchDegrees);
    // Stands back from box along the current direction so that all of it is
    // in view; an empty or not finite box leaves the camera where it is.
    void frame(const geometry::Box3 &box, double aspect);

    // World to camera space in OpenGL's convention (looking down -Z, Y up).
    Matrix4 viewMatrix() const;
    // Perspective for a picture of the given aspect (width / height) and depth range.
    Matrix4 projectionMatrix(double aspect, double nearPlane, double farPlane) const;
    // A depth range that holds box as seen from here: near small enough for
    // walls close by, far beyond the box's farthest corner.
    void depthRange(const geometry::Box3 &box, double &nearPlane, double &farPlane) const;

private:
    geometry::Vec3 Position;
    double Yaw = 0, Pitch = 0, Fov = 90;
};

Matrix4 multiply(const Matrix4 &a, const Matrix4 &b);

} // namespace render3d
