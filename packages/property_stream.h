// The tagged property stream that starts an object's data, as the first
// engine generation writes it: for each property its name, an info byte
// (type, size code, array flag or a bool's value), and its value; "None"
// ends the stream.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "package_bytes.h"

namespace pkg {

struct PackageName;
struct PackageFile;

// Position just past the "None" that ends the stream starting at start.
// Throws ByteRangeError when the stream passes the end of data.
size_t skipPropertyStream(std::span<const uint8_t> data, size_t start, const std::vector<PackageName> &names);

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
