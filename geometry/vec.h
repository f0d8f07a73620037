// Points, boxes and the three orthographic views of a map.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace geometry {

struct Vec3 {
    double x = 0, y = 0, z = 0;

    friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend bool operator==(Vec3 a, Vec3 b) = default;
};

struct Vec2 {
    double x = 0, y = 0;
    friend bool operator==(Vec2 a, Vec2 b) = default;
};

// An axis-aligned box; empty until something is added.
struct Box3 {
    Vec3 min{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
             std::numeric_limits<double>::infinity()};
    Vec3 max{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
             -std::numeric_limits<double>::infinity()};

    bool empty() const { return min.x > max.x; }
    void add(Vec3 p) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
    void add(const Box3 &b) {
        if (b.empty()) return;
        add(b.min);
        add(b.max);
    }
    bool contains(Vec3 p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
    }
};

// A 2D box in the plane of one view.
struct Rect2 {
    double left = 0, top = 0, right = 0, bottom = 0; // left <= right, top <= bottom
    bool intersects(const Rect2 &o) const {
        return left <= o.right && o.left <= right && top <= o.bottom && o.top <= bottom;
    }
    bool contains(Vec2 p) const { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; }
    double width() const { return right - left; }
    double height() const { return bottom - top; }
};

// The editor's three 2D views. The plane coordinates grow the way the screen
// does (right, down): from above, X runs right and Y down (the engine's axes
// are left-handed, so +Y lies to the right of +X); from the front, X runs right
// and Z up; from the side, Y runs right and Z up.
enum class View { Top = 0, Front = 1, Side = 2 };
constexpr int kViewCount = 3;

// The views' names as the tool's options and the saved settings spell them.
inline const char *viewName(View view) {
    switch (view) {
    case View::Top: return "top";
    case View::Front: return "front";
    case View::Side: return "side";
    }
    return "top";
}

inline bool viewFromName(std::string_view name, View &view) {
    for (View v : {View::Top, View::Front, View::Side})
        if (name == viewName(v)) {
            view = v;
            return true;
        }
    return false;
}

inline Vec2 project(View view, Vec3 p) {
    switch (view) {
    case View::Top: return {p.x, p.y};
    case View::Front: return {p.x, -p.z};
    case View::Side: return {p.y, -p.z};
    }
    return {};
}

// The box's shadow in a view's plane.
inline Rect2 project(View view, const Box3 &b) {
    const Vec2 a = project(view, b.min), c = project(view, b.max);
    return {std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
}

} // namespace geometry
