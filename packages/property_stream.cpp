/*
 * Parses and builds the tagged property stream at the head of an object's data. readPropertyTags
 * is the one parser: it walks from a start position to the closing "None" and records where each
 * tag, element index and value lie, and objectProperty and remapObjectProperties work from those
 * positions. PropertyStreamWriter writes the same layout, adding each name it uses to the
 * package's table, and finish appends "None".
 */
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
// In most types bit 7 marks a static array element whose index follows the size field; in a bool
// it is the value itself.
constexpr uint8_t kArrayBit = 0x80;
constexpr size_t kMaxTags = 4096;

// Engine names (native, of the core packages) carry these flags; every other
// name the ordinary ones.
constexpr uint32_t kPropertyNameFlags = 0x00070010;

} // namespace

std::vector<PropertyTag> readPropertyTags(std::span<const uint8_t> data, size_t start,
                                          const std::vector<PackageName> &names, size_t &end) {
    std::vector<PropertyTag> tags;
    ByteCursor cursor(data, start);
    while (tags.size() < kMaxTags) {
        PropertyTag tag;
        tag.start = cursor.position();
        tag.nameIndex = cursor.index();
        if (tag.nameIndex < 0 || size_t(tag.nameIndex) >= names.size())
            throw ByteRangeError("property name outside the table");
        // "None" has no info byte, so it is tested first, and end lands just past its index.
        if (names[size_t(tag.nameIndex)].text == "None") {
            end = cursor.position();
            return tags;
        }
        tag.info = cursor.u8();
        // A struct's name index sits between the info byte and the size field; it is read only to
        // step past it.
        if (tag.type() == kTypeStruct) cursor.index();
        size_t size = 0;
        // Bits 4 to 6 give the value size: codes 0 to 4 are fixed, and 5 to 7 read an explicit
        // one-, two- or four-byte size. For example, info 0x25 is an object with a four-byte
        // value.
        switch ((tag.info >> 4) & 7) {
        case 0: size = 1; break;
        case 1: size = 2; break;
        case 2: size = 4; break;
        case 3: size = 12; break;
        case 4: size = 16; break;
        case 5: size = cursor.u8(); break;
        case 6: size = cursor.u8() | size_t(cursor.u8()) << 8; break;
        default: size = cursor.u32(); break;
        }
        tag.arrayIndexStart = cursor.position();
        // An element index whose first byte has top bits 10 takes one more byte (0x81 is followed
        // by one), top bits 11 take three more, and anything else is a single byte.
        if ((tag.info & kArrayBit) && tag.type() != kTypeBool) {
            uint8_t first = cursor.u8();
            if ((first & 0xC0) == 0x80)
                cursor.skip(1);
            else if ((first & 0xC0) == 0xC0)
                cursor.skip(3);
        }
        tag.valueStart = cursor.position();
        cursor.skip(size);
        tag.end = cursor.position();
        tags.push_back(tag);
    }
    throw ByteRangeError("too many properties");
}

size_t skipPropertyStream(std::span<const uint8_t> data, size_t start, const std::vector<PackageName> &names) {
    size_t end = 0;
    readPropertyTags(data, start, names, end);
    return end;
}

int32_t objectProperty(std::span<const uint8_t> data, const std::vector<PackageName> &names, const std::string &name) {
    size_t end = 0;
    int32_t found = 0;
    for (const PropertyTag &tag : readPropertyTags(data, 0, names, end))
        if (tag.isObject() && names[size_t(tag.nameIndex)].text == name && tag.valueStart < tag.end) {
            // The view ends at tag.end, so an index claiming more bytes than the value holds
            // cannot read into the next tag.
            ByteCursor value(data.subspan(0, tag.end), tag.valueStart);
            found = value.index();
        }
    return found;
}

ByteBuffer remapObjectProperties(std::span<const uint8_t> data, const std::vector<PackageName> &names,
                                 const std::function<int32_t(int32_t)> &remap) {
    size_t end = 0;
    ByteBuffer out;
    size_t copied = 0;
    for (const PropertyTag &tag : readPropertyTags(data, 0, names, end)) {
        // Other tags, the closing "None" and whatever follows the stream are copied unchanged by
        // the ranges around each rewritten value.
        if (!tag.isObject() || tag.valueStart == tag.end) continue;
        ByteCursor value(data.subspan(0, tag.end), tag.valueStart);
        const int32_t ref = value.index();
        ByteBuffer encoded;
        appendIndex(encoded, remap(ref));
        // Everything before this tag's info byte stays; the size code (or
        // explicit size byte) follows the new value's length; an element
        // index stays as it was.
        const size_t infoAt = tag.start + indexSize(tag.nameIndex);
        out.insert(out.end(), data.begin() + copied, data.begin() + infoAt);
        // Encoded lengths 1, 2 and 4 take size codes 0 to 2, and 3 or 5 take code 5 with a size
        // byte. For example, a 3-byte index gives 0x50 followed by the byte 3.
        const uint8_t code = encoded.size() == 1 ? 0x00 : encoded.size() == 2 ? 0x10 : encoded.size() == 4 ? 0x20 : 0x50;
        // 0x8F keeps the type and array bit and clears the old size code; the old size field bytes
        // up to arrayIndexStart are dropped.
        out.push_back(uint8_t((tag.info & 0x8F) | code));
        if (code == 0x50) out.push_back(uint8_t(encoded.size()));
        out.insert(out.end(), data.begin() + tag.arrayIndexStart, data.begin() + tag.valueStart);
        out.insert(out.end(), encoded.begin(), encoded.end());
        copied = tag.end;
    }
    out.insert(out.end(), data.begin() + copied, data.end());
    return out;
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
    // Size code 5 with a size byte of 0 reads back as an empty value, and the reader skips no
    // element index for a bool.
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
    // The struct name "Color" follows the info byte, where readPropertyTags expects it, and then
    // come the four channel bytes that size code 2 announces.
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
