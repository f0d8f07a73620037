// What the corvane tool says and writes, whatever the command: names by the
// one text rule, output that cannot be written, stripped items, totals after
// an abort, help and usage texts, and text from files shown safely.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "cli_run.h"

using namespace pkgtest;

namespace {

size_t Occurrences(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TPackageWriter Textures(const std::vector<std::string> &names, const std::vector<std::string> &stripped = {}) {
    TPackageWriter w(69);
    int32_t pal = AddPalette(w, "Pal", TestPalette(8));
    for (const std::string &name : names) AddTexture(w, name, pal, {{2, 2, {0, 1, 2, 3}}});
    for (const std::string &name : stripped) AddTexture(w, name, pal, {}); // properties, no pixels
    return w;
}

std::string T3dFile(const TTempDir &dir, const std::string &name, const std::string &text) {
    const std::string path = dir.File(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

} // namespace

// A name a newer tool wrote as UTF-8 is exported, listed and matched as
// itself; a name that is not UTF-8 is read as Latin-1.
TEST(CorvaneText, Utf8TextureNamesExportAndListUnderTheirOwnNames) {
    TTempDir dir;
    const std::string package = dir.Write(Textures({"Caf\xC3\xA9", "B\xE9ton", "\xE6\x9D\xB1"}), "P.utx");
    const std::string out = dir.File("out");
    TRun run = Corvane("pkg export --format png -o " + Quote(out) + " " + Quote(package));
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(FilesBelow(out), (std::vector<std::string>{"P/B\xC3\xA9ton.png", "P/Caf\xC3\xA9.png", "P/\xE6\x9D\xB1.png"}));

    run = Corvane("pkg list " + Quote(package));
    const std::vector<std::string> lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 3u) << run.Out;
    EXPECT_NE(lines[0].find("\"name\":\"Caf\xC3\xA9\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\"name\":\"B\xC3\xA9ton\""), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("\"name\":\"\xE6\x9D\xB1\""), std::string::npos) << lines[2];

    run = Corvane("pkg export --texture caf\xC3\xA9 --texture b\xC3\xA9TON -o " + Quote(dir.File("picked")) + " " + Quote(package));
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(FilesBelow(dir.File("picked")), (std::vector<std::string>{"P/B\xC3\xA9ton.bmp", "P/Caf\xC3\xA9.bmp"}));
}

// Output lost to a full disk or a closed standard output is an error with
// its reason, for every command that writes there.
TEST(CorvaneText, OutputThatCannotBeWrittenIsAnErrorWithItsReason) {
    TTempDir dir;
    const std::string package = Quote(dir.Write(Textures({"A"}), "P.utx"));
    TPackageWriter sounds(69);
    AddSound(sounds, "Hello", "WAV", WavFile(8000, 1, Bytes(64, 1)));
    const std::string soundPackage = Quote(dir.Write(sounds, "S.uax"));
    const std::string map = Quote(T3dFile(dir, "m.t3d", "Begin Map\r\nName=Room\r\nEnd Map\r\n"));
    const std::string commands[] = {"pkg info " + package,     "pkg list " + package, "pkg list --sounds " + soundPackage,
                                    "t3d check " + map,        "t3d dump " + map,     "t3d format " + map,
                                    "pkg export --help",       "--version"};
    for (const std::string &command : commands) {
        for (const auto &[redirect, reason] : {std::pair{" >/dev/full", "No space left on device"},
                                               std::pair{" >&-", "Bad file descriptor"}}) {
            SCOPED_TRACE(command + redirect);
            TRun run = Corvane(command + redirect);
            EXPECT_EQ(run.Status, 1);
            EXPECT_EQ(run.Err, std::string("corvane: cannot write standard output: ") + reason + "\n");
        }
    }
}

// JSON has no not-a-number or infinity: such values are strings holding the
// text the file had.
TEST(CorvaneText, DumpWritesNonFiniteValuesAsTheTextTheFileHad) {
    TTempDir dir;
    const std::string map = T3dFile(dir, "n.t3d", "Begin Map\r\nL=(X=1.#QNAN0,Y=-1.#IND00,Z=1.#INF00)\r\nF=1.5\r\nEnd Map\r\n");
    TRun run = Corvane("t3d dump " + Quote(map));
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "[0,\"block\",\"Map\",null]\n"
                       "[1,\"group\",\"L\",null]\n"
                       "[2,\"float\",\"X\",\"1.#QNAN0\"]\n"
                       "[2,\"float\",\"Y\",\"-1.#IND00\"]\n"
                       "[2,\"float\",\"Z\",\"1.#INF00\"]\n"
                       "[1,\"float\",\"F\",1.5]\n");
}

// A server install keeps textures' properties and drops their pixels, as it
// drops sounds' data: both are passed by with one warning per package, and
// the command succeeds.
TEST(CorvaneText, StrippedTexturesArePassedByWithOneWarningPerPackage) {
    TTempDir dir;
    const std::string package = dir.Write(Textures({"Kept"}, {"Gone1", "Gone2"}), "P.utx");
    const std::string out = dir.File("out");
    TRun run = Corvane("pkg export -o " + Quote(out) + " " + Quote(package));
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "exported 1 of 3 textures from 1 package to " + out + ", 2 stripped\n");
    EXPECT_EQ(run.Err, "corvane: warning: " + package + ": 2 textures without data (stripped by a server install), not exported\n");
    EXPECT_EQ(FilesBelow(out), std::vector<std::string>{"P/Kept.bmp"});

    run = Corvane("pkg list " + Quote(package));
    const std::vector<std::string> lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].find("stripped"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(",\"stripped\":true}"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(",\"stripped\":true}"), std::string::npos) << lines[2];

    const std::string game = std::string(CORVANE_CORPUS_DIR) + "/game/Textures";
    if (!std::filesystem::is_directory(game)) GTEST_SKIP() << "corpus game folder not found at " << game;
    run = Corvane("pkg export -o " + Quote(dir.File("game")) + " " + Quote(game + "/GenFX.utx") + " " + Quote(game + "/Mine.utx"));
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(Lines(run.Err).size(), 2u) << run.Err;
    EXPECT_NE(run.Out.find("exported 0 of "), std::string::npos) << run.Out;
    EXPECT_TRUE(FilesBelow(dir.File("game")).empty());
}

// The totals count what the command covered, written, failed and not tried,
// also when a write failure ends it early.
TEST(CorvaneText, SoundTotalsCountWhatWasPlannedAfterAnAbort) {
    TTempDir dir;
    TPackageWriter w(69);
    for (const char *name : {"A", "B", "C"}) AddSound(w, name, "WAV", WavFile(8000, 1, Bytes(32, 2)));
    const std::string package = dir.Write(w, "S.uax");
    const std::string out = dir.File("out");
    std::filesystem::create_directories(out + "/S/A.wav"); // a folder where the first file goes
    TRun run = Corvane("pkg export --sounds -o " + Quote(out) + " " + Quote(package));
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "exported 0 of 3 sounds from 1 package to " + out + ", 1 failed, 2 not tried\n");
    EXPECT_EQ(Lines(run.Err).size(), 1u) << run.Err;
}

// Help names every command and works after any options; combinations that
// make no sense are said; sound names match without case like textures.
TEST(CorvaneText, HelpAndUsageTextsSayWhatEachCommandDoes) {
    TRun run = Corvane("--help");
    EXPECT_NE(run.Out.find("sounds"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("render"), std::string::npos) << run.Out;
    struct Case {
        const char *args, *starts;
    } helps[] = {
        {"pkg list --sounds --help", "usage: corvane pkg list"},
        {"pkg export --sounds --name x -h", "usage: corvane pkg export"},
        {"pkg export --all --format png --help", "usage: corvane pkg export"},
        {"t3d check --strict --help", "usage: corvane t3d check"},
        {"t3d format -o x --help", "usage: corvane t3d format"},
    };
    for (const Case &c : helps) {
        SCOPED_TRACE(c.args);
        run = Corvane(c.args);
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Out.rfind(c.starts, 0), 0u) << run.Out;
    }
    EXPECT_NE(Corvane("pkg list --help").Out.find("--sounds"), std::string::npos);
    EXPECT_NE(Corvane("pkg export --help").Out.find("--name"), std::string::npos);

    run = Corvane("pkg export --all --sounds -o out x.uax");
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(run.Err.find("--all and --sounds cannot be combined"), std::string::npos) << run.Err;

    TTempDir dir;
    TPackageWriter w(69);
    AddSound(w, "Hello", "WAV", WavFile(8000, 1, Bytes(16, 3)));
    run = Corvane("pkg export --sounds --name hELLO -o " + Quote(dir.File("o")) + " " + Quote(dir.Write(w, "S.uax")));
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(FilesBelow(dir.File("o")), std::vector<std::string>{"S/Hello.wav"});
}

// One wording for a package that cannot be read, in every subcommand.
TEST(CorvaneText, APackageThatCannotBeReadIsWordedAlikeEverywhere) {
    TTempDir dir;
    const std::string absent = dir.File("absent.utx");
    const std::string expected = "corvane: cannot read " + absent + ": No such file or directory\n";
    for (const std::string &args : std::vector<std::string>{"pkg info", "pkg list", "pkg list --sounds", "pkg export -o " + Quote(dir.File("o")),
                                   "pkg export --sounds -o " + Quote(dir.File("o")),
                                   "pkg export --all -o " + Quote(dir.File("o"))}) {
        SCOPED_TRACE(args);
        TRun run = Corvane(args + " " + Quote(absent));
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Err, expected);
    }
}

// Text from a file (its name, its lines) reaches the terminal with control
// characters escaped: a file cannot retitle or clear the terminal.
TEST(CorvaneText, TextFromFilesReachesTheTerminalEscaped) {
    TTempDir dir;
    const std::string name = dir.File("a\x1b]0;owned\x07.t3d");
    std::ofstream(name, std::ios::binary) << "Begin Map\r\n; \x1b[2J comment\r\nEnd Map\r\n";
    TRun run = Corvane("t3d check " + Quote(name));
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out.find('\x1b'), std::string::npos) << run.Out;
    EXPECT_EQ(run.Out.find('\x07'), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("a\\x1b]0;owned\\x07.t3d: ok"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("\\x1b[2J comment"), std::string::npos) << run.Out;
}

// A write that fails names the file once, with the reason.
TEST(CorvaneText, AFailedWriteNamesTheFileOnce) {
    TTempDir dir;
    const std::string map = T3dFile(dir, "m.t3d", "Begin Map\r\nEnd Map\r\n");
    const std::string target = T3dFile(dir, "kept.t3d", "old");
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    TRun run = Corvane("t3d format -o " + Quote(target) + " " + Quote(map));
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(Occurrences(run.Err, target), 1u) << run.Err;
    EXPECT_EQ(Occurrences(run.Err, "cannot write"), 1u) << run.Err;
    EXPECT_NE(run.Err.find("Permission denied"), std::string::npos) << run.Err;
}
