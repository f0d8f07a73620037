// The glTF writer on made documents: materials, images, lights, the frame
// and the file forms; and `corvane map gltf` as the user runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <png.h>

#include "gltf_reader.h"
#include "gltf_writer.h"
#include "placeholder.h"
#include "scene_fixtures.h"

namespace {

using namespace scenetest;
using nlohmann::json;

// Width and height from a PNG's header.
std::pair<uint32_t, uint32_t> PngSize(const std::string &bytes) {
    // Reads a big-endian 32-bit value at the given offset; in a PNG the IHDR chunk puts the width
    // at byte 16 and the height at byte 20.
    auto be = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
               uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
    };
    // Anything shorter than the header or without the signature's "PNG" letters at bytes 1 to 3
    // yields {0, 0}, which the binary-form check treats as not a picture.
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
    return {be(16), be(20)};
}

// A wall of six polygons whose flags ask for every kind of material, a
// texture of size 0, one in a package that is not there, and a light.
std::string MaterialsMap() {
    // A flat quad in the X = 0 plane, 100 units along Y and 50 up Z, facing -X; the later tests
    // rely on this normal and on Z topping out at 50.
    Poly wall;
    wall.corners = {{0, 0, 0}, {0, 0, 50}, {0, 100, 50}, {0, 100, 0}};
    wall.normal = {-1, 0, 0};
    wall.texture = "Bricks";
    std::vector<Poly> polys;
    // Five copies of the wall that differ only in their flags, one per material variant the writer
    // is expected to produce; the tests find each by its glTF properties, not by these values.
    for (uint32_t flags : {0x0u, 0x2u, 0x400000u, 0x100u, 0x4u}) {
        Poly p = wall;
        p.flags = flags;
        polys.push_back(p);
    }
    // Two more copies: "Empty" names a texture the made package holds with no pixels, and
    // "Nowhere.Lost" names a package no search folder contains.
    Poly empty = wall, lost = wall;
    empty.texture = "Empty";
    lost.texture = "Nowhere.Lost";
    polys.push_back(empty);
    polys.push_back(lost);
    // Brush0 is the builder brush and must come out without a mesh; the Wall's location (5,6,7)
    // and the Lamp's radius feed the frame and light-range checks below.
    return Map(Actor("Brush", "Brush0", "", BoxFaces(-8, 8)) +
               Actor("Brush", "Wall", "CsgOper=CSG_Add\nLocation=(X=5,Y=6,Z=7)\n", polys) +
               Actor("Light", "Lamp", "Location=(X=50,Y=100,Z=150)\nLightRadius=9\nLightBrightness=255\n", {}));
}

// Returns the first material whose extras name the texture and that the predicate accepts, or a
// null json when none does, so callers test with is_null().
json MaterialWith(const json &doc, const std::string &texture, bool (*pick)(const json &)) {
    for (const json &m : doc["materials"])
        if (m["extras"]["texture"] == texture && pick(m)) return m;
    return json();
}

// Texture names that differ only in characters a file name cannot hold
// still get a picture file each beside a .gltf.
TEST(GltfWriter, PicturesBesideAGltfNeverShareAFile) {
    // The scene is built by hand rather than parsed, so the texture names can hold characters that
    // a T3D map would not produce.
    scene::Scene s;
    scene::Node wall;
    wall.kind = scene::NodeKind::Brush;
    wall.name = "Wall";
    // All three names become "A_b" once unusable file-name characters are replaced, so the writer
    // has to tell them apart by adding a suffix.
    for (const char *texture : {"A<b", "A>b", "A_b"}) {
        scene::Material m;
        m.texture = texture;
        m.package = "Pkg";
        m.width = m.height = 1;
        m.source = scene::Material::Source::Decoded;
        // The red channel is 0, 80 and 160 for the three materials, so each picture has different
        // bytes.
        m.levels.push_back({1, 1, {uint8_t(s.materials.size() * 80), 0, 0, 255}});
        scene::Primitive p;
        p.material = int32_t(s.materials.size());
        p.positions = {0, 0, 0, 0, 1, 0, 0, 0, 1};
        p.normals = {1, 0, 0, 1, 0, 0, 1, 0, 0};
        p.uvs = {0, 0, 1, 0, 0, 1};
        p.indices = {0, 1, 2};
        // One surface index per triangle; all of them point at surface 0, whose actor entry is -1.
        p.surface = {0};
        wall.primitives.push_back(p);
        s.materials.push_back(m);
    }
    wall.surfaces = {0};
    wall.surfaceActors = {-1};
    s.nodes.push_back(wall);
    scene::GltfFiles files;
    std::string error;
    // layoutGltf builds the files in memory only; with the Separate form, pictures land in
    // files.beside, named after the "map" stem.
    ASSERT_TRUE(scene::layoutGltf(s, {}, scene::GltfForm::Separate, "map", files, error)) << error;
    std::vector<std::string> pictures;
    for (const auto &[name, bytes] : files.beside)
        if (name.ends_with(".png")) pictures.push_back(name);
    std::sort(pictures.begin(), pictures.end());
    // The first colliding name keeps its plain form and the next ones get _2 and _3, so the three
    // pictures never overwrite one another.
    EXPECT_EQ(pictures, (std::vector<std::string>{"map-Pkg.A_b.png", "map-Pkg.A_b_2.png", "map-Pkg.A_b_3.png"}));
}

TEST(GltfWriter, MaterialsImagesLightsAndTheFrameFollowTheScene) {
    MadeTextures made;
    auto parser = Parse(MaterialsMap());
    scene::TextureSearch search;
    search.folders = {made.folder};
    // The texture search is limited to the made folder, so Bricks and Empty are found there and
    // the Nowhere package is not.
    const scene::Scene s = scene::buildDocumentScene(parser->Tree, search);
    scene::GltfOptions options;
    options.name = "Made";
    std::string error;
    const std::string gltfPath = made.dir.File("out/Made map.gltf"), glbPath = made.dir.File("out/made.glb");
    std::filesystem::create_directories(made.dir.File("out"));
    std::vector<std::string> written;
    // Only the .gltf write reports its files; the .glb write that follows is used later to compare
    // the binary form.
    ASSERT_TRUE(scene::writeGltf(s, options, gltfPath, error, &written)) << error;
    ASSERT_TRUE(scene::writeGltf(s, options, glbPath, error)) << error;
    // The lost texture has no file at all; Empty gets a generated placeholder picture, and Bricks
    // gets its decoded pixels.
    EXPECT_EQ(written.size(), 4u); // the .gltf, its .bin, the texture and the placeholder
    for (const std::string &file : written) EXPECT_TRUE(std::filesystem::exists(file)) << file;

    Gltf g;
    ASSERT_TRUE(g.load(gltfPath));
    const json &doc = g.doc;
    EXPECT_EQ(doc["asset"]["version"], "2.0");
    // Engine units are scaled by 0.02 by default, and the scale is recorded so readers can undo
    // it.
    EXPECT_EQ(doc["asset"]["extras"]["scale"], 0.02);
    const auto used = doc["extensionsUsed"].get<std::vector<std::string>>();
    EXPECT_NE(std::find(used.begin(), used.end(), "KHR_materials_unlit"), used.end());
    EXPECT_NE(std::find(used.begin(), used.end(), "KHR_lights_punctual"), used.end());

    // The plain opaque variant is the one with no alpha mode, no double-siding and no extension.
    auto plain = [](const json &m) { return !m.contains("alphaMode") && !m.contains("doubleSided") && !m.contains("extensions"); };
    const json opaque = MaterialWith(doc, "Bricks", plain);
    ASSERT_FALSE(opaque.is_null());
    EXPECT_EQ(opaque["extras"]["width"], 64);
    EXPECT_EQ(opaque["extras"]["pixels"], "decoded");
    const int texture = opaque["pbrMetallicRoughness"]["baseColorTexture"]["index"];
    // A material points to a texture, and the texture's source points to an image; the
    // size_t(int(...)) casts turn the json numbers into array indices.
    const json &image = doc["images"][size_t(int(doc["textures"][size_t(texture)]["source"]))];
    // The file is named after the output stem plus the package and texture, and the space in "Made
    // map" appears as %20 in the URI.
    EXPECT_EQ(image["uri"], "Made%20map-Made.Bricks.png"); // the file's name, escaped
    // The picture keeps the texture's own 64x32 size; the material's width extra is checked
    // separately above.
    EXPECT_EQ(PngSize(ReadText(made.dir.File("out/Made map-Made.Bricks.png"))), std::make_pair(64u, 32u));
    // 10497 is glTF's repeat wrap mode, so tiled engine coordinates outside 0..1 wrap instead of
    // clamping.
    EXPECT_EQ(doc["samplers"][0]["wrapS"], 10497);
    EXPECT_EQ(doc["samplers"][0]["wrapT"], 10497);
    EXPECT_FALSE(MaterialWith(doc, "Bricks", [](const json &m) { return m.value("alphaMode", "") == "MASK"; }).is_null());
    EXPECT_FALSE(MaterialWith(doc, "Bricks", [](const json &m) { return m.value("alphaMode", "") == "BLEND"; }).is_null());
    EXPECT_FALSE(MaterialWith(doc, "Bricks", [](const json &m) { return m.value("doubleSided", false); }).is_null());
    EXPECT_FALSE(MaterialWith(doc, "Bricks", [](const json &m) {
                     return m.contains("extensions") && m["extensions"].contains("KHR_materials_unlit");
                 }).is_null());
    auto any = [](const json &) { return true; };
    const json empty = MaterialWith(doc, "Empty", any), lost = MaterialWith(doc, "Lost", any);
    ASSERT_FALSE(empty.is_null());
    ASSERT_FALSE(lost.is_null());
    EXPECT_EQ(empty["extras"]["pixels"], "stripped");
    // The placeholder: the 3D view's checker for the texture, read back by
    // libpng, with square texels.
    ASSERT_TRUE(empty["pbrMetallicRoughness"].contains("baseColorTexture"));
    const json &placeholder = doc["textures"][size_t(int(empty["pbrMetallicRoughness"]["baseColorTexture"]["index"]))];
    // 9728 is glTF's nearest filter, which keeps the placeholder checker's texels square and sharp
    // rather than blurred.
    EXPECT_EQ(doc["samplers"][size_t(int(placeholder["sampler"]))]["magFilter"], 9728);
    const std::string uri = doc["images"][size_t(int(placeholder["source"]))]["uri"];
    // UriPath undoes the URI escaping so the picture can be opened from disk.
    const std::string placeholderPng = ReadText(made.dir.File("out/" + UriPath(uri)));
    png_image read{};
    read.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&read, placeholderPng.data(), placeholderPng.size())) << uri;
    read.format = PNG_FORMAT_RGBA;
    // PNG_IMAGE_SIZE gives the byte count for the RGBA format set on the line above, so the buffer
    // matches what finish_read writes.
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(read));
    ASSERT_TRUE(png_image_finish_read(&read, nullptr, pixels.data(), 0, nullptr));
    const scene::Picture expected = scene::placeholderPicture("Empty");
    EXPECT_EQ(std::make_pair(read.width, read.height), std::make_pair(expected.width, expected.height));
    EXPECT_EQ(pixels, expected.rgba);
    // The placeholder colours depend on the texture name, ignoring case: different names give
    // different colours, and "Empty" and "EMPTY" give the same ones.
    EXPECT_NE(scene::placeholderColours("Empty"), scene::placeholderColours("Other"));
    EXPECT_EQ(scene::placeholderColours("Empty"), scene::placeholderColours("EMPTY"));
    EXPECT_EQ(lost["extras"]["pixels"], "missing");
    EXPECT_EQ(lost["extras"]["package"], "Nowhere");
    // A texture whose package is missing gets no image at all; only the stripped texture gets a
    // placeholder.
    EXPECT_FALSE(lost["pbrMetallicRoughness"].contains("baseColorTexture"));

    // Nodes under one root named for the map; the builder brush without a mesh.
    const json &nodes = doc["nodes"];
    EXPECT_EQ(nodes[0]["name"], "Made");
    // The root has three children: the builder brush, the wall and the lamp.
    EXPECT_EQ(nodes[0]["children"].size(), 3u);
    json builder, wall, lamp;
    // Nodes are found by name, because their order in the array is not part of what is checked.
    for (const json &n : nodes) {
        if (n["name"] == "Brush0") builder = n;
        if (n["name"] == "Wall") wall = n;
        if (n["name"] == "Lamp") lamp = n;
    }
    EXPECT_FALSE(builder.contains("mesh"));
    EXPECT_EQ(builder["extras"]["csg"], "Builder");
    EXPECT_EQ(wall["extras"]["csg"], "Add");
    EXPECT_EQ(lamp["extras"]["class"], "Light");
    // Engine (X, Y, Z) becomes 0.02 * (X, Z, Y).
    const std::vector<double> t = wall["translation"];
    EXPECT_NEAR(t[0], 0.10, 1e-12);
    EXPECT_NEAR(t[1], 0.14, 1e-12);
    EXPECT_NEAR(t[2], 0.12, 1e-12);
    // The lamp node holds only an index into the document-level KHR_lights_punctual light list.
    const json &light = doc["extensions"]["KHR_lights_punctual"]["lights"][int(lamp["extensions"]["KHR_lights_punctual"]["light"])];
    EXPECT_EQ(light["type"], "point");
    // The expected range for LightRadius=9 is the stated product 25 × 10 × 0.02, which is 5 glTF
    // units.
    EXPECT_NEAR(double(light["range"]), 25 * 10 * 0.02, 1e-6);
    // The wall faces -X: its glTF normal is -X, and its triangles wind
    // counter-clockwise seen from there.
    const json &primitive = doc["meshes"][int(wall["mesh"])]["primitives"][0];
    // floats() and indices() read the accessors through their buffer views in the .bin file.
    const auto positions = g.floats(primitive["attributes"]["POSITION"]);
    const auto normals = g.floats(primitive["attributes"]["NORMAL"]);
    const auto indices = g.indices(primitive["indices"]);
    // The quad becomes two triangles, so six indices.
    ASSERT_EQ(indices.size(), 6u);
    const Vec3 a = At(positions, indices[0]), b = At(positions, indices[1]), c = At(positions, indices[2]);
    const Vec3 n = At(normals, indices[0]);
    EXPECT_EQ(n, (Vec3{-1, 0, 0}));
    // A positive dot product of the first triangle's cross product with its normal means the
    // triangle winds counter-clockwise when seen from the side the normal points to.
    EXPECT_GT(Dot(Cross(b - a, c - a), n), 0);
    std::vector<double> top(3, -1e9);
    // Only the Y column is scanned: every third float starting at offset 1.
    for (size_t i = 0; i < positions.size(); i += 3) top[1] = std::max(top[1], double(positions[i + 1]));
    EXPECT_NEAR(top[1], 50 * 0.02, 1e-6); // engine Z is glTF Y

    // The binary form holds the same document with images in buffer views.
    Gltf binary;
    // The same scene written as .glb carries its JSON and binary chunk in one file; bin is the
    // binary chunk.
    ASSERT_TRUE(binary.load(glbPath));
    ASSERT_EQ(binary.doc["images"].size(), doc["images"].size());
    for (const json &im : binary.doc["images"]) {
        EXPECT_EQ(im["mimeType"], "image/png");
        // Each embedded image is found by byteOffset and byteLength within the single buffer
        // rather than by a URI.
        const json &view = binary.doc["bufferViews"][int(im["bufferView"])];
        const std::string png(reinterpret_cast<const char *>(binary.bin.data()) + int(view["byteOffset"]),
                              size_t(view["byteLength"]));
        // A zero width would mean the bytes do not start with a PNG header.
        EXPECT_NE(PngSize(png).first, 0u);
    }
    // The buffer's declared length must match the binary chunk exactly.
    EXPECT_EQ(binary.doc["buffers"][0]["byteLength"], binary.bin.size());
    // Every buffer view starts on a 4-byte boundary, the alignment glTF accessors require.
    for (const json &view : binary.doc["bufferViews"]) EXPECT_EQ(int(view["byteOffset"]) % 4, 0);

    // A scale that is no number is refused.
    scene::GltfFiles files;
    // Zero, a negative value and NaN are all refused; NaN fails every comparison, so a check that
    // only tests for "> 0" still rejects it.
    for (double bad : {0.0, -1.0, std::nan("")}) {
        options.scale = bad;
        EXPECT_FALSE(scene::layoutGltf(s, options, scene::GltfForm::Binary, "x", files, error)) << bad;
    }
}

// Runs the built command-line tool as a child process and checks its exit status, standard output
// and standard error.
TEST(CorvaneMapGltf, ExportsAFileOrAFolderAndRefusesBadUse) {
    MadeTextures made;
    const std::string maps = made.dir.File("maps");
    std::filesystem::create_directories(maps);
    made.dir.Write("maps/Walls.t3d", MaterialsMap());
    // The Broken map opens an actor it never closes, so it cannot be parsed.
    made.dir.Write("maps/Broken.t3d", std::string("Begin Map\nBegin Actor Class=Light Name=L\n"));
    // A non-map file in the folder, which folder export is expected to pass over without counting
    // it.
    made.dir.Write("maps/readme.txt", std::string("not a map"));
    const std::string tool = Quote(CORVANE_TOOL);

    ToolRun one = RunCommand(tool + " map gltf --textures " + Quote(made.folder) + " -o " +
                         Quote(made.dir.File("one.gltf")) + " " + Quote(made.dir.File("maps/Walls.t3d")));
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.out.find("2 brushes, 1 actor"), std::string::npos) << one.out;
    EXPECT_NE(one.err.find("texture package Nowhere not found"), std::string::npos) << one.err;
    EXPECT_TRUE(std::filesystem::exists(made.dir.File("one.bin")));

    // Without --game, a map in a game's Maps folder finds the game's textures.
    std::filesystem::create_directories(made.dir.File("game/Textures"));
    // The package is copied into a Textures folder that sits beside the Maps folder of a made game
    // layout.
    std::filesystem::copy_file(made.folder + "/Made.utx", made.dir.File("game/Textures/Made.utx"));
    for (const char *map : {"game/Maps/Walls.t3d", "loose/Walls.t3d"}) {
        SCOPED_TRACE(map);
        ToolRun own = RunCommand(tool + " map gltf -o " + Quote(made.dir.File("own.glb")) + " " +
                                 Quote(made.dir.Write(map, MaterialsMap())));
        EXPECT_EQ(own.status, 0) << own.err;
        EXPECT_NE(own.err.find("texture package Nowhere not found"), std::string::npos) << own.err;
        const bool inGame = std::string(map).find("Maps") != std::string::npos;
        // Bricks is reported as not found only for the loose copy; the copy under Maps finds it in
        // the Textures folder next to it.
        EXPECT_EQ(own.err.find("texture Bricks not found") == std::string::npos, inGame) << own.err;
    }

    ToolRun folder = RunCommand(tool + " map gltf --scale 0.01 --textures " + Quote(made.folder) + " -o " +
                            Quote(made.dir.File("out")) + " " + Quote(maps));
    // One failing map makes the whole run exit with 1, even though the other map was exported.
    EXPECT_EQ(folder.status, 1) << folder.err; // Broken.t3d does not parse
    EXPECT_NE(folder.out.find("Broken.t3d: not exported"), std::string::npos) << folder.out;
    // readme.txt is not counted as a map, so the total is 2.
    EXPECT_NE(folder.out.find("exported 1 of 2 maps"), std::string::npos) << folder.out;
    Gltf g;
    ASSERT_TRUE(g.load(made.dir.File("out/Walls.glb")));
    EXPECT_EQ(g.doc["asset"]["extras"]["scale"], 0.01);
    // A map that fails leaves no partial output behind.
    EXPECT_FALSE(std::filesystem::exists(made.dir.File("out/Broken.glb")));

    // Exit code 2 is for wrong usage (no -o, no input, or a scale of zero or not a number); exit
    // code 1 is for a map that cannot be read.
    const struct {
        const char *arguments;
        int status;
    } usage[] = {{"map gltf MAP.t3d", 2}, {"map gltf -o x.glb", 2}, {"map gltf --scale 0 -o x.glb MAP.t3d", 2},
                 {"map gltf --scale abc -o x.glb MAP.t3d", 2}, {"map gltf -o x.glb /no/such/map.unr", 1}};
    for (const auto &u : usage) {
        std::string arguments = u.arguments;
        if (const size_t at = arguments.find("MAP.t3d"); at != std::string::npos)
            arguments.replace(at, 7, Quote(made.dir.File("maps/Walls.t3d")));
        ToolRun run = RunCommand(tool + " " + arguments);
        EXPECT_EQ(run.status, u.status) << u.arguments << "\n" << run.err;
        // Every refusal must explain itself on stderr.
        EXPECT_FALSE(run.err.empty()) << u.arguments;
    }
}

} // namespace
