/*
 * Lays out a Scene as glTF 2.0, either one binary file or a .gltf with a .bin buffer and PNG
 * images beside it, and writes the files. Layout::run works in a fixed order: images picks the
 * drawn materials and each one's picture, materials turns them into glTF materials, meshesAndNodes
 * makes a node per scene node and a view and accessor per vertex stream, viewOffsets places every
 * view in one buffer, and finishDocument assembles the top-level JSON. The bytes are written last
 * by fill, which rebuilds each view from the scene and must give exactly the lengths laid out.
 * Engine coordinates are scaled, with Y and Z swapped.
 */
#include "gltf_writer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include <nlohmann/json.hpp>

#include "atomic_file.h"
#include "export_plan.h"
#include "path_names.h"
#include "placeholder.h"
#include "png_writer.h"
#include "text_bytes.h"
#include "version.h"

namespace scene {

using Json = nlohmann::ordered_json;

namespace {

// glTF takes these values from OpenGL's enums: buffer targets, component types, sampler filters
// and wrap mode.
constexpr uint32_t kArrayBuffer = 34962, kElementArrayBuffer = 34963;
constexpr uint32_t kFloat = 5126, kUnsignedInt = 5125;
constexpr uint32_t kRepeat = 10497, kNearest = 9728, kLinear = 9729, kLinearMipmapLinear = 9987;

// Names in the document are UTF-8; the game's are 8-bit.
std::string text(const std::string &bytes) { return corvane::bytesToUtf8(bytes); }

// A file name part: letters, digits and a few marks; anything else '_'.
// A relative URI of a file name: every byte but the unreserved ones escaped.
std::string uriOf(const std::string &name) {
    // Each escaped byte becomes '%' and two upper-case hex digits: a space gives "%20", byte 0xE9
    // gives "%E9"; reading bytes as unsigned char keeps those above 127 inside the table.
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::vector<uint8_t> encodePng(const Picture &picture, std::string &error) {
    // One pointer per row into picture.rgba, rows width * 4 bytes apart, so the picture must stay
    // alive until writePng returns.
    std::vector<const uint8_t *> rows(picture.height);
    for (uint32_t y = 0; y < picture.height; ++y) rows[y] = picture.rgba.data() + size_t(y) * picture.width * 4;
    corvane::PngPicture png;
    png.width = picture.width;
    png.height = picture.height;
    png.pixels = corvane::PngPixels::Rgba8;
    png.rows = rows.data();
    std::vector<uint8_t> out;
    // On failure an empty vector comes back with error set; callers take an empty result as
    // failure.
    if (!corvane::writePng(png, out, error)) return {};
    return out;
}

// One buffer view: what fills it and where it lies.
struct View {
    // Geometry views name their node and primitive, image views their index in images_; length is
    // fixed when a view is made, offset only later by viewOffsets.
    enum Kind : uint8_t { Positions, Normals, Uvs, Indices, Image } kind;
    size_t node = 0, primitive = 0, image = 0;
    uint64_t offset = 0, length = 0;
};

class Layout {
public:
    Layout(const Scene &scene, const GltfOptions &options, GltfForm form, const std::string &stem)
        : scene_(scene), options_(options), form_(form), stem_(stem) {}

    bool run(GltfFiles &files, std::string &error) {
        // A scale of 0, below 0, infinite or NaN is refused before anything is laid out.
        if (!std::isfinite(options_.scale) || !(options_.scale > 0)) {
            error = "the scale must be a number above 0";
            return false;
        }
        // images must run before materials, which reads materialUsed_ and imageOf_, and materials
        // before meshesAndNodes, whose primitives read materialIndex_.
        if (!images(error)) return false;
        materials();
        meshesAndNodes();
        const uint64_t size = viewOffsets();
        // A buffer of 4 GiB less 64 bytes or more is refused before any bytes are allocated.
        if (size > std::numeric_limits<uint32_t>::max() - 64u) {
            error = "the scene needs more than 4 GiB of buffer";
            return false;
        }
        finishDocument(size);
        files = GltfFiles();
        if (form_ == GltfForm::Binary) {
            // One allocation: the header and the JSON, then the buffer filled in place.
            std::string json = doc_.dump();
            // doc_ is emptied once dumped, so its memory is let go before the output is allocated.
            doc_ = Json();
            // The JSON chunk is rounded up to 4 bytes: 1001 bytes of JSON take 1004, the last
            // three spaces.
            const uint64_t jsonLength = (json.size() + 3) & ~uint64_t(3);
            // 12 header bytes and 8 for the JSON chunk's header, then the BIN chunk with its own
            // 8-byte header only when there is a buffer.
            const uint64_t total = 12 + 8 + jsonLength + (size ? 8 + size : 0);
            if (total > std::numeric_limits<uint32_t>::max()) {
                error = "the scene needs more than 4 GiB";
                return false;
            }
            std::vector<uint8_t> &out = files.main;
            // Zero filled, so the padding at the end of the BIN chunk is already zeros.
            out.assign(size_t(total), 0);
            uint8_t *at = out.data();
            // Writes the low 32 bits little-endian, as every header word of the binary form is
            // stored.
            auto word = [&at](uint64_t w) {
                for (int i = 0; i < 4; ++i) *at++ = uint8_t(w >> (8 * i));
            };
            word(0x46546C67); // "glTF"
            word(2);
            word(total);
            word(jsonLength);
            word(0x4E4F534A); // "JSON"
            std::memcpy(at, json.data(), json.size());
            std::memset(at + json.size(), ' ', size_t(jsonLength - json.size()));
            at += jsonLength;
            if (size) {
                word(size);
                word(0x004E4942); // "BIN"
                // The buffer is filled in place at the end of out, with no second copy.
                if (!filledAsLaidOut(at, size, error)) return false;
            }
        } else {
            // dump(1) indents each level by one space.
            const std::string json = doc_.dump(1);
            files.main.assign(json.begin(), json.end());
            std::vector<uint8_t> buffer(size_t(size), 0);
            if (!filledAsLaidOut(buffer.data(), size, error)) return false;
            // The .bin is added only when some view holds bytes; the PNGs are moved into
            // files.beside, so images_ holds no PNG bytes afterwards.
            if (!buffer.empty()) files.beside.emplace_back(binName(), std::move(buffer));
            for (Image &image : images_) files.beside.emplace_back(image.file, std::move(image.png));
        }
        return true;
    }

private:
    struct Image {
        std::string name, file;
        std::vector<uint8_t> png;
        bool nearest = false; // a placeholder: texels stay square
    };

    std::string binName() const { return stem_ + ".bin"; }

    // Builder brushes and nodes without primitives get no mesh, and their materials do not count
    // as used.
    bool usedNode(const Node &node) const { return node.csg != "Builder" && !node.primitives.empty(); }

    // Encodes a PNG for every texture a drawn material shows; a texture
    // without pixels shows its placeholder (placeholder.h), drawn with
    // nearest texels as the 3D view draws it.
    bool images(std::string &error) {
        // Marks each material a drawn primitive refers to; indices outside scene.materials are
        // passed over.
        std::vector<bool> used(scene_.materials.size(), false);
        for (const Node &node : scene_.nodes)
            if (usedNode(node))
                for (const Primitive &p : node.primitives)
                    if (p.material >= 0 && size_t(p.material) < used.size()) used[size_t(p.material)] = true;
        materialUsed_ = used;
        imageOf_.assign(scene_.materials.size(), -1);
        // Keys are lower-cased package.texture, so materials naming one texture in different case
        // share an image; a placeholder gets a key of its own and so never shares one with a
        // decoded picture.
        std::map<std::string, int32_t> byTexture;
        for (size_t m = 0; m < scene_.materials.size(); ++m) {
            if (!used[m]) continue;
            const Material &material = scene_.materials[m];
            if (material.source == Material::Source::Stripped) {
                const std::string key = corvane::lowerAscii(material.package + "." + material.texture) + "\n(placeholder)";
                auto [it, added] = byTexture.emplace(key, int32_t(images_.size()));
                if (added) {
                    Image image{material.package + "." + material.texture + ".placeholder", {},
                                encodePng(placeholderPicture(material.texture), error)};
                    // error was set by encodePng.
                    if (image.png.empty()) return false;
                    image.nearest = true;
                    images_.push_back(std::move(image));
                }
                imageOf_[m] = it->second;
                continue;
            }
            // Missing and untextured materials, and decoded ones without levels, keep imageOf_ at
            // -1 and get a colour factor instead.
            if (material.source != Material::Source::Decoded || material.levels.empty()) continue;
            const std::string key = corvane::lowerAscii(material.package + "." + material.texture);
            auto [it, added] = byTexture.emplace(key, int32_t(images_.size()));
            if (added) {
                const std::string name = material.package + "." + material.texture;
                // Only the first level is stored; the viewer's sampler handles the rest.
                Image image{name, {}, encodePng(material.levels[0], error)};
                if (image.png.empty()) {
                    error = "texture " + name + " does not encode as PNG: " + error;
                    return false;
                }
                images_.push_back(std::move(image));
            }
            imageOf_[m] = it->second;
        }
        // Files beside a .gltf: each name by the export's one rule for file
        // names, so names that differ only in characters a file name cannot
        // hold, or in case, still get files of their own.
        std::vector<std::string> names;
        for (const Image &image : images_) names.push_back(image.name);
        // uniqueFileStems gives each name its own stem, so with stem "DM-Deck" an image file is
        // "DM-Deck-" plus that stem plus ".png"; the binary form sets file too but does not use
        // it.
        const std::vector<std::string> stems = pkg::uniqueFileStems(names);
        for (size_t i = 0; i < images_.size(); ++i) images_[i].file = stem_ + "-" + stems[i] + ".png";
        return true;
    }

    void materials() {
        // Scene materials not drawn keep -1 here, and primitive() then gives their primitives no
        // material.
        materialIndex_.assign(scene_.materials.size(), -1);
        Json list = Json::array();
        for (size_t m = 0; m < scene_.materials.size(); ++m) {
            if (!materialUsed_[m]) continue;
            const Material &material = scene_.materials[m];
            Json j;
            j["name"] = text(material.texture.empty() ? std::string("Untextured")
                                                      : (material.package.empty() ? material.texture
                                                                                  : material.package + "." +
                                                                                        material.texture));
            Json pbr;
            // imageOf_ serves as the texture index because finishDocument makes exactly one
            // texture per image, in image order.
            if (imageOf_[m] >= 0) {
                pbr["baseColorTexture"] = {{"index", imageOf_[m]}};
            } else {
                // Materials without a picture are drawn mid grey.
                pbr["baseColorFactor"] = {0.5, 0.5, 0.5, 1.0};
            }
            // Not metallic and fully rough: a matte surface.
            pbr["metallicFactor"] = 0.0;
            pbr["roughnessFactor"] = 1.0;
            j["pbrMetallicRoughness"] = pbr;
            switch (material.blend) {
            case Blend::Opaque: break;
            case Blend::Masked:
                j["alphaMode"] = "MASK";
                j["alphaCutoff"] = 0.5;
                break;
            case Blend::Translucent:
            // Modulated blending is exported as BLEND, as translucent is.
            case Blend::Modulated: j["alphaMode"] = "BLEND"; break;
            }
            if (material.twoSided) j["doubleSided"] = true;
            if (material.unlit) {
                j["extensions"] = {{"KHR_materials_unlit", Json::object()}};
                unlit_ = true;
            }
            // Indexed by the enum's value, so these arrays must follow the order of
            // Material::Source and Blend.
            static const char *const kSources[] = {"decoded", "stripped", "missing", "untextured"};
            static const char *const kBlends[] = {"opaque", "masked", "translucent", "modulated"};
            Json extras;
            extras["texture"] = text(material.texture);
            extras["package"] = text(material.package);
            extras["width"] = material.width;
            extras["height"] = material.height;
            extras["pixels"] = kSources[int(material.source)];
            extras["blend"] = kBlends[int(material.blend)];
            j["extras"] = extras;
            materialIndex_[m] = int32_t(list.size());
            list.push_back(std::move(j));
        }
        if (!list.empty()) doc_["materials"] = std::move(list);
    }

    // Accessors and views of every primitive; meshes and nodes in scene order.
    void meshesAndNodes() {
        Json meshes = Json::array(), nodes = Json::array(), children = Json::array(), lights = Json::array();
        for (size_t n = 0; n < scene_.nodes.size(); ++n) {
            const Node &node = scene_.nodes[n];
            Json j;
            j["name"] = text(node.name);
            const double s = options_.scale;
            const geometry::Vec3 t = node.translation;
            // Engine (x, y, z) becomes glTF (x, z, y) times the scale: location (100, 200, 300) at
            // scale 0.02 gives (2, 6, 4); values equal to glTF's defaults are left out.
            if (t.x != 0 || t.y != 0 || t.z != 0) j["translation"] = {t.x * s, t.z * s, t.y * s};
            const auto &q = node.rotation;
            // Swapping two axes mirrors space, so the rotation axis is swapped and reversed while
            // w stays: engine (x, y, z, w) becomes (-x, -z, -y, w).
            if (q[0] != 0 || q[1] != 0 || q[2] != 0) j["rotation"] = {-q[0], -q[2], -q[1], q[3]};
            const geometry::Vec3 k = node.scale;
            // Node scale is only reordered; the export scale applies to translations and vertex
            // positions.
            if (k.x != 1 || k.y != 1 || k.z != 1) j["scale"] = {k.x, k.z, k.y};
            if (usedNode(node)) {
                Json primitives = Json::array();
                for (size_t p = 0; p < node.primitives.size(); ++p) primitives.push_back(primitive(n, p));
                // The mesh index is the count of meshes before this one is pushed.
                j["mesh"] = meshes.size();
                meshes.push_back({{"name", text(node.name)}, {"primitives", std::move(primitives)}});
            }
            if (options_.lights && node.lightRadius > 0) {
                j["extensions"] = {{"KHR_lights_punctual", {{"light", lights.size()}}}};
                // Candela that light a surface at the radius about as the
                // engine's brightness suggests; range is the engine's reach.
                const double range = node.lightRadius * s;
                lights.push_back({{"name", text(node.name)},
                                  {"type", "point"},
                                  {"color", {node.lightColour[0], node.lightColour[1], node.lightColour[2]}},
                                  {"intensity", std::max(0.0, double(node.lightBrightness)) * range * range},
                                  {"range", range}});
            }
            Json extras;
            extras["class"] = text(node.className);
            // Indexed by NodeKind's value, so the names must follow its order.
            static const char *const kKinds[] = {"level", "brush", "mover", "actor"};
            extras["kind"] = kKinds[int(node.kind)];
            if (!node.csg.empty()) extras["csg"] = node.csg;
            if (node.actor >= 0) extras["actor"] = node.actor;
            j["extras"] = extras;
            // Node 0 is the root inserted below, so scene node n becomes glTF node n + 1; every
            // scene node gets one, mesh or not.
            children.push_back(nodes.size() + 1);
            nodes.push_back(std::move(j));
        }
        Json root;
        root["name"] = text(options_.name.empty() ? std::string("Map") : options_.name);
        root["children"] = std::move(children);
        nodes.insert(nodes.begin(), std::move(root));
        doc_["scene"] = 0;
        doc_["scenes"] = Json::array({{{"name", text(options_.name.empty() ? std::string("Map") : options_.name)},
                                       {"nodes", {0}}}});
        doc_["nodes"] = std::move(nodes);
        if (!meshes.empty()) doc_["meshes"] = std::move(meshes);
        // Kept aside: finishDocument puts the lights in the document-level extension.
        if (!lights.empty()) lights_ = std::move(lights);
    }

    Json primitive(size_t n, size_t p) {
        const Primitive &prim = scene_.nodes[n].primitives[p];
        const size_t count = prim.positions.size() / 3;
        // POSITION needs its bounds, as the floats written.
        float lo[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                       std::numeric_limits<float>::max()};
        float hi[3] = {-lo[0], -lo[1], -lo[2]};
        // Found through position(), the conversion fill writes, so min and max match the stored
        // floats exactly.
        for (size_t i = 0; i < count; ++i) {
            float v[3];
            position(prim, i, v);
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], v[a]);
                hi[a] = std::max(hi[a], v[a]);
            }
        }
        Json attributes;
        // Four views per primitive in this order: 12 bytes per VEC3, 8 per VEC2, 4 per index.
        attributes["POSITION"] = accessor(view(View::Positions, n, p, count * 12, kArrayBuffer), kFloat, count, "VEC3",
                                          Json::array({lo[0], lo[1], lo[2]}), Json::array({hi[0], hi[1], hi[2]}));
        attributes["NORMAL"] = accessor(view(View::Normals, n, p, count * 12, kArrayBuffer), kFloat, count, "VEC3");
        attributes["TEXCOORD_0"] = accessor(view(View::Uvs, n, p, count * 8, kArrayBuffer), kFloat, count, "VEC2");
        Json j;
        j["attributes"] = std::move(attributes);
        j["indices"] = accessor(view(View::Indices, n, p, prim.indices.size() * 4, kElementArrayBuffer), kUnsignedInt,
                                prim.indices.size(), "SCALAR");
        // Primitives whose material was not exported get none.
        if (prim.material >= 0 && size_t(prim.material) < materialIndex_.size() &&
            materialIndex_[size_t(prim.material)] >= 0)
            j["material"] = materialIndex_[size_t(prim.material)];
        return j;
    }

    void position(const Primitive &prim, size_t i, float out[3]) const {
        const double s = options_.scale;
        // The same swap as node translations, applied in double before narrowing to float.
        out[0] = float(prim.positions[3 * i] * s);
        out[1] = float(prim.positions[3 * i + 2] * s);
        out[2] = float(prim.positions[3 * i + 1] * s);
    }

    size_t view(View::Kind kind, size_t n, size_t p, uint64_t length, uint32_t target) {
        // targets_ grows beside views_, so index i of each describes one view; offset stays 0
        // until viewOffsets.
        View v{kind, n, p, 0, 0, length};
        views_.push_back(v);
        targets_.push_back(target);
        return views_.size() - 1;
    }

    size_t accessor(size_t view, uint32_t type, size_t count, const char *shape, Json min = nullptr,
                    Json max = nullptr) {
        Json a;
        a["bufferView"] = view;
        a["componentType"] = type;
        a["count"] = count;
        a["type"] = shape;
        // Only POSITION passes bounds here; max is always given with min.
        if (!min.is_null()) {
            a["min"] = std::move(min);
            a["max"] = std::move(max);
        }
        accessors_.push_back(std::move(a));
        return accessors_.size() - 1;
    }

    // Offsets of every view, each on a 4-byte boundary; the buffer's size.
    uint64_t viewOffsets() {
        // In the binary form each PNG becomes a view after all geometry views, with no target;
        // imageView_ keeps each one's index.
        if (form_ == GltfForm::Binary)
            for (size_t i = 0; i < images_.size(); ++i) {
                View v{View::Image, 0, 0, i, 0, images_[i].png.size()};
                imageView_.push_back(views_.size());
                views_.push_back(v);
                targets_.push_back(0);
            }
        uint64_t at = 0;
        for (View &v : views_) {
            // Each view starts on a 4-byte boundary: lengths 12, 6 and 8 give offsets 0, 12 and 20
            // and a size of 28.
            at = (at + 3) & ~uint64_t(3);
            v.offset = at;
            at += v.length;
        }
        return (at + 3) & ~uint64_t(3);
    }

    // Writes every view into buffer; answers the end of the last one, padded.
    // Fills the buffer laid out as size bytes at base; false with error set
    // when what was written is not what was laid out.
    bool filledAsLaidOut(uint8_t *base, uint64_t size, std::string &error) const {
        const uint64_t filled = fill(base);
        // fill answers 0 on any mismatch, so one shows here as an error unless 0 bytes were laid
        // out too.
        if (filled == size) return true;
        error = "internal: the buffer holds " + std::to_string(filled) + " bytes, not the " + std::to_string(size) +
                " laid out";
        return false;
    }

    uint64_t fill(uint8_t *base) const {
        uint64_t end = 0;
        for (const View &v : views_) {
            uint8_t *at = base + v.offset;
            uint64_t written = 0;
            if (v.kind == View::Image) {
                const std::vector<uint8_t> &png = images_[v.image].png;
                std::memcpy(at, png.data(), png.size());
                written = png.size();
            } else {
                const Primitive &prim = scene_.nodes[v.node].primitives[v.primitive];
                const size_t count = prim.positions.size() / 3;
                auto put = [&](const void *bytes, size_t size) {
                    std::memcpy(at + written, bytes, size);
                    written += size;
                };
                // Skipped for index views, which are written below.
                for (size_t i = 0; v.kind != View::Indices && i < count; ++i) {
                    if (v.kind == View::Positions) {
                        float p[3];
                        position(prim, i, p);
                        put(p, sizeof p);
                    } else if (v.kind == View::Normals) {
                        // Normals get the same swap as positions but no scale.
                        const float nn[3] = {prim.normals[3 * i], prim.normals[3 * i + 2], prim.normals[3 * i + 1]};
                        put(nn, sizeof nn);
                    } else {
                        put(&prim.uvs[2 * i], 2 * sizeof(float));
                    }
                }
                if (v.kind == View::Indices)
                    // Swapping Y and Z turns the handedness: each triangle turns round.
                    for (size_t t = 0; t + 2 < prim.indices.size(); t += 3) {
                        // (a, b, c) is written (a, c, b); indices past the last whole triangle are
                        // not written, so 7 indices lay out 28 bytes but write 24 and fill answers
                        // 0.
                        const uint32_t tri[3] = {prim.indices[t], prim.indices[t + 2], prim.indices[t + 1]};
                        put(tri, sizeof tri);
                    }
            }
            if (written != v.length) return 0;
            end = std::max(end, v.offset + written);
        }
        // The end is padded as viewOffsets pads the size, so the two agree when every view was
        // written in full.
        return (end + 3) & ~uint64_t(3);
    }

    void finishDocument(uint64_t size) {
        Json asset;
        asset["version"] = "2.0";
        asset["generator"] = std::string("Corvane ") + corvane::versionText();
        asset["extras"] = {{"frame", "glTF (X, Y, Z) = scale * engine (X, Z, Y): the engine's left-handed Z-up "
                                     "axes with Y and Z swapped, not mirrored"},
                           {"scale", options_.scale},
                           {"unitsPerMetre", 1.0 / options_.scale}};
        // ordered_json keeps insertion order: asset first, then the extensions, what doc_ holds,
        // accessors, views, buffers and images.
        Json doc;
        doc["asset"] = std::move(asset);
        std::vector<std::string> used;
        if (unlit_) used.push_back("KHR_materials_unlit");
        if (!lights_.empty()) used.push_back("KHR_lights_punctual");
        if (!used.empty()) doc["extensionsUsed"] = used;
        if (!lights_.empty()) doc["extensions"] = {{"KHR_lights_punctual", {{"lights", lights_}}}};
        for (auto &[key, value] : doc_.items()) doc[key] = value;
        if (!accessors_.empty()) doc["accessors"] = accessors_;
        Json views = Json::array();
        for (size_t i = 0; i < views_.size(); ++i) {
            Json v;
            v["buffer"] = 0;
            v["byteOffset"] = views_[i].offset;
            v["byteLength"] = views_[i].length;
            if (targets_[i] != 0) v["target"] = targets_[i];
            views.push_back(std::move(v));
        }
        if (!views.empty()) doc["bufferViews"] = std::move(views);
        if (size > 0) {
            Json buffer;
            // Only the separate form names a file; in the binary form a buffer without a uri is
            // the BIN chunk.
            buffer["byteLength"] = size;
            if (form_ == GltfForm::Separate) buffer["uri"] = uriOf(binName());
            doc["buffers"] = Json::array({std::move(buffer)});
        }
        if (!images_.empty()) {
            // One sampler for textures, one with square texels for
            // placeholders, each declared only when used.
            Json images = Json::array(), textures = Json::array(), samplers = Json::array();
            int32_t smooth = -1, square = -1;
            for (size_t i = 0; i < images_.size(); ++i) {
                Json image;
                image["name"] = text(images_[i].name);
                if (form_ == GltfForm::Binary) {
                    image["bufferView"] = imageView_[i];
                    image["mimeType"] = "image/png";
                } else {
                    image["uri"] = uriOf(images_[i].file);
                }
                images.push_back(std::move(image));
                // sampler refers to square or smooth, so each kind is made at the first image
                // needing it: at most two samplers.
                int32_t &sampler = images_[i].nearest ? square : smooth;
                if (sampler < 0) {
                    sampler = int32_t(samplers.size());
                    if (images_[i].nearest)
                        samplers.push_back({{"magFilter", kNearest}, {"minFilter", kNearest}, {"wrapS", kRepeat}, {"wrapT", kRepeat}});
                    else
                        samplers.push_back({{"magFilter", kLinear},
                                            {"minFilter", kLinearMipmapLinear},
                                            {"wrapS", kRepeat},
                                            {"wrapT", kRepeat}});
                }
                // Texture i shows image i, the index materials() stored in baseColorTexture.
                textures.push_back({{"sampler", sampler}, {"source", i}});
            }
            doc["samplers"] = std::move(samplers);
            doc["images"] = std::move(images);
            doc["textures"] = std::move(textures);
        }
        doc_ = std::move(doc);
    }

    const Scene &scene_;
    const GltfOptions &options_;
    GltfForm form_;
    std::string stem_;
    Json doc_ = Json::object();
    Json accessors_ = Json::array();
    Json lights_ = Json::array();
    std::vector<View> views_;
    std::vector<uint32_t> targets_;
    std::vector<size_t> imageView_;
    std::vector<Image> images_;
    std::vector<bool> materialUsed_;
    std::vector<int32_t> imageOf_, materialIndex_;
    bool unlit_ = false;
};

} // namespace

bool layoutGltf(const Scene &scene, const GltfOptions &options, GltfForm form, const std::string &stem,
                GltfFiles &files, std::string &error) {
    // A Layout serves one call; its state is not reused.
    return Layout(scene, options, form, stem).run(files, error);
}

GltfForm gltfFormOf(const std::string &path) {
    const std::string lower = corvane::lowerAscii(path);
    // ".gltf" in any letter case picks the separate form; anything else, ".glb" or no extension,
    // the binary one.
    return lower.size() >= 5 && lower.compare(lower.size() - 5, 5, ".gltf") == 0 ? GltfForm::Separate
                                                                                  : GltfForm::Binary;
}

bool writeGltf(const Scene &scene, const GltfOptions &options, const std::string &path, std::string &error,
               std::vector<std::string> *written) {
    const GltfForm form = gltfFormOf(path);
    std::string stem = corvane::baseName(path);
    // "out/DM-Deck.gltf" gives stem "DM-Deck"; dot > 0 keeps a name such as ".gltf" whole.
    if (const size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.resize(dot);
    GltfFiles files;
    if (!layoutGltf(scene, options, form, stem, files, error)) return false;
    const std::string folder = corvane::folderOf(path);
    // The files beside first, so that a main file that exists is complete.
    for (const auto &[name, bytes] : files.beside) {
        // Files beside go into the folder of path, or the current one when path has none.
        const std::string target = folder.empty() ? name : folder + "/" + name;
        // Flushing is put off; flushFileSystem is called once, after the main file.
        if (!corvane::replaceFile(target, bytes, error, corvane::Flush::Later)) return false;
        // written lists the files in the order they were written.
        if (written) written->push_back(target);
    }
    if (!corvane::replaceFile(path, files.main, error, corvane::Flush::Later)) return false;
    if (written) written->push_back(path);
    corvane::flushFileSystem(path);
    return true;
}

} // namespace scene
