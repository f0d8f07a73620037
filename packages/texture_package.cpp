#include "texture_package.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "package_bytes.h"
#include "property_stream.h"

namespace pkg {

namespace {

// Object and name flags as the engine's own texture packages carry them.
constexpr uint32_t kTextureFlags = 0x000F0004; // public, standalone, loaded by client, server and editor
constexpr uint32_t kPaletteFlags = 0x00070004;
constexpr uint32_t kGroupFlags = 0x00070004;
constexpr uint32_t kObjectNameFlags = 0x00070010;
constexpr uint32_t kEngineNameFlags = 0x04070010;     // Core, Engine, Texture, Palette
constexpr uint32_t kIntrinsicNameFlags = 0x04070410;  // None, Package, Class, Color
constexpr uint32_t kSkipOffsetVersion = 63;

bool sameName(const std::string &a, const std::string &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Reference to an import, added when the package has none like it.
int32_t importRef(PackageFile &p, const char *classPackage, const char *className, int32_t outer, const char *name) {
    const int32_t cp = p.addName(classPackage, kEngineNameFlags);
    const int32_t cn = p.addName(className, kIntrinsicNameFlags);
    const int32_t on = p.addName(name, kEngineNameFlags);
    for (size_t i = 0; i < p.imports.size(); ++i) {
        const PackageImport &e = p.imports[i];
        if (e.classPackage == cp && e.className == cn && e.outer == outer && e.objectName == on)
            return -int32_t(i) - 1;
    }
    p.imports.push_back({cp, cn, outer, on});
    return -int32_t(p.imports.size());
}

int32_t engineClass(PackageFile &p, const char *className) {
    const int32_t engine = importRef(p, "Core", "Package", 0, "Engine");
    return importRef(p, "Core", "Class", engine, className);
}

bool nameTaken(const PackageFile &p, const std::string &name, size_t except = SIZE_MAX) {
    for (size_t i = 0; i < p.exports.size(); ++i)
        if (i != except && sameName(p.objectName(int32_t(i + 1)), name)) return true;
    return false;
}

ByteBuffer emptyProperties(PackageFile &p) {
    ByteBuffer data;
    appendIndex(data, p.addName("None", kIntrinsicNameFlags));
    return data;
}

// Reference of the group export named group (created when missing); 0 for
// "". False when another kind of object has that name.
bool findGroup(PackageFile &p, const std::string &group, int32_t &ref, std::string &error) {
    ref = 0;
    if (group.empty()) return true;
    if (std::string problem = objectNameProblem(group); !problem.empty()) {
        error = "group: " + problem;
        return false;
    }
    for (size_t i = 0; i < p.exports.size(); ++i) {
        if (!sameName(p.objectName(int32_t(i + 1)), group)) continue;
        if (p.className(i) == "Package" && p.exports[i].outer == 0) {
            ref = int32_t(i + 1);
            return true;
        }
        error = "group: " + group + " is not a group but a " + p.className(i);
        return false;
    }
    const int32_t core = importRef(p, "Core", "Package", 0, "Core");
    PackageExport entry;
    entry.classRef = importRef(p, "Core", "Class", core, "Package");
    entry.objectName = p.addName(group, kObjectNameFlags);
    entry.flags = kGroupFlags;
    entry.data = emptyProperties(p);
    p.exports.push_back(std::move(entry));
    ref = int32_t(p.exports.size());
    return true;
}

bool isTexture(const PackageFile &p, size_t i) { return isTextureClassName(p.className(i)); }

// The object references of the texture's properties (its palette among them).
std::vector<int32_t> propertyRefs(const PackageFile &p, size_t i) {
    std::vector<int32_t> refs;
    remapObjectProperties(p.exports[i].data, p.names, [&](int32_t ref) {
        refs.push_back(ref);
        return ref;
    });
    return refs;
}

// The export reference of the texture's palette, 0 when it names none in this package.
int32_t paletteOf(const PackageFile &p, size_t textureIndex) {
    try {
        const int32_t ref = objectProperty(p.exports[textureIndex].data, p.names, "Palette");
        return ref > 0 && size_t(ref) <= p.exports.size() ? ref : 0;
    } catch (const ByteRangeError &) {
        return 0;
    }
}

std::vector<uint8_t> paletteData(PackageFile &p, const std::vector<TColorRGBA> &colours) {
    ByteBuffer data = emptyProperties(p);
    appendIndex(data, 256);
    for (size_t i = 0; i < 256; ++i) {
        const TColorRGBA c = i < colours.size() ? colours[i] : TColorRGBA{0, 0, 0, 255};
        data.insert(data.end(), {c.R, c.G, c.B, 255});
    }
    return data;
}

uint8_t log2Of(uint32_t value) {
    uint8_t bits = 0;
    while ((1u << bits) < value) ++bits;
    return bits;
}

ByteBuffer textureData(PackageFile &p, int32_t palette, const TexturePicture &picture, std::vector<uint32_t> &positions) {
    const MipPicture &top = picture.levels.front();
    const MipPicture &bottom = picture.levels.back();
    const TColorRGBA average = picture.palette[bottom.indices.front()];
    TColorRGBA brightest{0, 0, 0, 255};
    for (uint8_t i : top.indices) {
        const TColorRGBA &c = picture.palette[i];
        brightest = {std::max(brightest.R, c.R), std::max(brightest.G, c.G), std::max(brightest.B, c.B), 255};
    }
    PropertyStreamWriter properties(p);
    if (picture.masked) properties.boolValue("bMasked", true);
    properties.objectValue("Palette", palette)
        .byteValue("UBits", log2Of(top.width))
        .byteValue("VBits", log2Of(top.height))
        .intValue("USize", int32_t(top.width))
        .intValue("VSize", int32_t(top.height))
        .intValue("UClamp", int32_t(top.width))
        .intValue("VClamp", int32_t(top.height))
        .colorValue("MipZero", average.R, average.G, average.B, 0)
        .colorValue("MaxColor", brightest.R, brightest.G, brightest.B, 255);
    ByteBuffer data = properties.finish();
    appendIndex(data, int32_t(picture.levels.size()));
    const bool skipOffsets = p.versionNumber() >= kSkipOffsetVersion;
    for (const MipPicture &level : picture.levels) {
        size_t skipAt = data.size();
        if (skipOffsets) appendU32(data, 0);
        appendIndex(data, int32_t(level.indices.size()));
        data.insert(data.end(), level.indices.begin(), level.indices.end());
        if (skipOffsets) {
            // Relative to the data's start: the writer adds where it lands.
            putU32(data, skipAt, uint32_t(data.size()));
            positions.push_back(uint32_t(skipAt));
        }
        appendU32(data, level.width);
        appendU32(data, level.height);
        data.push_back(log2Of(level.width));
        data.push_back(log2Of(level.height));
    }
    return data;
}

std::string uniquePaletteName(const PackageFile &p) {
    for (uint32_t n = 0;; ++n) {
        std::string name = "Palette" + std::to_string(n);
        if (!nameTaken(p, name)) return name;
    }
}

// Users of each export: how many textures name it as their palette.
size_t paletteUsers(const PackageFile &p, int32_t palette) {
    size_t users = 0;
    for (size_t i = 0; i < p.exports.size(); ++i)
        if (isTexture(p, i) && paletteOf(p, i) == palette) ++users;
    return users;
}

bool findOneTexture(const PackageFile &p, const std::string &name, size_t &index, std::string &error) {
    std::vector<size_t> found = findTextures(p, name);
    if (found.empty()) {
        error = "no texture named " + name;
        return false;
    }
    if (found.size() > 1) {
        error = "more than one texture is named " + name;
        return false;
    }
    index = found.front();
    return true;
}

// Shifts the stored file positions of an export whose data grew or shrank
// by delta before them.
void shiftPositions(PackageExport &e, int64_t delta) {
    for (uint32_t &position : e.filePositions) {
        position = uint32_t(int64_t(position) + delta);
        uint32_t stored = uint32_t(e.data[position]) | uint32_t(e.data[position + 1]) << 8 |
                          uint32_t(e.data[position + 2]) << 16 | uint32_t(e.data[position + 3]) << 24;
        putU32(e.data, position, uint32_t(int64_t(stored) + delta));
    }
}

} // namespace

std::string objectNameProblem(const std::string &name) {
    if (name.empty()) return "an empty name";
    if (name.size() > kMaxObjectNameLength)
        return "the name \"" + name + "\" is longer than " + std::to_string(kMaxObjectNameLength) + " characters";
    for (char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x80) return "the name \"" + name + "\" holds a character that is not ASCII";
        if (c <= 0x20 || c == 0x7F) return "the name \"" + name + "\" holds a space or a control character";
        if (std::string_view("\"',./\\|=").find(ch) != std::string_view::npos)
            return "the name \"" + name + "\" holds '" + std::string(1, ch) + "'";
    }
    if (sameName(name, "None")) return "the name None is the engine's empty name";
    return std::string();
}

std::string textureSizeProblem(uint32_t width, uint32_t height, uint32_t maxSide) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width == 0 || height == 0) return "the picture's size is " + size;
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height))
        return "the size " + size + " is not a power of two on each side";
    if (width > maxSide || height > maxSide)
        return "the size " + size + " is larger than " + std::to_string(maxSide) + " on a side";
    return std::string();
}

PackageFile newTexturePackage(uint32_t version) {
    PackageFile p;
    p.version = version;
    p.guid = newGuid();
    p.addName("None", kIntrinsicNameFlags);
    return p;
}

std::string texturePackageProblem(const PackageFile &package) {
    for (size_t i = 0; i < package.exports.size(); ++i) {
        const std::string cls = package.className(i);
        if (cls == "Palette" || cls == "Package") continue;
        const PackageExport &e = package.exports[i];
        if (!isTexture(package, i))
            return "not a texture package: it holds " + package.objectName(int32_t(i + 1)) + " of class " +
                   (cls.empty() ? std::string("Class") : cls);
        if (package.versionNumber() >= kSkipOffsetVersion && !e.textureLayout)
            return "the " + cls + " " + package.objectName(int32_t(i + 1)) +
                   " holds data that does not read as a texture's";
    }
    return std::string();
}

std::vector<size_t> findTextures(const PackageFile &package, const std::string &name) {
    std::vector<size_t> found;
    for (size_t i = 0; i < package.exports.size(); ++i)
        if (isTexture(package, i) && sameName(package.objectName(int32_t(i + 1)), name)) found.push_back(i);
    return found;
}

bool addTexture(PackageFile &package, const std::string &name, const std::string &group,
                const TexturePicture &picture, std::string &error) {
    if (std::string problem = objectNameProblem(name); !problem.empty()) {
        error = problem;
        return false;
    }
    if (nameTaken(package, name)) {
        error = "an object named " + name + " is in the package already";
        return false;
    }
    if (picture.levels.empty() || picture.palette.size() != 256) {
        error = "the picture has no pixels";
        return false;
    }
    // Every refusal comes before the first change (findGroup's too), so the
    // package is added to in place: a copy would copy every texture in it.
    PackageFile &p = package;
    int32_t outer = 0;
    if (!findGroup(p, group, outer, error)) return false;
    PackageExport palette;
    palette.classRef = engineClass(p, "Palette");
    palette.outer = outer;
    palette.objectName = p.addName(uniquePaletteName(p), kObjectNameFlags);
    palette.flags = kPaletteFlags;
    palette.data = paletteData(p, picture.palette);
    p.exports.push_back(std::move(palette));
    const int32_t paletteRef = int32_t(p.exports.size());

    PackageExport texture;
    texture.classRef = engineClass(p, "Texture");
    texture.outer = outer;
    texture.objectName = p.addName(name, kObjectNameFlags);
    texture.flags = kTextureFlags;
    texture.data = textureData(p, paletteRef, picture, texture.filePositions);
    texture.textureLayout = true;
    p.exports.push_back(std::move(texture));
    return true;
}

bool removeTexture(PackageFile &package, const std::string &name, std::string &error) {
    size_t index = 0;
    if (!findOneTexture(package, name, index, error)) return false;
    std::set<int32_t> removed{int32_t(index + 1)};
    const int32_t palette = paletteOf(package, index);
    if (palette > 0 && paletteUsers(package, palette) == 1) removed.insert(palette);
    // New reference of every export that stays.
    std::vector<int32_t> newRef(package.exports.size() + 1, 0);
    int32_t next = 1;
    for (size_t i = 0; i < package.exports.size(); ++i)
        newRef[i + 1] = removed.count(int32_t(i + 1)) ? 0 : next++;
    auto remap = [&](int32_t ref) { return ref > 0 && size_t(ref) < newRef.size() ? newRef[size_t(ref)] : ref; };

    PackageFile p = package;
    p.exports.clear();
    for (PackageImport &e : p.imports) e.outer = remap(e.outer);
    for (size_t i = 0; i < package.exports.size(); ++i) {
        if (removed.count(int32_t(i + 1))) continue;
        PackageExport e = package.exports[i];
        for (int32_t ref : {e.classRef, e.superRef, e.outer})
            if (removed.count(ref)) {
                error = "cannot remove " + name + ": " + package.objectName(int32_t(i + 1)) + " refers to it";
                return false;
            }
        e.classRef = remap(e.classRef);
        e.superRef = remap(e.superRef);
        e.outer = remap(e.outer);
        if (isTexture(package, i)) {
            try {
                bool changes = false, refersToRemoved = false;
                for (int32_t ref : propertyRefs(package, i)) {
                    changes = changes || remap(ref) != ref;
                    refersToRemoved = refersToRemoved || removed.count(ref) > 0;
                }
                if (refersToRemoved) {
                    error = "cannot remove " + name + ": " + package.objectName(int32_t(i + 1)) + " refers to it";
                    return false;
                }
                if (changes) {
                    ByteBuffer data = remapObjectProperties(e.data, package.names, remap);
                    const int64_t delta = int64_t(data.size()) - int64_t(e.data.size());
                    e.data = std::move(data);
                    if (delta != 0) shiftPositions(e, delta);
                }
            } catch (const ByteRangeError &) {
                error = "the texture " + package.objectName(int32_t(i + 1)) + " does not read as a texture";
                return false;
            }
        }
        p.exports.push_back(std::move(e));
    }
    package = std::move(p);
    return true;
}

bool renameTexture(PackageFile &package, const std::string &oldName, const std::string &newName,
                   const std::string *group, std::string &error) {
    size_t index = 0;
    if (!findOneTexture(package, oldName, index, error)) return false;
    if (std::string problem = objectNameProblem(newName); !problem.empty()) {
        error = problem;
        return false;
    }
    if (nameTaken(package, newName, index)) {
        error = "an object named " + newName + " is in the package already";
        return false;
    }
    PackageFile p = package;
    p.exports[index].objectName = p.addName(newName, kObjectNameFlags);
    if (group != nullptr) {
        int32_t outer = 0;
        if (!findGroup(p, *group, outer, error)) return false;
        const int32_t palette = paletteOf(p, index);
        p.exports[index].outer = outer;
        if (palette > 0 && paletteUsers(p, palette) == 1) p.exports[size_t(palette - 1)].outer = outer;
    }
    package = std::move(p);
    return true;
}

} // namespace pkg
