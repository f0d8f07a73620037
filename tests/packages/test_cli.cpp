// corvane pkg info | list | export, run as the user runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "cli_run.h"

using namespace pkgtest;

namespace {

// Builds a version-69 package with one 8-entry palette named Pal and then the given number of
// textures Tex0, Tex1, …, each using that palette and holding two mips: 2x2 with indices 0 to 3,
// and 1x1 with index 4.
TPackageWriter Sample(int textures) {
    TPackageWriter w(69);
    int32_t pal = AddPalette(w, "Pal", TestPalette(8));
    for (int i = 0; i < textures; ++i) AddTexture(w, "Tex" + std::to_string(i), pal, {{2, 2, {0, 1, 2, 3}}, {1, 1, {4}}});
    return w;
}

} // namespace

TEST(CorvanePkg, InfoPrintsTheHeaderOrTheError) {
    TTempDir dir;
    TPackageWriter w = Sample(1);
    std::string good = dir.Write(w, "Good.utx");
    Bytes bytes = w.Build();
    // Reads the 32-bit little-endian header field at the given byte offset of the built package,
    // so the expected export and import offsets follow whatever layout the writer chose; bytes
    // 0x10 0x01 0x00 0x00 would give "272".
    auto field = [&](size_t at) {
        return std::to_string(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    // One readable and one missing file: each gets its own output line in argument order, and the
    // single failure makes the exit status 1.
    TRun run = Corvane("pkg info " + Quote(good) + " " + Quote(dir.File("missing.utx")));
    EXPECT_EQ(run.Status, 1);
    auto lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 2u);
    const std::string names = std::to_string(w.Names.size());
    // nameCount and genNameCount both equal the writer's name count, and exportCount is 2 because
    // Sample(1) exports the palette and one texture.
    EXPECT_EQ(lines[0], "{\"file\":\"" + good + "\",\"version\":69,\"licensee\":0,\"packageFlags\":1,\"nameCount\":" +
                            names + ",\"nameOffset\":64,\"exportCount\":2,\"exportOffset\":" + field(24) +
                            ",\"importCount\":2,\"importOffset\":" + field(32) +
                            ",\"generationCount\":1,\"genExportCount\":2,\"genNameCount\":" + names + "}");
    // A file that cannot be read still gets a JSON line on standard output, carrying only its path
    // and the system error text.
    EXPECT_EQ(lines[1], "{\"file\":\"" + dir.File("missing.utx") + "\",\"error\":\"No such file or directory\"}");
    EXPECT_EQ(run.Err, "corvane: cannot read " + dir.File("missing.utx") + ": No such file or directory\n");

    // 0x001D0080 splits into version 0x0080 = 128 in the low half and licensee 0x001D = 29 in the
    // high half. The package has no exports, and it still reads with status 0.
    TPackageWriter licensee(0x001D0080);
    std::string later = dir.Write(licensee, "Later.u");
    run = Corvane("pkg info " + Quote(later));
    EXPECT_EQ(run.Status, 0);
    EXPECT_NE(run.Out.find("\"version\":128,\"licensee\":29"), std::string::npos) << run.Out;
}

TEST(CorvanePkg, ListGivesOneObjectPerTextureInPackageOrder) {
    TTempDir dir;
    TPackageWriter w(69);
    int32_t pal = AddPalette(w, "Pal", TestPalette(8));
    // Sets bMasked on the P8 texture, which the listing reports as "masked":true.
    TPropertyWriter masked(w);
    masked.Bool("bMasked", true);
    // The stored name holds the single byte 0xE9, and the listing must show it as the two UTF-8
    // bytes 0xC3 0xA9. Width and height come from the first mip (4x2), and "mips" counts both
    // entries.
    AddTexture(w, "B\xE9ton", pal, {{4, 2, Bytes(8, 1)}, {2, 1, {1, 1}}}, masked.Stream);
    TPropertyWriter dxt(w);
    dxt.Byte("Format", 3).Bool("bMasked", true); // masking is for P8 only
    // Palette reference 0 is listed as null, and one 4x4 DXT1 mip takes exactly one 8-byte block.
    AddTexture(w, "Packed", 0, {{4, 4, Bytes(8, 0)}}, dxt.Stream);
    TRun run = Corvane("pkg list " + Quote(dir.Write(w, "L.utx")));
    EXPECT_EQ(run.Status, 0) << run.Err;
    auto lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 2u);
    // "package" is the bare file name rather than the path. "index" counts textures only, so the
    // palette export does not shift it.
    EXPECT_EQ(lines[0], "{\"package\":\"L.utx\",\"index\":0,\"name\":\"B\xC3\xA9ton\",\"width\":4,\"height\":2,"
                        "\"format\":\"P8\",\"palette\":\"Pal\",\"mips\":2,\"masked\":true}");
    EXPECT_EQ(lines[1], "{\"package\":\"L.utx\",\"index\":1,\"name\":\"Packed\",\"width\":4,\"height\":4,"
                        "\"format\":\"DXT1\",\"palette\":null,\"mips\":1,\"masked\":false}");
}

TEST(CorvanePkg, ExportWritesEveryTextureAndSummarises) {
    TTempDir dir;
    std::string a = dir.Write(Sample(40), "Foo.utx"); // large enough for both cores
    std::string b = dir.Write(Sample(2), "Foo.u");    // same folder name
    std::string out = dir.File("out");
    // Two packages with the stem Foo, 40 and 2 textures, written as PCX below one output folder.
    TRun run = Corvane("pkg export --format pcx -o " + Quote(out) + " " + Quote(a) + " " + Quote(b));
    EXPECT_EQ(run.Status, 0) << run.Err;
    // 42 is 40 + 2 textures, and the summary goes to standard output only when nothing failed.
    EXPECT_EQ(run.Out, "exported 42 of 42 textures from 2 packages to " + out + "\n");
    auto files = FilesBelow(out);
    EXPECT_EQ(files.size(), 42u);
    // Packages sharing a stem each get their whole file name as folder.
    EXPECT_TRUE(std::count(files.begin(), files.end(), "Foo.utx/Tex39.pcx"));
    EXPECT_TRUE(std::count(files.begin(), files.end(), "Foo.u/Tex1.pcx"));
    TImage image;
    // Only the first mip is written, so the image holds the four 2x2 indices and not the 1x1 mip.
    ASSERT_TRUE(ReadImageFile(out + "/Foo.utx/Tex7.pcx", image)) << image.Error;
    EXPECT_EQ(image.Indices, (Bytes{0, 1, 2, 3}));
}

TEST(CorvanePkg, ExportReportsEachFailureAndPicksTexturesByName) {
    TTempDir dir;
    TPackageWriter w = Sample(3);
    // An 8x8 texture carries only 3 bytes of pixel data, so it cannot decode while the three
    // Sample textures still export.
    AddTexture(w, "Broken", 0, {{8, 8, Bytes(3, 0)}});
    std::string pkgPath = dir.Write(w, "P.utx");
    std::string out = dir.File("out");
    TRun run = Corvane("pkg export --format jpg --quality 80 -o " + Quote(out) + " " + Quote(pkgPath) + " " +
                       Quote(dir.File("absent.utx")));
    // One undecodable texture plus one unreadable package give status 1, and each problem is
    // reported on standard error.
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("P.utx: Broken: texture does not decode"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("corvane: cannot read " + dir.File("absent.utx") + ": No such file or directory"),
              std::string::npos)
        << run.Err;
    // 3 of 4 textures come from the one package that could be read. Failures and unreadable
    // packages are counted separately in the summary.
    EXPECT_EQ(run.Out, "exported 3 of 4 textures from 1 of 2 packages to " + out + ", 1 failed; 1 could not be read\n");

    // --texture may repeat. A name that matches nothing is an error, but the matched Tex1 is still
    // written, as BMP when no format is given, under the stem P because only one package is
    // exported.
    run = Corvane("pkg export --texture Tex1 --texture Nothing -o " + Quote(dir.File("picked")) + " " + Quote(pkgPath));
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "corvane: no texture named Nothing\n");
    EXPECT_EQ(FilesBelow(dir.File("picked")), std::vector<std::string>{"P/Tex1.bmp"});
}

// Each case is a usage error: no subcommand, an unknown subcommand, no file, -o with no value, no
// -o, no package, an unsupported format, a quality out of range, a quality that is not a whole
// number, or an unknown option.
TEST(CorvanePkg, UsageErrorsExitTwoWithOneLine) {
    const char *cases[] = {
        "pkg",
        "pkg frobnicate x",
        "pkg info",
        "pkg export -o",
        "pkg export x.utx",
        "pkg export -o out",
        "pkg export --format gif -o out x.utx",
        "pkg export --quality 101 -o out x.utx",
        "pkg export --quality 5x -o out x.utx",
        "pkg export --bogus -o out x.utx",
    };
    for (const char *args : cases) {
        SCOPED_TRACE(args);
        TRun run = Corvane(args);
        // Usage errors exit 2, print exactly one stderr line and leave standard output empty,
        // unlike file errors, which exit 1.
        EXPECT_EQ(run.Status, 2);
        EXPECT_EQ(Lines(run.Err).size(), 1u) << run.Err;
        EXPECT_TRUE(run.Out.empty());
    }
    TRun help = Corvane("pkg --help");
    EXPECT_EQ(help.Status, 0);
    EXPECT_NE(help.Out.find("corvane pkg export"), std::string::npos);
}

TEST(CorvanePkg, ListSoundsGivesOneObjectPerItem) {
    TTempDir dir;
    TPackageWriter w(69);
    // A group export of class Package; setting it as the outer of Hello makes the listing show
    // "group":"Voices".
    int32_t group = w.AddExport(w.ClassRef("Package"), "Voices", {0});
    // 4000 bytes of mono sample data, which WavFile wraps in a file of 4044 bytes. At 8000 Hz, one
    // channel and 16 bits that is 4000 / (8000 × 2) = 0.25 seconds.
    w.SetOuter(AddSound(w, "Hello", "WAV", WavFile(8000, 1, Bytes(4000, 0x80))), group);
    // A non-WAV item lists only name, group, type and byte size, with an empty group when it has
    // no outer.
    AddSound(w, "Theme", "it", Bytes(10, 1), "Music");
    // Empty data is listed with "bytes":0 rather than as an error.
    AddSound(w, "Gone", "s3m", {}, "Music");
    // EndDelta = 1 makes the recorded end of the data disagree with where it really ends, so this
    // item's line carries an error instead of sound fields.
    AddSound(w, "Liar", "WAV", WavFile(8000, 1, Bytes(10, 0)), "Sound", {.EndDelta = 1});
    TRun run = Corvane("pkg list --sounds " + Quote(dir.Write(w, "S.uax")));
    EXPECT_EQ(run.Status, 1) << run.Err; // the lying item fails the run
    auto lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "{\"package\":\"S.uax\",\"name\":\"Hello\",\"group\":\"Voices\",\"type\":\"WAV\",\"bytes\":4044,"
                        "\"rate\":8000,\"channels\":1,\"bits\":16,\"seconds\":0.25}");
    EXPECT_EQ(lines[1], "{\"package\":\"S.uax\",\"name\":\"Theme\",\"group\":\"\",\"type\":\"it\",\"bytes\":10}");
    EXPECT_EQ(lines[2], "{\"package\":\"S.uax\",\"name\":\"Gone\",\"group\":\"\",\"type\":\"s3m\",\"bytes\":0}");
    EXPECT_NE(lines[3].find("\"name\":\"Liar\""), std::string::npos);
    EXPECT_NE(lines[3].find("\"error\":\"recorded data end"), std::string::npos) << lines[3];
}

TEST(CorvanePkg, ExportSoundsWritesTheEmbeddedFilesPerPackage) {
    TTempDir dir;
    const Bytes wav = WavFile(11025, 2, Bytes(400, 7));
    TPackageWriter a(69);
    AddSound(a, "Hello", "WAV", wav);
    // A sound with no data counts as stripped: it is warned about and skipped without failing the
    // run.
    AddSound(a, "Gone", "WAV", {});
    TPackageWriter b(0x001D0080);
    // The later-format package (version 128, licensee 29) exports its OGG data under the extension
    // .ogg.
    AddSound(b, "Hello", "OGG", Bytes(33, 2));
    AddSound(b, "Song", "xm", Bytes(20, 3), "Music");
    std::string pa = dir.Write(a, "Foo.uax"), pb = dir.Write(b, "Foo.umx"); // one folder name
    std::string out = dir.File("out");
    TRun run = Corvane("pkg export --sounds -o " + Quote(out) + " " + Quote(pa) + " " + Quote(pb));
    EXPECT_EQ(run.Status, 0) << run.Err;
    // 3 of 4 counts both Hello items and Song. Gone is the one stripped.
    EXPECT_EQ(run.Out, "exported 3 of 4 sounds from 2 packages to " + out + ", 1 stripped\n");
    EXPECT_EQ(run.Err, "corvane: warning: " + pa + ": 1 sound without data (stripped by a server install), not exported\n");
    EXPECT_EQ(FilesBelow(out), (std::vector<std::string>{"Foo.uax/Hello.wav", "Foo.umx/Hello.ogg", "Foo.umx/Song.xm"}));
    // The exported file holds exactly the embedded bytes, with no conversion.
    EXPECT_EQ(ReadFileBytes(out + "/Foo.uax/Hello.wav"), wav);
    EXPECT_EQ(ReadFileBytes(out + "/Foo.umx/Song.xm"), Bytes(20, 3));

    // Sounds are picked with --name, not --texture. With a single package the folder takes the
    // stem Foo, and the unmatched name fails the run after Song is written.
    run = Corvane("pkg export --sounds --name Song --name Nothing -o " + Quote(dir.File("picked")) + " " + Quote(pb));
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "corvane: no sound named Nothing\n");
    EXPECT_EQ(FilesBelow(dir.File("picked")), std::vector<std::string>{"Foo/Song.xm"});

    TPackageWriter bad(69);
    // CountDelta = 3 makes the stored size disagree with the data, so the item fails and no file
    // is left behind. The summary uses singular "sound" and "package".
    AddSound(bad, "Liar", "WAV", wav, "Sound", {.CountDelta = 3});
    run = Corvane("pkg export --sounds -o " + Quote(dir.File("bad")) + " " + Quote(dir.Write(bad, "Bad.uax")));
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("Bad.uax: Liar: data of"), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out, "exported 0 of 1 sound from 1 package to " + dir.File("bad") + ", 1 failed\n");
    EXPECT_TRUE(FilesBelow(dir.File("bad")).empty());
}

TEST(CorvanePkg, ExportAllWritesTexturesAndSoundsIntoTheSameFolders) {
    TTempDir dir;
    const Bytes wav = WavFile(8000, 1, Bytes(64, 5));
    TPackageWriter both = Sample(1);
    AddSound(both, "Hello", "WAV", wav);
    AddSound(both, "Gone", "WAV", {});
    TPackageWriter sounds(69);
    AddSound(sounds, "Tune", "s3m", Bytes(12, 9), "Music");
    // The same stem as Mixed.u: the plan tells the two folders apart for
    // textures and sounds alike.
    const std::string pa = dir.Write(both, "Mixed.u"), pb = dir.Write(sounds, "Mixed.umx");
    const std::string out = dir.File("out");
    // --all exports textures and sounds in one run, and both kinds share each package's folder.
    TRun run = Corvane("pkg export --all --format png -o " + Quote(out) + " " + Quote(pa) + " " + Quote(pb));
    EXPECT_EQ(run.Status, 0) << run.Err;
    // The texture count and the sound count are joined by "; ", and the package count appears only
    // once.
    EXPECT_EQ(run.Out, "exported 1 of 1 texture from 2 packages to " + out + "; exported 2 of 3 sounds, 1 stripped\n");
    EXPECT_EQ(run.Err, "corvane: warning: " + pa + ": 1 sound without data (stripped by a server install), not exported\n");
    EXPECT_EQ(FilesBelow(out),
              (std::vector<std::string>{"Mixed.u/Hello.wav", "Mixed.u/Tex0.png", "Mixed.umx/Tune.s3m"}));
    EXPECT_EQ(ReadFileBytes(out + "/Mixed.u/Hello.wav"), wav);
    EXPECT_EQ(ReadFileBytes(out + "/Mixed.umx/Tune.s3m"), Bytes(12, 9));

    // Without --all only the textures are written.
    run = Corvane("pkg export -o " + Quote(dir.File("plain")) + " " + Quote(pa));
    EXPECT_EQ(run.Status, 0) << run.Err;
    // Without --format the texture is BMP, and a single package takes its stem as folder name.
    EXPECT_EQ(FilesBelow(dir.File("plain")), std::vector<std::string>{"Mixed/Tex0.bmp"});
}

TEST(CorvanePkg, SoundUsageErrorsExitTwo) {
    // --sounds rejects info, a missing -o or package, --format, --all and an empty -o= value, and
    // every misuse still exits 2 with one line.
    for (const char *args : {"pkg list --sounds", "pkg info --sounds x.uax", "pkg export --sounds x.uax",
                             "pkg export --sounds -o out", "pkg export --sounds --format png -o out x.uax",
                             "pkg export --sounds --name", "pkg list --sounds --bogus x.uax",
                             "pkg export --sounds --all -o out x.uax", "pkg export --sounds -o= x.uax"}) {
        SCOPED_TRACE(args);
        TRun run = Corvane(args);
        EXPECT_EQ(run.Status, 2);
        EXPECT_EQ(Lines(run.Err).size(), 1u) << run.Err;
        EXPECT_TRUE(run.Out.empty());
    }
}

TEST(CorvanePkg, UnknownOptionsAndALoneDashAreUsageErrorsAndDoubleDashEndsOptions) {
    TTempDir dir;
    // A real package whose name starts with a dash, used after the loop to show that "--" ends
    // option parsing.
    dir.Write(Sample(1), "-odd.utx");
    const std::string out = Quote(dir.File("o"));
    const std::string cases[] = {
        "--frobnicate",
        "-x pkg info x.utx",
        "pkg -q info x.utx",
        "pkg info -",
        "pkg list - ",
        "pkg info --bogus x.utx",
        "pkg list -o x x.utx",
        "pkg export -o " + out + " -",
        "pkg export -o " + out + " --texture",
        "pkg export --help=yes",
    };
    for (const std::string &args : cases) {
        SCOPED_TRACE(args);
        TRun run = Corvane(args);
        EXPECT_EQ(run.Status, 2);
        EXPECT_EQ(Lines(run.Err).size(), 1u) << run.Err;
        // Every usage message starts with "corvane: ", a check made at position 0.
        EXPECT_EQ(run.Err.rfind("corvane: ", 0), 0u) << run.Err;
        EXPECT_TRUE(run.Out.empty());
    }
    // After "--" a name that starts with "-" is a file.
    std::filesystem::current_path(dir.Path);
    TRun run = Corvane("pkg info -- -odd.utx");
    EXPECT_EQ(run.Status, 0) << run.Err;
    // "file" echoes the path as given on the command line, not an absolute path.
    EXPECT_NE(run.Out.find("\"file\":\"-odd.utx\",\"version\":69"), std::string::npos) << run.Out;
    // The joined --format=png form is accepted here, while --help=yes above is a usage error.
    run = Corvane("pkg export --format=png -o " + out + " -- -odd.utx");
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(FilesBelow(dir.File("o")), std::vector<std::string>{"-odd/Tex0.png"});
}

TEST(CorvanePkg, VersionAndAHelpForEachSubcommand) {
    TRun version = Corvane("--version");
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Out, std::string("corvane ") + CORVANE_VERSION + "\n");
    // args is the command line, starts the prefix the help text must begin with, and mentions a
    // phrase it must contain somewhere.
    struct Case {
        const char *args, *starts, *mentions;
    } cases[] = {
        {"pkg --help", "usage: corvane pkg info", "pkg export"},
        {"pkg info --help", "usage: corvane pkg info", "licensee"},
        {"pkg list -h", "usage: corvane pkg list", "masked"},
        {"pkg export --help", "usage: corvane pkg export", "jpg (or jpeg)"},
        {"pkg export --texture X --help", "usage: corvane pkg export", "--quality"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        TRun run = Corvane(c.args);
        EXPECT_EQ(run.Status, 0);
        EXPECT_EQ(run.Out.rfind(c.starts, 0), 0u) << run.Out;
        EXPECT_NE(run.Out.find(c.mentions), std::string::npos) << run.Out;
    }
    // The help for info must not describe export, so each subcommand's help stays to itself.
    EXPECT_EQ(Corvane("pkg info --help").Out.find("pkg export"), std::string::npos) << "describes info only";
}

TEST(CorvanePkg, ErrorsGoToStandardErrorNamingTheFileAndTheReason) {
    TTempDir dir;
    // A folder given as a package, and a named pipe, which must not hang the tool.
    const std::string fifo = dir.File("pipe.utx");
    // A named pipe with the .utx extension. Like the folder given as a package, it must be
    // rejected as not a regular file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string verb : {"info", "list"}) {
        // Standard input is redirected from /dev/null, and both bad paths get one stderr line
        // each, in argument order.
        TRun run = Corvane("pkg " + verb + " " + Quote(dir.Path.string()) + " " + Quote(fifo) + " </dev/null");
        EXPECT_EQ(run.Status, 1) << verb;
        EXPECT_EQ(run.Err, "corvane: cannot read " + dir.Path.string() + ": not a regular file\n" +
                               "corvane: cannot read " + fifo + ": not a regular file\n")
            << verb;
    }
    // An output folder that cannot be created: said once, and the command ends.
    const std::string package = dir.Write(Sample(3), "P.utx");
    // A plain file named plain makes plain/out impossible to create, so folder creation fails with
    // "Not a directory".
    std::ofstream(dir.File("plain")) << "a file";
    TRun run = Corvane("pkg export -o " + Quote(dir.File("plain") + "/out") + " " + Quote(package));
    EXPECT_EQ(run.Status, 1);
    auto errors = Lines(run.Err);
    ASSERT_EQ(errors.size(), 1u) << run.Err;
    EXPECT_NE(errors[0].find("cannot create folder " + dir.File("plain") + "/out/P: Not a directory"), std::string::npos)
        << errors[0];
    // The first texture counts as failed and the other two as not tried, because export stops once
    // the folder cannot be made.
    EXPECT_EQ(run.Out, "exported 0 of 3 textures from 1 package to " + dir.File("plain") + "/out, 1 failed, 2 not tried\n");
}

TEST(CorvanePkg, CountsSayHowManyPackagesWereReadInSingularAndPlural) {
    TTempDir dir;
    const std::string one = dir.Write(Sample(1), "One.utx");
    const std::string out = dir.File("out");
    TRun run = Corvane("pkg export -o " + Quote(out) + " " + Quote(one));
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "exported 1 of 1 texture from 1 package to " + out + "\n");
    // Text that does not begin with the package signature, which is reported as "wrong signature".
    std::ofstream(dir.File("bad.utx")) << "not a package";
    run = Corvane("pkg export -o " + Quote(out) + " " + Quote(one) + " " + Quote(dir.File("bad.utx")) + " " +
                  Quote(dir.Write(Sample(2), "Two.utx")));
    EXPECT_EQ(run.Status, 1);
    // 1 + 2 = 3 textures from the two readable packages, and the summary also reports the
    // unreadable one.
    EXPECT_EQ(run.Out, "exported 3 of 3 textures from 2 of 3 packages to " + out + "; 1 could not be read\n");
    EXPECT_EQ(run.Err, "corvane: cannot read " + dir.File("bad.utx") + ": not a package file (wrong signature)\n");
}

TEST(CorvanePkg, TextureNamesMatchWithoutCaseAndJpegIsAFormatName) {
    TTempDir dir;
    const std::string package = dir.Write(Sample(3), "P.utx");
    // Lower- and upper-case names both match, and "jpeg" is taken as the JPEG format.
    TRun run = Corvane("pkg export --format jpeg --texture tex1 --texture TEX2 -o " + Quote(dir.File("o")) + " " +
                       Quote(package));
    EXPECT_EQ(run.Status, 0) << run.Err;
    // Output files keep the stored capitalization of each name and use the .jpg extension.
    EXPECT_EQ(FilesBelow(dir.File("o")), (std::vector<std::string>{"P/Tex1.jpg", "P/Tex2.jpg"}));
}

