// The glTF export of the corpus maps: the Khronos validator on every export
// (and on made bad input), texture coordinates worked out from the T3D
// text and the real texture sizes, and the level of the compiled map
// polygon by polygon.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "gltf_reader.h"
#include "gltf_writer.h"
#include "include_utpackage_property.h"
#include "include_utpackage_utx.h"
#include "map_level.h"
#include "scene_fixtures.h"
#include "text_bytes.h"
#include "transform.h"

namespace {

using namespace scenetest;
using nlohmann::json;

// Searches for textures only in the corpus game folder.
scene::TextureSearch GameSearch() {
    scene::TextureSearch search;
    search.gameFolder = GameFolder();
    return search;
}

// Builds and writes one map file's scene; false (and a failure) when it does not build.
bool Export(const std::string &map, const std::string &out, const scene::TextureSearch &search) {
    scene::Scene s;
    std::string error;
    // Any failure is recorded but does not stop the test, so one bad map does not hide results
    // from the others.
    if (!scene::buildMapFileScene(map, search, s, error)) {
        ADD_FAILURE() << map << ": " << error;
        return false;
    }
    // Empty options give the default scale and name; the file extension of out chooses between
    // .glb and .gltf.
    if (!scene::writeGltf(s, {}, out, error)) {
        ADD_FAILURE() << out << ": " << error;
        return false;
    }
    return true;
}

TEST(GltfValidator, EveryCorpusMapAndBadInputHasNoErrors) {
    const std::string node = CORVANE_NODE, modules = CORVANE_NODE_MODULES;
    // Both the node runtime and the gltf-validator module must be present; without them the test
    // is skipped, not failed.
    if (node.empty() || !Have(node)) GTEST_SKIP() << "node is not installed: the validator cannot run";
    if (!Have(modules + "/gltf-validator"))
        GTEST_SKIP() << "gltf-validator is not installed in " << modules << " (scripts/setup.sh installs it)";
    ScratchDir dir;
    std::vector<std::string> files;

    // Made bad input: broken polygons, a package that is not there, a
    // texture of size 0, alongside a texture with pixels.
    MadeTextures made;
    Poly good;
    good.corners = {{0, 0, 0}, {64, 0, 0}, {64, 64, 0}, {0, 64, 0}};
    good.normal = {0, 0, 1};
    good.texture = "Bricks";
    std::vector<Poly> polys = {good};
    // Each broken polygon is a copy of the good quad with other corners: two points, three points
    // on a line, an infinite coordinate, and then the good corners with the Empty, missing-package
    // and Small textures.
    for (auto [texture, corners] : std::vector<std::pair<std::string, std::vector<Vec3>>>{
             {"Bricks", {{0, 0, 0}, {1, 1, 1}}},
             {"Bricks", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}},
             {"Bricks", {{0, 0, 0}, {HUGE_VAL, 0, 0}, {0, 1, 0}}},
             {"Empty", good.corners},
             {"Nowhere.Lost", good.corners},
             {"Small", good.corners}}) {
        Poly p = good;
        p.texture = texture;
        p.corners = corners;
        polys.push_back(p);
    }
    // Brush0 has no polygons, Odd is a subtractive brush holding all the bad polygons, and Flat is
    // scaled to zero along X, which flattens its box.
    const std::string bad =
        dir.Write("Bad.t3d", Map(Actor("Brush", "Brush0", "", {}) + Actor("Brush", "Odd", "CsgOper=CSG_Subtract\n", polys) +
                                 Actor("Brush", "Flat", "MainScale=(Scale=(X=0,Y=1,Z=1))\n", BoxFaces(0, 8))));
    scene::TextureSearch madeSearch;
    madeSearch.folders = {made.folder};
    // Both file forms are validated, because they lay out the buffers and images differently.
    for (const char *form : {".glb", ".gltf"})
        if (Export(bad, dir.File(std::string("Bad") + form), madeSearch)) files.push_back(dir.File(std::string("Bad") + form));

    // The corpus: the map package in both forms, with and without its
    // texture packages, and every T3D file.
    if (Have(Deck16Map())) {
        for (const char *form : {".glb", ".gltf"})
            if (Export(Deck16Map(), dir.File(std::string("Deck16") + form), GameSearch()))
                files.push_back(dir.File(std::string("Deck16") + form));
        // Exported with an empty search, so no texture package is found and every material is
        // missing.
        if (Export(Deck16Map(), dir.File("Deck16-bare.glb"), {})) files.push_back(dir.File("Deck16-bare.glb"));
    }
    size_t t3dFiles = 0;
    if (Have(Corpus() + "/t3d"))
        for (const auto &e : std::filesystem::directory_iterator(Corpus() + "/t3d")) {
            const std::string out = dir.File(e.path().stem().string() + ".glb");
            ++t3dFiles;
            if (Export(e.path().string(), out, GameSearch())) files.push_back(out);
        }

    // A single validator run for all files; the script prints one JSON report per line.
    std::string command = Quote(node) + " " + Quote(CORVANE_VALIDATOR_SCRIPT) + " " + Quote(modules);
    for (const std::string &f : files) command += " " + Quote(f);
    const ToolRun run = RunCommand(command);
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    size_t reports = 0;
    for (std::string line; std::getline(lines, line);) {
        const json report = json::parse(line);
        ++reports;
        std::string messages;
        std::map<std::string, int> warnings;
        for (const json &m : report["messages"]) {
            // Every message is collected so that a failure shows all of them, each with its code
            // and JSON pointer.
            messages += std::string(m["code"]) + " " + std::string(m["pointer"]) + ": " + std::string(m["message"]) + "\n";
            // Only severity 1 is counted for the warning summary; an error count above 0 makes the
            // test fail.
            if (m["severity"] == 1) ++warnings[m["code"]];
        }
        EXPECT_EQ(report["errors"], 0) << report["file"] << "\n" << messages;
        // Warnings are allowed by the rule but listed, so that a new one is seen.
        for (const auto &[code, count] : warnings)
            std::cout << "[ warning  ] " << std::string(report["file"]) << ": " << code << " x" << count << "\n";
    }
    // One report per file, so no file was skipped silently.
    EXPECT_EQ(reports, files.size());
    if (!Have(Deck16Map())) GTEST_SKIP() << "corpus absent: only the made input was validated";
    EXPECT_GE(t3dFiles, 6u);
}

// Texture sizes by lower-case object name, from the size properties of the
// game folder's packages (first package in name order wins, as a search does).
std::map<std::string, std::pair<double, double>> SizesByName() {
    std::vector<std::filesystem::path> packages;
    // Lists the game folder's Textures directory and sorts the paths, so the first package in name
    // order is seen first.
    for (const auto &e : std::filesystem::directory_iterator(GameFolder() + "/Textures")) packages.push_back(e.path());
    std::sort(packages.begin(), packages.end());
    std::map<std::string, std::pair<double, double>> sizes;
    for (const auto &path : packages) {
        pkg::TPackageUTX p(path.string());
        // A package whose texture list cannot be read adds no sizes.
        if (!p.List_Textures()) continue;
        for (int32_t i = 0; i < p.TextureCount; ++i) {
            const pkg::TPropUT *u = p.Textures[size_t(i)]->Property_Find("USize");
            const pkg::TPropUT *v = p.Textures[size_t(i)]->Property_Find("VSize");
            // emplace does not replace an existing key, so a name that appears in two packages
            // keeps the size from the first one.
            if (u && v) sizes.emplace(corvane::lowerAscii(p.Texture_Caption(i)), std::make_pair(u->Value, v->Value));
        }
    }
    return sizes;
}

// The T3D text read line by line, apart from every library: each actor's
// transform pairs and its polygons with their texture mapping.
struct TextPolygon {
    // The texture name as written after Texture=, possibly empty.
    std::string texture;
    uint32_t flags = 0;
    // The polygon's texture origin and its U and V axes, in the brush's local space.
    Vec3 origin, u, v;
    double panU = 0, panV = 0;
    std::vector<Vec3> corners;
};
struct TextActor {
    std::string name;
    // Built from the actor lines outside the Brush block; any part not present keeps its default.
    geometry::BrushTransform transform;
    std::vector<TextPolygon> polygons;
};

// Finds "key=" only when it starts the line or follows '(', ',' or ' ', so "X=" does not match in
// the middle of another key such as "PrePivotX="; stod reads the number and stops at the next ','
// or ')'. For example, Y in "Location=(X=5,Y=6,Z=7)" gives 6.
double Field(const std::string &line, const std::string &key, double fallback) {
    for (size_t at = line.find(key + "="); at != std::string::npos; at = line.find(key + "=", at + 1))
        if (at == 0 || line[at - 1] == '(' || line[at - 1] == ',' || line[at - 1] == ' ')
            return std::stod(line.substr(at + key.size() + 1));
    return fallback;
}
// "x,y,z" after the line's keyword; the editor pads negative zero as
// "+000-0.000000", which reads as the number from its minus sign.
Vec3 Triple(const std::string &line) {
    // Skips the keyword to the first sign or digit; the line is assumed to have one, otherwise
    // substr throws.
    std::istringstream in(line.substr(line.find_first_of("+-0123456789")));
    double v[3] = {};
    std::string field;
    for (int i = 0; i < 3 && std::getline(in, field, ','); ++i) {
        // The search starts at index 1, so a leading sign is kept: "-00064.000000" is read whole,
        // while "+000-0.000000" is read from its inner minus as -0.
        const size_t minus = field.find('-', 1);
        v[i] = std::stod(minus == std::string::npos ? field : field.substr(minus));
    }
    return {v[0], v[1], v[2]};
}
std::string Word(const std::string &line, const std::string &key) {
    // Returns an empty string when the key is absent.
    const size_t at = line.find(key + "=");
    if (at == std::string::npos) return {};
    const size_t from = at + key.size() + 1;
    // The value ends at a space or a carriage return (T3D text may have CRLF line ends), or at the
    // end of the line.
    return line.substr(from, line.find_first_of(" \r", from) - from);
}

std::vector<TextActor> ReadT3d(const std::string &path) {
    std::vector<TextActor> actors;
    std::istringstream in(ReadText(path));
    bool inBrush = false;
    for (std::string raw; std::getline(in, raw);) {
        // Leading spaces and tabs are removed; a blank line becomes empty because std::min caps
        // npos at the line's size.
        const std::string line = raw.substr(std::min(raw.size(), raw.find_first_not_of(" \t")));
        auto starts = [&](const char *w) { return line.rfind(w, 0) == 0; };
        if (starts("Begin Actor")) {
            // Starting a new actor also resets inBrush, so a missing End Brush does not carry over
            // to the next actor.
            actors.push_back({Word(line, "Name"), {}, {}});
            inBrush = false;
        } else if (starts("Begin Brush")) {
            inBrush = true;
        } else if (starts("End Brush")) {
            inBrush = false;
        } else if (actors.empty()) {
            // Lines before the first actor (the map's own header) are ignored.
            continue;
        } else if (starts("Begin Polygon")) {
            // Texture and flags come from the Begin Polygon line; the lines that follow fill in
            // the rest of this polygon.
            TextPolygon p;
            p.texture = Word(line, "Texture");
            p.flags = uint32_t(Field(line, "Flags", 0));
            actors.back().polygons.push_back(p);
        } else if (inBrush && !actors.back().polygons.empty()) {
            TextPolygon &p = actors.back().polygons.back();
            if (starts("Origin")) p.origin = Triple(line);
            if (starts("TextureU")) p.u = Triple(line);
            if (starts("TextureV")) p.v = Triple(line);
            if (starts("Vertex")) p.corners.push_back(Triple(line));
            // The pan line holds the U and V offsets, found as " U=" and " V=" after spaces.
            if (starts("Pan")) p.panU = Field(line, "U", 0), p.panV = Field(line, "V", 0);
        } else if (!inBrush) {
            geometry::BrushTransform &t = actors.back().transform;
            // Missing components take their fallback: 0 for a location or pivot, 1 for a scale.
            auto vec = [&](Vec3 fallback) {
                return Vec3{Field(line, "X", fallback.x), Field(line, "Y", fallback.y), Field(line, "Z", fallback.z)};
            };
            if (starts("Location=")) t.location = vec({});
            if (starts("PrePivot=")) t.prePivot = vec({});
            // Pitch, yaw and roll are kept as the engine's raw rotation units.
            if (starts("Rotation="))
                t.rotation = {Field(line, "Pitch", 0), Field(line, "Yaw", 0), Field(line, "Roll", 0)};
            if (starts("MainScale=")) t.mainScale.factor = vec({1, 1, 1});
            if (starts("PostScale=")) t.postScale.factor = vec({1, 1, 1});
        }
    }
    return actors;
}

// A point of the glTF world back in the engine's frame, by the asset's stated scale.
Vec3 EngineOf(const std::array<double, 3> &g, double scale) { return {g[0] / scale, g[2] / scale, g[1] / scale}; }
double Distance(Vec3 a, Vec3 b) { return std::sqrt(Dot(a - b, a - b)); }

TEST(GltfCorpus, TextureCoordinatesOfDeck16T3dFollowEachPolygonAndTheRealSizes) {
    SKIP_WITHOUT(Deck16T3d());
    SKIP_WITHOUT(GameFolder() + "/Textures");
    ScratchDir dir;
    ASSERT_TRUE(Export(Deck16T3d(), dir.File("deck.glb"), GameSearch()));
    Gltf g;
    ASSERT_TRUE(g.load(dir.File("deck.glb")));
    // The scale is read from the file rather than assumed, so the check follows whatever scale the
    // writer records.
    const double scale = g.doc["asset"]["extras"]["scale"];
    // Each node's matrix composed with its parents', indexed like doc["nodes"].
    const auto world = g.worldMatrices();
    const auto sizes = SizesByName();
    const std::vector<TextActor> actors = ReadT3d(Deck16T3d());
    std::map<std::string, const TextActor *> byName;
    // Texture coordinates are checked against the T3D text itself, not against the parser the
    // exporter uses.
    for (const TextActor &a : actors) byName[a.name] = &a;

    size_t checked = 0, expected = 0, builders = 0;
    for (size_t n = 0; n < g.doc["nodes"].size(); ++n) {
        const json &node = g.doc["nodes"][n];
        const json extras = node.value("extras", json::object()); // the root node has none
        if (!extras.contains("csg")) continue;
        // operator[] yields nullptr for a name the text does not have, which the assert below
        // reports.
        const TextActor *actor = byName[node["name"]];
        ASSERT_NE(actor, nullptr) << node["name"];
        if (extras["csg"] == "Builder") {
            EXPECT_FALSE(node.contains("mesh"));
            ++builders;
            continue;
        }
        // The polygons in the world, with their expected coordinates at each corner.
        struct Expected {
            std::vector<Vec3> world;
            std::vector<std::pair<double, double>> uv;
        };
        std::vector<Expected> polygons;
        // prepared() turns the transform pairs into a transform that apply() uses to move local
        // corners into the world.
        const auto xf = actor->transform.prepared();
        for (const TextPolygon &p : actor->polygons) {
            auto size = sizes.find(corvane::lowerAscii(p.texture));
            // A polygon is skipped when it has no texture, a texture whose size is unknown, any of
            // the 0x04000001 flag bits, or fewer than three corners; the triangle check below
            // skips the same materials.
            if (p.texture.empty() || size == sizes.end() || (p.flags & 0x04000001u) || p.corners.size() < 3) continue;
            Expected e;
            for (const Vec3 &c : p.corners) {
                e.world.push_back(xf.apply(c));
                // u = (dot(corner − origin, U) + panU) / USize. For example, a corner 64 units
                // along U = (1,0,0) with pan 0 and USize 64 gives u = 1.
                e.uv.emplace_back((Dot(c - p.origin, p.u) + p.panU) / size->second.first,
                                  (Dot(c - p.origin, p.v) + p.panV) / size->second.second);
            }
            // A fan over n corners makes n − 2 triangles, which is the number of triangles the
            // export must match.
            expected += p.corners.size() - 2;
            polygons.push_back(std::move(e));
        }
        // A brush of hidden polygons only has no mesh.
        const json primitives = node.contains("mesh") ? g.doc["meshes"][int(node["mesh"])]["primitives"] : json::array();
        for (const json &primitive : primitives) {
            const json &material = g.doc["materials"][int(primitive["material"])];
            // Triangles whose texture size is unknown have nothing to compare against, so they are
            // left out of the count.
            if (sizes.count(corvane::lowerAscii(std::string(material["extras"]["texture"]))) == 0) continue;
            const auto positions = g.floats(primitive["attributes"]["POSITION"]);
            const auto uvs = g.floats(primitive["attributes"]["TEXCOORD_0"]);
            const auto indices = g.indices(primitive["indices"]);
            for (size_t t = 0; t < indices.size(); t += 3) {
                Vec3 corner[3];
                // Each corner is moved through the node's world matrix and back to engine units,
                // so it can be compared with the T3D corners directly.
                for (int k = 0; k < 3; ++k) corner[k] = EngineOf(Gltf::apply(world[n], &positions[3 * indices[t + k]]), scale);
                // Some polygon of the brush has all three corners and gives each its coordinates.
                bool found = false;
                for (const Expected &e : polygons) {
                    bool all = true;
                    for (int k = 0; k < 3 && all; ++k) {
                        bool here = false;
                        // A triangle corner matches a polygon corner when it is within 0.01 engine
                        // units and both its u and v are within 1e-4.
                        for (size_t c = 0; c < e.world.size() && !here; ++c)
                            here = Distance(e.world[c], corner[k]) < 0.01 &&
                                   std::abs(e.uv[c].first - uvs[2 * indices[t + k]]) < 1e-4 &&
                                   std::abs(e.uv[c].second - uvs[2 * indices[t + k] + 1]) < 1e-4;
                        all = here;
                    }
                    if (all) {
                        found = true;
                        break;
                    }
                }
                EXPECT_TRUE(found) << actor->name << " triangle " << t / 3 << " of " << material["name"];
                // checked only counts matched triangles; equality with expected below means no
                // expected triangle went unmatched.
                checked += found;
            }
        }
    }
    // Exactly one builder brush in the map.
    EXPECT_EQ(builders, 1u);
    EXPECT_EQ(checked, expected);
    EXPECT_GT(checked, 1000u);
}

TEST(GltfCorpus, Deck16LevelHasEveryVisibleSurfacePolygonOnceAtItsPoints) {
    SKIP_WITHOUT(Deck16Map());
    ScratchDir dir;
    ASSERT_TRUE(Export(Deck16Map(), dir.File("deck.glb"), GameSearch()));
    Gltf g;
    ASSERT_TRUE(g.load(dir.File("deck.glb")));
    const double scale = g.doc["asset"]["extras"]["scale"];
    const auto world = g.worldMatrices();

    pkg::TPackageUT file(Deck16Map());
    pkg::MapLevel level;
    std::string error;
    // The compiled level comes from the map package through the package reader, independent of the
    // scene builder.
    ASSERT_TRUE(pkg::readMapLevel(file, level, error)) << error;
    const pkg::MapModel &model = level.Geometry;
    // Each visible polygon of the compiled level by its corners, rounded;
    // with the surface's normal.
    using Key = std::vector<std::array<long, 3>>;
    // Coordinates rounded to eighths of a unit; for example, x = 12.06 gives lround(96.48) = 96.
    auto round = [](Vec3 p) { return std::array<long, 3>{std::lround(p.x * 8), std::lround(p.y * 8), std::lround(p.z * 8)}; };
    // A multimap, because two BSP nodes can have the same set of corners.
    std::multimap<Key, std::pair<std::vector<Vec3>, Vec3>> expected;
    for (const pkg::MapBspNode &n : model.Nodes) {
        const pkg::MapBspSurface &s = model.Surfaces[size_t(n.Surface)];
        // The same flag bits as the T3D test mark polygons that are not exported; nodes with fewer
        // than three vertices are skipped as well.
        if ((s.PolyFlags & 0x04000001u) || n.VertexCount < 3) continue;
        std::vector<Vec3> corners;
        Key key;
        for (int k = 0; k < n.VertexCount; ++k) {
            // A node's corners are VertexCount entries starting at VertPool; each entry refers to
            // a point in the shared point list.
            const pkg::MapVector &p = model.Points[size_t(model.Verts[size_t(n.VertPool + k)].Point)];
            corners.push_back({p.X, p.Y, p.Z});
            key.push_back(round(corners.back()));
        }
        // The key is sorted, so corner order and the starting corner do not affect the match.
        std::sort(key.begin(), key.end());
        const pkg::MapVector &normal = model.Vectors[size_t(s.Normal)];
        expected.emplace(key, std::make_pair(corners, Vec3{normal.X, normal.Y, normal.Z}));
    }

    size_t levelNodes = 0, polygons = 0;
    for (size_t n = 0; n < g.doc["nodes"].size(); ++n) {
        const json &node = g.doc["nodes"][n];
        // Only nodes marked as level geometry are checked; their extras kind is "level".
        if (node.value("extras", json::object()).value("kind", "") != "level") continue;
        ++levelNodes;
        for (const json &primitive : g.doc["meshes"][int(node["mesh"])]["primitives"]) {
            const auto positions = g.floats(primitive["attributes"]["POSITION"]);
            const auto normals = g.floats(primitive["attributes"]["NORMAL"]);
            const auto indices = g.indices(primitive["indices"]);
            // Polygons share no vertices: the triangles joined by shared
            // vertices are one polygon each.
            const size_t count = positions.size() / 3;
            std::vector<size_t> root(count);
            for (size_t i = 0; i < count; ++i) root[i] = i;
            // Union-find with path compression: each lookup points the chain at its root, so later
            // lookups are short.
            std::function<size_t(size_t)> find = [&](size_t i) { return root[i] == i ? i : root[i] = find(root[i]); };
            for (size_t t = 0; t < indices.size(); t += 3) {
                // All three vertices of a triangle are joined into one set, so each polygon's fan
                // collapses into a single group.
                root[find(indices[t + 1])] = find(indices[t]);
                root[find(indices[t + 2])] = find(indices[t]);
                // Front faces wind counter-clockwise in glTF, along the
                // normal (a fan over corners in a line has slivers of no
                // area, whose direction is rounding: they are passed by).
                const float *a = &positions[3 * indices[t]], *b = &positions[3 * indices[t + 1]],
                            *c = &positions[3 * indices[t + 2]];
                const Vec3 ab{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, ac{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
                const Vec3 cross = Cross(ab, ac);
                const double length = std::sqrt(Dot(cross, cross));
                // The cross product is normalised, so 0.99 means the triangle faces within about 8
                // degrees of its normal.
                if (length > 1e-4) {
                    EXPECT_GT(Dot(cross, At(normals, indices[t])) / length, 0.99);
                }
            }
            std::map<size_t, std::vector<size_t>> groups;
            for (size_t i = 0; i < count; ++i) groups[find(i)].push_back(i);
            for (const auto &[r, members] : groups) {
                ++polygons;
                Key key;
                std::vector<Vec3> corners;
                for (size_t i : members) {
                    // Every vertex in the group is moved to engine space; since polygons share no
                    // vertices, the group holds exactly that polygon's corners.
                    corners.push_back(EngineOf(Gltf::apply(world[n], &positions[3 * i]), scale));
                    key.push_back(round(corners.back()));
                }
                std::sort(key.begin(), key.end());
                auto it = expected.find(key);
                // An exported polygon whose rounded, sorted corners match no visible level polygon
                // stops the test.
                ASSERT_NE(it, expected.end()) << "a polygon the level does not have, at " << V(corners[0]);
                for (const Vec3 &c : corners) {
                    double best = 1e9;
                    // The rounded key can match while a corner is still off by up to a sixteenth
                    // of a unit, so each corner is also checked against the nearest true corner.
                    for (const Vec3 &p : it->second.first) best = std::min(best, Distance(c, p));
                    EXPECT_LT(best, 0.01);
                }
                // The normal comes back as the surface's.
                const Vec3 gn = At(normals, uint32_t(members[0]));
                // The glTF normal is swapped back from (x, z, y) to engine order; scaling does not
                // change a direction.
                EXPECT_GT(Dot(Vec3{gn.x, gn.z, gn.y}, it->second.second), 0.99);
                // Erasing the match means a second copy of the same polygon finds nothing, which
                // makes "once" part of the test.
                expected.erase(it);
            }
        }
    }
    EXPECT_EQ(levelNodes, 1u);
    EXPECT_GT(polygons, 1000u);
    // Whatever is left over is visible level geometry that the export dropped.
    EXPECT_TRUE(expected.empty()) << expected.size() << " visible polygons of the level are not in the file";
}

} // namespace
