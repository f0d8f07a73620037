// Builds small map packages byte by byte for the map reader's tests: a Level
// with its actor list, actors with tagged properties, brush Models with their
// Polys, and a compiled model; every piece can be made to lie.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "package_writer.h"

namespace maptest {

using pkgtest::Bytes;

Bytes F32(float f);
Bytes Vec(float x, float y, float z);
Bytes Str(const std::string &text); // sized string, version 64 and above

// One property tag: name, info byte (type | size code | array flag), then for
// structs the struct name, the size field when the code asks for one, the
// array index, and the value.
struct Tag {
    Tag() = default;
    Tag(std::string name, uint8_t type, Bytes value, std::string structName = {})
        : Name(std::move(name)), Type(type), Value(std::move(value)), Struct(std::move(structName)) {}
    std::string Name;
    uint8_t Type = 0;
    Bytes Value;
    std::string Struct;
    int ArrayIndex = -1; // >= 0 sets the array flag
    bool BoolValue = false;
    int SizeOverride = -1; // >= 0: this size is written whatever the value's
};

class MapMaker {
public:
    MapMaker() : W(69) {}
    // The tag stream ended by None.
    Bytes Properties(const std::vector<Tag> &tags);
    struct Poly {
        std::vector<std::array<float, 3>> Vertices;
        std::string Item = "None";
        int32_t Texture = 0;
        uint32_t Flags = 0;
        int32_t Link = -1;
        int16_t PanU = 0, PanV = 0;
    };
    // A Polys export; count overrides the stored polygon count when >= 0.
    int32_t AddPolys(const std::string &name, const std::vector<Poly> &polys, int32_t count = -1);
    // A brush Model: empty BSP arrays, then the Polys reference.
    int32_t AddBrushModel(const std::string &name, int32_t polysRef);
    // A level Model with a triangle: 1 vector, 3 points, 1 node, 1 surface,
    // 3 vertices, 1 zone. surfaceIndex is what the node names.
    int32_t AddLevelModel(const std::string &name, int32_t surfaceIndex = 0);
    int32_t AddActor(const std::string &className, const std::string &name, const std::vector<Tag> &tags);
    // The Level "MyLevel": actor list (count overrides the stored count when >= 0), URL, model.
    int32_t AddLevel(const std::vector<int32_t> &actors, int32_t modelRef, int32_t count = -1);

    pkgtest::TPackageWriter W;
};

// Tag shorthands.
Tag ByteTag(const std::string &name, uint8_t v);
Tag IntTag(const std::string &name, int32_t v, int arrayIndex = -1);
Tag FloatTag(const std::string &name, float v);
Tag BoolTag(const std::string &name, bool v);
Tag ObjectTag(const std::string &name, int32_t ref);
Tag NameTag(MapMaker &m, const std::string &name, const std::string &value);
Tag StrTag(const std::string &name, const std::string &value);
Tag VectorTag(const std::string &name, float x, float y, float z);
Tag RotatorTag(const std::string &name, int32_t pitch, int32_t yaw, int32_t roll);

// A small but whole map: LevelInfo, a Light with a group texture reference,
// a Brush with two polygons, a compiled model.
pkgtest::Bytes SmallMap();

// Import entries of a built package whose indices all fit one byte (names
// below 64): sets import i's (0-based) outer reference.
void SetImportOuter(Bytes &file, int import, int32_t outer);

} // namespace maptest
