// The map of a T3D document as the 2D views need it: every actor with its
// class, name and location, every brush with its polygons in world space,
// the kind of each brush, and bounds.
//
// Built once from the parse tree (after every amT3DModified); it copies what
// it needs and keeps node pointers only as identities (to compare with the
// tree's Selected and to hand back as a selection), never to read through
// after the tree has changed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "extent.h"
#include "include_parsetree.h"
#include "transform.h"
#include "vec.h"
#include "view_outlines.h"

namespace geometry {

// What a brush does to the world, as mappers tell them apart by colour.
enum class BrushKind : uint8_t {
    Builder,   // the level's first brush, the red one the editor builds with
    Add,       // CsgOper=CSG_Add, solid
    Subtract,  // CsgOper=CSG_Subtract
    SemiSolid, // added with the semi-solid poly flag
    NonSolid,  // added with the non-solid poly flag (zone portals and the like), or a volume
    Mover,     // a Mover actor's brush
};
constexpr int kBrushKindCount = 6;

// What an actor's mark looks like, by class.
enum class ActorFamily : uint8_t {
    Light,       // Light, Spotlight, TriggerLight, ...
    PlayerStart, // PlayerStart and its kin
    Pickup,      // weapons, ammunition, health, armour and other inventory
    Mesh,        // placed meshes without inline geometry (StaticMeshActor, ...)
    Other,
};
constexpr int kActorFamilyCount = 5;

// The family of a class name (case-insensitive).
ActorFamily familyOf(std::string_view className);

struct Actor {
    const TTreeNodeT3D *block = nullptr; // its Begin Actor (or Begin Brush) block: what a pick selects
    std::string className;
    std::string name;
    Vec3 location;
    bool hasLocation = false;
    ActorFamily family = ActorFamily::Other;
    int32_t brush = -1; // index into MapGeometry::brushes, or -1
    Box3 bounds;        // the brush's bounds, or the location alone
    // A coordinate of its location or brush is out of range (beyond
    // kWorldLimit, infinite or not a number): a mark is not drawn, a brush is
    // drawn clamped, and neither counts in the map's bounds.
    bool outOfRange = false;
};

struct Brush {
    int32_t actor = -1; // index into MapGeometry::actors
    BrushKind kind = BrushKind::Add;
    uint32_t firstPolygon = 0, polygonCount = 0; // into MapGeometry::polygons
    uint32_t firstVertex = 0, vertexCount = 0;   // welded corners, into MapGeometry::vertices
    uint32_t firstEdge = 0, edgeCount = 0;       // distinct edges, into MapGeometry::edges
    Box3 bounds;
};

// One polygon: its corners in order, as indexes into MapGeometry::vertices.
struct Polygon {
    uint32_t firstCorner = 0, cornerCount = 0; // into MapGeometry::corners
};

struct Edge {
    uint32_t a = 0, b = 0; // indexes into MapGeometry::vertices
};

struct MapGeometry {
    const TTreeNodeT3D *root = nullptr; // the tree's Root when this was built
    std::vector<Actor> actors;
    std::vector<Brush> brushes;
    std::vector<Polygon> polygons;
    std::vector<uint32_t> corners;
    std::vector<Vec3> vertices; // world space
    std::vector<Edge> edges;
    Box3 bounds; // of every brush and every actor location, but those out of range
    Box3 bulk;   // the level's bulk (see bulkOf): what a fitted view shows
    uint32_t farItems = 0;            // brushes and marks outside the bulk
    std::vector<int32_t> outOfRange;  // the actors out of range, in document order
    std::array<ViewOutlines, kViewCount> outlines; // by View, one range per brush
    std::unordered_map<const TTreeNodeT3D *, int32_t> actorOfBlock;

    bool empty() const { return actors.empty() && brushes.empty(); }
    // The actor whose block holds node (node itself or an ancestor), or -1.
    int32_t actorHolding(const TTreeNodeT3D *node) const;
    // Polygon p's corners in world space.
    std::vector<Vec3> polygonPoints(uint32_t p) const;
};

// What a view or picture of map should say about the actors left out as out
// of range (the first few by name), or "" when there are none.
std::string outOfRangeNote(const MapGeometry &map);

// Reads the document under tree.Root. Understands the first- and second-
// generation layouts (Begin Actor ... Begin Brush ... Begin PolyList) and the
// pre-release editor's (Begin Brush with Settings, Location, Scale lists
// directly under the map); a PolyList outside any brush becomes the builder
// brush, as the editor reads a brush export.
MapGeometry buildGeometry(const TParseTreeT3D &tree);

// The transform pairs of one actor or brush block.
BrushTransform readTransform(const TParseTreeT3D &tree, const TTreeNodeT3D *block);

} // namespace geometry
