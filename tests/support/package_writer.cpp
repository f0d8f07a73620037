/*
 * Builds package files in memory for tests: TPackageWriter collects names, imports and exports,
 * and Build lays them out as header, name table, export data, import table and export table,
 * working out each offset on the way. TPropertyWriter appends tagged properties to a stream and
 * adds each property name to the package's name table as it goes, so all properties must be
 * written before Build. The free helpers put an export's data together as a property stream ended
 * by "None" and then a payload (levels, palette colours or a sound file) and register it with
 * AddExport. DataOffsets is filled only by Build, so PatchPosition targets take effect there.
 */
#include "package_writer.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

namespace pkgtest {

// Sign in bit 7 and a "more" flag in bit 6 of the first byte, which carries the low 6 bits; each
// later byte carries 7 bits with bit 7 as its "more" flag. Example: 100 gives 0x64 (36 | 0x40),
// then 0x01.
Bytes CompactIndex(int32_t value) {
    Bytes out;
    // Negating in unsigned arithmetic keeps INT32_MIN from overflowing; its magnitude is
    // 0x80000000.
    uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    uint8_t first = uint8_t((value < 0 ? 0x80 : 0) | (magnitude & 0x3F));
    magnitude >>= 6;
    if (magnitude) first |= 0x40;
    out.push_back(first);
    for (int i = 0; magnitude && i < 3; ++i) {
        uint8_t b = uint8_t(magnitude & 0x7F);
        magnitude >>= 7;
        if (magnitude) b |= 0x80;
        out.push_back(b);
    }
    // After 6 + 3 * 7 = 27 bits at most 5 bits remain, and they go in a fifth byte with no flag.
    if (magnitude) out.push_back(uint8_t(magnitude));
    return out;
}

void Append(Bytes &out, const Bytes &more) { out.insert(out.end(), more.begin(), more.end()); }

void AppendU16(Bytes &out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void AppendU32(Bytes &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Linear search, so a repeated text returns its first index and the table never holds duplicates.
int32_t TPackageWriter::Name(const std::string &text) {
    for (size_t i = 0; i < Names.size(); ++i)
        if (Names[i] == text) return int32_t(i);
    Names.push_back(text);
    return int32_t(Names.size() - 1);
}

int32_t TPackageWriter::AddImport(const std::string &classPackage, const std::string &className,
                                  const std::string &objectName) {
    Imports.push_back({Name(classPackage), Name(className), Name(objectName)});
    // Import i (counting from 0) is referenced as -(i + 1).
    return -int32_t(Imports.size());
}

int32_t TPackageWriter::AddExport(int32_t classRef, const std::string &objectName, const Bytes &data, uint32_t flags) {
    Exports.push_back({classRef, Name(objectName), flags, data, 0, 0, {}});
    // Export k (counting from 0) is referenced as k + 1; 0 means no object.
    return int32_t(Exports.size());
}

// exportRef must name an export added earlier: Build reads the offset it has already worked out
// for that export.
int32_t TPackageWriter::AddExportSharing(int32_t classRef, const std::string &objectName, int32_t exportRef) {
    Exports.push_back({classRef, Name(objectName), 0, {}, exportRef, 0, {}});
    return int32_t(Exports.size());
}

// Reuses an import of the same object name whose class is "Class"; only otherwise is an
// Engine.Class import added.
int32_t TPackageWriter::ClassRef(const std::string &className) {
    int32_t name = Name(className);
    for (size_t i = 0; i < Imports.size(); ++i)
        if (Imports[i].ObjectName == name && Names[size_t(Imports[i].ClassName)] == "Class") return -int32_t(i + 1);
    return AddImport("Engine", "Class", className);
}

void TPackageWriter::SetOuter(int32_t exportRef, int32_t outerRef) { Exports[size_t(exportRef - 1)].Outer = outerRef; }

void TPackageWriter::PatchPosition(int32_t exportRef, size_t at, uint32_t relative) {
    Exports[size_t(exportRef - 1)].Positions.emplace_back(at, relative);
}

Bytes TPackageWriter::Build() const {
    // 9 words, then either the heritage count and offset (44 bytes) or a 16-byte GUID and one
    // generation entry of three words (64 bytes).
    const uint32_t headerSize = Version < 68 ? 44 : 64;
    Bytes names;
    for (const std::string &n : Names) {
        // From version 64 each name has a length byte that counts its closing zero: "None" is
        // stored as 5, N, o, n, e, 0.
        if (Version >= 64) names.push_back(uint8_t(n.size() + 1));
        names.insert(names.end(), n.begin(), n.end());
        names.push_back(0);
        AppendU32(names, 0x00070010); // flags
    }
    const uint32_t nameOffset = headerSize;
    uint32_t position = nameOffset + uint32_t(names.size());
    // Cleared so that calling Build again does not append a second set of offsets.
    DataOffsets.clear();
    Bytes data;
    for (const Export &e : Exports) {
        // A sharing entry takes its target's offset, empty data gets 0, and anything else starts
        // after the data placed so far. Example: header 64 and names 30 bytes put the first
        // export's data at 94.
        DataOffsets.push_back(e.SharesWith ? DataOffsets[size_t(e.SharesWith - 1)]
                              : e.Data.empty() ? 0 : position + uint32_t(data.size()));
        Bytes bytes = e.Data;
        // Patches go into a copy, so Exports stays unchanged; each writes the data's own offset
        // plus relative, little-endian, at byte at.
        for (const auto &[at, relative] : e.Positions) {
            Bytes word;
            AppendU32(word, DataOffsets.back() + relative);
            std::copy(word.begin(), word.end(), bytes.begin() + std::ptrdiff_t(at));
        }
        Append(data, bytes);
    }
    const uint32_t importOffset = position + uint32_t(data.size());
    Bytes imports;
    for (const Import &i : Imports) {
        Append(imports, CompactIndex(i.ClassPackage));
        Append(imports, CompactIndex(i.ClassName));
        AppendU32(imports, 0); // outer package
        Append(imports, CompactIndex(i.ObjectName));
    }
    const uint32_t exportOffset = importOffset + uint32_t(imports.size());
    Bytes exports;
    for (size_t k = 0; k < Exports.size(); ++k) {
        const Export &e = Exports[k];
        // A sharing entry reports its target's size, so both table entries describe the same
        // bytes.
        const size_t size = e.SharesWith ? Exports[size_t(e.SharesWith - 1)].Data.size() : e.Data.size();
        Append(exports, CompactIndex(e.ClassRef));
        Append(exports, CompactIndex(0)); // super
        AppendU32(exports, uint32_t(e.Outer)); // outer package
        Append(exports, CompactIndex(e.ObjectName));
        AppendU32(exports, e.Flags);
        Append(exports, CompactIndex(int32_t(size)));
        // The data offset is written only when the size is nonzero.
        if (size) Append(exports, CompactIndex(int32_t(DataOffsets[k])));
    }

    Bytes out;
    AppendU32(out, 0x9E2A83C1);
    AppendU32(out, Version);
    AppendU32(out, PackageFlags);
    AppendU32(out, uint32_t(Names.size()));
    AppendU32(out, nameOffset);
    AppendU32(out, uint32_t(Exports.size()));
    AppendU32(out, exportOffset);
    AppendU32(out, uint32_t(Imports.size()));
    AppendU32(out, importOffset);
    // The header is fixed in size, so every offset above is known before it is written.
    if (Version < 68) {
        AppendU32(out, 0); // heritage count and offset
        AppendU32(out, 0);
    } else {
        // A fixed, easily recognised GUID: bytes 0xA0 to 0xAF.
        for (int i = 0; i < 16; ++i) out.push_back(uint8_t(0xA0 + i)); // GUID
        AppendU32(out, 1);                                               // one generation
        AppendU32(out, uint32_t(Exports.size()));
        AppendU32(out, uint32_t(Names.size()));
    }
    Append(out, names);
    Append(out, data);
    Append(out, imports);
    Append(out, exports);
    return out;
}

bool TPackageWriter::WriteTo(const std::string &path) const {
    Bytes bytes = Build();
    // Returns false when the file cannot be opened, when not every byte is written, or when
    // closing fails; once the file is open, it is always closed.
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The info byte is written exactly as given, so the caller must make it match the type and length
// of value.
TPropertyWriter &TPropertyWriter::Tag(const std::string &name, uint8_t info, const Bytes &value) {
    Append(Stream, CompactIndex(Package.Name(name)));
    Stream.push_back(info);
    Append(Stream, value);
    return *this;
}

TPropertyWriter &TPropertyWriter::Byte(const std::string &name, uint8_t value) { return Tag(name, 0x01, {value}); }

TPropertyWriter &TPropertyWriter::Object(const std::string &name, int32_t ref) {
    Bytes index = CompactIndex(ref);
    // A reference that fits in a one-byte index (such as 1) gets 0x05; any longer index (such as
    // 100, two bytes) gets 0x15.
    return Tag(name, index.size() == 1 ? 0x05 : 0x15, index);
}

TPropertyWriter &TPropertyWriter::Int(const std::string &name, int32_t value) {
    Bytes v;
    AppendU32(v, uint32_t(value));
    return Tag(name, 0x22, v);
}

TPropertyWriter &TPropertyWriter::Bool(const std::string &name, bool value) {
    // The value is carried in the info byte, and one zero byte follows it in the stream.
    return Tag(name, value ? 0xD3 : 0x53, {0});
}

TPropertyWriter &TPropertyWriter::Color(const std::string &name, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // The value begins with the struct name "Color" as a name index, followed by r, g, b, a.
    Bytes v = CompactIndex(Package.Name("Color"));
    Append(v, {r, g, b, a});
    return Tag(name, 0x2A, v);
}

TPropertyWriter &TPropertyWriter::Raw(const Bytes &bytes) {
    Append(Stream, bytes);
    return *this;
}

// Works on a copy, so Stream stays as it is, but "None" is added to the package's name table.
Bytes TPropertyWriter::Finish() const {
    Bytes out = Stream;
    Append(out, CompactIndex(Package.Name("None")));
    return out;
}

// The level count, then for each level: a placeholder word from version 63, the byte count, the
// bytes, the width, the height, UBits and VBits.
Bytes MipTable(uint32_t versionWord, const std::vector<TMip> &mips) {
    Bytes out = CompactIndex(int32_t(mips.size()));
    for (const TMip &m : mips) {
        if (versionWord >= 63) AppendU32(out, 0); // next position: not used by the reader
        Append(out, CompactIndex(int32_t(m.Data.size())));
        Append(out, m.Data);
        AppendU32(out, m.Width);
        AppendU32(out, m.Height);
        out.push_back(m.UBits);
        out.push_back(m.VBits);
    }
    return out;
}

Bytes PalettePayload(const std::vector<std::array<uint8_t, 4>> &colours) {
    Bytes out = CompactIndex(int32_t(colours.size()));
    for (const auto &c : colours) out.insert(out.end(), c.begin(), c.end());
    return out;
}

// The property stream is empty (only "None"), followed by the count and the colours.
int32_t AddPalette(TPackageWriter &w, const std::string &name, const std::vector<std::array<uint8_t, 4>> &colours) {
    TPropertyWriter props(w);
    Bytes data = props.Finish();
    Append(data, PalettePayload(colours));
    return w.AddExport(w.ClassRef("Palette"), name, data);
}

// extraProperties come first, then Palette, then USize and VSize taken from level 0; with no
// levels, no sizes are written.
int32_t AddTexture(TPackageWriter &w, const std::string &name, int32_t paletteRef, const std::vector<TMip> &mips,
                   const Bytes &extraProperties) {
    TPropertyWriter props(w);
    props.Raw(extraProperties);
    if (paletteRef != 0) props.Object("Palette", paletteRef);
    if (!mips.empty()) {
        props.Int("USize", int32_t(mips[0].Width));
        props.Int("VSize", int32_t(mips[0].Height));
    }
    Bytes data = props.Finish();
    Append(data, MipTable(w.Version, mips));
    return w.AddExport(w.ClassRef("Texture"), name, data);
}

int32_t AddSound(TPackageWriter &w, const std::string &name, const std::string &type, const Bytes &file,
                 const std::string &className, const TSoundLayout &layout) {
    Bytes data = TPropertyWriter(w).Finish();
    Append(data, CompactIndex(layout.TypeName >= 0 ? layout.TypeName : w.Name(type)));
    // Only the low 16 bits of the version are compared, so any bits in the high word make no
    // difference.
    if (className == "Sound" && (w.Version & 0xFFFF) >= 100) AppendU32(data, 0x3F800000);
    size_t endAt = SIZE_MAX;
    // A zero placeholder at endAt, which is patched at Build.
    if (w.Version >= 63) {
        endAt = data.size();
        AppendU32(data, 0);
    }
    Append(data, CompactIndex(int32_t(file.size()) + layout.CountDelta));
    Append(data, file);
    // The end is measured before cutting: with 40 data bytes and EndDelta 0, the word becomes the
    // data's offset plus 40, the position just past it.
    const uint32_t end = uint32_t(int64_t(data.size()) + layout.EndDelta);
    if (layout.CutAfter < data.size()) data.resize(layout.CutAfter);
    int32_t ref = w.AddExport(w.ClassRef(className), name, data);
    // Patched only when the whole placeholder word survives CutAfter.
    if (endAt != SIZE_MAX && endAt + 4 <= data.size()) w.PatchPosition(ref, endAt, end);
    return ref;
}

Bytes WavFile(uint32_t rate, uint16_t channels, const Bytes &samples) {
    Bytes out = {'R', 'I', 'F', 'F'};
    // The RIFF size counts "WAVE" (4), the fmt header (8) and body (16), the data header (8) and
    // the samples.
    AppendU32(out, uint32_t(4 + 8 + 16 + 8 + samples.size()));
    Append(out, {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    AppendU32(out, 16);
    AppendU16(out, 1); // PCM
    AppendU16(out, channels);
    AppendU32(out, rate);
    // 2 bytes per sample per channel: 44100 Hz stereo gives 176400 bytes per second and a block
    // alignment of 4.
    AppendU32(out, rate * channels * 2);
    AppendU16(out, uint32_t(channels) * 2);
    AppendU16(out, 16);
    Append(out, {'d', 'a', 't', 'a'});
    AppendU32(out, uint32_t(samples.size()));
    Append(out, samples);
    return out;
}

std::vector<std::array<uint8_t, 4>> TestPalette(int count) {
    std::vector<std::array<uint8_t, 4>> colours;
    for (int i = 0; i < count; ++i)
        colours.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), uint8_t(i ^ 0x55)});
    return colours;
}

} // namespace pkgtest
