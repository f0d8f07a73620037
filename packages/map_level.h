// A map's level as its package holds it: the actors in the level's order,
// each with its serialized properties already in the editor's text form, the
// brushes' polygons, and the level's compiled geometry (the BSP model).
//
// readMapLevel reads first-generation packages (versions 61-69). Every count,
// size and index taken from the file is checked against the object's own
// data before it drives a read or an allocation; an actor or model that does
// not read is left out with a warning, a package that holds no level (or
// whose level does not read) is refused with the reason.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "include_utpackage.h"

namespace pkg {

struct MapVector {
    float X = 0, Y = 0, Z = 0;
};

// One polygon of a brush (or of the level's source polygons).
struct MapPolygon {
    MapVector Base, Normal, TextureU, TextureV;
    std::vector<MapVector> Vertices; // at most kMaxPolygonVertices
    uint32_t Flags = 0;
    int32_t Actor = 0;            // object reference
    int32_t Texture = 0;          // object reference
    std::string TextureName;      // the texture's object name, "" for none
    std::string ItemName;         // "None" for none
    int32_t Link = -1;
    int32_t BrushPoly = -1;
    int16_t PanU = 0, PanV = 0;
};

struct MapBspNode {
    float Plane[4] = {};
    uint64_t ZoneMask = 0;
    uint8_t NodeFlags = 0;
    int32_t VertPool = 0, Surface = 0, Back = -1, Front = -1, CoPlanar = -1;
    int32_t CollisionBound = -1, RenderBound = -1;
    uint8_t Zone[2] = {};
    uint8_t VertexCount = 0;
    int32_t Leaf[2] = {-1, -1};
};

struct MapBspSurface {
    int32_t Texture = 0; // object reference
    uint32_t PolyFlags = 0;
    int32_t Base = 0, Normal = 0, TextureU = 0, TextureV = 0; // indices into Points / Vectors
    int32_t LightMap = -1, BrushPoly = -1;
    int16_t PanU = 0, PanV = 0;
    int32_t Actor = 0; // object reference of the brush it came from
};

struct MapBspVert {
    int32_t Point = 0; // index into Points
    int32_t Side = -1;
};

struct MapZone {
    int32_t ZoneActor = 0; // object reference
    uint64_t Connectivity = 0, Visibility = 0;
};

// A Model object: a brush's polygons, or the level's compiled BSP. Every
// index into the arrays (node -> surface, vertex pool, surface -> points and
// vectors, vert -> point) is checked when read: a model that reads holds no
// index outside its own arrays.
struct MapModel {
    int32_t Export = 0; // object reference of the Model
    std::string Name;
    MapVector BoundsMin, BoundsMax;
    std::vector<MapVector> Vectors, Points;
    std::vector<MapBspNode> Nodes;
    std::vector<MapBspSurface> Surfaces;
    std::vector<MapBspVert> Verts;
    int32_t SharedSides = 0;
    std::vector<MapZone> Zones;
    int32_t PolysRef = 0;
    std::vector<MapPolygon> Polygons; // from the Polys object (empty when only counted)
    int32_t PolygonCount = 0;         // polygons the Polys object holds
};

// One property as the editor writes it: Name or Name(i), and its value text
// (Class'Package.Group.Name', (X=..,Y=..), "text", numbers, enumeration names).
struct MapProperty {
    std::string Name;
    int32_t Index = -1; // -1: not an element of a static array
    std::string Value;
};

struct MapActor {
    int32_t Export = 0; // object reference
    std::string ClassName;
    std::string Name;
    std::vector<MapProperty> Properties; // in the order of the package
    int32_t Brush = -1;                  // index into MapLevel::Brushes, -1 for none
    MapVector Location;                  // (0,0,0) when the package holds none
};

struct MapLevel {
    uint32_t Version = 0;
    std::string LevelName; // the Level object's name
    std::vector<MapActor> Actors;
    std::vector<MapModel> Brushes; // models of the actors' Brush properties
    bool HasGeometry = false;      // Geometry read
    MapModel Geometry;             // the level's compiled model
    std::vector<std::string> Imports; // top-level packages the map imports, in table order
    std::vector<std::string> Warnings;
};

constexpr int kMaxPolygonVertices = 16;

// What to read. Counting reads each actor's properties only as far as it
// must (no values are kept) and of each brush only its polygon count; the
// level's geometry is read whole either way.
enum class MapRead { Whole, Counts };

// Reads the level of an open package. False with error set when the package
// does not read, holds no level, or its level's actor list does not read.
bool readMapLevel(TPackageUT &package, MapLevel &level, std::string &error, MapRead what = MapRead::Whole);

// The level's counts (map info): actors by class, brushes, polygons, surfaces, zones.
struct MapCounts {
    std::map<std::string, int> ActorsByClass;
    int Actors = 0, Brushes = 0, Polygons = 0, Surfaces = 0, Zones = 0;
};
MapCounts countMapLevel(const MapLevel &level);

} // namespace pkg
