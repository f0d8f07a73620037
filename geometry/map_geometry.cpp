/*
 * Builds the map view's geometry from a parsed T3D tree. buildGeometry runs a Builder that walks
 * the blocks depth first: Actor blocks, the pre-release loose Brush blocks and a PolyList on its
 * own each become an actor, and one that holds a PolyList also becomes a brush. A brush's
 * polygons, welded vertices and distinct edges are appended to the shared arrays of MapGeometry,
 * and the brush keeps first/count ranges into them. A Reader maps name slots to a fixed word list
 * through a per-slot cache and reads values in their modern and pre-release written forms. After
 * the walk, run turns actor boxes into the bounds and bulk and builds each view's outlines.
 */
#include "map_geometry.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string_view>

namespace geometry {
namespace {

// The words this reader looks for, matched without regard to case (the
// pre-release editor writes its keywords in capitals).
enum Word : int8_t {
    // wNone is -1 so it can never equal a valid index; each later value is an index into kWords,
    // so the two lists must keep the same order.
    wNone = -1,
    wActor, wBrush, wPolyList, wPolygon, wClass, wName, wLocation, wRotation, wPrePivot, wPostPivot,
    wMainScale, wPostScale, wScale, wSheerRate, wSheerAxis, wCsgOper, wPolyFlags, wSettings, wCSG, wVertex,
    wX, wY, wZ, wS, wAXIS, wPitch, wYaw, wRoll,
    wCount
};
constexpr std::array<const char *, wCount> kWords = {
    "Actor", "Brush", "PolyList", "Polygon", "Class", "Name", "Location", "Rotation", "PrePivot", "PostPivot",
    "MainScale", "PostScale", "Scale", "SheerRate", "SheerAxis", "CsgOper", "PolyFlags", "Settings", "CSG", "Vertex",
    "X", "Y", "Z", "S", "AXIS", "Pitch", "Yaw", "Roll"};

// Equal length is required, then ASCII case folding is applied per byte, so "location" matches
// "Location" but "Locations" does not.
bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool EndsWithWord(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && SameWord(text.substr(text.size() - tail.size()), tail);
}

// Case-insensitive substring search that tries every start offset.
bool ContainsWord(std::string_view text, std::string_view part) {
    if (part.size() > text.size()) return false;
    for (size_t i = 0; i + part.size() <= text.size(); ++i)
        if (SameWord(text.substr(i, part.size()), part)) return true;
    return false;
}

// Reads names through the tree's records; each slot is matched against the
// word list once and remembered, since the same few names recur millions of
// times on a big map.
class Reader {
public:
    // One cache entry per name slot, all starting at kUnseen.
    explicit Reader(const TParseTreeT3D &tree) : Tree(tree), Cache(T3D_NAME_SLOTS, kUnseen) {}

    std::string_view text(int32_t slot) const {
        // A slot out of range or without a name reads as empty text, which matches no word.
        if (slot < 0 || slot >= T3D_NAME_SLOTS || Tree.Names[slot] == nullptr) return {};
        return Tree.Names[slot];
    }

    Word word(int32_t slot) {
        if (slot < 0 || slot >= T3D_NAME_SLOTS) return wNone;
        int8_t &cached = Cache[static_cast<size_t>(slot)];
        if (cached == kUnseen) {
            // wNone is stored before the search, so a name that matches nothing is remembered too
            // and never searched again.
            cached = wNone;
            const std::string_view name = text(slot);
            for (int w = 0; w < wCount; ++w)
                if (SameWord(name, kWords[static_cast<size_t>(w)])) {
                    cached = static_cast<int8_t>(w);
                    break;
                }
        }
        return static_cast<Word>(cached);
    }
    Word word(const TTreeNodeT3D *node) { return word(node->NameIndex); }

    // The first direct child pair (not block) named w.
    const TTreeNodeT3D *pair(const TTreeNodeT3D *block, Word w) {
        // Only direct children count, so a pair of the same name inside a nested block is not
        // found here.
        for (const TTreeNodeT3D *child = block->FirstChild; child != nullptr; child = child->Next)
            if (child->Kind != nkBlock && word(child) == w) return child;
        return nullptr;
    }

    // A number pair's value: integers and floats; anything else is fallback.
    static double number(const TTreeNodeT3D *node, double fallback = 0) {
        if (node == nullptr) return fallback;
        if (node->Kind == nkInteger) return node->Value.Integer;
        // Only the first element of the float storage is read.
        if (node->Kind == nkFloat && node->Value.Float != nullptr) return node->Value.Float[0];
        return fallback;
    }

    // The text of an identifier, string or quoted identifier value, without
    // its quotes; Class'Engine.Brush' gives "Brush".
    std::string_view valueText(const TTreeNodeT3D *node) {
        if (node == nullptr) return {};
        if (node->Kind != nkIdentifier && node->Kind != nkString && node->Kind != nkQuotedIdentifier) return {};
        // For these kinds, Value.Integer holds the name slot of the value's text.
        std::string_view t = text(node->Value.Integer);
        // The first and last characters of a string are dropped as its quotes; a string shorter
        // than two characters is kept as it is.
        if (node->Kind == nkString && t.size() >= 2) t = t.substr(1, t.size() - 2);
        if (node->Kind == nkQuotedIdentifier) {
            // Class'Engine.Brush' becomes Engine.Brush' after the opening quote, then Engine.Brush
            // without the closing quote, then Brush after the last dot.
            const size_t open = t.find('\'');
            if (open != std::string_view::npos) {
                t = t.substr(open + 1);
                if (!t.empty() && t.back() == '\'') t.remove_suffix(1);
            }
            const size_t dot = t.rfind('.');
            if (dot != std::string_view::npos) t = t.substr(dot + 1);
        }
        return t;
    }

    // Three numbers kept as the text of a property line ("Rotation  0,16384,0":
    // whole numbers are no vector to the reader). False for other texts.
    bool numbersOfText(const TTreeNodeT3D *node, Vec3 &out) {
        if (node->Kind != nkIdentifier) return false;
        const std::string_view t = text(node->Value.Integer);
        double v[3];
        const char *at = t.data();
        const char *end = t.data() + t.size();
        for (int i = 0; i < 3; ++i) {
            // std::from_chars does not accept a leading '+', so it is skipped here.
            if (at < end && *at == '+') ++at;
            // from_chars skips no spaces, so "0,16384,0" reads as 0, 16384, 0, while "0, 16384, 0"
            // fails.
            auto [next, ec] = std::from_chars(at, end, v[i]);
            if (ec != std::errc()) return false;
            at = next;
            if (i < 2) {
                if (at == end || *at != ',') return false;
                ++at;
            }
        }
        // Anything left after the third number rejects the whole text.
        if (at != end) return false;
        out = {v[0], v[1], v[2]};
        return true;
    }

    // A vector in any of its written forms: x,y,z; (X=,Y=,Z=); the pre-release
    // list X= Y= Z=; three numbers kept as text. False when node holds none.
    bool vectorOf(const TTreeNodeT3D *node, Vec3 &out) {
        if (node == nullptr) return false;
        if (node->Kind == nkVector && node->Value.Vector != nullptr) {
            out = {node->Value.Vector[0], node->Value.Vector[1], node->Value.Vector[2]};
            return true;
        }
        if (numbersOfText(node, out)) return true;
        // Any group or list with at least one child counts as a vector; components it does not
        // name come out as 0.
        if ((node->Kind != nkGroup && node->Kind != nkList) || node->FirstChild == nullptr) return false;
        out = vector(node);
        return true;
    }

    // Location=(X=,Y=,Z=) or the pre-release form Location x,y,z; missing
    // components are fallback.
    Vec3 vector(const TTreeNodeT3D *node, Vec3 fallback = {}) {
        if (node == nullptr) return fallback;
        if (node->Kind == nkVector && node->Value.Vector != nullptr)
            return {node->Value.Vector[0], node->Value.Vector[1], node->Value.Vector[2]};
        if (Vec3 numbers; numbersOfText(node, numbers)) return numbers;
        if (node->Kind != nkGroup && node->Kind != nkList) return fallback;
        // A component repeated in the list overwrites the earlier value; a child that is not a
        // number keeps the value it had.
        Vec3 v = fallback;
        for (const TTreeNodeT3D *c = node->FirstChild; c != nullptr; c = c->Next) {
            switch (word(c)) {
            case wX: v.x = number(c, v.x); break;
            case wY: v.y = number(c, v.y); break;
            case wZ: v.z = number(c, v.z); break;
            default: break;
            }
        }
        return v;
    }

    Rotator rotator(const TTreeNodeT3D *node) {
        Rotator r;
        if (node == nullptr) return r;
        // Every form except a group that reads as three numbers is taken as pitch, yaw, roll; a
        // group goes to the Pitch=/Yaw=/Roll= loop below.
        if (Vec3 v; node->Kind != nkGroup && vectorOf(node, v)) {
            // Pre-release: Rotation pitch,yaw,roll.
            r.pitch = v.x;
            r.yaw = v.y;
            r.roll = v.z;
            return r;
        }
        // Keys that are absent leave r's defaults in place.
        for (const TTreeNodeT3D *c = node->FirstChild; c != nullptr; c = c->Next) {
            switch (word(c)) {
            case wPitch: r.pitch = number(c); break;
            case wYaw: r.yaw = number(c); break;
            case wRoll: r.roll = number(c); break;
            default: break;
            }
        }
        return r;
    }

    // MainScale=(Scale=(X=,Y=,Z=),SheerRate=,SheerAxis=SHEER_ZX), or the
    // pre-release list Scale X= Y= Z= S= AXIS=.
    Scale scale(const TTreeNodeT3D *node) {
        Scale s;
        if (node == nullptr || (node->Kind != nkGroup && node->Kind != nkList)) return s;
        for (const TTreeNodeT3D *c = node->FirstChild; c != nullptr; c = c->Next) {
            switch (word(c)) {
            // A nested Scale=(X=,Y=,Z=) and bare pre-release X=/Y=/Z= pairs both set the factor,
            // with 1 for anything missing.
            case wScale: s.factor = vector(c, {1, 1, 1}); break;
            case wX: s.factor.x = number(c, 1); break;
            case wY: s.factor.y = number(c, 1); break;
            case wZ: s.factor.z = number(c, 1); break;
            case wSheerRate:
            // SheerRate and the pre-release S set the same field, and the later pair wins.
            case wS: s.sheerRate = number(c); break;
            case wSheerAxis: s.sheerAxis = sheerAxis(valueText(c)); break;
            case wAXIS: {
                // The pre-release numeric axis is cast straight to the enum, so 1 through 6 must
                // match SheerAxis's values; 2.5 truncates to 2, and 0 or 7 give None.
                const double n = number(c, 0);
                s.sheerAxis = n >= 1 && n <= 6 ? static_cast<SheerAxis>(static_cast<int>(n)) : SheerAxis::None;
                break;
            }
            default: break;
            }
        }
        return s;
    }

    static SheerAxis sheerAxis(std::string_view t) {
        static constexpr std::pair<const char *, SheerAxis> kAxes[] = {
            {"SHEER_XY", SheerAxis::XY}, {"SHEER_XZ", SheerAxis::XZ}, {"SHEER_YX", SheerAxis::YX},
            {"SHEER_YZ", SheerAxis::YZ}, {"SHEER_ZX", SheerAxis::ZX}, {"SHEER_ZY", SheerAxis::ZY}};
        // Matched without regard to case, like every keyword.
        for (const auto &[name, axis] : kAxes)
            if (SameWord(t, name)) return axis;
        return SheerAxis::None;
    }

private:
    // -2 differs from wNone and from every word index.
    static constexpr int8_t kUnseen = -2;
    const TParseTreeT3D &Tree;
    std::vector<int8_t> Cache;
};

// Poly flags that change how a brush adds to the world.
constexpr int64_t kPolyFlagNotSolid = 0x00000008;
constexpr int64_t kPolyFlagSemiSolid = 0x00000020;

// The CSG operation a brush declares, if any.
enum class Csg { Unset, Active, Add, Subtract, Other };

class Builder {
public:
    explicit Builder(const TParseTreeT3D &tree) : Read(tree) { Map.root = tree.Root; }

    // The walk must run first, since it fills actors and brushes. Actors out of range are listed
    // in outOfRange and kept out of items, which keeps them out of the bounds and the bulk.
    // Outlines are built last because they read the finished brushes.
    MapGeometry run(const TTreeNodeT3D *root) {
        if (root != nullptr) visit(root);
        std::vector<Box3> items;
        items.reserve(Map.actors.size());
        for (size_t i = 0; i < Map.actors.size(); ++i) {
            const Actor &actor = Map.actors[i];
            if (actor.outOfRange) {
                Map.outOfRange.push_back(static_cast<int32_t>(i));
                continue;
            }
            // An actor with neither a brush nor a usable location has an empty box and adds no
            // item.
            if (actor.brush >= 0 || actor.hasLocation) items.push_back(actor.bounds);
        }
        for (const Box3 &item : items) Map.bounds.add(item);
        const Bulk bulk = bulkOf(items);
        Map.bulk = bulk.box;
        Map.farItems = bulk.leftOut;
        for (int v = 0; v < kViewCount; ++v) Map.outlines[size_t(v)] = buildViewOutlines(Map, View(v));
        // Map is moved out, so each Builder gives one result.
        return std::move(Map);
    }

    BrushTransform transform(const TTreeNodeT3D *block) {
        BrushTransform t;
        // Missing pairs give zero vectors for location and pivots.
        t.location = Read.vector(Read.pair(block, wLocation));
        t.prePivot = Read.vector(Read.pair(block, wPrePivot));
        t.postPivot = Read.vector(Read.pair(block, wPostPivot));
        t.rotation = Read.rotator(Read.pair(block, wRotation));
        const TTreeNodeT3D *main = Read.pair(block, wMainScale);
        // MainScale is preferred, and the pre-release Scale pair is read only when MainScale is
        // missing.
        t.mainScale = Read.scale(main != nullptr ? main : Read.pair(block, wScale));
        t.postScale = Read.scale(Read.pair(block, wPostScale));
        return t;
    }

private:
    // Blocks that are neither actors nor brushes (Map, Level, ActorList, ...)
    // are searched for them; the root itself may be an actor or a brush.
    void visit(const TTreeNodeT3D *block) {
        const Word w = Read.word(block);
        // An actor's or brush's nested blocks are not visited as actors; only findPolyList
        // searches inside them.
        if (w == wActor) {
            actor(block);
            return;
        }
        if (w == wBrush) {
            looseBrush(block);
            return;
        }
        if (w == wPolyList) {
            polyListAlone(block);
            return;
        }
        // Pairs are skipped; only child blocks are searched.
        for (const TTreeNodeT3D *child = block->FirstChild; child != nullptr; child = child->Next)
            if (child->Kind == nkBlock) visit(child);
    }

    // The first PolyList anywhere under block.
    const TTreeNodeT3D *findPolyList(const TTreeNodeT3D *block) {
        // Depth first in child order, so the PolyList that comes first in the text wins.
        for (const TTreeNodeT3D *child = block->FirstChild; child != nullptr; child = child->Next) {
            if (child->Kind != nkBlock) continue;
            if (Read.word(child) == wPolyList) return child;
            if (const TTreeNodeT3D *found = findPolyList(child)) return found;
        }
        return nullptr;
    }

    // The block is recorded in actorOfBlock so actorHolding can map any node back to this actor.
    int32_t addActor(const TTreeNodeT3D *block, std::string_view cls, std::string_view name) {
        Actor a;
        a.block = block;
        a.className = cls;
        a.name = name;
        a.family = familyOf(cls);
        const TTreeNodeT3D *location = Read.pair(block, wLocation);
        a.location = Read.vector(location);
        // A location outside the world or not a number marks the actor out of range and gives it
        // no box; an absent location sets neither flag.
        a.hasLocation = location != nullptr && withinWorld(a.location);
        a.outOfRange = location != nullptr && !a.hasLocation;
        if (a.hasLocation) a.bounds.add(a.location);
        // The index is read before push_back, so it is the new actor's own.
        const auto index = static_cast<int32_t>(Map.actors.size());
        Map.actors.push_back(std::move(a));
        Map.actorOfBlock.emplace(block, index);
        return index;
    }

    // Begin Actor Class=... Name=... with its pairs, and maybe a brush.
    void actor(const TTreeNodeT3D *block) {
        const std::string_view cls = Read.valueText(Read.pair(block, wClass));
        const std::string_view name = Read.valueText(Read.pair(block, wName));
        const int32_t index = addActor(block, cls, name);
        const TTreeNodeT3D *polyList = findPolyList(block);
        if (polyList == nullptr) return;

        const TTreeNodeT3D *csgPair = Read.pair(block, wCsgOper);
        const Csg csg = csgOf(Read.valueText(csgPair));
        const int64_t flags = static_cast<int64_t>(Read.number(Read.pair(block, wPolyFlags)));
        BrushKind kind;
        // The order decides: Mover anywhere in the class, then a class ending in Volume, then the
        // first Brush-class actor that is not CSG_Add or CSG_Subtract as the builder brush, and
        // otherwise CSG and flags. A second Brush with no CsgOper becomes Add; one with CSG_Active
        // is still Builder through kindOf.
        if (ContainsWord(cls, "Mover")) {
            kind = BrushKind::Mover;
        } else if (EndsWithWord(cls, "Volume")) {
            kind = BrushKind::NonSolid;
        } else if (SameWord(cls, "Brush") && !SeenBrush && csg != Csg::Add && csg != Csg::Subtract) {
            kind = BrushKind::Builder;
        } else {
            kind = kindOf(csg, flags);
        }
        // Set for any Brush-class actor with polygons, even an Add or Subtract one, so an unmarked
        // Brush after it is not taken as the builder.
        if (SameWord(cls, "Brush")) SeenBrush = true;
        addBrush(index, kind, transform(block), polyList);
    }

    // The pre-release editor's Begin Brush straight under the map, with its
    // pairs inside the brush block: Settings CSG= PolyFlags=, Location x,y,z, ...
    void looseBrush(const TTreeNodeT3D *block) {
        const int32_t index = addActor(block, "Brush", Read.valueText(Read.pair(block, wName)));
        const TTreeNodeT3D *polyList = findPolyList(block);
        if (polyList == nullptr) return;
        Csg csg = Csg::Unset;
        int64_t flags = 0;
        if (const TTreeNodeT3D *settings = Read.pair(block, wSettings)) {
            const TTreeNodeT3D *op = Read.pair(settings, wCSG);
            if (op != nullptr) {
                // The pre-release CSG is numeric: 0 active, 1 add, 2 subtract; a value that is not
                // a number reads as -1, which gives Other.
                const int n = static_cast<int>(Read.number(op, -1));
                csg = n == 0 ? Csg::Active : n == 1 ? Csg::Add : n == 2 ? Csg::Subtract : Csg::Other;
            }
            flags = static_cast<int64_t>(Read.number(Read.pair(settings, wPolyFlags)));
        }
        // An active brush is always the builder; otherwise only the first loose brush can be, and
        // only when it neither adds nor subtracts.
        const bool builder = csg == Csg::Active || (!SeenBrush && csg != Csg::Add && csg != Csg::Subtract);
        SeenBrush = true;
        addBrush(index, builder ? BrushKind::Builder : kindOf(csg, flags), transform(block), polyList);
    }

    // A brush export: a PolyList alone, in the brush's own space.
    void polyListAlone(const TTreeNodeT3D *block) {
        // An identity transform: a lone PolyList is already in the brush's own space.
        const int32_t index = addActor(block, "PolyList", "");
        SeenBrush = true;
        addBrush(index, BrushKind::Builder, BrushTransform{}, block);
    }

    static Csg csgOf(std::string_view op) {
        if (op.empty()) return Csg::Unset;
        if (SameWord(op, "CSG_Add")) return Csg::Add;
        if (SameWord(op, "CSG_Subtract")) return Csg::Subtract;
        if (SameWord(op, "CSG_Active")) return Csg::Active;
        return Csg::Other;
    }

    static BrushKind kindOf(Csg csg, int64_t flags) {
        // Subtract goes before Active, and Active before the flags; when both flag bits are set,
        // NotSolid wins over SemiSolid.
        if (csg == Csg::Subtract) return BrushKind::Subtract;
        if (csg == Csg::Active) return BrushKind::Builder;
        if (flags & kPolyFlagNotSolid) return BrushKind::NonSolid;
        if (flags & kPolyFlagSemiSolid) return BrushKind::SemiSolid;
        return BrushKind::Add;
    }

    void addBrush(int32_t actorIndex, BrushKind kind, const BrushTransform &t, const TTreeNodeT3D *polyList) {
        const BrushTransform::Prepared xf = t.prepared();
        Brush brush;
        brush.actor = actorIndex;
        brush.kind = kind;
        // The brush's polygons, vertices and edges are appended after everything already in the
        // arrays, so each range starts at the current sizes and stays contiguous.
        brush.firstPolygon = static_cast<uint32_t>(Map.polygons.size());
        brush.firstVertex = static_cast<uint32_t>(Map.vertices.size());
        brush.firstEdge = static_cast<uint32_t>(Map.edges.size());

        // Corners in the brush's own space, welded where they coincide exactly.
        Corners.clear();
        bool outOfRange = false;
        for (const TTreeNodeT3D *poly = polyList->FirstChild; poly != nullptr; poly = poly->Next) {
            if (poly->Kind != nkBlock || Read.word(poly) != wPolygon) continue;
            Polygon polygon;
            polygon.firstCorner = static_cast<uint32_t>(Map.corners.size());
            for (const TTreeNodeT3D *v = poly->FirstChild; v != nullptr; v = v->Next) {
                // Only Vertex pairs count; blocks and other pairs inside a polygon are skipped.
                if (v->Kind == nkBlock || Read.word(v) != wVertex) continue;
                // Vertex x,y,z; the pre-release editor's VERTEX X= Y= Z=.
                Vec3 p;
                // A vertex that does not read as a vector is dropped without marking the actor.
                if (!Read.vectorOf(v, p)) continue;
                // A non-finite corner is dropped and marks the actor out of range; the polygon
                // keeps its other corners.
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                    outOfRange = true;
                    continue;
                }
                // slot is the corner's index in Map.corners; the 0 pushed here is replaced once
                // welding has picked its vertex.
                Corners.push_back({p, static_cast<uint32_t>(Map.corners.size())});
                Map.corners.push_back(0);
                ++polygon.cornerCount;
            }
            // A polygon left with no corners is not added, and nothing was pushed for it that
            // would need undoing.
            if (polygon.cornerCount == 0) continue;
            Map.polygons.push_back(polygon);
            ++brush.polygonCount;
        }
        // The lexicographic order places exactly equal points next to each other, so welding takes
        // one pass; non-finite points were already excluded, which keeps the comparison a strict
        // weak ordering.
        std::sort(Corners.begin(), Corners.end(), [](const CornerAt &a, const CornerAt &b) {
            if (a.p.x != b.p.x) return a.p.x < b.p.x;
            if (a.p.y != b.p.y) return a.p.y < b.p.y;
            return a.p.z < b.p.z;
        });
        for (size_t i = 0; i < Corners.size(); ++i) {
            // A new vertex is made only when the point differs exactly from the previous one: a
            // cube of six quads has 24 corners that weld into 8 vertices.
            if (i == 0 || !(Corners[i].p == Corners[i - 1].p)) {
                // The transform runs after welding, so corners equal in local space share one
                // world vertex; a world point outside the limit is clamped and marks the actor.
                Vec3 world = xf.apply(Corners[i].p);
                if (!withinWorld(world)) {
                    world = clampToWorld(world);
                    outOfRange = true;
                }
                Map.vertices.push_back(world);
                brush.bounds.add(world);
                ++brush.vertexCount;
            }
            // Every corner of a run of equal points takes the vertex pushed last, which is the
            // run's own.
            Map.corners[Corners[i].slot] = static_cast<uint32_t>(Map.vertices.size() - 1);
        }

        // Distinct edges: neighbouring polygons share theirs.
        EdgeKeys.clear();
        for (uint32_t p = brush.firstPolygon; p < Map.polygons.size(); ++p) {
            const Polygon &polygon = Map.polygons[p];
            for (uint32_t c = 0; c < polygon.cornerCount; ++c) {
                const uint32_t a = Map.corners[polygon.firstCorner + c];
                // The modulo closes the loop: the last corner pairs with the first.
                const uint32_t b = Map.corners[polygon.firstCorner + (c + 1) % polygon.cornerCount];
                // Consecutive corners that welded to one vertex would give a zero-length edge.
                if (a == b) continue;
                // The smaller index goes in the high 32 bits, so a→b and b→a make one key, and
                // sorting then unique keeps each shared edge once; the cube's 24 corner pairs give
                // 12 edges.
                EdgeKeys.push_back(uint64_t(std::min(a, b)) << 32 | std::max(a, b));
            }
        }
        std::sort(EdgeKeys.begin(), EdgeKeys.end());
        EdgeKeys.erase(std::unique(EdgeKeys.begin(), EdgeKeys.end()), EdgeKeys.end());
        // Edges come out ordered by key, with a < b in each.
        for (uint64_t key : EdgeKeys) Map.edges.push_back({uint32_t(key >> 32), uint32_t(key & 0xFFFFFFFFu)});
        brush.edgeCount = static_cast<uint32_t>(EdgeKeys.size());

        Actor &owner = Map.actors[static_cast<size_t>(actorIndex)];
        owner.brush = static_cast<int32_t>(Map.brushes.size());
        // The brush's box replaces the box of the actor's location.
        owner.bounds = brush.bounds;
        owner.outOfRange = owner.outOfRange || outOfRange;
        Map.brushes.push_back(brush);
    }

    // A corner's local point, kept with its slot in Map.corners so that welding can write the slot
    // back after sorting.
    struct CornerAt {
        Vec3 p;
        uint32_t slot;
    };

    Reader Read;
    MapGeometry Map;
    // Spans the whole walk; it decides which single brush is taken as the builder.
    bool SeenBrush = false;
    // Scratch vectors are cleared for each brush rather than rebuilt, so their capacity is reused.
    std::vector<CornerAt> Corners;
    std::vector<uint64_t> EdgeKeys;
};

} // namespace

// Tests run in a fixed order and the first match wins: "HealthVial" matches none of the earlier
// tests and contains "Health", so it is a Pickup; an empty class is Other.
ActorFamily familyOf(std::string_view cls) {
    if (cls.empty()) return ActorFamily::Other;
    if (ContainsWord(cls, "PlayerStart")) return ActorFamily::PlayerStart;
    if (ContainsWord(cls, "StaticMesh") || EndsWithWord(cls, "MeshActor") || ContainsWord(cls, "Decoration") ||
        SameWord(cls, "Barrel"))
        return ActorFamily::Mesh;
    // Light, Spotlight, TriggerLight, ...; not the "Flight" or "Lighting" kinds of names.
    if (EndsWithWord(cls, "Light") && !EndsWithWord(cls, "Flight")) return ActorFamily::Light;
    static constexpr const char *kPickupParts[] = {
        "Ammo", "Health", "Vial", "MedBox", "Armor", "Armour", "Shield", "Pickup", "Rifle", "Gun", "Cannon",
        "Eightball", "Launcher", "Pack", "Boots", "Belt", "UDamage", "ThighPads", "Invisibility", "ShockCore",
        "BulletBox", "Ripper", "Minigun", "Flak", "Enforcer", "Redeemer", "Translocator", "Weapon", "Powerup",
        "Adrenaline", "Bandages", "Keg", "Blade"};
    for (const char *part : kPickupParts)
        if (ContainsWord(cls, part)) return ActorFamily::Pickup;
    return ActorFamily::Other;
}

int32_t MapGeometry::actorHolding(const TTreeNodeT3D *node) const {
    // Walking up the parents means any node inside an actor's block, pair or polygon, finds that
    // actor; -1 outside every one.
    for (const TTreeNodeT3D *up = node; up != nullptr; up = up->Parent) {
        const auto found = actorOfBlock.find(up);
        if (found != actorOfBlock.end()) return found->second;
    }
    return -1;
}

std::vector<Vec3> MapGeometry::polygonPoints(uint32_t p) const {
    std::vector<Vec3> points;
    const Polygon &polygon = polygons[p];
    for (uint32_t c = 0; c < polygon.cornerCount; ++c) points.push_back(vertices[corners[polygon.firstCorner + c]]);
    return points;
}

std::string outOfRangeNote(const MapGeometry &map) {
    if (map.outOfRange.empty()) return {};
    const size_t n = map.outOfRange.size();
    // With five actors out of range the note names the first three and then ends with ", ..."; an
    // actor without a name shows its class instead.
    std::string note = std::to_string(n) + (n == 1 ? " actor has" : " actors have") +
                       " coordinates out of range (beyond +-1,048,576, infinite or not a number), left out of the "
                       "bounds: ";
    constexpr size_t kNamed = 3;
    for (size_t i = 0; i < std::min(n, kNamed); ++i) {
        const Actor &a = map.actors[size_t(map.outOfRange[i])];
        if (i > 0) note += ", ";
        note += a.name.empty() ? "(unnamed " + a.className + ")" : a.name;
    }
    if (n > kNamed) note += ", ...";
    return note;
}

// The result keeps pointers into the tree (the root and each actor's block), so the tree must
// outlive it.
MapGeometry buildGeometry(const TParseTreeT3D &tree) { return Builder(tree).run(tree.Root); }

// A Builder made only for this call reads the same pairs a brush's transform is built from.
BrushTransform readTransform(const TParseTreeT3D &tree, const TTreeNodeT3D *block) {
    return Builder(tree).transform(block);
}

} // namespace geometry
