/*
 * Turns the engine's polygons into triangle data for scene nodes. Builders call
 * MaterialTable::materialOf for a polygon's texture and flags, then appendPolygon to check it,
 * orient it, place it and add it to that material's Primitive. Placement decides how much of a
 * brush transform the node carries and how much is baked into the vertices. worldPosition applies
 * a node's scale, rotation and translation in that order. finishScene runs once, after every node
 * is built: it replaces node transforms and light values that are not finite numbers, then grows
 * the scene bounds.
 */
#include "scene_polygons.h"

#include <algorithm>
#include <cmath>

#include "text_bytes.h"
#include "texture_library.h"

namespace scene {

using geometry::Vec3;

namespace {

Vec3 scaled(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
bool finite(Vec3 a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

// The polygon's area-weighted normal (Newell's sum) on the engine's numbers:
// along (b-a)x(c-a) for corners in their stored order.
Vec3 newell(const std::vector<Vec3> &p) {
    Vec3 n;
    for (size_t i = 0; i < p.size(); ++i) {
        // The modulo wraps the last corner back to the first, so every edge of the closed polygon
        // is summed. Example: for (0,0,0), (1,0,0), (0,1,0) only the edge (1,0,0)->(0,1,0) adds to
        // z, giving (0,0,1), whose length is twice the triangle's area of 0.5.
        const Vec3 &a = p[i], &b = p[(i + 1) % p.size()];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

// The order of the tests sets which flag wins when several are set. A polygon flagged both Masked
// and Translucent gets Translucent, and Modulated beats both.
Blend blendOf(uint32_t flags) {
    if (flags & polyflag::Modulated) return Blend::Modulated;
    if (flags & polyflag::Translucent) return Blend::Translucent;
    if (flags & polyflag::Masked) return Blend::Masked;
    return Blend::Opaque;
}

} // namespace

void noteOnce(std::vector<std::string> &notes, const std::string &text) {
    // A linear search over the whole list, so a repeated text is kept only on its first call.
    if (std::find(notes.begin(), notes.end(), text) == notes.end()) notes.push_back(text);
}

int32_t MaterialTable::materialOf(const std::string &texture, const std::string &package, bool inMap, uint32_t flags) {
    // Empty and "None" (any case) both mean no texture. Such a material keeps Material's defaults
    // apart from its drawing flags, and the library is never asked about it.
    const bool none = texture.empty() || corvane::sameWithoutCase(texture, "None");
    const Blend blend = blendOf(flags);
    const bool unlit = (flags & polyflag::Unlit) != 0, twoSided = (flags & polyflag::TwoSided) != 0;
    // Packs blend, unlit (8) and two-sided (16) into one key part. The same texture drawn two ways
    // therefore gets two materials: for example, one plain and one Unlit|TwoSided.
    const int drawing = int(blend) | (unlit ? 8 : 0) | (twoSided ? 16 : 0);
    // Textures held by the map all share one package key, whatever package argument is passed.
    const std::string packageKey = corvane::lowerAscii(inMap ? std::string("\x01map") : package);
    const auto key = std::make_tuple(none ? std::string() : corvane::lowerAscii(texture), packageKey, drawing);
    if (auto it = index_.find(key); it != index_.end()) return it->second;

    Material material;
    if (!none) {
        // resolved_ is keyed by package and name only, not by flags. library_.resolve therefore
        // runs once per texture, and each flag combination copies the facts it read before setting
        // its own blend, unlit and twoSided.
        const std::string factsKey = packageKey + "." + std::get<0>(key);
        auto facts = resolved_.find(factsKey);
        if (facts == resolved_.end()) {
            Material read;
            read.texture = texture;
            library_.resolve(read, package, inMap);
            facts = resolved_.emplace(factsKey, std::move(read)).first;
        }
        material = facts->second;
    }
    material.blend = blend;
    material.unlit = unlit;
    material.twoSided = twoSided;
    // The index is the material's position in the shared materials vector. push_back may
    // reallocate that vector, so callers must take references into it only after this call
    // returns.
    const auto index = int32_t(materials_.size());
    materials_.push_back(std::move(material));
    index_.emplace(key, index);
    return index;
}

bool appendPolygon(Primitive &primitive, const std::vector<Vec3> &corners, const Placement *placement, Vec3 normalHint,
                   const TextureMapping &mapping, uint32_t width, uint32_t height, bool inward, uint32_t surfaceSlot,
                   std::string &why) {
    if (corners.size() < 3) {
        why = "fewer than 3 corners";
        return false;
    }
    for (const Vec3 &c : corners)
        if (!finite(c)) {
            why = "a corner that is not a number";
            return false;
        }
    if (!finite(mapping.origin) || !finite(mapping.u) || !finite(mapping.v) || !std::isfinite(mapping.panU) ||
        !std::isfinite(mapping.panV)) {
        why = "a texture mapping that is not a number";
        return false;
    }
    // The checks run on the stored corners before any placement. The later checks repeat them on
    // the placed corners, because a placement can flatten the polygon or overflow its numbers.
    const Vec3 stored = newell(corners);
    const double area2 = std::sqrt(dot(stored, stored));
    // The negated test also rejects NaN. The threshold applies to twice the area, as Newell's sum
    // gives it.
    if (!(area2 > 1e-9)) {
        why = "no area";
        return false;
    }
    // The stored order faces the hint unless the hint says otherwise.
    bool reverse = finite(normalHint) && dot(stored, normalHint) < 0;
    // Subtract brushes pass inward, so their faces turn towards the brush's inside after the hint
    // has been applied.
    if (inward) reverse = !reverse;

    std::vector<Vec3> local(corners.size());
    for (size_t i = 0; i < corners.size(); ++i) {
        const size_t from = reverse ? corners.size() - 1 - i : i;
        // Reversing while copying means local[0] is the stored last corner when reverse is set.
        // Placement only changes positions, not the order.
        local[i] = placement ? placement->local(corners[from]) : corners[from];
        if (!finite(local[i])) {
            why = "a corner that is not a number once placed";
            return false;
        }
    }
    // The normal comes from the placed corners, so it lies in the node's space even when the
    // placement rotates, scales or shears.
    Vec3 n = newell(local);
    const double length = std::sqrt(dot(n, n));
    if (!(length > 0) || !std::isfinite(length)) {
        why = "no area once placed";
        return false;
    }
    n = scaled(n, 1.0 / length);

    // A zero width or height leaves coordinates in texels. Example: with width 256, a corner where
    // dot(d, u) is 96 and panU is 32 gets u = 0.5.
    const double du = width ? 1.0 / width : 1.0, dv = height ? 1.0 / height : 1.0;
    // Positions are stored as three floats per vertex, so this is the index of the first new
    // vertex.
    const auto base = uint32_t(primitive.positions.size() / 3);
    for (size_t i = 0; i < local.size(); ++i) {
        // UVs are taken from the unplaced corners, in the same possibly reversed order, because
        // the mapping lives in the polygon's own space.
        const Vec3 &p = corners[reverse ? corners.size() - 1 - i : i];
        const Vec3 d = p - mapping.origin;
        const double u = (dot(d, mapping.u) + mapping.panU) * du;
        const double v = (dot(d, mapping.v) + mapping.panV) * dv;
        primitive.positions.insert(primitive.positions.end(),
                                   {float(local[i].x), float(local[i].y), float(local[i].z)});
        primitive.normals.insert(primitive.normals.end(), {float(n.x), float(n.y), float(n.z)});
        primitive.uvs.insert(primitive.uvs.end(), {float(u), float(v)});
    }
    // A fan from the first corner: n corners give n-2 triangles. Four corners give (0,1,2) and
    // (0,2,3), and each triangle is tagged with surfaceSlot.
    for (uint32_t i = 1; i + 1 < local.size(); ++i) {
        primitive.indices.insert(primitive.indices.end(), {base, base + i, base + i + 1});
        primitive.surface.push_back(surfaceSlot);
    }
    return true;
}

namespace {

bool plainScale(const geometry::Scale &s) {
    // A sheer only changes anything when an axis is named and its rate is nonzero.
    return s.sheerAxis == geometry::SheerAxis::None || s.sheerRate == 0;
}

} // namespace

Placement::Placement(const geometry::BrushTransform &t) : transform(t), prepared(t.prepared()) {
    // The node can carry a plain main scale but nothing more. Any post-scale other than 1,1,1, or
    // a sheer in either scale, bakes the whole transform into the vertices.
    const bool postIdentity = t.postScale.factor == Vec3{1, 1, 1} && plainScale(t.postScale);
    baked = !postIdentity || !plainScale(t.mainScale);
}

Vec3 Placement::local(Vec3 p) const {
    // When baked, the full transform is applied, and then the location and post-pivot that place()
    // gives the node are taken back off. Otherwise only the pre-pivot is removed, leaving rotation
    // and main scale to the node.
    if (baked) return prepared.apply(p) - (transform.location + transform.postPivot);
    return p - transform.prePivot;
}

void Placement::place(Node &node) const {
    node.translation = transform.location + transform.postPivot;
    // A baked placement leaves the node's rotation and scale as they are on a new node.
    if (baked) return;
    node.rotation = quaternionOf(transform.rotation);
    node.scale = transform.mainScale.factor;
}

std::array<double, 4> quaternionOf(const geometry::Rotator &rotator) {
    // A zero rotator returns the identity quaternion without building a matrix.
    if (rotator.pitch == 0 && rotator.yaw == 0 && rotator.roll == 0) return {0, 0, 0, 1};
    const geometry::Matrix3 r = geometry::rotationMatrix(rotator);
    const auto &m = r.m;
    double x, y, z, w;
    const double trace = m[0][0] + m[1][1] + m[2][2];
    // The branch divides by the largest of trace, m00, m11 and m22, which keeps s away from zero.
    // The result is normalised at the end to absorb rounding.
    if (trace > 0) {
        const double s = 2 * std::sqrt(trace + 1);
        w = s / 4;
        x = (m[2][1] - m[1][2]) / s;
        y = (m[0][2] - m[2][0]) / s;
        z = (m[1][0] - m[0][1]) / s;
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const double s = 2 * std::sqrt(1 + m[0][0] - m[1][1] - m[2][2]);
        w = (m[2][1] - m[1][2]) / s;
        x = s / 4;
        y = (m[0][1] + m[1][0]) / s;
        z = (m[0][2] + m[2][0]) / s;
    } else if (m[1][1] > m[2][2]) {
        const double s = 2 * std::sqrt(1 + m[1][1] - m[0][0] - m[2][2]);
        w = (m[0][2] - m[2][0]) / s;
        x = (m[0][1] + m[1][0]) / s;
        y = s / 4;
        z = (m[1][2] + m[2][1]) / s;
    } else {
        const double s = 2 * std::sqrt(1 + m[2][2] - m[0][0] - m[1][1]);
        w = (m[1][0] - m[0][1]) / s;
        x = (m[0][2] + m[2][0]) / s;
        y = (m[1][2] + m[2][1]) / s;
        z = s / 4;
    }
    const double n = std::sqrt(x * x + y * y + z * z + w * w);
    return {x / n, y / n, z / n, w / n};
}

void setLight(Node &node, const LightFacts &f) {
    // Hue 0..255 round the colour wheel; saturation 255 is white, 0 the pure hue.
    const double h = std::fmod(std::max(0.0, f.hue), 256.0) / 256.0 * 6.0;
    const double s = 1.0 - std::clamp(f.saturation, 0.0, 255.0) / 255.0;
    const int sector = int(h) % 6;
    const double frac = h - std::floor(h);
    const double p = 1 - s, q = 1 - s * frac, t = 1 - s * (1 - frac);
    double r = 1, g = 1, b = 1;
    switch (sector) {
    case 0: r = 1, g = t, b = p; break;
    case 1: r = q, g = 1, b = p; break;
    case 2: r = p, g = 1, b = t; break;
    case 3: r = p, g = q, b = 1; break;
    case 4: r = t, g = p, b = 1; break;
    default: r = 1, g = p, b = q; break;
    }
    node.lightColour = {float(r), float(g), float(b)};
    // Brightness 0..255 becomes 0..1, so the default of 64 gives about 0.251.
    node.lightBrightness = float(std::clamp(f.brightness, 0.0, 255.0) / 255.0);
    // The engine's reach: 25 world units per step of LightRadius, plus one step.
    node.lightRadius = float(25.0 * (std::clamp(f.radius, 0.0, 255.0) + 1.0));
}

} // namespace scene

namespace scene {

void SkippedPolygons::report(std::vector<std::string> &notes) const {
    // One note per (where, why) pair, in the map's sorted key order. Example: "level: 3 polygons
    // left out (no area)".
    for (const auto &[key, count] : counts_)
        notes.push_back(key.first + ": " + std::to_string(count) + (count == 1 ? " polygon" : " polygons") +
                        " left out (" + key.second + ")");
}

geometry::Vec3 worldPosition(const Node &node, geometry::Vec3 p) {
    // Scale first, then rotation, then translation, in the order in which a node's transform
    // applies to its local vertices.
    p = {p.x * node.scale.x, p.y * node.scale.y, p.z * node.scale.z};
    const auto [x, y, z, w] = node.rotation;
    // v' = v + 2w (q x v) + 2 q x (q x v)
    const Vec3 q{x, y, z};
    auto cross = [](Vec3 a, Vec3 b) { return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; };
    const Vec3 t = cross(q, p);
    const Vec3 t2{2 * t.x, 2 * t.y, 2 * t.z};
    const Vec3 r = p + Vec3{w * t2.x, w * t2.y, w * t2.z} + cross(q, t2);
    return r + node.translation;
}

void finishScene(Scene &scene) {
    // Bounds are reset, so a second call starts again from the current nodes.
    scene.bounds = {};
    for (Node &node : scene.nodes) {
        // A placement that is not a number (a broken package) puts the node at the origin.
        const auto &q = node.rotation;
        const bool rotationFinite = std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2]) &&
                                    std::isfinite(q[3]) && (q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) > 0.5;
        const bool scaleUsable = finite(node.scale) && node.scale.x != 0 && node.scale.y != 0 && node.scale.z != 0;
        if (!finite(node.translation) || !rotationFinite || !scaleUsable) {
            // A bad translation alone keeps the geometry: local vertices are still valid, and only
            // the node moves to the origin. A bad rotation or scale drops the polygons and their
            // surface lists together, so the lists stay the same length.
            if (!node.primitives.empty() && (!rotationFinite || !scaleUsable)) {
                // Local vertices are only meaningful with their rotation and scale.
                node.primitives.clear();
                node.surfaces.clear();
                node.surfaceActors.clear();
                scene.notes.push_back("actor " + node.name + ": its rotation or scale is not usable: its brush is left out");
            } else {
                scene.notes.push_back("actor " + node.name + ": its placement is not a number: placed at the origin");
            }
            // Only the parts that failed are reset. A node with a bad scale but a good translation
            // keeps its translation.
            if (!finite(node.translation)) node.translation = {};
            if (!rotationFinite) node.rotation = {0, 0, 0, 1};
            if (!scaleUsable) node.scale = {1, 1, 1};
        }
        // Any light value that is not a finite number switches the light off, with brightness and
        // radius 0, and resets its colour to white.
        if (!std::isfinite(node.lightRadius) || !std::isfinite(node.lightBrightness) ||
            !std::isfinite(node.lightColour[0]) || !std::isfinite(node.lightColour[1]) ||
            !std::isfinite(node.lightColour[2])) {
            node.lightRadius = 0;
            node.lightBrightness = 0;
            node.lightColour = {1, 1, 1};
        }
    }
    for (const Node &node : scene.nodes) {
        // A node with no polygons, such as an actor or an empty brush, adds its location. Every
        // other node adds each of its vertices, placed in the world.
        if (node.primitives.empty()) scene.bounds.add(node.translation);
        for (const Primitive &p : node.primitives)
            for (size_t i = 0; i + 2 < p.positions.size(); i += 3)
                scene.bounds.add(worldPosition(node, {p.positions[i], p.positions[i + 1], p.positions[i + 2]}));
    }
}

} // namespace scene
