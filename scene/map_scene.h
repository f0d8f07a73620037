// A map as a scene of textured triangles: what the glTF export writes and
// the 3D view draws, built once by one builder for both.
//
// Coordinates stay the engine's (left-handed, Z up, world units); a consumer
// converts to its own frame (the glTF writer to right-handed Y up). Every
// number in a scene is finite: the builder leaves out what is not, and says
// so in notes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vec.h"

struct TParseTreeT3D;
namespace pkg { struct MapLevel; }

namespace scene {

// How a surface is blended, from its polygon flags.
enum class Blend : uint8_t { Opaque, Masked, Translucent, Modulated };

// One RGBA picture: a texture's level, top row first, 4 bytes per pixel.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// One material per texture (and per distinct set of flags that change how it
// draws). width/height are the texture's real size from its package, used
// for the texture coordinates; 0 only when the package was not found.
struct Material {
    std::string texture;  // object name, as in the map ("" for untextured)
    std::string package;  // the package it lives in ("" when unknown)
    uint32_t width = 0, height = 0;
    Blend blend = Blend::Opaque;
    bool unlit = false, twoSided = false;
    enum class Source : uint8_t { Decoded, Stripped, Missing, Untextured } source = Source::Untextured;
    std::vector<Picture> levels; // decoded mip levels (level 0 first); empty unless Decoded
};

// Triangles of one material. positions and normals are xyz triples,
// uvs are uv pairs (in texture repeats, v growing down the picture as
// glTF expects), indices are triangles into them. surface[i] names, for
// triangle i, the source surface (see Node::surfaces) it came from.
// A triangle's corners a, b, c run so that (b-a)x(c-a), computed on the
// engine's numbers, points to its front (the engine's own order: clockwise
// seen from the front in the engine's left-handed frame); normals point to
// the front too. A consumer that changes the handedness of the numbers
// (glTF: Y and Z swapped) reverses each triangle.
struct Primitive {
    int32_t material = -1;
    std::vector<float> positions, normals, uvs;
    std::vector<uint32_t> indices;
    std::vector<uint32_t> surface;
};

enum class NodeKind : uint8_t { Level, Brush, Mover, Actor };

struct Node {
    NodeKind kind = NodeKind::Actor;
    std::string name;      // the actor's name ("Level" for the compiled level)
    std::string className; // the actor's class
    std::string csg;       // a brush's role: "Add", "Subtract", "SemiSolid", "NonSolid", "Builder"; else ""
    int32_t actor = -1;    // the actor's index in document order (actors and brush actors), -1 for the level
    // Placement in the world: vertices of primitives are in the node's own
    // space; world = translation + rotation * (scale * local) unless baked
    // (then translation 0, identity rotation and scale 1).
    geometry::Vec3 translation;
    std::array<double, 4> rotation{0, 0, 0, 1}; // quaternion x, y, z, w in the engine's frame
    geometry::Vec3 scale{1, 1, 1};
    std::vector<Primitive> primitives;
    // For the level: the index of each source surface in the compiled model;
    // for a brush: its polygon index. Indexed by Primitive::surface.
    std::vector<int32_t> surfaces;
    // The actor (document order) each of those surfaces belongs to, -1 when
    // unknown: what a pick on the surface selects.
    std::vector<int32_t> surfaceActors;
    // Lights: colour (0..1 RGB) and radius in world units; radius 0 when not a light.
    std::array<float, 3> lightColour{1, 1, 1};
    float lightRadius = 0;
    float lightBrightness = 0; // 0..1 (the engine's LightBrightness over 255)
};

struct Scene {
    std::vector<Material> materials;
    std::vector<Node> nodes;
    geometry::Box3 bounds;          // of every vertex and actor location
    std::vector<std::string> notes; // what was skipped and why, each once
};

// Where textures are looked for: gameFolder/Textures, each extra folder,
// and the map package itself. decodePixels false keeps sizes and flags only.
struct TextureSearch {
    std::string gameFolder;
    std::vector<std::string> folders;
    bool decodePixels = true;
    bool mipLevels = false; // decode every stored level, not only level 0

    // With no game folder given, the map's own: the folder above the Maps
    // folder mapPath lies in (see gameFolderOfMap). True when there is a
    // game folder afterwards.
    bool takeGameFolderOf(const std::string &mapPath);
};

// Where a point of a node's own space lies in the world (engine frame).
geometry::Vec3 worldPosition(const Node &node, geometry::Vec3 local);

// A map package (its level's compiled geometry, movers and brush actors
// outside it, actor marks). False with error set when the package holds no
// readable level.
bool buildPackageScene(const std::string &mapPath, const TextureSearch &search, Scene &scene, std::string &error);

// A T3D document: each brush its own node, placed by its full transform,
// subtractive brushes facing inward; actors as empty nodes. mapPath, when not
// empty, is the document's file (a package it came from is searched for
// embedded textures).
Scene buildDocumentScene(const TParseTreeT3D &tree, const TextureSearch &search, const std::string &mapPath = {});

// A map file of either kind: a package (by its signature) or T3D text.
// False with error set when the package holds no readable level or the text
// does not parse.
bool buildMapFileScene(const std::string &path, const TextureSearch &search, Scene &scene, std::string &error);

// "1 level, 3 movers, 185 brushes, 520 actors, 12345 triangles, 83 materials
// (40 with pixels, 43 placeholders, 0 missing)": for the tool and the host.
std::string summaryText(const Scene &scene);

} // namespace scene
