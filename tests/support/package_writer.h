// Builds package files byte by byte for tests, benchmarks and fuzz seeds:
// any version word (61-69, 128, licensee bits), names, imports, exports with
// their serialised data, tagged property streams, texture and palette payloads.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pkgtest {

using Bytes = std::vector<uint8_t>;

Bytes CompactIndex(int32_t value);
void Append(Bytes &out, const Bytes &more);
void AppendU16(Bytes &out, uint32_t v);
void AppendU32(Bytes &out, uint32_t v);

class TPackageWriter {
public:
    explicit TPackageWriter(uint32_t versionWord) : Version(versionWord) {}

    int32_t Name(const std::string &text); // index in the name table (added once)
    // Import of an object; the answer is its object reference (negative).
    int32_t AddImport(const std::string &classPackage, const std::string &className, const std::string &objectName);
    // Export with the given class reference and serialised data; answers its
    // object reference (positive). Empty data gives SerialSize 0.
    int32_t AddExport(int32_t classRef, const std::string &objectName, const Bytes &data, uint32_t flags = 0);
    // An export whose table entry points at the data of an earlier export
    // (no real file does this; hostile ones may).
    int32_t AddExportSharing(int32_t classRef, const std::string &objectName, int32_t exportRef);
    // The class reference of an imported engine class ("Texture", "Palette", ...).
    int32_t ClassRef(const std::string &className);
    // Makes an export's outer object (its group) another export.
    void SetOuter(int32_t exportRef, int32_t outerRef);
    // At Build, the 32-bit word at byte `at` of the export's data becomes the
    // file position of that data plus `relative` (for stored end positions).
    void PatchPosition(int32_t exportRef, size_t at, uint32_t relative);

    // The whole file. Layout: header, names, export data, imports, exports.
    Bytes Build() const;
    bool WriteTo(const std::string &path) const;

    // Where each export's data starts in the built file (valid after Build).
    mutable std::vector<uint32_t> DataOffsets;

    uint32_t Version;
    uint32_t PackageFlags = 1;
    std::vector<std::string> Names;

private:
    struct Import {
        int32_t ClassPackage, ClassName, ObjectName;
    };
    struct Export {
        int32_t ClassRef, ObjectName;
        uint32_t Flags;
        Bytes Data;
        int32_t SharesWith = 0; // export reference whose data this entry points at
        int32_t Outer = 0;
        std::vector<std::pair<size_t, uint32_t>> Positions; // PatchPosition
    };
    std::vector<Import> Imports;
    std::vector<Export> Exports;
};

// A tagged property stream, ended by "None" in Bytes().
class TPropertyWriter {
public:
    explicit TPropertyWriter(TPackageWriter &package) : Package(package) {}
    TPropertyWriter &Tag(const std::string &name, uint8_t info, const Bytes &value); // name, info byte, value as is
    TPropertyWriter &Byte(const std::string &name, uint8_t value);                   // 0x01
    TPropertyWriter &Object(const std::string &name, int32_t ref);                   // 0x05, or 0x15 when it needs 2 bytes
    TPropertyWriter &Int(const std::string &name, int32_t value);                    // 0x22
    TPropertyWriter &Bool(const std::string &name, bool value);                      // 0xD3 / 0x53 with size byte 0
    TPropertyWriter &Color(const std::string &name, uint8_t r, uint8_t g, uint8_t b, uint8_t a); // 0x2A "Color"
    TPropertyWriter &Raw(const Bytes &bytes);
    Bytes Finish() const; // the stream with "None" appended
    Bytes Stream;

private:
    TPackageWriter &Package;
};

struct TMip {
    uint32_t Width = 0, Height = 0;
    Bytes Data;
    uint8_t UBits = 0, VBits = 0;
};

// The level table of a texture (without the property stream).
Bytes MipTable(uint32_t versionWord, const std::vector<TMip> &mips);
// A palette payload: count and four bytes per colour.
Bytes PalettePayload(const std::vector<std::array<uint8_t, 4>> &colours);

// Convenience for the common case: a "Palette" export and a "Texture" export
// whose "Palette" property refers to it (paletteRef 0: no property).
int32_t AddPalette(TPackageWriter &w, const std::string &name, const std::vector<std::array<uint8_t, 4>> &colours);
int32_t AddTexture(TPackageWriter &w, const std::string &name, int32_t paletteRef, const std::vector<TMip> &mips,
                   const Bytes &extraProperties = {});

// How AddSound writes the data of a "Sound" or "Music" export; the defaults
// give what the engine writes.
struct TSoundLayout {
    int32_t CountDelta = 0;   // added to the stored byte count
    int32_t EndDelta = 0;     // added to the stored end position
    int32_t TypeName = -1;    // name index stored as the file type; -1: the type's own
    size_t CutAfter = SIZE_MAX; // keep only this many bytes of the object's data
};

// A "Sound" (or className "Music") export holding file with the recorded type:
// properties, type name, [second generation sound: float 1.0], [version >= 63:
// end position], count, bytes.
int32_t AddSound(TPackageWriter &w, const std::string &name, const std::string &type, const Bytes &file,
                 const std::string &className = "Sound", const TSoundLayout &layout = {});
// A RIFF WAVE file of 16-bit PCM with the given sample bytes.
Bytes WavFile(uint32_t rate, uint16_t channels, const Bytes &samples);

// n colours with distinct, easily checked values.
std::vector<std::array<uint8_t, 4>> TestPalette(int count);

} // namespace pkgtest
