// The tagged property stream of a map's objects, written as the editor's
// T3D export writes each value.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "map_objects.h"

namespace pkg::mapread {

namespace {

// Tag types of the first-generation property stream.
enum TagType : uint8_t {
    ttByte = 1,
    ttInt = 2,
    ttBool = 3,
    ttFloat = 4,
    ttObject = 5,
    ttName = 6,
    ttString = 7,
    ttClass = 8,
    ttArray = 9,
    ttStruct = 10,
    ttVector = 11,
    ttRotator = 12,
    ttStr = 13,
    ttMap = 14,
    ttFixedArray = 15,
};

// Byte properties the engine's actor classes declare as enumerations, which
// the editor writes by their names. Other bytes are written as numbers.
struct EnumTable {
    std::string_view Property;
    std::initializer_list<std::string_view> Values;
};
const EnumTable kEnums[] = {
    {"CsgOper", {"CSG_Active", "CSG_Add", "CSG_Subtract", "CSG_Intersect", "CSG_Deintersect"}},
    {"SheerAxis", {"SHEER_None", "SHEER_XY", "SHEER_XZ", "SHEER_YX", "SHEER_YZ", "SHEER_ZX", "SHEER_ZY"}},
    {"Physics",
     {"PHYS_None", "PHYS_Walking", "PHYS_Falling", "PHYS_Swimming", "PHYS_Flying", "PHYS_Rotating", "PHYS_Projectile",
      "PHYS_Rolling", "PHYS_Interpolating", "PHYS_MovingBrush", "PHYS_Spider", "PHYS_Trailer"}},
    {"Role", {"ROLE_None", "ROLE_DumbProxy", "ROLE_SimulatedProxy", "ROLE_AutonomousProxy", "ROLE_Authority"}},
    {"RemoteRole", {"ROLE_None", "ROLE_DumbProxy", "ROLE_SimulatedProxy", "ROLE_AutonomousProxy", "ROLE_Authority"}},
    {"DrawType",
     {"DT_None", "DT_Sprite", "DT_Mesh", "DT_Brush", "DT_RopeSprite", "DT_VerticalSprite", "DT_Terraform",
      "DT_SpriteAnimOnce"}},
    {"Style", {"STY_None", "STY_Normal", "STY_Masked", "STY_Translucent", "STY_Modulated"}},
    {"LightType",
     {"LT_None", "LT_Steady", "LT_Pulse", "LT_Blink", "LT_Flicker", "LT_Strobe", "LT_BackdropLight", "LT_SubtlePulse",
      "LT_TexturePaletteOnce", "LT_TexturePaletteLoop"}},
    {"LightEffect",
     {"LE_None", "LE_TorchWaver", "LE_FireWaver", "LE_WateryShimmer", "LE_Searchlight", "LE_SlowWave", "LE_FastWave",
      "LE_CloudCast", "LE_StaticSpot", "LE_Shock", "LE_Disco", "LE_Warp", "LE_Spotlight", "LE_NonIncidence",
      "LE_Shell", "LE_OmniBumpMap", "LE_Interference", "LE_Cylinder", "LE_Rotor", "LE_Unused"}},
    {"BumpType", {"BT_PlayerBump", "BT_PawnBump", "BT_AnyBump"}},
    {"MoverEncroachType",
     {"ME_StopWhenEncroach", "ME_ReturnWhenEncroach", "ME_CrushWhenEncroach", "ME_IgnoreWhenEncroach"}},
    {"MoverGlideType", {"MV_MoveByTime", "MV_GlideByTime"}},
};

std::string byteText(std::string_view property, uint8_t value) {
    for (const EnumTable &table : kEnums)
        if (table.Property == property) {
            if (value < table.Values.size()) return std::string(table.Values.begin()[value]);
            break;
        }
    return std::to_string(value);
}

// Static arrays of the engine's actor classes: the editor writes their first
// element as Name(0) too, which a tag without an index does not tell.
bool isStaticArray(std::string_view property) {
    static constexpr std::array<std::string_view, 10> names = {
        "Paths", "upstreamPaths", "PrunedPaths", "VisNoReachPaths", "AIProfile",
        "KeyPos", "KeyRot", "MultiSkins", "OutEvents", "OutDelays"};
    return std::find(names.begin(), names.end(), property) != names.end();
}

// A struct whose fields are all zero still differs from its class's
// default (else the package would not hold it): it is written whole, not as
// an empty group.
std::string vectorText(const MapVector &v) {
    const bool all = v.X == 0 && v.Y == 0 && v.Z == 0;
    std::string text = "(";
    auto field = [&](const char *name, float f) {
        if (f == 0 && !all) return;
        if (text.size() > 1) text += ',';
        text += name;
        text += '=';
        text += floatText(f);
    };
    field("X", v.X);
    field("Y", v.Y);
    field("Z", v.Z);
    return text + ")";
}

std::string rotatorText(int32_t pitch, int32_t yaw, int32_t roll) {
    const bool all = pitch == 0 && yaw == 0 && roll == 0;
    std::string text = "(";
    auto field = [&](const char *name, int32_t i) {
        if (i == 0 && !all) return;
        if (text.size() > 1) text += ',';
        text += name;
        text += '=';
        text += std::to_string(i);
    };
    field("Pitch", pitch);
    field("Yaw", yaw);
    field("Roll", roll);
    return text + ")";
}

// A group text from name=value parts, leaving out empty values; when all are
// empty, fallback (every field at its zero) instead.
std::string groupText(std::initializer_list<std::pair<const char *, std::string>> parts, const char *fallback) {
    std::string text = "(";
    for (const auto &[name, value] : parts) {
        if (value.empty()) continue;
        if (text.size() > 1) text += ',';
        text += name;
        text += '=';
        text += value;
    }
    return text.size() > 1 ? text + ")" : std::string(fallback);
}

std::string quoted(std::string text) {
    // T3D has no escapes: a line end would end the value, so control
    // characters become blanks; quotes stay as the editor leaves them.
    for (char &c : text)
        if (uint8_t(c) < 0x20) c = ' ';
    return "\"" + text + "\"";
}

// A struct value of one of the engine's fixed layouts; false for a struct
// whose layout the reader does not know (its bytes are stepped over).
bool structText(TPackageUT &p, const std::string &structName, uint64_t size, std::string &text, ActorFacts *facts,
                bool isLocation) {
    if (structName == "Vector") {
        if (size != 12) throw TReadErrorUT("Vector of " + std::to_string(size) + " bytes");
        MapVector v = readVector(p);
        if (facts && isLocation) facts->Location = v;
        text = vectorText(v);
    } else if (structName == "Rotator") {
        if (size != 12) throw TReadErrorUT("Rotator of " + std::to_string(size) + " bytes");
        int32_t pitch = int32_t(p.Read_Int32()), yaw = int32_t(p.Read_Int32()), roll = int32_t(p.Read_Int32());
        text = rotatorText(pitch, yaw, roll);
    } else if (structName == "Color") {
        if (size != 4) throw TReadErrorUT("Color of " + std::to_string(size) + " bytes");
        uint8_t rgba[4];
        for (uint8_t &c : rgba) c = p.Read_Byte();
        auto part = [](uint8_t c) { return c ? std::to_string(c) : std::string(); };
        text = groupText({{"R", part(rgba[0])}, {"G", part(rgba[1])}, {"B", part(rgba[2])}, {"A", part(rgba[3])}}, "(R=0,G=0,B=0,A=0)");
    } else if (structName == "Scale") {
        if (size != 17) throw TReadErrorUT("Scale of " + std::to_string(size) + " bytes");
        MapVector scale = readVector(p);
        float rate = readFloat(p);
        uint8_t axis = p.Read_Byte();
        bool unit = scale.X == 1 && scale.Y == 1 && scale.Z == 1;
        std::string scaleText;
        if (!unit)
            scaleText = "(X=" + floatText(scale.X) + ",Y=" + floatText(scale.Y) + ",Z=" + floatText(scale.Z) + ")";
        text = groupText({{"Scale", scaleText},
                          {"SheerRate", rate != 0 ? floatText(rate) : std::string()},
                          {"SheerAxis", axis ? byteText("SheerAxis", axis) : std::string()}},
                         "(Scale=(X=1.0,Y=1.0,Z=1.0))");
    } else if (structName == "PointRegion") {
        uint64_t start = p.Stream->Position();
        int32_t zone = p.Read_Index();
        int32_t leaf = int32_t(p.Read_Int32());
        uint8_t number = p.Read_Byte();
        if (p.Stream->Position() - start != size)
            throw TReadErrorUT("PointRegion of " + std::to_string(size) + " bytes");
        text = groupText({{"Zone", zone ? refText(p, zone) : std::string()},
                          {"iLeaf", leaf ? std::to_string(leaf) : std::string()},
                          {"ZoneNumber", number ? std::to_string(number) : std::string()}},
                         "(Zone=None,iLeaf=0,ZoneNumber=0)");
    } else if (structName == "Plane") {
        if (size != 16) throw TReadErrorUT("Plane of " + std::to_string(size) + " bytes");
        float f[4];
        for (float &x : f) x = readFloat(p);
        auto part = [](float x) { return x != 0 ? floatText(x) : std::string(); };
        text = groupText({{"W", part(f[3])}, {"X", part(f[0])}, {"Y", part(f[1])}, {"Z", part(f[2])}}, "(W=0.0,X=0.0,Y=0.0,Z=0.0)");
    } else {
        return false;
    }
    return true;
}

// A tag stores an element's index only when it is not 0: the first element
// of a static array the table above does not name is known as one when a
// later element of the same name follows.
void markArrays(std::vector<MapProperty> &props) {
    std::unordered_set<std::string_view> arrays;
    for (const MapProperty &element : props)
        if (element.Index > 0) arrays.insert(element.Name);
    if (arrays.empty()) return;
    for (MapProperty &first : props)
        if (first.Index < 0 && arrays.count(first.Name)) first.Index = 0;
}

uint64_t valueSize(TPackageUT &p, uint8_t code) {
    static constexpr uint8_t fixed[5] = {1, 2, 4, 12, 16};
    switch (code) {
    case 5: return p.Read_Byte();
    case 6: return p.Read_Word();
    case 7: return p.Read_Int32();
    default: return fixed[code];
    }
}

int32_t arrayIndex(TPackageUT &p) {
    uint32_t b = p.Read_Byte();
    if ((b & 0x80) == 0) return int32_t(b);
    if ((b & 0x40) == 0) return int32_t(((b & 0x7F) << 8) | p.Read_Byte());
    uint32_t i = (b & 0x3F) << 24;
    i |= uint32_t(p.Read_Byte()) << 16;
    i |= uint32_t(p.Read_Byte()) << 8;
    return int32_t(i | p.Read_Byte());
}

} // namespace

bool readProperties(TPackageUT &p, std::vector<MapProperty> *out, ActorFacts *facts, std::string &error) {
    TFileStreamUT &s = *p.Stream;
    const uint64_t objectLimit = s.Limit();
    std::string name;
    try {
        // Every tag takes at least two bytes, so the object's size bounds the loop.
        for (;;) {
            name.clear();
            name = readName(p);
            if (name == "None") {
                if (out) markArrays(*out);
                return true;
            }
            const uint8_t info = p.Read_Byte();
            const uint8_t type = info & 0x0F;
            const bool flag = (info & 0x80) != 0;
            std::string structName;
            if (type == ttStruct) structName = readName(p);
            // A bool's value is the flag bit: the engine writes a size field of
            // 0 (code 5); the fixed codes carry no bytes either.
            const uint8_t code = (info >> 4) & 7;
            const uint64_t size = type == ttBool && code < 5 ? 0 : valueSize(p, code);
            int32_t index = -1;
            if (flag && type != ttBool) index = arrayIndex(p);
            if (size > s.Remaining())
                throw TReadErrorUT("value of " + std::to_string(size) + " bytes passes the end of the object");
            const uint64_t start = s.Position();
            const uint64_t end = start + size;
            if (out == nullptr && type != ttBool) {
                if (facts && type == ttObject && name == "Brush") facts->BrushRef = p.Read_Index();
                s.Seek(end);
                continue;
            }
            if (type == 0 || (type != ttBool && type != ttStruct && size == 0))
                throw TReadErrorUT("tag of type " + std::to_string(type) + " without a value");
            const uint64_t outerLimit = s.Limit();
            s.SetLimit(end); // a value may not read past its own size
            std::string text;
            bool known = true;
            switch (type) {
            case ttByte: text = byteText(name, p.Read_Byte()); break;
            case ttInt: text = std::to_string(int32_t(p.Read_Int32())); break;
            case ttBool: text = flag ? "True" : "False"; break;
            case ttFloat: text = floatText(readFloat(p)); break;
            case ttObject:
            case ttClass: {
                int32_t ref = p.Read_Index();
                if (facts && name == "Brush") facts->BrushRef = ref;
                text = refText(p, ref);
                break;
            }
            case ttName: text = readName(p); break;
            case ttString: {
                std::string value;
                p.Read_ZString(value);
                text = quoted(std::move(value));
                break;
            }
            case ttStr: text = quoted(readString(p)); break;
            case ttStruct: known = structText(p, structName, size, text, facts, name == "Location"); break;
            case ttVector: {
                MapVector v = readVector(p);
                if (facts && name == "Location") facts->Location = v;
                text = vectorText(v);
                break;
            }
            case ttRotator: {
                int32_t pitch = int32_t(p.Read_Int32()), yaw = int32_t(p.Read_Int32()), roll = int32_t(p.Read_Int32());
                text = rotatorText(pitch, yaw, roll);
                break;
            }
            default: known = false; break; // dynamic arrays, maps, fixed arrays: stepped over
            }
            s.SetLimit(outerLimit);
            s.Seek(end);
            if (!known && facts)
                facts->Skipped.push_back(name + (structName.empty() ? std::string() : " (" + structName + ")"));
            if (!known || out == nullptr) continue;
            if (index < 0 && isStaticArray(name)) index = 0;
            out->push_back(MapProperty{std::move(name), index, std::move(text)});
        }
    } catch (const TReadErrorUT &e) {
        s.SetLimit(objectLimit);
        error = (name.empty() ? std::string("property tag") : "property " + name) + ": " + e.what();
        return false;
    }
}

} // namespace pkg::mapread
