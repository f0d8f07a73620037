// What both scene builders share: the polygon flags that decide materials
// and visibility, the material table, a polygon's triangles with their
// texture coordinates, and a brush's placement as a node transform.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "map_scene.h"
#include "transform.h"

namespace scene {

class TextureLibrary;

// Polygon flags (the engine's bits) that this builder reads.
namespace polyflag {
constexpr uint32_t Invisible = 0x00000001;
constexpr uint32_t Masked = 0x00000002;
constexpr uint32_t Translucent = 0x00000004;
constexpr uint32_t Modulated = 0x00000040;
constexpr uint32_t FakeBackdrop = 0x00000080;
constexpr uint32_t TwoSided = 0x00000100;
constexpr uint32_t Unlit = 0x00400000;
constexpr uint32_t Portal = 0x04000000;
} // namespace polyflag

// A surface that is never drawn: invisible, or a zone portal.
inline bool hiddenSurface(uint32_t flags) { return (flags & (polyflag::Invisible | polyflag::Portal)) != 0; }

// One material per texture and per set of drawing flags, in first-use order.
class MaterialTable {
public:
    MaterialTable(std::vector<Material> &materials, TextureLibrary &library) : materials_(materials), library_(library) {}
    // The material of a polygon: texture name ("" or "None" for none), the
    // package the map names ("" when unknown), whether the map package holds
    // it, and the polygon's flags.
    int32_t materialOf(const std::string &texture, const std::string &package, bool inMap, uint32_t flags);

private:
    std::vector<Material> &materials_;
    TextureLibrary &library_;
    std::map<std::tuple<std::string, std::string, int>, int32_t> index_;
    std::map<std::string, Material> resolved_; // texture facts by lower-case package.name, read once
};

// A polygon's texture mapping in the space of its vertices.
struct TextureMapping {
    geometry::Vec3 origin, u, v;
    double panU = 0, panV = 0;
};

struct Placement;

// Appends a convex polygon as a fan of triangles. corners and mapping are in
// the polygon's own space (a brush's, or the world's for the level);
// placement (null for none) carries the corners into the node's space.
// normalHint (may be zero) is the side the engine says the polygon faces;
// inward turns it round. Each triangle's corners run so that (b-a)x(c-a) on
// the engine's numbers points along its normal. width/height divide the
// texture coordinates (0: left in texels). False with why set, nothing
// appended, for a polygon of fewer than 3 corners, a coordinate that is not
// finite, or no area.
bool appendPolygon(Primitive &primitive, const std::vector<geometry::Vec3> &corners, const Placement *placement,
                   geometry::Vec3 normalHint, const TextureMapping &mapping, uint32_t width, uint32_t height,
                   bool inward, uint32_t surfaceSlot, std::string &why);

// A brush's placement. Without a post-scale or a sheer the node carries
// location, rotation and main scale, and local() leaves only the pivot to
// the vertices; otherwise the whole transform is baked and the node carries
// the location alone.
struct Placement {
    explicit Placement(const geometry::BrushTransform &transform);
    geometry::Vec3 local(geometry::Vec3 p) const;
    void place(Node &node) const;

    geometry::BrushTransform transform;
    geometry::BrushTransform::Prepared prepared;
    bool baked = false;
};

// The quaternion (x, y, z, w) of a rotator, in the engine's frame.
std::array<double, 4> quaternionOf(const geometry::Rotator &rotator);

// Polygons left out, counted by where and why; reported as one note each.
class SkippedPolygons {
public:
    void add(const std::string &where, const std::string &why) { ++counts_[{where, why}]; }
    void report(std::vector<std::string> &notes) const;

private:
    std::map<std::pair<std::string, std::string>, int> counts_;
};

// Bounds of every vertex and actor location; done once the nodes are built.
void finishScene(Scene &scene);

// The notes list gains text once.
void noteOnce(std::vector<std::string> &notes, const std::string &text);

// Light colour and radius of an actor from its property texts (LightHue,
// LightSaturation, LightBrightness, LightRadius; the engine's defaults where absent).
struct LightFacts {
    double hue = 0, saturation = 255, brightness = 64, radius = 64;
};
void setLight(Node &node, const LightFacts &facts);

} // namespace scene
