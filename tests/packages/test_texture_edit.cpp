// Texture packages edited: what an edit touches changes, every other
// export keeps its bytes, and refused edits change nothing. Then the same
// through the corvane tool, with its refusals and the atomic replace.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <sys/stat.h>

#include "cli_run.h"
#include "image_writers.h"
#include "include_utpackage_property.h"
#include "package_bytes.h"
#include "property_stream.h"
#include "texture_package.h"
#include "written_packages.h"

namespace {

using namespace pkgtest;
using pkg::TBitmap;

// A side x side opaque picture. Red and blue come from shade, and green from the pixel number,
// wrapping past 255. Different shades give different textures.
pkg::TexturePicture Picture(uint8_t shade, uint32_t side = 8) {
    TBitmap b;
    b.SetRgba32(side, side);
    for (uint32_t i = 0; i < side * side; ++i) {
        uint8_t *p = b.Data() + i * 4;
        p[0] = shade, p[1] = uint8_t(i * 3), p[2] = uint8_t(255 - shade), p[3] = 255;
    }
    pkg::TexturePicture picture;
    std::string error;
    EXPECT_TRUE(pkg::makeTexturePicture(b, {}, picture, error)) << error;
    return picture;
}

// Alpha and Gamma in the group Walls, Beta in none.
pkg::PackageFile ThreeTextures() {
    pkg::PackageFile p = pkg::newTexturePackage();
    std::string error;
    EXPECT_TRUE(pkg::addTexture(p, "Alpha", "Walls", Picture(10), error)) << error;
    EXPECT_TRUE(pkg::addTexture(p, "Beta", "", Picture(120), error)) << error;
    EXPECT_TRUE(pkg::addTexture(p, "Gamma", "Walls", Picture(240), error)) << error;
    return p;
}

// A package as a file would give it: written, then read.
pkg::PackageFile Reread(const pkg::PackageFile &written) {
    // Written to bytes and parsed again, so the result holds what reading sets, such as each
    // export's loadedOffset. A package only built in memory would not have these.
    pkg::PackageFile p;
    std::string error;
    EXPECT_TRUE(pkg::readPackageFile(pkg::writePackageFile(written), p, error)) << error;
    return p;
}

// The export's data with its stored file positions made relative to the
// data's start: what stays the same wherever the data lies.
std::vector<uint8_t> PlaceFree(const pkg::PackageExport &e) {
    std::vector<uint8_t> data = e.data;
    // Each recorded position holds a 32-bit file offset. Subtracting the export's own loaded
    // offset makes it relative: a stored 1040 with the data at 1000 becomes 40, whichever offset
    // the export ends up at.
    for (uint32_t at : e.filePositions) {
        pkg::ByteCursor c(data, at);
        pkg::putU32(data, at, c.u32() - e.loadedOffset);
    }
    return data;
}

const pkg::PackageExport *ExportNamed(const pkg::PackageFile &p, const std::string &name) {
    // Exports are named by object reference i + 1, because export references count from 1. The
    // first match wins; null if none.
    for (size_t i = 0; i < p.exports.size(); ++i)
        if (p.objectName(int32_t(i + 1)) == name) return &p.exports[i];
    return nullptr;
}

// Export i of before is export where[i] of after (-1: changed on purpose)
// with the same class, outer, flags and bytes.
void ExpectUntouched(const pkg::PackageFile &before, const pkg::PackageFile &after, const std::vector<int> &where) {
    // where needs one entry per export of before. after may hold more exports than before.
    ASSERT_EQ(where.size(), before.exports.size());
    for (size_t i = 0; i < before.exports.size(); ++i) {
        if (where[i] < 0) continue;
        SCOPED_TRACE(before.objectName(int32_t(i + 1)));
        // at throws on an index past after's exports instead of reading beyond them.
        const pkg::PackageExport &was = before.exports[i], &now = after.exports.at(size_t(where[i]));
        EXPECT_EQ(after.objectName(where[i] + 1), before.objectName(int32_t(i + 1)));
        // Class and outer are compared by name, because their reference numbers may shift when
        // exports are added or removed.
        EXPECT_EQ(after.objectName(now.classRef), before.objectName(was.classRef));
        EXPECT_EQ(after.objectName(now.outer), before.objectName(was.outer));
        EXPECT_EQ(now.flags, was.flags);
        // The bytes are compared place-free, so data that moved in the file still compares equal.
        EXPECT_TRUE(PlaceFree(now) == PlaceFree(was));
    }
}

// Every export where it was.
std::vector<int> Same(const pkg::PackageFile &p) {
    std::vector<int> where(p.exports.size());
    for (size_t i = 0; i < where.size(); ++i) where[i] = int(i);
    return where;
}

size_t IndexOf(const pkg::PackageFile &p, const std::string &name) {
    for (size_t i = 0; i < p.exports.size(); ++i)
        if (p.objectName(int32_t(i + 1)) == name) return i;
    // A missing name is reported as a failure, and 0 is returned so the test can go on.
    ADD_FAILURE() << "no export " << name;
    return 0;
}

std::string PaletteName(const pkg::PackageFile &p, const pkg::PackageExport &texture) {
    // Reads the texture's Palette object property from its serialized data and gives the name of
    // the object it refers to.
    return p.objectName(pkg::objectProperty(texture.data, p.names, "Palette"));
}

TEST(TextureEdit, AddLeavesEveryExportThatWasThereAsItWas) {
    const pkg::PackageFile before = Reread(ThreeTextures());
    pkg::PackageFile edited = before;
    std::string error;
    ASSERT_TRUE(pkg::addTexture(edited, "Delta", "Floors", Picture(60, 16), error)) << error;
    const pkg::PackageFile after = Reread(edited);
    ASSERT_EQ(after.exports.size(), before.exports.size() + 3); // group, palette, texture
    // Same(before) keeps every old export at its index, so the three new exports must all come
    // after them.
    ExpectUntouched(before, after, Same(before));
    TTempDir dir;
    const auto decoded = DecodeAll(WritePackage(dir, after, "four.utx"));
    ASSERT_EQ(decoded.size(), 4u);
    // The added texture is decoded last, at its 16-pixel width.
    EXPECT_EQ(decoded[3].name, "Delta");
    EXPECT_EQ(decoded[3].bitmap.Width(), 16u);
}

// The corpus's texture packages (a server install's, pixels stripped; some
// with fire and water textures): an added texture moves every export's
// data, each keeps its bytes and the reader still finds its palette.
TEST(TextureEdit, CorpusTexturePackagesTakeATextureAndKeepTheirOwn) {
    if (!CorpusThere()) GTEST_SKIP() << "corpus not found at " << CorpusRoot();
    const pkg::TexturePicture picture = Picture(90);
    // Each package in the folder is loaded and edited on its own.
    for (const auto &entry : std::filesystem::directory_iterator(CorpusRoot() + "/game/Textures")) {
        const std::string path = entry.path().string();
        SCOPED_TRACE(path);
        pkg::PackageFile before;
        std::string error;
        ASSERT_TRUE(pkg::loadPackageFile(path, before, error)) << error;
        // Each package must pass the texture-package check before an edit is tried.
        ASSERT_EQ(pkg::texturePackageProblem(before), "");
        pkg::PackageFile edited = before;
        ASSERT_TRUE(pkg::addTexture(edited, "CorvaneAdded", "", picture, error)) << error;
        const pkg::PackageFile after = Reread(edited);
        // Every old export keeps its index. Its bytes are compared place-free because its offset
        // moves.
        ExpectUntouched(before, after, Same(before));
        TTempDir dir;
        pkg::TPackageUTX reader(WritePackage(dir, after, "edited.utx"));
        ASSERT_TRUE(reader.List_Textures() && reader.List_Palettes()) << reader.ErrorText;
        pkg::TPackageUTX original(path);
        ASSERT_TRUE(original.List_Textures());
        EXPECT_EQ(reader.TextureCount, original.TextureCount + 1);
        pkg::TBitmap added;
        // The added texture is the last one listed, and it must decode.
        EXPECT_TRUE(reader.Texture_Decode(reader.TextureCount - 1, added));
    }
}

// A package being edited is read from the bytes it would be saved as: the
// same textures as from the file, and short bytes refused as a short file.
TEST(TextureEdit, AReaderOverBytesReadsAsOverTheFile) {
    TTempDir dir;
    const pkg::PackageFile package = ThreeTextures();
    const std::vector<DecodedTexture> fromFile = DecodeAll(WritePackage(dir, package, "three.utx"));
    auto bytes = std::make_shared<const std::vector<uint8_t>>(pkg::writePackageFile(package));

    pkg::TPackageUTX memory("three.utx");
    // The reader is named without a file. Its listings and decodes below work from the shared
    // buffer.
    memory.Bytes = bytes;
    ASSERT_TRUE(memory.List_Textures() && memory.List_Palettes()) << memory.ErrorText;
    ASSERT_EQ(size_t(memory.TextureCount), fromFile.size());
    for (int i = 0; i < memory.TextureCount; ++i) {
        SCOPED_TRACE(fromFile[size_t(i)].name);
        pkg::TBitmap bitmap;
        EXPECT_EQ(memory.Texture_Caption(i), fromFile[size_t(i)].name);
        ASSERT_TRUE(memory.Texture_Decode(i, bitmap));
        const pkg::TBitmap &expected = fromFile[size_t(i)].bitmap;
        ASSERT_EQ(bitmap.DataSize(), expected.DataSize());
        EXPECT_TRUE(std::equal(bitmap.Data(), bitmap.Data() + bitmap.DataSize(), expected.Data()));
    }
    // Closed and opened again (as the browser does between listings), it
    // still reads the same bytes.
    memory.Stream_Close();
    pkg::TBitmap again;
    // Index 2 is the last of the three textures, read after the close.
    EXPECT_TRUE(memory.Texture_Decode(2, again));

    // Cuts of nothing, 40 bytes, and half the file.
    for (size_t cut : {size_t(0), size_t(40), bytes->size() / 2}) {
        SCOPED_TRACE(cut);
        pkg::TPackageUTX shortened("short.utx");
        shortened.Bytes = std::make_shared<const std::vector<uint8_t>>(bytes->begin(), bytes->begin() + long(cut));
        // Listing, count or decode may fail first. The chain fails when any of them does, and
        // ErrorText must then say something.
        EXPECT_FALSE(shortened.List_Textures() && shortened.TextureCount == 3 &&
                     shortened.Texture_Decode(2, again));
        EXPECT_FALSE(shortened.ErrorText.empty());
    }
}

TEST(TextureEdit, RemoveTakesTheTextureWithItsPaletteAndRenumbersTheRest) {
    const pkg::PackageFile before = Reread(ThreeTextures());
    pkg::PackageFile edited = before;
    std::string error;
    const std::string betaPalette = PaletteName(before, *ExportNamed(before, "Beta"));
    ASSERT_TRUE(pkg::removeTexture(edited, "beta", error)) << error; // without regard to case
    const pkg::PackageFile after = Reread(edited);
    EXPECT_EQ(ExportNamed(after, "Beta"), nullptr);
    EXPECT_EQ(ExportNamed(after, betaPalette), nullptr);
    // Exactly two exports go: the texture and its palette.
    EXPECT_EQ(after.exports.size(), before.exports.size() - 2);
    // Gamma's palette moved up two places: its reference changed with it.
    std::vector<int> where = Same(before);
    where[IndexOf(before, "Beta")] = where[IndexOf(before, betaPalette)] = -1;
    where[IndexOf(before, "Gamma")] = -1;
    where[IndexOf(before, PaletteName(before, *ExportNamed(before, "Gamma")))] -= 2;
    // Gamma itself is left out because its Palette reference changes with the move. Its palette,
    // now two places earlier, must be otherwise unchanged.
    ExpectUntouched(before, after, where);
    EXPECT_EQ(PaletteName(after, *ExportNamed(after, "Gamma")), PaletteName(before, *ExportNamed(before, "Gamma")));
    TTempDir dir;
    const auto was = DecodeAll(WritePackage(dir, before, "three.utx"));
    const auto now = DecodeAll(WritePackage(dir, after, "two.utx"));
    ASSERT_EQ(now.size(), 2u);
    // now[0] is Alpha, which was was[0], and now[1] is Gamma, which was was[2]. Their pixels and
    // palettes must match.
    for (size_t i : {0u, 1u}) {
        const TBitmap &x = was[i == 0 ? 0 : 2].bitmap, &y = now[i].bitmap;
        EXPECT_EQ(std::vector<uint8_t>(x.Data(), x.Data() + x.DataSize()),
                  std::vector<uint8_t>(y.Data(), y.Data() + y.DataSize()));
        EXPECT_EQ(x.Palette(), y.Palette());
    }
}

// Real packages: every texture left names the same palette after a remove.
TEST(TextureEdit, CorpusRemoveKeepsEveryOtherTexturesPalette) {
    if (!CorpusThere()) GTEST_SKIP() << "corpus not found at " << CorpusRoot();
    pkg::PackageFile before;
    std::string error;
    ASSERT_TRUE(pkg::loadPackageFile(CorpusRoot() + "/game/Textures/UTtech2.utx", before, error)) << error;
    pkg::PackageFile edited = before;
    ASSERT_TRUE(pkg::removeTexture(edited, "rClfPlr5", error)) << error; // the package's first texture
    const pkg::PackageFile after = Reread(edited);
    size_t compared = 0;
    for (size_t i = 0; i < after.exports.size(); ++i) {
        // Only Texture exports are compared. Each is found in before by name, because export
        // indices differ between the two.
        if (after.className(i) != "Texture") continue;
        const std::string name = after.objectName(int32_t(i + 1));
        EXPECT_EQ(PaletteName(after, after.exports[i]), PaletteName(before, *ExportNamed(before, name))) << name;
        ++compared;
    }
    size_t textures = 0;
    for (size_t i = 0; i < before.exports.size(); ++i) textures += before.className(i) == "Texture";
    // Every texture of before except the removed one was compared.
    EXPECT_EQ(compared + 1, textures);
}

TEST(TextureEdit, RenameChangesTheNameAndWithAGroupTheOuterOfTextureAndPalette) {
    const pkg::PackageFile before = Reread(ThreeTextures());
    pkg::PackageFile edited = before;
    std::string error;
    const std::string group = "Floors";
    const std::string palette = PaletteName(before, *ExportNamed(before, "Alpha"));
    // Floors is not a group in before. The group is passed by pointer, and null leaves the outer
    // as it is.
    ASSERT_TRUE(pkg::renameTexture(edited, "Alpha", "Stone", &group, error)) << error;
    const pkg::PackageFile after = Reread(edited);
    ASSERT_EQ(ExportNamed(after, "Alpha"), nullptr);
    const pkg::PackageExport *stone = ExportNamed(after, "Stone");
    ASSERT_TRUE(stone != nullptr);
    EXPECT_EQ(after.objectName(stone->outer), "Floors");
    EXPECT_EQ(after.objectName(ExportNamed(after, palette)->outer), "Floors");
    // Renaming touches name and outer only, so the texture's data is the same place-free.
    EXPECT_TRUE(PlaceFree(*stone) == PlaceFree(*ExportNamed(before, "Alpha")));
    std::vector<int> where = Same(before);
    where[IndexOf(before, "Alpha")] = where[IndexOf(before, palette)] = -1;
    ExpectUntouched(before, after, where);

    pkg::PackageFile caseOnly = before;
    ASSERT_TRUE(pkg::renameTexture(caseOnly, "Beta", "BETA", nullptr, error)) << error; // its own name
    // Checked on the edited copy directly, without writing and reading it again.
    EXPECT_NE(ExportNamed(caseOnly, "BETA"), nullptr);
}

TEST(TextureEdit, RefusedEditsSayWhyAndChangeNothing) {
    const pkg::PackageFile original = ThreeTextures();
    const std::vector<uint8_t> bytes = pkg::writePackageFile(original);
    const std::string badGroup = "two words";
    const struct {
        const char *what;
        std::function<bool(pkg::PackageFile &, std::string &)> edit;
        const char *reason;
    } cases[] = {
        {"add an existing name", [](auto &p, auto &e) { return pkg::addTexture(p, "gamma", "", Picture(1), e); },
         "an object named gamma"},
        {"add a group's name", [](auto &p, auto &e) { return pkg::addTexture(p, "Walls", "", Picture(1), e); },
         "an object named Walls"},
        {"add a name with a space", [](auto &p, auto &e) { return pkg::addTexture(p, "a b", "", Picture(1), e); },
         "space"},
        {"add into a texture as group",
         [](auto &p, auto &e) { return pkg::addTexture(p, "Fresh", "Beta", Picture(1), e); },
         "Beta is not a group but a Texture"},
        {"remove an unknown texture", [](auto &p, auto &e) { return pkg::removeTexture(p, "Nothing", e); },
         "no texture named Nothing"},
        {"remove a group", [](auto &p, auto &e) { return pkg::removeTexture(p, "Walls", e); }, "no texture"},
        {"rename onto another", [](auto &p, auto &e) { return pkg::renameTexture(p, "Alpha", "Gamma", nullptr, e); },
         "an object named Gamma"},
        {"rename too long",
         [](auto &p, auto &e) { return pkg::renameTexture(p, "Alpha", std::string(70, 'x'), nullptr, e); },
         "longer than"},
        {"rename into a bad group",
         [&](auto &p, auto &e) { return pkg::renameTexture(p, "Alpha", "Alpha2", &badGroup, e); }, "group:"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        pkg::PackageFile p = original;
        std::string error;
        EXPECT_FALSE(c.edit(p, error));
        // Each edit runs on a fresh copy and must fail, with its reason appearing in the error.
        // The existing-name cases show that names clash without regard to case, and the message
        // repeats the name as it was asked for.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // A refused edit must leave the copy writing the same bytes as the original.
        EXPECT_TRUE(pkg::writePackageFile(p) == bytes);
    }
}

// --- the corvane tool ------------------------------------------------------------

void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    // An ASSERT in a void helper returns only from the helper. The test goes on and fails later on
    // the missing or empty file.
    std::FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f != nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::vector<uint8_t> Png(uint8_t shade, uint32_t width, uint32_t height) {
    TBitmap b;
    b.SetRgba32(width, height);
    // Only red and alpha are set in each pixel, so the picture is one flat colour.
    for (size_t i = 0; i < b.DataSize(); i += 4) b.Data()[i] = shade, b.Data()[i + 3] = 255;
    std::vector<uint8_t> png;
    EXPECT_TRUE(pkg::EncodePng(b, png));
    return png;
}

TEST(CorvanePkgWrite, CreateFromAFolderThenAddRenameRemove) {
    TTempDir dir;
    // Trim is a subfolder, and its pictures are expected to get Trim as their group. notes.txt is
    // not a picture.
    std::filesystem::create_directories(dir.Path / "in" / "Trim");
    WriteFile(dir.File("in/Floor.png"), Png(10, 16, 16));
    WriteFile(dir.File("in/Trim/Edge.png"), Png(20, 32, 8));
    WriteFile(dir.File("in/notes.txt"), {'x'});
    WriteFile(dir.File("Wall.png"), Png(30, 8, 8));
    const std::string pkgFile = dir.File("made.utx");

    // Version 68 is asked for here and checked on the written file.
    TRun run = Corvane("pkg create --version 68 " + Quote(pkgFile) + " " + Quote(dir.File("in")));
    ASSERT_EQ(run.Status, 0) << run.Err;
    pkg::PackageFile made;
    std::string error;
    ASSERT_TRUE(pkg::loadPackageFile(pkgFile, made, error)) << error;
    EXPECT_EQ(made.versionNumber(), 68u);
    ASSERT_EQ(made.generations.size(), 1u);
    // The single generation must count every export.
    EXPECT_EQ(made.generations[0].exportCount, made.exports.size());
    ASSERT_EQ(pkg::findTextures(made, "Edge").size(), 1u);
    // Edge comes from in/Trim, so its outer object is Trim.
    EXPECT_EQ(made.objectName(made.exports[pkg::findTextures(made, "Edge")[0]].outer), "Trim");

    run = Corvane("pkg add --group Walls " + Quote(pkgFile) + " " + Quote(dir.File("Wall.png")));
    ASSERT_EQ(run.Status, 0) << run.Err;
    run = Corvane("pkg rename " + Quote(pkgFile) + " Floor Ground");
    ASSERT_EQ(run.Status, 0) << run.Err;
    // Removes edge, given in lower case, and writes the result to less.utx through -o.
    run = Corvane("pkg remove -o " + Quote(dir.File("less.utx")) + " " + Quote(pkgFile) + " edge");
    ASSERT_EQ(run.Status, 0) << run.Err;
    run = Corvane("pkg list " + Quote(dir.File("less.utx")));
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::vector<std::string> lines = Lines(run.Out);
    // pkg list prints one JSON line per texture. Two remain: Ground (the renamed Floor) and Wall.
    // Edge is gone.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\"name\":\"Ground\",\"width\":16"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\"name\":\"Wall\",\"width\":8"), std::string::npos) << lines[1];
    // Wall is 8x8, so levels of 8, 4, 2 and 1 make four mips.
    EXPECT_NE(lines[1].find("\"mips\":4"), std::string::npos) << lines[1];

    // rewrite gives the very file back.
    run = Corvane("pkg rewrite -o " + Quote(dir.File("again.utx")) + " " + Quote(dir.File("less.utx")));
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(ReadFileBytes(dir.File("again.utx")), ReadFileBytes(dir.File("less.utx")));
}

TEST(CorvanePkgWrite, BadInputIsRefusedBeforeAnythingIsWritten) {
    TTempDir dir;
    const std::string target = dir.File("target.utx");
    WriteFile(dir.File("ok.png"), Png(40, 8, 8));
    WriteFile(dir.File("odd.png"), Png(40, 12, 8));
    WriteFile(dir.File("Ok.bmp"), Png(40, 8, 8)); // a PNG under another ending: read by its content
    std::vector<uint8_t> cut = Png(50, 64, 64);
    cut.resize(cut.size() / 2);
    WriteFile(dir.File("cut.png"), cut);
    WriteFile(dir.File("two words.png"), Png(40, 8, 8));
    // The target is created from ok.png first. Its bytes are then kept, so the end of the test can
    // show that no refused case changed them.
    ASSERT_EQ(Corvane("pkg create " + Quote(target) + " " + Quote(dir.File("ok.png"))).Status, 0);
    const std::vector<uint8_t> before = ReadFileBytes(target);
    const std::string readOnly = dir.File("readonly.utx");
    WriteFile(readOnly, before);
    // Mode 0444 lets the owner read the file but not write it.
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    const std::string code = CorpusRoot() + "/packages/lgd_DeveloperMutator.u";
    // Named pipes nobody writes to: refused at once, never waited on.
    ASSERT_EQ(::mkfifo(dir.File("pipe.png").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(dir.File("pipe.utx").c_str(), 0600), 0);

    const struct {
        const char *what;
        std::string arguments;
        std::string message;
        int status;
    } cases[] = {
        {"truncated picture", "pkg add " + Quote(target) + " " + Quote(dir.File("cut.png")), "damaged PNG", 1},
        {"not a power of two", "pkg add " + Quote(target) + " " + Quote(dir.File("odd.png")), "not a power of two", 1},
        {"beyond the limit", "pkg add --max-size 4 " + Quote(target) + " " + Quote(dir.File("odd.png")) +
                                 " --resize down", "larger than 4", 1},
        {"name exists", "pkg add " + Quote(target) + " " + Quote(dir.File("Ok.bmp")), "an object named Ok", 1},
        {"name with a space", "pkg add " + Quote(target) + " " + Quote(dir.File("two words.png")), "space", 1},
        {"missing picture", "pkg add " + Quote(target) + " " + Quote(dir.File("none.png")),
         "cannot read " + dir.File("none.png") + ": No such file or directory", 1},
        {"picture that is a named pipe", "pkg add " + Quote(target) + " " + Quote(dir.File("pipe.png")),
         "cannot read " + dir.File("pipe.png") + ": not a regular file", 1},
        {"package that is a named pipe", "pkg add " + Quote(dir.File("pipe.utx")) + " " + Quote(dir.File("ok.png")),
         "cannot read " + dir.File("pipe.utx") + ": not a regular file", 1},
        {"read-only target", "pkg add " + Quote(readOnly) + " " + Quote(dir.File("odd.png")) + " --resize up",
         "readonly.utx", 1},
        {"bad version", "pkg create --version 70 " + Quote(dir.File("new.utx")) + " " + Quote(dir.File("ok.png")),
         "--version takes 61 to 69", 2},
        {"bad resize", "pkg create --resize sideways " + Quote(dir.File("new.utx")) + " " + Quote(dir.File("ok.png")),
         "--resize takes", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TRun run = Corvane(c.arguments);
        // Status 1 is for refused input and 2 for bad arguments. The read-only case first resizes
        // 12x8 up to 16x8, so its refusal can only come from writing. With --max-size 4, 12x8
        // resized down is 8x8, still larger than 4.
        EXPECT_EQ(run.Status, c.status);
        EXPECT_NE(run.Err.find(c.message), std::string::npos) << run.Err;
    }
    if (CorpusThere()) {
        // A corpus package expected to be refused as not a texture package. It runs only when the
        // corpus is present.
        TRun run = Corvane("pkg remove -o " + Quote(dir.File("new.utx")) + " " + Quote(code) + " Anything");
        EXPECT_EQ(run.Status, 1);
        EXPECT_NE(run.Err.find("not a texture package"), std::string::npos) << run.Err;
    }
    // After every refusal, the target and the read-only copy keep their bytes, and no new.utx was
    // created.
    EXPECT_EQ(ReadFileBytes(target), before);
    EXPECT_EQ(ReadFileBytes(readOnly), before);
    EXPECT_FALSE(std::filesystem::exists(dir.File("new.utx")));
    // No file with .corvane- in its name may be left in the folder.
    for (const auto &e : std::filesystem::directory_iterator(dir.Path))
        EXPECT_EQ(e.path().filename().string().find(".corvane-"), std::string::npos) << e.path();
}

} // namespace
