// The scene of a T3D document: every brush a node of its own, placed by its
// actor's transform, every other actor an empty node.
#include <charconv>

#include "map_geometry.h"
#include "map_scene.h"
#include "scene_polygons.h"
#include "text_bytes.h"
#include "texture_library.h"

namespace scene {

using geometry::Vec3;

namespace {

// Reads the pairs of polygon and actor blocks by name, without regard to case.
class PairReader {
public:
    // Holds a reference to the parse tree, so the tree must outlive the reader; every name lookup
    // goes through the tree's Names table.
    explicit PairReader(const TParseTreeT3D &tree) : tree_(tree) {}

    // Slots outside 0..T3D_NAME_SLOTS-1, or with no name, give an empty view, so a bad index
    // compares unequal to any word instead of reading past the table.
    std::string_view text(int32_t slot) const {
        if (slot < 0 || slot >= T3D_NAME_SLOTS || tree_.Names[slot] == nullptr) return {};
        return tree_.Names[slot];
    }
    bool is(const TTreeNodeT3D *node, std::string_view word) const {
        return corvane::sameWithoutCase(text(node->NameIndex), word);
    }
    const TTreeNodeT3D *pair(const TTreeNodeT3D *block, std::string_view word) const {
        // Only non-block children are tested, so a pair inside a nested block never answers for
        // its parent; the first match wins.
        for (const TTreeNodeT3D *c = block->FirstChild; c != nullptr; c = c->Next)
            if (c->Kind != nkBlock && is(c, word)) return c;
        return nullptr;
    }
    static bool number(const TTreeNodeT3D *node, double &out) {
        if (node == nullptr) return false;
        // Integers are widened to double and a float node gives the first of its stored floats;
        // any other kind, or a null node, leaves out untouched and answers false.
        if (node->Kind == nkInteger) {
            out = node->Value.Integer;
            return true;
        }
        if (node->Kind == nkFloat && node->Value.Float != nullptr) {
            out = node->Value.Float[0];
            return true;
        }
        return false;
    }
    double number(const TTreeNodeT3D *block, std::string_view word, double fallback) const {
        // The fallback stands when the pair is absent or not a number, as with a Polygon that has
        // no Flags below.
        double value = fallback;
        number(pair(block, word), value);
        return value;
    }
    // Texture=Name, Texture=Pkg.Group.Name or Texture=Class'Pkg.Name': the
    // object name and the package when the text names one.
    void textureOf(const TTreeNodeT3D *node, std::string &name, std::string &package) const {
        // Examples: "Pkg.Group.Rock" gives name Rock and package Pkg; "Class'Pkg.Rock'" drops
        // everything up to the quote and the closing quote, giving Rock and Pkg; "Rock" gives Rock
        // and an empty package. The package is the text before the first dot, the name the text
        // after the last.
        name.clear();
        package.clear();
        if (node == nullptr) return;
        if (node->Kind != nkIdentifier && node->Kind != nkString && node->Kind != nkQuotedIdentifier) return;
        std::string_view t = text(node->Value.Integer);
        // A string node's text still carries its delimiters, so the first and last characters go.
        if (node->Kind == nkString && t.size() >= 2) t = t.substr(1, t.size() - 2);
        if (const size_t quote = t.find('\''); quote != std::string_view::npos) {
            t = t.substr(quote + 1);
            if (!t.empty() && t.back() == '\'') t.remove_suffix(1);
        }
        const size_t last = t.rfind('.');
        name = std::string(last == std::string_view::npos ? t : t.substr(last + 1));
        if (last != std::string_view::npos) package = std::string(t.substr(0, t.find('.')));
    }
    // x,y,z; (X=,Y=,Z=); the pre-release X= Y= Z= list; numbers kept as text.
    bool vector(const TTreeNodeT3D *node, Vec3 &out) const {
        if (node == nullptr) return false;
        if (node->Kind == nkVector && node->Value.Vector != nullptr) {
            out = {node->Value.Vector[0], node->Value.Vector[1], node->Value.Vector[2]};
            return true;
        }
        if (node->Kind == nkIdentifier) {
            // The text form is read strictly: three numbers, each allowing one leading '+', split
            // by single commas and nothing after, so "1,+2,3" reads but "1, 2,3" and "1,2,3x"
            // fail.
            const std::string_view t = text(node->Value.Integer);
            const char *at = t.data(), *end = t.data() + t.size();
            double v[3];
            for (int i = 0; i < 3; ++i) {
                // std::from_chars takes no leading '+', so one is stepped over before each number.
                if (at < end && *at == '+') ++at;
                auto [next, ec] = std::from_chars(at, end, v[i]);
                if (ec != std::errc()) return false;
                at = next;
                if (i < 2 && (at == end || *at++ != ',')) return false;
            }
            out = {v[0], v[1], v[2]};
            return at == end;
        }
        // Group or list form: each X, Y and Z child fills its axis, axes not given stay 0 because
        // out is cleared first, and a group without children fails.
        if ((node->Kind != nkGroup && node->Kind != nkList) || node->FirstChild == nullptr) return false;
        out = {};
        for (const TTreeNodeT3D *c = node->FirstChild; c != nullptr; c = c->Next) {
            if (is(c, "X")) number(c, out.x);
            if (is(c, "Y")) number(c, out.y);
            if (is(c, "Z")) number(c, out.z);
        }
        return true;
    }
    // Depth-first search through nested blocks for the first PolyList; the block passed in is not
    // itself tested, which is why the caller checks it first.
    const TTreeNodeT3D *polyList(const TTreeNodeT3D *block) const {
        for (const TTreeNodeT3D *c = block->FirstChild; c != nullptr; c = c->Next) {
            if (c->Kind != nkBlock) continue;
            if (is(c, "PolyList")) return c;
            if (const TTreeNodeT3D *found = polyList(c)) return found;
        }
        return nullptr;
    }

private:
    const TParseTreeT3D &tree_;
};

const char *csgName(geometry::BrushKind kind) {
    switch (kind) {
    case geometry::BrushKind::Builder: return "Builder";
    case geometry::BrushKind::Add: return "Add";
    case geometry::BrushKind::Subtract: return "Subtract";
    case geometry::BrushKind::SemiSolid: return "SemiSolid";
    case geometry::BrushKind::NonSolid: return "NonSolid";
    // Movers are labelled "Add" like additive brushes; their NodeKind is what sets them apart.
    case geometry::BrushKind::Mover: return "Add";
    }
    return "Add";
}

} // namespace

// Makes one node per actor in actor order, so node.actor is the actor's index in map.actors;
// materials are shared across the whole scene through the MaterialTable writing into
// scene.materials.
Scene buildDocumentScene(const TParseTreeT3D &tree, const TextureSearch &search, const std::string &mapPath) {
    Scene scene;
    // A tree without a root gives an empty scene: no notes and no finishScene pass.
    if (tree.Root == nullptr) return scene;
    const geometry::MapGeometry map = geometry::buildGeometry(tree);
    TextureLibrary library(search, mapPath, scene.notes);
    MaterialTable materials(scene.materials, library);
    SkippedPolygons skipped;
    PairReader read(tree);
    std::vector<Vec3> corners;
    std::string why, texture, package;

    for (size_t index = 0; index < map.actors.size(); ++index) {
        const geometry::Actor &actor = map.actors[index];
        Node node;
        node.name = actor.name;
        node.className = actor.className;
        node.actor = int32_t(index);
        const geometry::BrushTransform transform = geometry::readTransform(tree, actor.block);
        // A negative brush index marks an actor without a brush: it becomes a node with only a
        // placement and, for lights, light facts.
        if (actor.brush < 0) {
            node.kind = NodeKind::Actor;
            node.translation = actor.location;
            // An actor whose location was not taken because it was out of range is put at the
            // origin, with a note.
            if (!actor.hasLocation && actor.outOfRange) {
                noteOnce(scene.notes, "actor " + actor.name + " has a location out of range: placed at the origin");
                node.translation = {};
            }
            node.rotation = quaternionOf(transform.rotation);
            if (actor.family == geometry::ActorFamily::Light) {
                LightFacts facts;
                // Each property not given keeps the LightFacts default, since read.number returns
                // its fallback.
                facts.hue = read.number(actor.block, "LightHue", facts.hue);
                facts.saturation = read.number(actor.block, "LightSaturation", facts.saturation);
                facts.brightness = read.number(actor.block, "LightBrightness", facts.brightness);
                facts.radius = read.number(actor.block, "LightRadius", facts.radius);
                setLight(node, facts);
            }
            scene.nodes.push_back(std::move(node));
            continue;
        }

        const geometry::Brush &brush = map.brushes[size_t(actor.brush)];
        node.kind = brush.kind == geometry::BrushKind::Mover ? NodeKind::Mover : NodeKind::Brush;
        node.csg = csgName(brush.kind);
        const Placement placement(transform);
        placement.place(node);
        const bool inward = brush.kind == geometry::BrushKind::Subtract;
        // The actor's block may itself be the PolyList; otherwise the first nested one is used,
        // and with none the polygon loop does not run.
        const TTreeNodeT3D *list = read.is(actor.block, "PolyList") ? actor.block : read.polyList(actor.block);
        // Maps a material index to its primitive's position in node.primitives, so every polygon
        // of one material in this brush lands in one primitive.
        std::map<int32_t, size_t> primitives;
        // Counts every Polygon block, hidden and skipped ones too, so a surface records its
        // polygon's place in the PolyList: with polygon 0 hidden, the next drawn one is recorded
        // as 1.
        int32_t polygonIndex = -1;
        for (const TTreeNodeT3D *poly = list ? list->FirstChild : nullptr; poly != nullptr; poly = poly->Next) {
            if (poly->Kind != nkBlock || !read.is(poly, "Polygon")) continue;
            ++polygonIndex;
            // Going through int64 first keeps a negative value's bits: -1 becomes 0xFFFFFFFF,
            // where converting a negative double straight to unsigned is undefined.
            const uint32_t flags = uint32_t(int64_t(read.number(poly, "Flags", 0)));
            if (hiddenSurface(flags)) continue;
            corners.clear();
            TextureMapping mapping;
            Vec3 normal, v;
            for (const TTreeNodeT3D *c = poly->FirstChild; c != nullptr; c = c->Next) {
                if (c->Kind == nkBlock) continue;
                if (read.is(c, "Vertex")) {
                    // A corner that does not parse is kept as NaN rather than dropped, so the
                    // corners keep their count and order.
                    if (read.vector(c, v))
                        corners.push_back(v);
                    else
                        corners.push_back({NAN, NAN, NAN});
                } else if (read.is(c, "Origin")) {
                    read.vector(c, mapping.origin);
                } else if (read.is(c, "Normal")) {
                    read.vector(c, normal);
                } else if (read.is(c, "TextureU")) {
                    read.vector(c, mapping.u);
                } else if (read.is(c, "TextureV")) {
                    read.vector(c, mapping.v);
                } else if (read.is(c, "Pan")) {
                    // Pan holds its own U= and V= pairs; absent ones read as 0.
                    mapping.panU = read.number(c, "U", 0);
                    mapping.panV = read.number(c, "V", 0);
                }
            }
            // textureOf clears both strings first, so a polygon without a Texture pair asks
            // materialOf for an empty name.
            read.textureOf(read.pair(poly, "Texture"), texture, package);
            const int32_t material = materials.materialOf(texture, package, false, flags);
            const Material &m = scene.materials[size_t(material)];
            // emplace leaves an existing entry as it is, so slot points at the material's
            // primitive whether or not it was just added.
            auto [slot, added] = primitives.emplace(material, node.primitives.size());
            if (added) {
                node.primitives.emplace_back();
                node.primitives.back().material = material;
            }
            // The surface index passed is the one the push below gives on success, so appended
            // triangles can name their entry in node.surfaces.
            if (!appendPolygon(node.primitives[slot->second], corners, &placement, normal, mapping, m.width, m.height,
                               inward, uint32_t(node.surfaces.size()), why)) {
                // Nothing is pushed for a skipped polygon, keeping surfaces aligned with the
                // indices passed; skipped polygons are reported together after every actor.
                skipped.add(actor.name.empty() ? "a brush" : actor.name, why);
                continue;
            }
            node.surfaces.push_back(polygonIndex);
            node.surfaceActors.push_back(int32_t(index));
        }
        // A primitive exists before its first polygon is tried, so a material whose every polygon
        // was skipped leaves an empty one; removing it only after the loop keeps the positions
        // held in primitives valid meanwhile.
        std::erase_if(node.primitives, [](const Primitive &p) { return p.indices.empty(); });
        scene.nodes.push_back(std::move(node));
    }
    // The notes on skipped polygons are added before finishScene runs over the full node list.
    skipped.report(scene.notes);
    finishScene(scene);
    return scene;
}

} // namespace scene
