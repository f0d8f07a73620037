#include "map_maker.h"

#include <cstring>

namespace maptest {

using pkgtest::Append;
using pkgtest::AppendU16;
using pkgtest::AppendU32;
using pkgtest::CompactIndex;

Bytes F32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    Bytes out;
    AppendU32(out, bits);
    return out;
}

Bytes Vec(float x, float y, float z) {
    Bytes out = F32(x);
    Append(out, F32(y));
    Append(out, F32(z));
    return out;
}

Bytes Str(const std::string &text) {
    Bytes out = CompactIndex(int32_t(text.size() + 1));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    return out;
}

Bytes MapMaker::Properties(const std::vector<Tag> &tags) {
    Bytes out;
    for (const Tag &t : tags) {
        Append(out, CompactIndex(W.Name(t.Name)));
        const size_t size = t.SizeOverride >= 0 ? size_t(t.SizeOverride) : t.Value.size();
        uint8_t code = 5;
        if (size == 1) code = 0;
        else if (size == 2) code = 1;
        else if (size == 4) code = 2;
        else if (size == 12) code = 3;
        else if (size == 16) code = 4;
        else if (size > 255) code = 7;
        bool flag = t.Type == 3 ? t.BoolValue : t.ArrayIndex >= 0;
        out.push_back(uint8_t(t.Type | (code << 4) | (flag ? 0x80 : 0)));
        if (t.Type == 10) Append(out, CompactIndex(W.Name(t.Struct)));
        if (code == 5) out.push_back(uint8_t(size));
        if (code == 7) AppendU32(out, uint32_t(size));
        if (t.Type != 3 && t.ArrayIndex >= 0) out.push_back(uint8_t(t.ArrayIndex));
        Append(out, t.Value);
    }
    Append(out, CompactIndex(W.Name("None")));
    return out;
}

int32_t MapMaker::AddPolys(const std::string &name, const std::vector<Poly> &polys, int32_t count) {
    Bytes data = CompactIndex(W.Name("None"));
    AppendU32(data, uint32_t(count >= 0 ? count : int32_t(polys.size())));
    AppendU32(data, uint32_t(polys.size()));
    for (const Poly &p : polys) {
        Append(data, CompactIndex(int32_t(p.Vertices.size())));
        const auto &v0 = p.Vertices.empty() ? std::array<float, 3>{} : p.Vertices[0];
        Append(data, Vec(v0[0], v0[1], v0[2])); // base
        Append(data, Vec(0, 0, 1));             // normal
        Append(data, Vec(1, 0, 0));             // texture U
        Append(data, Vec(0, -1, 0));            // texture V
        for (const auto &v : p.Vertices) Append(data, Vec(v[0], v[1], v[2]));
        AppendU32(data, p.Flags);
        Append(data, CompactIndex(0)); // actor
        Append(data, CompactIndex(p.Texture));
        Append(data, CompactIndex(W.Name(p.Item)));
        Append(data, CompactIndex(p.Link));
        Append(data, CompactIndex(-1)); // brush poly
        AppendU16(data, uint16_t(p.PanU));
        AppendU16(data, uint16_t(p.PanV));
    }
    return W.AddExport(W.ClassRef("Polys"), name, data);
}

namespace {

Bytes ModelHead(MapMaker &m) {
    Bytes data = CompactIndex(m.W.Name("None"));
    Append(data, Vec(-1, -1, -1));
    Append(data, Vec(1, 1, 1));
    data.push_back(1);
    Append(data, Vec(0, 0, 0));
    Append(data, F32(2));
    return data;
}

} // namespace

int32_t MapMaker::AddBrushModel(const std::string &name, int32_t polysRef) {
    Bytes data = ModelHead(*this);
    Append(data, {0, 0, 0, 0, 0}); // vectors, points, nodes, surfaces, vertices
    AppendU32(data, 0);            // shared sides
    AppendU32(data, 0);            // zones
    Append(data, CompactIndex(polysRef));
    Append(data, {0, 0, 0, 0, 0, 0});
    AppendU32(data, 1);
    AppendU32(data, 0);
    return W.AddExport(W.ClassRef("Model"), name, data);
}

int32_t MapMaker::AddLevelModel(const std::string &name, int32_t surfaceIndex) {
    Bytes data = ModelHead(*this);
    Append(data, CompactIndex(1));
    Append(data, Vec(0, 0, 1));
    Append(data, CompactIndex(3));
    Append(data, Vec(0, 0, 0));
    Append(data, Vec(64, 0, 0));
    Append(data, Vec(0, 64, 0));
    Append(data, CompactIndex(1)); // one node
    Append(data, Vec(0, 0, 1));
    Append(data, F32(0));
    Append(data, Bytes(8, 0)); // zone mask
    data.push_back(0);         // flags
    Append(data, CompactIndex(0));            // vertex pool
    Append(data, CompactIndex(surfaceIndex)); // surface
    for (int i = 0; i < 5; ++i) Append(data, CompactIndex(-1));
    Append(data, {0, 0, 3}); // zones, vertex count
    AppendU32(data, uint32_t(-1));
    AppendU32(data, uint32_t(-1));
    Append(data, CompactIndex(1)); // one surface
    Append(data, CompactIndex(0)); // texture
    AppendU32(data, 0);
    for (int i = 0; i < 4; ++i) Append(data, CompactIndex(0)); // base, normal, U, V
    Append(data, CompactIndex(-1));
    Append(data, CompactIndex(-1));
    AppendU16(data, 0);
    AppendU16(data, 0);
    Append(data, CompactIndex(0));
    Append(data, CompactIndex(3)); // three vertices
    for (int i = 0; i < 3; ++i) {
        Append(data, CompactIndex(i));
        Append(data, CompactIndex(-1));
    }
    AppendU32(data, 0); // shared sides
    AppendU32(data, 1); // one zone
    Append(data, CompactIndex(0));
    Append(data, Bytes(16, 0xFF));
    Append(data, CompactIndex(0)); // no Polys
    return W.AddExport(W.ClassRef("Model"), name, data);
}

int32_t MapMaker::AddActor(const std::string &className, const std::string &name, const std::vector<Tag> &tags) {
    return W.AddExport(W.ClassRef(className), name, Properties(tags));
}

int32_t MapMaker::AddLevel(const std::vector<int32_t> &actors, int32_t modelRef, int32_t count) {
    Bytes data = CompactIndex(W.Name("None"));
    AppendU32(data, uint32_t(count >= 0 ? count : int32_t(actors.size())));
    AppendU32(data, uint32_t(actors.size()));
    for (int32_t ref : actors) Append(data, CompactIndex(ref));
    for (const char *part : {"unreal", "", "Small", ""}) Append(data, Str(part));
    Append(data, CompactIndex(0)); // options
    AppendU32(data, 7777);
    AppendU32(data, 1);
    Append(data, CompactIndex(modelRef));
    return W.AddExport(W.ClassRef("Level"), "MyLevel", data);
}

Tag ByteTag(const std::string &name, uint8_t v) { return {name, 1, {v}}; }
Tag IntTag(const std::string &name, int32_t v, int arrayIndex) {
    Bytes b;
    AppendU32(b, uint32_t(v));
    Tag t{name, 2, b};
    t.ArrayIndex = arrayIndex;
    return t;
}
Tag FloatTag(const std::string &name, float v) { return {name, 4, F32(v)}; }
Tag BoolTag(const std::string &name, bool v) {
    Tag t{name, 3, {}};
    t.BoolValue = v;
    return t;
}
Tag ObjectTag(const std::string &name, int32_t ref) { return {name, 5, CompactIndex(ref)}; }
Tag NameTag(MapMaker &m, const std::string &name, const std::string &value) {
    return {name, 6, CompactIndex(m.W.Name(value))};
}
Tag StrTag(const std::string &name, const std::string &value) { return {name, 13, Str(value)}; }
Tag VectorTag(const std::string &name, float x, float y, float z) { return {name, 10, Vec(x, y, z), "Vector"}; }
Tag RotatorTag(const std::string &name, int32_t pitch, int32_t yaw, int32_t roll) {
    Bytes b;
    AppendU32(b, uint32_t(pitch));
    AppendU32(b, uint32_t(yaw));
    AppendU32(b, uint32_t(roll));
    return {name, 10, b, "Rotator"};
}

Bytes SmallMap() {
    MapMaker m;
    int32_t group = m.W.AddImport("Core", "Package", "Wall");
    int32_t pkgRef = m.W.AddImport("Core", "Package", "Stone");
    int32_t texture = m.W.AddImport("Engine", "Texture", "Rough");
    (void)group;
    (void)pkgRef;
    // The writer stores imports without outers; SmallMap's texture is a
    // top-level import of its own name.
    int32_t info = m.AddActor("LevelInfo", "LevelInfo0",
                              {StrTag("Title", "Small"), FloatTag("TimeSeconds", 0.1f), IntTag("AIProfile", 5, -1)});
    int32_t light = m.AddActor("Light", "Light0",
                               {ByteTag("LightEffect", 17), ByteTag("LightBrightness", 200), BoolTag("bCorona", true),
                                ObjectTag("Skin", texture), NameTag(m, "Tag", "Lamp"), IntTag("Paths", 3, 1),
                                VectorTag("Location", 16, 0, -8.25f), RotatorTag("Rotation", 0, 16384, 0)});
    MapMaker::Poly a{{{0, 0, 0}, {64, 0, 0}, {64, 64, 0}}, "Sheet", texture, 4, 0, 8, -2};
    MapMaker::Poly b{{{0, 0, 0}, {64, 64, 0}, {0, 64, 0}}, "None", 0, 0, 1};
    int32_t polys = m.AddPolys("Polys0", {a, b});
    int32_t model = m.AddBrushModel("Model0", polys);
    int32_t brush = m.AddActor("Brush", "Brush0",
                               {ByteTag("CsgOper", 2), VectorTag("Location", 0.5f, 0, 0), ObjectTag("Brush", model)});
    int32_t levelModel = m.AddLevelModel("Model1");
    m.AddLevel({info, 0, light, brush}, levelModel);
    return m.W.Build();
}

} // namespace maptest


namespace maptest {

void SetImportOuter(Bytes &file, int import, int32_t outer) {
    uint32_t offset = uint32_t(file[32]) | (uint32_t(file[33]) << 8) | (uint32_t(file[34]) << 16) |
                      (uint32_t(file[35]) << 24);
    size_t at = offset + size_t(import) * 7 + 2;
    for (int i = 0; i < 4; ++i) file[at + size_t(i)] = uint8_t(uint32_t(outer) >> (8 * i));
}

} // namespace maptest
