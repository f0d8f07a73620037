// A first-generation package held whole in memory, for writing: the header
// with its GUID and generations, the name, import and export tables, and
// each export's serialised data as raw bytes.
//
// Reading keeps everything a write needs to give back the identical file:
// name flags and name bytes as stored, object flags, the GUID and
// generations. A write lays the file out as the engine does: header, names,
// the exports' data in table order, imports, exports (and the heritage
// table of versions below 68 last). Where an export's data moves, the file
// positions stored inside it (the skip offsets before each mip level of a
// texture, versions 63 and up) move with it; nothing else in it changes.
// Data of other kinds is written where it was read only by an unchanged
// package (see texturePackageProblem in texture_package.h).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pkg {

constexpr uint32_t kWritableMinVersion = 61;
constexpr uint32_t kWritableMaxVersion = 69;
constexpr uint32_t kDefaultWriteVersion = 69;

using Guid = std::array<uint8_t, 16>;

struct PackageName {
    std::string text; // the stored bytes before the final zero (a few real files hold a zero inside)
    uint32_t flags = 0;
};

struct PackageImport {
    int32_t classPackage = 0; // name indices
    int32_t className = 0;
    int32_t outer = 0;        // object reference
    int32_t objectName = 0;
};

struct PackageExport {
    int32_t classRef = 0; // object references
    int32_t superRef = 0;
    int32_t outer = 0;
    int32_t objectName = 0; // name index
    uint32_t flags = 0;
    std::vector<uint8_t> data;
    // Where data started in the file it was read from, and the places in
    // data that hold a 32-bit file position within it.
    uint32_t loadedOffset = 0;
    std::vector<uint32_t> filePositions;
    // The data reads as a texture's (properties, then lists of levels to its
    // end), so filePositions holds all its positions: the data may move.
    bool textureLayout = false;
};

struct PackageGeneration {
    uint32_t exportCount = 0;
    uint32_t nameCount = 0;
};

struct PackageFile {
    uint32_t version = kDefaultWriteVersion; // the whole word, licensee bits included
    uint32_t packageFlags = 1;               // "allow download", as the engine sets it
    Guid guid{};                             // 68 and up
    std::vector<PackageGeneration> generations;
    std::vector<Guid> heritage;              // below 68
    std::vector<PackageName> names;
    std::vector<PackageImport> imports;
    std::vector<PackageExport> exports;

    uint32_t versionNumber() const { return version & 0xFFFF; }
    // Index of the name with exactly this text, or -1.
    int32_t findName(const std::string &text) const;
    // Index of the name, added (with the flags) when it is not there yet.
    int32_t addName(const std::string &text, uint32_t flags);
    // Name text of an object reference ("" for 0 or a reference outside the tables).
    std::string objectName(int32_t ref) const;
    // Name of the class of export i: the referenced object's name.
    std::string className(size_t exportIndex) const;
};

// Reads a whole first-generation package (versions 61 to 69). False with the
// reason in error when the file is not one or its tables do not fit.
bool readPackageFile(std::span<const uint8_t> bytes, PackageFile &package, std::string &error);
bool loadPackageFile(const std::string &path, PackageFile &package, std::string &error);

// The file's bytes. Counts and offsets of the header follow from the tables.
std::vector<uint8_t> writePackageFile(const PackageFile &package);

// True for "Texture" and the engine's kinds of texture ("FireTexture",
// "WetTexture"...): class names ending in "Texture".
bool isTextureClassName(const std::string &className);

// A fresh GUID from the system's random source.
Guid newGuid();

// What a changed package needs before it is written: to the engine it is a
// new package, with a fresh GUID and, from version 68, one generation with
// its present counts; below 68 the GUID is added to its heritage.
void markChanged(PackageFile &package);

} // namespace pkg
