// Engine package files: header, name, export and import tables, object
// references, and the lists of "Texture" and "Palette" exports.
//
// A package is read lazily in stages (Load_Header, Load_Tables, List_Textures,
// List_Palettes); each runs at most once and a stage that needs an earlier one
// runs it first. Every count, offset and size taken from the file is checked
// against the file before it drives a read or an allocation; a stage that
// meets a bad value or the end of the file answers false and says why in
// ErrorText. Nothing here changes the process's current directory, and no
// exception leaves the public stage, decode or export operations.
//
// One package object must be used by one thread at a time (all operations
// share its stream position); separate objects, even for the same file, are
// independent.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "file_stream.h"
#include "image_formats.h"

namespace pkg {

class TPackageUT;
class TDataUT;
struct TPropUT;

constexpr uint32_t kPackageSignature = 0x9E2A83C1;
// Lowest and highest engine version (lower 16 bits of the version word) read.
constexpr uint32_t kMinPackageVersion = 61;
constexpr uint32_t kMaxPackageVersion = 199;
// Versions from which a lazily loaded array is preceded by the file position
// just past its end, so that a reader can step over it.
constexpr uint32_t kLazyArrayOffsetVersion = 63;
// Packages of the later engine generation start at version 100; the first
// generation is 61-69.
inline bool IsSecondGeneration(uint32_t versionWord) { return (versionWord & 0xFFFF) >= 100; }
// Longest name-table text accepted; the engine's own limit is 64.
constexpr size_t kMaxNameLength = 1024;
// Properties one package keeps in memory at most (real packages keep a few
// dozen per texture and palette).
constexpr uint64_t kMaxStoredProperties = uint64_t(1) << 20;

// Base of the records a package owns; Package is not owned.
class TOwnedUT {
public:
    explicit TOwnedUT(TPackageUT *package) : Package(package) {}
    TPackageUT *Package;
};

class TGlobalHeaderUT : public TOwnedUT {
public:
    using TOwnedUT::TOwnedUT;
    // Reads the header at the stream position; false on a wrong signature
    // (nothing more is read then). Throws TReadErrorUT when the file is too short.
    bool Read();
    uint32_t VersionNumber() const { return Version & 0xFFFF; } // engine version
    uint32_t Licensee() const { return Version >> 16; }

    uint32_t Signature = 0;
    uint32_t Version = 0; // whole word: every version test compares all of it
    uint32_t PackageFlags = 0;
    int32_t NameCount = 0;
    uint32_t NameOffset = 0;
    int32_t ExportCount = 0;
    uint32_t ExportOffset = 0;
    int32_t ImportCount = 0;
    uint32_t ImportOffset = 0;
    uint32_t HeritageCount = 0;  // versions below 68
    uint32_t HeritageOffset = 0; // versions below 68
    uint8_t Guid[16] = {};       // 68 and above
    uint32_t GenerationCount = 0;
    uint32_t GenExportCount = 0;
    uint32_t GenNameCount = 0;
};

class TObjectExUT : public TOwnedUT {
public:
    explicit TObjectExUT(TPackageUT *package);
    ~TObjectExUT();
    TObjectExUT(const TObjectExUT &) = delete;
    TObjectExUT &operator=(const TObjectExUT &) = delete;

    void Read(); // one export-table entry at the stream position; throws TReadErrorUT
    // Reads the property stream, then the payload of a "Texture" or "Palette".
    // Once per entry. False when the properties or the payload could not be
    // read; the entry then has no payload (Data stays empty).
    bool Data_Read();
    // Reads the tagged property stream once into Properties (defined with the
    // property reader). False when it did not end cleanly at "None".
    bool Properties_Read();
    // First property in the chain (latest in the file) with exactly this name.
    const TPropUT *Property_Find(const std::string &name) const;

    int32_t ClassRef = 0;
    int32_t SuperRef = 0;
    int32_t OuterPackage = 0;
    int32_t ObjectName = 0;
    uint32_t ObjectFlags = 0;
    int32_t SerialSize = 0;
    int32_t SerialOffset = 0; // 0 when the file has none (SerialSize 0)
    int32_t TableIndex = 0;
    std::unique_ptr<TPropUT> Properties; // head: the last property in the file
    std::unique_ptr<TDataUT> Data;       // TDataTextureUT or TDataPaletteUT, or none
    bool PropertiesRead = false;
    bool PropertiesComplete = false; // the stream ended at "None"
    uint64_t PropertiesEnd = 0;      // file position just past "None" once complete
    bool DataRead = false;
    bool DataValid = false; // Data_Read succeeded
};

class TObjectImUT : public TOwnedUT {
public:
    using TOwnedUT::TOwnedUT;
    void Read(); // throws TReadErrorUT

    int32_t ClassPackage = 0;
    int32_t ClassName = 0;
    int32_t OuterPackage = 0;
    int32_t ObjectName = 0;
    int32_t TableIndex = 0;
};

class TPackageUT {
public:
    // Keeps the path; reads nothing. The path is used as given (absolute or
    // relative to the current directory at each open).
    explicit TPackageUT(const std::string &fullPath);
    virtual ~TPackageUT();
    TPackageUT(const TPackageUT &) = delete;
    TPackageUT &operator=(const TPackageUT &) = delete;

    // --- stages -----------------------------------------------------------
    // False with ErrorText the system's reason ("No such file or directory",
    // "not a regular file" for a folder or named pipe, which never blocks).
    bool Stream_Open();
    void Stream_Close();
    bool Load_Header();   // signature, version and header fields
    bool Load_Tables();   // names, exports, imports (runs Load_Header first)
    bool List_Textures(); // Textures/TextureCount with properties and payloads (runs Load_Tables)
    bool List_Palettes(); // Palettes/PaletteCount likewise

    // Fills target (emptied first) with the exports whose class's own name is
    // exactly className; the count. Entries whose class reference is outside
    // the tables match nothing.
    int32_t Exports_FindByClass(std::vector<TObjectExUT *> *target, const std::string &className);
    // The name, or "(error: i)" for an index outside the table.
    std::string Name_Get(int32_t index) const;
    // "null" for 0, else the referenced entry's object name; "(error: r)" for a
    // reference outside the tables.
    std::string Name_OfObjectRef(int32_t ref) const;
    // The export entry a reference names, or null (0, an import, or out of range).
    TObjectExUT *Export_OfObjectRef(int32_t ref) const;

    // --- primitive readers (throw TReadErrorUT at the end of the data) -----
    uint8_t Read_Byte();
    uint16_t Read_Word();
    uint32_t Read_Int32();
    int32_t Read_Index(); // compact index; 0 when the stream is not open
    void Read_ZString(std::string &text);     // appends bytes up to a zero byte
    void Read_SizedString(std::string &text); // skips one byte, then Read_ZString
    int32_t Read_NameEntry();                 // appends to Names; the new index, or -1

    // --- fields -------------------------------------------------------------
    std::string FullPath;
    std::string Directory; // path up to the last '/', "" for a bare file name
    std::string FileName;  // after the last '/', extension included
    std::unique_ptr<TFileStreamUT> Stream;
    // When set, the package is read from these bytes (a package being edited,
    // not yet saved) and FullPath only names it.
    std::shared_ptr<const std::vector<uint8_t>> Bytes;
    TGlobalHeaderUT Header;
    std::vector<std::string> Names;
    std::vector<std::unique_ptr<TObjectExUT>> ExportTable;
    std::vector<std::unique_ptr<TObjectImUT>> ImportTable;
    std::vector<TObjectExUT *> Textures; // entries of ExportTable, table order
    std::vector<TObjectExUT *> Palettes; // entries of ExportTable, table order
    int32_t TextureCount = 0;
    int32_t PaletteCount = 0;
    std::string ErrorText;   // why the last stage failed
    bool IsOpen = false;
    bool HeaderLoaded = false;
    bool TablesLoaded = false;
    bool TexturesListed = false;
    bool PalettesListed = false;
    std::vector<TObjectExUT *> FoundObjects;

    // Work left for property tags and mipmap records of this package, and
    // room left for stored properties. Real files stay far below both; a
    // hostile one (many exports sharing one huge range) runs out instead of
    // exhausting memory or time, and its remaining objects get no payload.
    uint64_t RecordBudget = 0;
    uint64_t PropertyBudget = 0;

protected:
    bool ListByClass(const char *className, std::vector<TObjectExUT *> &list, int32_t &count, bool &listed);
};

} // namespace pkg
