// The tagged property stream that starts an object's data, as the first
// engine generation writes it: for each property its name, an info byte
// (type, size code, array flag or a bool's value), and its value; "None"
// ends the stream.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "package_bytes.h"

namespace pkg {

struct PackageName;
struct PackageFile;

// One property of a stream: where its tag starts, where its value starts
// and ends (positions in the object's data).
struct PropertyTag {
    int32_t nameIndex = 0;
    uint8_t info = 0; // type in the low four bits, size code, array flag or a bool's value
    size_t start = 0;
    size_t arrayIndexStart = 0; // past the size field: a static array's element index, if any
    size_t valueStart = 0, end = 0;
    uint8_t type() const { return info & 0x0F; }
    bool isObject() const { return type() == 5; } // one reference, or one element of a static array
};

// The tags of the stream starting at start, and in end the position just
// past its closing "None". Throws ByteRangeError when the stream passes the
// end of data or names a name outside the table.
std::vector<PropertyTag> readPropertyTags(std::span<const uint8_t> data, size_t start,
                                          const std::vector<PackageName> &names, size_t &end);
size_t skipPropertyStream(std::span<const uint8_t> data, size_t start, const std::vector<PackageName> &names);
// The reference held by the object property of this name, 0 when there is none.
int32_t objectProperty(std::span<const uint8_t> data, const std::vector<PackageName> &names, const std::string &name);

// Builds a property stream; names are added to the package's table as needed.
class PropertyStreamWriter {
public:
    explicit PropertyStreamWriter(PackageFile &package) : Package(package) {}
    PropertyStreamWriter &byteValue(const std::string &name, uint8_t value);
    PropertyStreamWriter &intValue(const std::string &name, int32_t value);
    PropertyStreamWriter &boolValue(const std::string &name, bool value);
    PropertyStreamWriter &objectValue(const std::string &name, int32_t ref);
    // A "Color" struct: red, green, blue, alpha.
    PropertyStreamWriter &colorValue(const std::string &name, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    // The stream with its closing "None".
    ByteBuffer finish();

private:
    void tag(const std::string &name, uint8_t info);
    PackageFile &Package;
    ByteBuffer Out;
};

} // namespace pkg

namespace pkg {

// The stream at the start of data with every top-level object property's
// reference passed through remap (which answers the new reference); the
// rest of data follows unchanged. Throws ByteRangeError when the stream
// does not read.
ByteBuffer remapObjectProperties(std::span<const uint8_t> data, const std::vector<PackageName> &names,
                                 const std::function<int32_t(int32_t)> &remap);

} // namespace pkg
