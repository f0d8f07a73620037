// The scene of a map package: the level's compiled geometry as one node,
// brush actors outside it (movers) as nodes of their own, every other actor
// as an empty node.
#include <charconv>
#include <cstring>

#include "include_utpackage.h"
#include "map_geometry.h"
#include "map_level.h"
#include "map_objects.h"
#include "map_scene.h"
#include "scene_polygons.h"
#include "text_bytes.h"
#include "texture_library.h"

namespace scene {

using geometry::Vec3;

namespace {

// Only properties whose Index is negative are considered, and names are compared ignoring letter
// case. The first match wins. Null means absent, and each caller then uses its own default.
const std::string *propertyText(const pkg::MapActor &actor, const char *name) {
    for (const pkg::MapProperty &p : actor.Properties)
        if (p.Index < 0 && corvane::sameWithoutCase(p.Name, name)) return &p.Value;
    return nullptr;
}

// The number after "key=" in a property text such as (X=1.0,Y=2.0,Z=3.0),
// where key starts the text or follows '(' or ','; fallback when absent.
double fieldOf(const std::string &text, const char *key, double fallback) {
    const size_t length = std::strlen(key);
    // Each occurrence of key is tried in turn. One preceded by anything but '(' or ',', such as
    // the X inside "MaxX", or one not followed by '=', is passed over. Example: for "Y" in
    // (X=1.0,Y=2.0), at is 7, text[6] is ',' and text[8] is '=', so parsing starts at "2.0".
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        if (at > 0 && text[at - 1] != '(' && text[at - 1] != ',') continue;
        if (at + length >= text.size() || text[at + length] != '=') continue;
        const char *begin = text.data() + at + length + 1, *end = text.data() + text.size();
        // from_chars does not accept a leading '+', so it is stepped over here.
        if (begin < end && *begin == '+') ++begin;
        double value = fallback;
        // The first occurrence that is placed correctly settles the result: if its number does not
        // parse, the fallback is returned without looking for another occurrence.
        if (std::from_chars(begin, end, value).ec == std::errc()) return value;
        return fallback;
    }
    return fallback;
}

// The whole property text is parsed as one number. from_chars stops at the first character that is
// not part of a number, so trailing text is ignored. A missing or unparsable text gives the
// fallback.
double numberProperty(const pkg::MapActor &actor, const char *name, double fallback) {
    const std::string *text = propertyText(actor, name);
    if (text == nullptr) return fallback;
    double value = fallback;
    const char *begin = text->data(), *end = text->data() + text->size();
    if (begin < end && *begin == '+') ++begin;
    if (std::from_chars(begin, end, value).ec != std::errc()) return fallback;
    return value;
}

Vec3 vectorProperty(const pkg::MapActor &actor, const char *name, Vec3 fallback) {
    const std::string *text = propertyText(actor, name);
    if (text == nullptr) return fallback;
    // Each component falls back on its own, so a text with only Z=5 keeps fallback.x and
    // fallback.y.
    return {fieldOf(*text, "X", fallback.x), fieldOf(*text, "Y", fallback.y), fieldOf(*text, "Z", fallback.z)};
}

geometry::Scale scaleProperty(const pkg::MapActor &actor, const char *name) {
    geometry::Scale s;
    const std::string *text = propertyText(actor, name);
    // With no property the Scale keeps its defaults. A present text defaults each factor to 1 and
    // the sheer rate to 0.
    if (text == nullptr) return s;
    s.factor = {fieldOf(*text, "X", 1), fieldOf(*text, "Y", 1), fieldOf(*text, "Z", 1)};
    s.sheerRate = fieldOf(*text, "SheerRate", 0);
    static constexpr std::pair<const char *, geometry::SheerAxis> kAxes[] = {
        {"SHEER_XY", geometry::SheerAxis::XY}, {"SHEER_XZ", geometry::SheerAxis::XZ},
        {"SHEER_YX", geometry::SheerAxis::YX}, {"SHEER_YZ", geometry::SheerAxis::YZ},
        {"SHEER_ZX", geometry::SheerAxis::ZX}, {"SHEER_ZY", geometry::SheerAxis::ZY}};
    // The loop does not stop at a match, so if several axis names appear, the last one in this
    // list wins. If none appears, the axis keeps its default.
    for (const auto &[axisName, axis] : kAxes)
        if (text->find(axisName) != std::string::npos) s.sheerAxis = axis;
    return s;
}

geometry::BrushTransform transformOf(const pkg::MapActor &actor) {
    geometry::BrushTransform t;
    // Location comes from the actor's own field, not from a property text. Missing pivots default
    // to zero.
    t.location = {actor.Location.X, actor.Location.Y, actor.Location.Z};
    t.prePivot = vectorProperty(actor, "PrePivot", {});
    t.postPivot = vectorProperty(actor, "PostPivot", {});
    // Rotation stays as default-constructed unless the property exists. Within it, each of Pitch,
    // Yaw and Roll defaults to 0.
    if (const std::string *r = propertyText(actor, "Rotation"))
        t.rotation = {fieldOf(*r, "Pitch", 0), fieldOf(*r, "Yaw", 0), fieldOf(*r, "Roll", 0)};
    t.mainScale = scaleProperty(actor, "MainScale");
    t.postScale = scaleProperty(actor, "PostScale");
    return t;
}

Vec3 vec(const pkg::MapVector &v) { return {v.X, v.Y, v.Z}; }

std::string csgOf(const pkg::MapActor &actor) {
    const std::string *op = propertyText(actor, "CsgOper");
    // A missing CsgOper, or any value other than the two tested, counts as "Add".
    if (op == nullptr) return "Add";
    if (corvane::sameWithoutCase(*op, "CSG_Subtract")) return "Subtract";
    if (corvane::sameWithoutCase(*op, "CSG_Active")) return "Builder";
    return "Add";
}

// Package and name of a texture reference: the outermost package of an
// import, the map itself for an export.
struct TextureRef {
    // Both fields are empty for reference 0, which means no texture.
    std::string name, package;
    // Positive references are exports of the map package itself.
    bool inMap = false;
};

// Turns one read map level into scene nodes. Construct it, then call run() once: run() empties the
// level's geometry and reads the actor facts that the constructor saved.
class PackageBuilder {
public:
    // library_ is declared before materials_, so it already exists when materials_ receives a
    // reference to it.
    PackageBuilder(pkg::TPackageUT &file, pkg::MapLevel &level, const TextureSearch &search, const std::string &path,
                   Scene &scene)
        : file_(file), level_(level), scene_(scene), library_(search, path, scene.notes),
          materials_(scene.materials, library_) {
        // Maps each actor's export number to its position in level.Actors; surfaces of the
        // compiled level use it to name their actor. With a duplicate export number, emplace keeps
        // the first.
        for (size_t i = 0; i < level.Actors.size(); ++i) actorOfExport_.emplace(level.Actors[i].Export, int32_t(i));
        // What the nodes need of each actor's properties; the texts, most of
        // a level's memory, go before the scene is built.
        facts_.reserve(level.Actors.size());
        // facts_[i] lines up with Actors[i]. Since each actor's Properties are emptied here, every
        // property the nodes need must be read in this loop; propertyText finds nothing
        // afterwards.
        for (pkg::MapActor &actor : level.Actors) {
            ActorFacts f;
            f.transform = transformOf(actor);
            f.csg = csgOf(actor);
            // Only lights read the four light properties. Missing ones keep LightFacts' defaults.
            f.light = geometry::familyOf(actor.ClassName) == geometry::ActorFamily::Light;
            if (f.light) {
                f.lighting.hue = numberProperty(actor, "LightHue", f.lighting.hue);
                f.lighting.saturation = numberProperty(actor, "LightSaturation", f.lighting.saturation);
                f.lighting.brightness = numberProperty(actor, "LightBrightness", f.lighting.brightness);
                f.lighting.radius = numberProperty(actor, "LightRadius", f.lighting.radius);
            }
            facts_.push_back(std::move(f));
            // Swapping with an empty vector gives up the capacity, which clear() would keep.
            std::vector<pkg::MapProperty>().swap(actor.Properties);
        }
    }

    void run() {
        // Warnings from the map reader come first in the notes, ahead of skipped-polygon reports
        // and finishScene's notes.
        for (const std::string &w : level_.Warnings) scene_.notes.push_back("map reader: " + w);
        if (level_.HasGeometry) {
            levelNode();
            // This must follow levelNode(), which reads the geometry by reference.
            level_.Geometry = pkg::MapModel(); // done with: its memory goes before the actors'
        } else
            scene_.notes.push_back("the level has no compiled geometry: its brushes are exported one by one");
        // Actor nodes come after the level node, so when the level has geometry it is scene node
        // 0.
        for (size_t i = 0; i < level_.Actors.size(); ++i) actorNode(int32_t(i));
        skipped_.report(scene_.notes);
        finishScene(scene_);
    }

private:
    TextureRef textureRef(int32_t ref) {
        // Results are cached per reference, so each reference is looked up in the package only
        // once. A copy of the cached entry is returned.
        auto it = refs_.find(ref);
        if (it != refs_.end()) return it->second;
        TextureRef t;
        if (ref != 0) {
            t.name = pkg::mapread::nameOfRef(file_, ref);
            t.inMap = ref > 0;
            const std::string path = pkg::mapread::pathOfRef(file_, ref);
            // Only the part before the first '.' is kept. A path with no '.' is kept whole,
            // because find returns npos.
            t.package = path.substr(0, path.find('.'));
        }
        return refs_.emplace(ref, t).first->second;
    }

    int32_t materialOf(int32_t ref, uint32_t flags) {
        const TextureRef t = textureRef(ref);
        return materials_.materialOf(t.name, t.package, t.inMap, flags);
    }

    // The primitive of a material in node, made on first use.
    static Primitive &primitiveOf(Node &node, std::map<int32_t, size_t> &slots, int32_t material) {
        // slots maps a material to its primitive's position in node.primitives, so each material
        // gets one primitive per node. A position is stored rather than a pointer because
        // emplace_back may reallocate the vector.
        auto [it, added] = slots.emplace(material, node.primitives.size());
        if (added) {
            node.primitives.emplace_back();
            node.primitives.back().material = material;
        }
        return node.primitives[it->second];
    }

    void levelNode() {
        const pkg::MapModel &model = level_.Geometry;
        Node node;
        node.kind = NodeKind::Level;
        node.name = "Level";
        node.className = "Level";
        // Local to this node, since positions in node.primitives only mean something within one
        // node.
        std::map<int32_t, size_t> primitives;
        std::map<int32_t, uint32_t> surfaceSlots;
        // -2 marks a surface whose material has not been looked up yet; materialOf returns only
        // positions in the materials vector, which are 0 or more.
        std::vector<int32_t> surfaceMaterial(model.Surfaces.size(), -2);
        // Each material's room, counted first: the level is most of a scene,
        // and vectors grown by doubling would hold up to twice what it needs.
        std::map<int32_t, std::pair<size_t, size_t>> room; // corners, triangles
        // First pass: counts room per material and looks materials up, which sets the order of the
        // material table. Example: a 5-corner polygon adds 5 corners and 3 triangles. Polygons
        // with fewer than 3 corners are skipped here, which also keeps VertexCount - 2u from
        // wrapping.
        for (const pkg::MapBspNode &bsp : model.Nodes) {
            const pkg::MapBspSurface &surface = model.Surfaces[size_t(bsp.Surface)];
            if (hiddenSurface(surface.PolyFlags) || bsp.VertexCount < 3) continue;
            int32_t &material = surfaceMaterial[size_t(bsp.Surface)];
            if (material == -2) material = materialOf(surface.Texture, surface.PolyFlags);
            room[material].first += bsp.VertexCount;
            room[material].second += bsp.VertexCount - 2u;
        }
        for (const auto &[material, count] : room) {
            Primitive &p = primitiveOf(node, primitives, material);
            // Three floats per corner for positions and normals, two for UVs, three indices and
            // one surface tag per triangle.
            p.positions.reserve(count.first * 3);
            p.normals.reserve(count.first * 3);
            p.uvs.reserve(count.first * 2);
            p.indices.reserve(count.second * 3);
            p.surface.reserve(count.second);
        }
        std::vector<Vec3> corners;
        std::string why;
        // Second pass: builds the triangles. A node's corners are VertexCount consecutive entries
        // of Verts from VertPool, each pointing into Points.
        for (const pkg::MapBspNode &bsp : model.Nodes) {
            const pkg::MapBspSurface &surface = model.Surfaces[size_t(bsp.Surface)];
            if (hiddenSurface(surface.PolyFlags)) continue;
            corners.clear();
            for (int k = 0; k < bsp.VertexCount; ++k)
                corners.push_back(vec(model.Points[size_t(model.Verts[size_t(bsp.VertPool + k)].Point)]));
            int32_t &material = surfaceMaterial[size_t(bsp.Surface)];
            if (material == -2) material = materialOf(surface.Texture, surface.PolyFlags);
            // The reference is taken after materialOf, because materialOf can grow
            // scene_.materials and move its elements.
            const Material &m = scene_.materials[size_t(material)];
            TextureMapping mapping{vec(model.Points[size_t(surface.Base)]), vec(model.Vectors[size_t(surface.TextureU)]),
                                   vec(model.Vectors[size_t(surface.TextureV)]), double(surface.PanU),
                                   double(surface.PanV)};
            // Several BSP nodes can share one surface. A surface gets a slot, its position in
            // node.surfaces, on its first polygon, and its triangles are tagged with that slot.
            auto [slot, added] = surfaceSlots.emplace(bsp.Surface, uint32_t(node.surfaces.size()));
            Primitive &primitive = primitiveOf(node, primitives, material);
            // No placement: the level's vertices are already in world space. No inward flip
            // applies.
            if (!appendPolygon(primitive, corners, nullptr, vec(model.Vectors[size_t(surface.Normal)]), mapping,
                               m.width, m.height, false, slot->second, why)) {
                skipped_.add("level", why);
                // A new slot for a polygon that was rejected is given back. node.surfaces has not
                // grown, so the next surface that is kept gets the same number.
                if (added) surfaceSlots.erase(slot);
                continue;
            }
            if (added) {
                node.surfaces.push_back(bsp.Surface);
                auto actor = actorOfExport_.find(surface.Actor);
                // -1 when the surface's actor export is not an actor of this level.
                node.surfaceActors.push_back(actor != actorOfExport_.end() ? actor->second : -1);
            }
        }
        // Removes primitives that were set up in the first pass but whose polygons were all
        // rejected.
        dropEmpty(node);
        scene_.nodes.push_back(std::move(node));
    }

    static void dropEmpty(Node &node) {
        std::erase_if(node.primitives, [](const Primitive &p) { return p.indices.empty(); });
    }

    void actorNode(int32_t index) {
        const pkg::MapActor &actor = level_.Actors[size_t(index)];
        Node node;
        node.name = actor.Name;
        node.className = actor.ClassName;
        node.actor = index;
        const ActorFacts &facts = facts_[size_t(index)];
        const geometry::BrushTransform &transform = facts.transform;
        const bool levelBrush = corvane::sameWithoutCase(actor.ClassName, "Brush");
        // While the level has compiled geometry, actors of class Brush are already part of it and
        // are skipped. Other brush actors, such as movers, always get their own node. Without
        // geometry, every brush actor does.
        if (actor.Brush >= 0 && (!levelBrush || !level_.HasGeometry)) {
            // Any class whose lower-case name contains "mover" counts as a mover.
            const bool mover = corvane::lowerAscii(actor.ClassName).find("mover") != std::string::npos;
            node.kind = mover ? NodeKind::Mover : NodeKind::Brush;
            // The first actor of class Brush is labelled "Builder" whatever its CsgOper says.
            node.csg = levelBrush && index == firstBrush() ? "Builder" : facts.csg;
            // Subtract brushes are built with their faces turned inward.
            brushGeometry(node, level_.Brushes[size_t(actor.Brush)], Placement(transform), node.csg == "Subtract");
        } else if (actor.Brush >= 0) {
            return; // a part of the compiled level
        } else {
            // Actors without a brush carry only location and rotation; their node's scale is left
            // as it is.
            node.kind = NodeKind::Actor;
            node.translation = transform.location;
            node.rotation = quaternionOf(transform.rotation);
            if (facts.light) setLight(node, facts.lighting);
        }
        scene_.nodes.push_back(std::move(node));
    }

    int32_t firstBrush() {
        // -2 means not yet searched and -1 means no Brush actor, so the search runs at most once.
        if (firstBrush_ == -2) {
            firstBrush_ = -1;
            for (size_t i = 0; i < level_.Actors.size(); ++i)
                if (corvane::sameWithoutCase(level_.Actors[i].ClassName, "Brush")) {
                    firstBrush_ = int32_t(i);
                    break;
                }
        }
        return firstBrush_;
    }

    void brushGeometry(Node &node, const pkg::MapModel &brush, const Placement &placement, bool inward) {
        // The node transform is set before any vertex is placed, and each vertex is taken into the
        // node's space through the same placement.
        placement.place(node);
        std::map<int32_t, size_t> primitives;
        std::vector<Vec3> corners;
        std::string why;
        for (size_t p = 0; p < brush.Polygons.size(); ++p) {
            const pkg::MapPolygon &poly = brush.Polygons[p];
            if (hiddenSurface(poly.Flags)) continue;
            corners.clear();
            for (const pkg::MapVector &v : poly.Vertices) corners.push_back(vec(v));
            // Unlike the level, a brush looks up a material for each polygon. materialOf's own
            // cache makes repeats cheap.
            const int32_t material = materialOf(poly.Texture, poly.Flags);
            const Material &m = scene_.materials[size_t(material)];
            TextureMapping mapping{vec(poly.Base), vec(poly.TextureU), vec(poly.TextureV), double(poly.PanU),
                                   double(poly.PanV)};
            if (!appendPolygon(primitiveOf(node, primitives, material), corners, &placement, vec(poly.Normal), mapping,
                               m.width, m.height, inward, uint32_t(node.surfaces.size()), why)) {
                skipped_.add(node.name, why);
                continue;
            }
            // A brush surface is recorded by its position in brush.Polygons. Every surface of a
            // brush belongs to the node's own actor.
            node.surfaces.push_back(int32_t(p));
            node.surfaceActors.push_back(node.actor);
        }
        dropEmpty(node);
    }

    // What the constructor saves of each actor before its property texts are released.
    struct ActorFacts {
        geometry::BrushTransform transform;
        std::string csg;
        bool light = false;
        LightFacts lighting;
    };

    pkg::TPackageUT &file_;
    pkg::MapLevel &level_;
    // Lined up index for index with level_.Actors.
    std::vector<ActorFacts> facts_;
    Scene &scene_;
    TextureLibrary library_;
    MaterialTable materials_;
    SkippedPolygons skipped_;
    // Export number to actor position, filled in the constructor.
    std::map<int32_t, int32_t> actorOfExport_;
    // Texture reference to name and package, filled by textureRef on first use.
    std::map<int32_t, TextureRef> refs_;
    // -2 until firstBrush() has searched.
    int32_t firstBrush_ = -2;
};

} // namespace

bool buildPackageScene(const std::string &mapPath, const TextureSearch &search, Scene &scene, std::string &error) {
    // The scene is reset first, so if reading fails it is left empty and error holds
    // readMapLevel's message.
    scene = Scene();
    pkg::TPackageUT file(mapPath);
    pkg::MapLevel level;
    if (!pkg::readMapLevel(file, level, error)) return false;
    // The builder borrows file and level, which stay alive until run() returns.
    PackageBuilder(file, level, search, mapPath, scene).run();
    return true;
}

} // namespace scene
