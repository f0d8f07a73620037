#include "property_stream.h"

#include "package_file.h"

namespace pkg {

namespace {

enum : uint8_t {
    kTypeByte = 1,
    kTypeInt = 2,
    kTypeBool = 3,
    kTypeObject = 5,
    kTypeStruct = 10,
};
constexpr uint8_t kArrayBit = 0x80;
constexpr int kMaxTags = 4096;

// Engine names (native, of the core packages) carry these flags; every other
// name the ordinary ones.
constexpr uint32_t kPropertyNameFlags = 0x00070010;

} // namespace

size_t skipPropertyStream(std::span<const uint8_t> data, size_t start, const std::vector<PackageName> &names) {
    ByteCursor cursor(data, start);
    for (int tags = 0; tags < kMaxTags; ++tags) {
        int32_t nameIndex = cursor.index();
        if (nameIndex < 0 || size_t(nameIndex) >= names.size()) throw ByteRangeError("property name outside the table");
        if (names[size_t(nameIndex)].text == "None") return cursor.position();
        uint8_t info = cursor.u8();
        uint8_t type = info & 0x0F;
        if (type == kTypeStruct) cursor.index();
        size_t size = 0;
        switch ((info >> 4) & 7) {
        case 0: size = 1; break;
        case 1: size = 2; break;
        case 2: size = 4; break;
        case 3: size = 12; break;
        case 4: size = 16; break;
        case 5: size = cursor.u8(); break;
        case 6: size = cursor.u8() | size_t(cursor.u8()) << 8; break;
        default: size = cursor.u32(); break;
        }
        if ((info & kArrayBit) && type != kTypeBool) {
            uint8_t first = cursor.u8();
            if ((first & 0xC0) == 0x80)
                cursor.skip(1);
            else if ((first & 0xC0) == 0xC0)
                cursor.skip(3);
        }
        cursor.skip(size);
    }
    throw ByteRangeError("too many properties");
}

void PropertyStreamWriter::tag(const std::string &name, uint8_t info) {
    appendIndex(Out, Package.addName(name, kPropertyNameFlags));
    Out.push_back(info);
}

PropertyStreamWriter &PropertyStreamWriter::byteValue(const std::string &name, uint8_t value) {
    tag(name, kTypeByte); // size code 0: one byte
    Out.push_back(value);
    return *this;
}

PropertyStreamWriter &PropertyStreamWriter::intValue(const std::string &name, int32_t value) {
    tag(name, kTypeInt | 0x20); // size code 2: four bytes
    appendU32(Out, uint32_t(value));
    return *this;
}

PropertyStreamWriter &PropertyStreamWriter::boolValue(const std::string &name, bool value) {
    // The value lives in the info byte; the engine writes a size byte of 0.
    tag(name, uint8_t(kTypeBool | 0x50 | (value ? kArrayBit : 0)));
    Out.push_back(0);
    return *this;
}

PropertyStreamWriter &PropertyStreamWriter::objectValue(const std::string &name, int32_t ref) {
    ByteBuffer value;
    appendIndex(value, ref);
    // Size codes 0, 1 and 2 hold 1, 2 and 4 bytes; a compact index of 3 or 5
    // bytes takes the explicit size byte.
    uint8_t code = value.size() == 1 ? 0x00 : value.size() == 2 ? 0x10 : value.size() == 4 ? 0x20 : 0x50;
    tag(name, uint8_t(kTypeObject | code));
    if (code == 0x50) Out.push_back(uint8_t(value.size()));
    Out.insert(Out.end(), value.begin(), value.end());
    return *this;
}

PropertyStreamWriter &PropertyStreamWriter::colorValue(const std::string &name, uint8_t r, uint8_t g, uint8_t b,
                                                       uint8_t a) {
    tag(name, kTypeStruct | 0x20);
    appendIndex(Out, Package.addName("Color", 0x04070410));
    Out.insert(Out.end(), {r, g, b, a});
    return *this;
}

ByteBuffer PropertyStreamWriter::finish() {
    appendIndex(Out, Package.addName("None", 0x04070410));
    return std::move(Out);
}

} // namespace pkg
