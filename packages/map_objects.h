// The pieces the map reader shares between its files: reading inside one
// object's data, object references as the editor writes them, and the tagged
// property stream of an object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "include_utpackage.h"
#include "map_level.h"

namespace pkg::mapread {

// Longest outer chain an object path follows: real packages nest a few
// groups; a longer chain (or a cycle) is a broken file.
constexpr int kMaxOuterDepth = 32;
// Longest string property kept (the engine's texts are short).
constexpr int32_t kMaxStringBytes = 1 << 20;

// Reads inside [SerialOffset, SerialOffset + SerialSize) of an export: the
// stream's limit stays on that range while the scope lives, and every read
// past it throws TReadErrorUT.
class ObjectScope {
public:
    // False (error set) when the object has no data inside the file.
    static bool fits(const TPackageUT &p, const TObjectExUT &e, std::string &error);
    ObjectScope(TPackageUT &p, const TObjectExUT &e);
    ~ObjectScope();
    ObjectScope(const ObjectScope &) = delete;
    ObjectScope &operator=(const ObjectScope &) = delete;

private:
    TPackageUT &p_;
};

float readFloat(TPackageUT &p);
MapVector readVector(TPackageUT &p);
uint64_t readQword(TPackageUT &p);
// A compact-index count that must be >= 0 and leave room for count elements
// of at least minBytes each in what remains of the object; throws otherwise.
int32_t readCount(TPackageUT &p, uint64_t minBytes, const char *what);
// A string of the package's version: sized (64 and above) or ended by a zero.
std::string readString(TPackageUT &p);
// A name-table index that must name an entry; throws otherwise.
const std::string &readName(TPackageUT &p);

// The class of an object reference ("Class" for a class, "" for none or out of range).
std::string classOfRef(const TPackageUT &p, int32_t ref);
// Package.Group.Name of a reference; exports sit in MyLevel, as the editor
// loads a map into that package. Empty for none or a reference outside the
// tables; a chain longer than kMaxOuterDepth ends the path there.
std::string pathOfRef(const TPackageUT &p, int32_t ref);
// Class'Package.Group.Name', or None.
std::string refText(const TPackageUT &p, int32_t ref);
// The object name of a reference, "" for none.
std::string nameOfRef(const TPackageUT &p, int32_t ref);
// The export a reference names when its class is className, else null.
TObjectExUT *exportOfClass(const TPackageUT &p, int32_t ref, const char *className);

// What an actor's properties tell the reader beyond their text.
struct ActorFacts {
    int32_t BrushRef = 0;
    MapVector Location;
    std::vector<std::string> Skipped; // properties whose value has no known text form
};

// Reads the tagged properties at the stream position up to "None". With out
// null the values are stepped over. False with error set on a tag that does
// not read or a value that does not fit its tag.
bool readProperties(TPackageUT &p, std::vector<MapProperty> *out, ActorFacts *facts, std::string &error);

// Steps over the state frame an object with RF_HasStack carries before its properties.
void skipStateFrame(TPackageUT &p, const TObjectExUT &e);

// The float text of the editor's export (six decimals), as the parse tree
// reads it back and the writer writes it.
std::string floatText(float value);
void appendFloatText(std::string &out, float value);

// Reads a Model export (and, withPolys, its Polys) into model. False with
// error set; a model that fails is left empty.
bool readModel(TPackageUT &p, int32_t ref, MapModel &model, std::string &error, bool withPolys = true);
// Reads the Polys export ref into model.Polygons and PolygonCount; with
// countOnly only the count, checked against the object's size. False with error set.
bool readModelPolys(TPackageUT &p, int32_t ref, MapModel &model, std::string &error, bool countOnly = false);

} // namespace pkg::mapread
