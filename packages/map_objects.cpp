/*
 * Reads one export's serialized data and turns object references into the editor's text forms.
 * ObjectScope::fits checks an export's byte range against the stream size before an ObjectScope is
 * built. The scope then seeks to that range and limits the stream to it until it is destroyed, so
 * any read past the object throws TReadErrorUT. The count, string and name readers also check
 * their lengths against what remains inside that limit. The reference helpers resolve negative
 * references through the import table and positive ones through the export table, with 0 meaning
 * none.
 */
#include "map_objects.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "include_utpackage_property.h"
#include "writer.h"

namespace pkg::mapread {

bool ObjectScope::fits(const TPackageUT &p, const TObjectExUT &e, std::string &error) {
    // The sum is taken in 64 bits so a large offset plus size cannot wrap. For example, offset 100
    // with size 50 in a 120-byte file fails.
    if (e.SerialSize <= 0 || e.SerialOffset < 0 ||
        uint64_t(e.SerialOffset) + uint64_t(e.SerialSize) > p.Stream->Size()) {
        error = "object " + p.Name_Get(e.ObjectName) + " has no data inside the file";
        return false;
    }
    return true;
}

ObjectScope::ObjectScope(TPackageUT &p, const TObjectExUT &e) : p_(p) {
    // Clearing first means no earlier object's limit is in force while seeking to this object's
    // offset.
    p.Stream->ClearLimit();
    p.Stream->Seek(uint64_t(e.SerialOffset));
    p.Stream->SetLimit(uint64_t(e.SerialOffset) + uint64_t(e.SerialSize));
}

ObjectScope::~ObjectScope() { p_.Stream->ClearLimit(); }

float readFloat(TPackageUT &p) {
    // memcpy reinterprets the stored bits as an IEEE float without breaking aliasing rules.
    uint32_t bits = p.Read_Int32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

MapVector readVector(TPackageUT &p) {
    MapVector v;
    v.X = readFloat(p);
    v.Y = readFloat(p);
    v.Z = readFloat(p);
    return v;
}

uint64_t readQword(TPackageUT &p) {
    // The low 32 bits come first in the stream, then the high 32 bits.
    uint64_t low = p.Read_Int32();
    return low | (uint64_t(p.Read_Int32()) << 32);
}

int32_t readCount(TPackageUT &p, uint64_t minBytes, const char *what) {
    int32_t count = p.Read_Index();
    // minBytes is a lower bound per element, and the product is taken in 64 bits. For example, a
    // count of 1000 with minBytes 4 needs 4000 bytes left in the object.
    if (count < 0 || uint64_t(count) * minBytes > p.Stream->Remaining())
        throw TReadErrorUT(std::string(what) + " count " + std::to_string(count) + " does not fit the object");
    return count;
}

std::string readString(TPackageUT &p) {
    std::string text;
    // Versions below 64 store zero-ended strings. From 64 on, a compact-index length comes first,
    // and a negative length means 16-bit units: -3 is 3 units, or 6 bytes.
    if (p.Header.VersionNumber() < 64) {
        p.Read_ZString(text);
        return text;
    }
    int32_t length = p.Read_Index();
    bool wide = length < 0;
    // Negating through int64 keeps INT32_MIN from overflowing.
    uint64_t units = wide ? uint64_t(-int64_t(length)) : uint64_t(length);
    uint64_t bytes = wide ? units * 2 : units;
    if (units > uint64_t(kMaxStringBytes) || bytes > p.Stream->Remaining())
        throw TReadErrorUT("string length " + std::to_string(length) + " does not fit the object");
    text.resize(size_t(bytes));
    p.Stream->Read(text.data(), text.size());
    if (wide) { // 16-bit characters: keep the low bytes
        // Compacting in place works because the source index i*2 is never behind the target index
        // i.
        for (size_t i = 0; i < units; ++i) text[i] = text[i * 2];
        text.resize(size_t(units));
    }
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

const std::string &readName(TPackageUT &p) {
    int32_t index = p.Read_Index();
    if (index < 0 || size_t(index) >= p.Names.size())
        throw TReadErrorUT("name index " + std::to_string(index) + " outside the name table");
    // The result refers into p.Names and stays valid only while that table is unchanged.
    return p.Names[size_t(index)];
}

namespace {

// Name index and outer reference of a reference; false for none or out of range.
bool entryOf(const TPackageUT &p, int32_t ref, int32_t &name, int32_t &outer) {
    if (ref < 0) {
        // Import references count down from -1: -1 is ImportTable[0] and -3 is ImportTable[2]. The
        // math is done in 64 bits so INT32_MIN cannot overflow.
        int64_t i = -int64_t(ref) - 1;
        if (i >= int64_t(p.ImportTable.size())) return false;
        name = p.ImportTable[size_t(i)]->ObjectName;
        outer = p.ImportTable[size_t(i)]->OuterPackage;
        return true;
    }
    // Export references are 1-based: ref 1 is ExportTable[0].
    if (ref > 0 && size_t(ref) <= p.ExportTable.size()) {
        name = p.ExportTable[size_t(ref) - 1]->ObjectName;
        outer = p.ExportTable[size_t(ref) - 1]->OuterPackage;
        return true;
    }
    return false;
}

} // namespace

std::string classOfRef(const TPackageUT &p, int32_t ref) {
    if (ref < 0) {
        int64_t i = -int64_t(ref) - 1;
        if (i >= int64_t(p.ImportTable.size())) return {};
        // An import stores its class as a name index. An export stores its class as a reference,
        // where 0 marks the object itself as a class.
        int32_t n = p.ImportTable[size_t(i)]->ClassName;
        return n >= 0 && size_t(n) < p.Names.size() ? p.Names[size_t(n)] : std::string();
    }
    if (ref > 0 && size_t(ref) <= p.ExportTable.size()) {
        int32_t classRef = p.ExportTable[size_t(ref) - 1]->ClassRef;
        if (classRef == 0) return "Class";
        return nameOfRef(p, classRef);
    }
    return {};
}

std::string nameOfRef(const TPackageUT &p, int32_t ref) {
    int32_t name = 0, outer = 0;
    if (!entryOf(p, ref, name, outer) || name < 0 || size_t(name) >= p.Names.size()) return {};
    return p.Names[size_t(name)];
}

std::string pathOfRef(const TPackageUT &p, int32_t ref) {
    std::string path;
    const bool isExport = ref > 0;
    // Each step prepends the outer object's name. For example, export "Poly" whose outer export is
    // "Brushes" (outer 0) gives "Brushes.Poly". The depth cap stops cycles.
    for (int depth = 0; ref != 0 && depth < kMaxOuterDepth; ++depth) {
        int32_t name = 0, outer = 0;
        if (!entryOf(p, ref, name, outer) || name < 0 || size_t(name) >= p.Names.size()) return {};
        const std::string &part = p.Names[size_t(name)];
        path = path.empty() ? part : part + "." + path;
        // An import's outer is an import, an export's an export: a reference
        // of the other sign ends the chain.
        if ((ref > 0) != (outer > 0)) break;
        ref = outer;
    }
    // isExport is captured before the loop overwrites ref.
    if (isExport) path = "MyLevel." + path;
    return path;
}

std::string refText(const TPackageUT &p, int32_t ref) {
    if (ref == 0) return "None";
    std::string cls = classOfRef(p, ref);
    std::string path = pathOfRef(p, ref);
    // Any part that does not resolve yields None rather than partial text.
    if (cls.empty() || path.empty()) return "None";
    return cls + "'" + path + "'";
}

TObjectExUT *exportOfClass(const TPackageUT &p, int32_t ref, const char *className) {
    TObjectExUT *e = p.Export_OfObjectRef(ref);
    if (e == nullptr || classOfRef(p, ref) != className) return nullptr;
    return e;
}

void skipStateFrame(TPackageUT &p, const TObjectExUT &e) {
    constexpr uint32_t kHasStack = 0x02000000;
    // The frame is present only with this flag bit, and its fields must be read in this order.
    if ((e.ObjectFlags & kHasStack) == 0) return;
    int32_t node = p.Read_Index();
    p.Read_Index(); // state node
    readQword(p);   // probe mask
    p.Read_Int32(); // latent action
    // The code offset is stored only when the state node reference is nonzero.
    if (node != 0) p.Read_Index(); // code offset
}

void appendFloatText(std::string &out, float value) {
    // The editor writes six decimals; the tree holds what that text reads as,
    // and the writer writes that double as its shortest text. Below 1e9 the
    // six-decimal text has at most 15 significant digits, so no shorter text
    // reads as the same double: the text without its trailing zeros is the
    // writer's. Larger values, not-a-number and infinity take the long way.
    const double v = double(value);
    char buf[64];
    // Below 1e9 the fixed text always contains a point. For example, 2.5 becomes "2.500000" and is
    // trimmed to "2.5", while 0 becomes "0.000000" and is trimmed to "0.0".
    if (std::fabs(v) < 1e9) {
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
        if (ec == std::errc()) {
            char *last = end - 1;
            while (*last == '0') --last;
            if (*last == '.') ++last; // keep one zero after the point
            out.append(buf, size_t(last + 1 - buf));
            return;
        }
    }
    // This path covers large values, not-a-number and infinity, plus any fast-path conversion that
    // failed. The value is rounded to six decimals by printing it and parsing it back, and
    // FormatFloat then writes the result.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    if (ec != std::errc()) {
        out += t3d::FormatFloat(v);
        return;
    }
    double rounded = 0;
    std::from_chars(buf, end, rounded);
    if (rounded == 0 && std::signbit(v)) rounded = -0.0;
    out += t3d::FormatFloat(rounded);
}

std::string floatText(float value) {
    std::string text;
    appendFloatText(text, value);
    return text;
}

} // namespace pkg::mapread
