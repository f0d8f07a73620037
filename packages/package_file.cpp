/*
 * Parses a package from bytes into a PackageFile and writes one back out, keeping each export's
 * data as an opaque byte copy. Reading checks each table's count and offset against the file size
 * before allocating, then reads names, imports and exports by seeking to their offsets. It finally
 * scans texture exports for absolute file positions stored inside their data. Writing lays out the
 * header, names, export data, imports, exports and, for older versions, heritage. It rebases the
 * recorded positions to the data's new place and fills in the header's counts and offsets last.
 * markChanged gives the package a new identity before it is written.
 */
#include "package_file.h"

#include <random>

#include "package_bytes.h"
#include "property_stream.h"
#include "regular_file.h"

namespace pkg {

namespace {

constexpr uint32_t kSignature = 0x9E2A83C1;
// Texture data is scanned for stored file positions only from this version on.
constexpr uint32_t kSkipOffsetVersion = 63;
// From this version a name is a length index, counting its final zero, followed by the bytes;
// before it, a name is only zero-terminated.
constexpr uint32_t kSizedNameVersion = 64;
// From this version the header holds a guid and an inline generation table instead of a heritage
// table's count and offset.
constexpr uint32_t kGuidVersion = 68;
// A larger level count means the bytes are not a level list.
constexpr int32_t kMaxLevels = 255;

// One list of mip levels starting at cursor: the places of the stored end
// positions, each checked against where its level really ends. False when
// the bytes are not such a list.
bool collectLevelPositions(ByteCursor &cursor, uint32_t dataOffset, std::vector<uint32_t> &positions) {
    int32_t count = cursor.index();
    if (count < 0 || count > kMaxLevels) return false;
    for (int32_t i = 0; i < count; ++i) {
        size_t at = cursor.position();
        uint32_t stored = cursor.u32();
        int32_t size = cursor.index();
        if (size < 0) return false;
        cursor.skip(size_t(size));
        // The stored value must be the file offset where the level's bytes end: the data's start
        // in the file plus the cursor's place within the data. Example: data loaded at 1000, the
        // u32 at 20, a one-byte size of 64 at 24, bytes up to 89, so stored must be 1089.
        if (stored != dataOffset + cursor.position()) return false;
        // The recorded place is the u32's offset within the data, which writePackageFile rewrites
        // when the data moves.
        positions.push_back(uint32_t(at));
        cursor.skip(10); // width, height, two bit counts
    }
    return true;
}

// The stored file positions in a texture's data: its levels and, when
// present, the compressed copies after them. The engine's kinds of texture
// (fire, water...) keep more after the levels, their own values without
// file positions. False when the data does not start like a texture's.
bool findTexturePositions(const PackageFile &package, PackageExport &entry) {
    std::vector<uint32_t> positions;
    try {
        ByteCursor cursor(entry.data);
        // The first level list starts where the property stream ends.
        cursor.seek(skipPropertyStream(entry.data, 0, package.names));
        // The first list must parse. A failure here, or an overrun caught below, returns false and
        // leaves the entry untouched.
        if (!collectLevelPositions(cursor, entry.loadedOffset, positions)) return false;
        while (cursor.remaining() > 0) {
            const size_t at = cursor.position(), known = positions.size();
            bool more = false;
            // Further lists are tried one at a time; an overrun inside one counts as "not a list"
            // rather than as bad data.
            try {
                more = collectLevelPositions(cursor, entry.loadedOffset, positions);
            } catch (const ByteRangeError &) {
            }
            if (!more) {
                // Positions from a half-read list are dropped and the cursor is put back where
                // that list began, leaving the remaining bytes as the texture kind's own values.
                positions.resize(known);
                cursor.seek(at);
                break;
            }
        }
    } catch (const ByteRangeError &) {
        return false;
    }
    entry.filePositions = std::move(positions);
    entry.textureLayout = true;
    return true;
}



void readName(ByteCursor &cursor, uint32_t version, PackageName &name) {
    if (version >= kSizedNameVersion) {
        int32_t length = cursor.index();
        // The length includes the final zero, so it must be at least 1; the 4096 cap bounds the
        // allocation.
        if (length <= 0 || length > 4096) throw ByteRangeError("a name of impossible length");
        name.text.resize(size_t(length));
        cursor.read(reinterpret_cast<uint8_t *>(name.text.data()), size_t(length));
        // The zero is checked and then stripped, so text holds only the characters.
        if (name.text.back() != '\0') throw ByteRangeError("a name without its final zero");
        name.text.pop_back();
    } else {
        for (;;) {
            uint8_t c = cursor.u8();
            if (c == 0) break;
            if (name.text.size() >= 4096) throw ByteRangeError("name too long");
            name.text += char(c);
        }
    }
    // Flags follow the text in both forms.
    name.flags = cursor.u32();
}

void writeName(ByteBuffer &out, uint32_t version, const PackageName &name) {
    // The length written counts the zero appended below, matching readName.
    if (version >= kSizedNameVersion) appendIndex(out, int32_t(name.text.size() + 1));
    out.insert(out.end(), name.text.begin(), name.text.end());
    out.push_back(0);
    appendU32(out, name.flags);
}

bool checkTable(uint32_t count, uint32_t offset, size_t minEntry, size_t size) {
    // minEntry is a lower bound on an entry's bytes, and dividing the room left avoids overflowing
    // count * minEntry. Example: size 1000, offset 900 and minEntry 5 allow at most 20 entries, so
    // a corrupt count fails before any resize.
    return offset <= size && uint64_t(count) <= (size - offset) / minEntry;
}

} // namespace

int32_t PackageFile::findName(const std::string &text) const {
    // Linear search; the first match wins, so findName never returns a later duplicate.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].text == text) return int32_t(i);
    return -1;
}

int32_t PackageFile::addName(const std::string &text, uint32_t flags) {
    int32_t found = findName(text);
    // An existing name keeps its original flags; the flags given are used only for a new entry.
    if (found >= 0) return found;
    names.push_back({text, flags});
    return int32_t(names.size() - 1);
}

std::string PackageFile::objectName(int32_t ref) const {
    int32_t nameIndex = -1;
    // Negative refs index imports from -1, positive ones index exports from 1, and 0 names
    // nothing: -1 is imports[0] and 3 is exports[2]. The negation is done in 64 bits so that
    // INT32_MIN does not overflow.
    if (ref < 0 && size_t(-int64_t(ref)) <= imports.size()) nameIndex = imports[size_t(-int64_t(ref) - 1)].objectName;
    if (ref > 0 && size_t(ref) <= exports.size()) nameIndex = exports[size_t(ref - 1)].objectName;
    // Out-of-range refs and name indices give an empty string rather than throwing.
    if (nameIndex < 0 || size_t(nameIndex) >= names.size()) return std::string();
    return names[size_t(nameIndex)].text;
}

// exportIndex must be below exports.size(); it is not checked.
std::string PackageFile::className(size_t exportIndex) const { return objectName(exports[exportIndex].classRef); }

bool readPackageFile(std::span<const uint8_t> bytes, PackageFile &package, std::string &error) {
    package = PackageFile();
    ByteCursor cursor(bytes);
    // Names the part being read, and is prefixed to a ByteRangeError's message.
    const char *stage = "header";
    try {
        if (cursor.u32() != kSignature) {
            error = "not a package file (wrong signature)";
            return false;
        }
        package.version = cursor.u32();
        uint32_t version = package.versionNumber();
        if (version < kWritableMinVersion || version > kWritableMaxVersion) {
            error = "package version " + std::to_string(version) + " is not of the first generation (" +
                    std::to_string(kWritableMinVersion) + " to " + std::to_string(kWritableMaxVersion) + ")";
            return false;
        }
        package.packageFlags = cursor.u32();
        // The header order is names, exports, imports, each as a count then an offset;
        // writePackageFile fills them in the same order.
        uint32_t nameCount = cursor.u32(), nameOffset = cursor.u32();
        uint32_t exportCount = cursor.u32(), exportOffset = cursor.u32();
        uint32_t importCount = cursor.u32(), importOffset = cursor.u32();
        const size_t size = bytes.size();
        if (!checkTable(nameCount, nameOffset, 5, size) || !checkTable(exportCount, exportOffset, 12, size) ||
            !checkTable(importCount, importOffset, 7, size)) {
            error = "a table does not fit in the file";
            return false;
        }
        if (version < kGuidVersion) {
            uint32_t heritageCount = cursor.u32(), heritageOffset = cursor.u32();
            if (!checkTable(heritageCount, heritageOffset, 16, size)) {
                error = "heritage table does not fit in the file";
                return false;
            }
            // Heritage lies elsewhere in the file, so it gets its own cursor while the main one
            // stays in the header.
            ByteCursor heritage(bytes, heritageOffset);
            package.heritage.resize(heritageCount);
            for (Guid &g : package.heritage) heritage.read(g.data(), g.size());
        } else {
            cursor.read(package.guid.data(), package.guid.size());
            uint32_t generationCount = cursor.u32();
            // The generation table follows inline, so it is checked from the current position.
            if (!checkTable(generationCount, uint32_t(cursor.position()), 8, size)) {
                error = "generation table does not fit in the file";
                return false;
            }
            package.generations.resize(generationCount);
            for (PackageGeneration &g : package.generations) {
                g.exportCount = cursor.u32();
                g.nameCount = cursor.u32();
            }
        }
        stage = "name table";
        // Each table is reached by seeking to its offset, so the tables' order within the file
        // does not matter here.
        cursor.seek(nameOffset);
        package.names.resize(nameCount);
        for (PackageName &name : package.names) readName(cursor, version, name);
        stage = "import table";
        cursor.seek(importOffset);
        package.imports.resize(importCount);
        for (PackageImport &entry : package.imports) {
            entry.classPackage = cursor.index();
            entry.className = cursor.index();
            entry.outer = int32_t(cursor.u32());
            entry.objectName = cursor.index();
        }
        stage = "export table";
        cursor.seek(exportOffset);
        package.exports.resize(exportCount);
        for (PackageExport &entry : package.exports) {
            entry.classRef = cursor.index();
            entry.superRef = cursor.index();
            entry.outer = int32_t(cursor.u32());
            entry.objectName = cursor.index();
            entry.flags = cursor.u32();
            int32_t serialSize = cursor.index();
            // An export with no data stores no offset, and its offset is taken as 0.
            int32_t serialOffset = serialSize != 0 ? cursor.index() : 0;
            // Checked in 64 bits so that offset plus size cannot wrap below the file size.
            if (serialSize < 0 || serialOffset < 0 || uint64_t(serialOffset) + uint64_t(serialSize) > size) {
                error = "the data of export " + std::to_string(&entry - package.exports.data() + 1) +
                        " lies outside the file";
                return false;
            }
            // loadedOffset keeps where the data sat, so the file positions stored in it can be
            // rebased when it is written elsewhere.
            entry.loadedOffset = uint32_t(serialOffset);
            entry.data.assign(bytes.begin() + serialOffset, bytes.begin() + serialOffset + serialSize);
        }
    } catch (const ByteRangeError &e) {
        error = std::string(stage) + ": " + e.what();
        return false;
    }
    // Textures, and the engine's kinds of texture (FireTexture, WetTexture...).
    if (package.versionNumber() >= kSkipOffsetVersion)
        for (size_t i = 0; i < package.exports.size(); ++i)
            if (isTextureClassName(package.className(i))) findTexturePositions(package, package.exports[i]);
    // The result of findTexturePositions is ignored above, so a texture whose data does not parse
    // does not fail the read.
    return true;
}

bool loadPackageFile(const std::string &path, PackageFile &package, std::string &error) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!corvane::readRegularFile(path, bytes, reason)) {
        error = "cannot read " + path + ": " + reason;
        return false;
    }
    return readPackageFile(bytes, package, error);
}

std::vector<uint8_t> writePackageFile(const PackageFile &package) {
    const uint32_t version = package.versionNumber();
    ByteBuffer out;
    // Room for the export data and something over for the tables, so a
    // package of megabytes is not copied over as it grows.
    size_t room = 4096 + package.names.size() * 32 + (package.imports.size() + package.exports.size()) * 24;
    for (const PackageExport &entry : package.exports) room += entry.data.size();
    out.reserve(room);
    appendU32(out, kSignature);
    appendU32(out, package.version);
    appendU32(out, package.packageFlags);
    const size_t countsAt = out.size();
    for (int i = 0; i < 6; ++i) appendU32(out, 0); // counts and offsets, filled in below
    const size_t heritageAt = out.size();
    if (version < kGuidVersion) {
        appendU32(out, uint32_t(package.heritage.size()));
        // The heritage offset is not known until the export table is written; it is filled in at
        // the end.
        appendU32(out, 0);
    } else {
        out.insert(out.end(), package.guid.begin(), package.guid.end());
        appendU32(out, uint32_t(package.generations.size()));
        for (const PackageGeneration &g : package.generations) {
            appendU32(out, g.exportCount);
            appendU32(out, g.nameCount);
        }
    }
    const uint32_t nameOffset = uint32_t(out.size());
    for (const PackageName &name : package.names) writeName(out, version, name);

    std::vector<uint32_t> offsets(package.exports.size(), 0);
    for (size_t i = 0; i < package.exports.size(); ++i) {
        const PackageExport &entry = package.exports[i];
        const uint32_t at = uint32_t(out.size());
        offsets[i] = at;
        out.insert(out.end(), entry.data.begin(), entry.data.end());
        // Only data written somewhere other than where it was loaded needs its stored positions
        // rewritten.
        if (at != entry.loadedOffset)
            for (uint32_t position : entry.filePositions) {
                size_t field = at + position;
                uint32_t stored = uint32_t(out[field]) | uint32_t(out[field + 1]) << 8 | uint32_t(out[field + 2]) << 16 |
                                  uint32_t(out[field + 3]) << 24;
                // Rebasing: a position stored as 1089 in data loaded at 1000 and now written at
                // 600 becomes 689. The value is read little-endian, as putU32 writes it.
                putU32(out, field, stored - entry.loadedOffset + at);
            }
    }

    // Imports follow the export data, although the header lists exports before imports.
    const uint32_t importOffset = uint32_t(out.size());
    for (const PackageImport &entry : package.imports) {
        appendIndex(out, entry.classPackage);
        appendIndex(out, entry.className);
        appendU32(out, uint32_t(entry.outer));
        appendIndex(out, entry.objectName);
    }
    const uint32_t exportOffset = uint32_t(out.size());
    for (size_t i = 0; i < package.exports.size(); ++i) {
        const PackageExport &entry = package.exports[i];
        appendIndex(out, entry.classRef);
        appendIndex(out, entry.superRef);
        appendU32(out, uint32_t(entry.outer));
        appendIndex(out, entry.objectName);
        appendU32(out, entry.flags);
        appendIndex(out, int32_t(entry.data.size()));
        // As the reader expects, an offset follows only a nonzero data size.
        if (!entry.data.empty()) appendIndex(out, int32_t(offsets[i]));
    }
    if (version < kGuidVersion) {
        // Heritage goes last, and its offset goes into the placeholder after its count.
        putU32(out, heritageAt + 4, uint32_t(out.size()));
        for (const Guid &g : package.heritage) out.insert(out.end(), g.begin(), g.end());
    }
    // The counts and offsets are all known by now, and they are written in the header order
    // readPackageFile expects.
    putU32(out, countsAt, uint32_t(package.names.size()));
    putU32(out, countsAt + 4, nameOffset);
    putU32(out, countsAt + 8, uint32_t(package.exports.size()));
    putU32(out, countsAt + 12, exportOffset);
    putU32(out, countsAt + 16, uint32_t(package.imports.size()));
    putU32(out, countsAt + 20, importOffset);
    return out;
}

// True for any name ending in "Texture", including "Texture" itself.
bool isTextureClassName(const std::string &name) {
    const std::string ending = "Texture";
    return name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
}

Guid newGuid() {
    std::random_device source;
    Guid guid;
    for (size_t i = 0; i < guid.size(); i += 4) {
        // Each draw fills four bytes, least significant first.
        uint32_t word = source();
        for (size_t j = 0; j < 4; ++j) guid[i + j] = uint8_t(word >> (8 * j));
    }
    return guid;
}

void markChanged(PackageFile &package) {
    package.guid = newGuid();
    // Newer versions replace the generations with a single entry of the current counts. Older ones
    // append the new guid to heritage, which writePackageFile then stores.
    if (package.versionNumber() >= kGuidVersion)
        package.generations = {{uint32_t(package.exports.size()), uint32_t(package.names.size())}};
    else
        package.heritage.push_back(package.guid);
}

} // namespace pkg
