/*
 * Runs the built corvane executable as a child process on its t3d subcommands and compares the
 * exit status, standard output and standard error with exact expected text. Each test writes its
 * inputs into the gtest temp directory through Scratch, then calls RunTool, which passes the
 * executable path fixed at build time to testtools::RunTool. Three exit statuses are checked: 0
 * for success, 1 for a file that cannot be read or that has parse errors, and 2 for a usage error.
 * A usage error prints a single line. The file names are fixed, so each run overwrites what the
 * last one left.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

using testtools::ToolRun;

// Each call starts a new process of the tool; the tests read Status, Out and Err from the returned
// ToolRun.
ToolRun RunTool(const std::string &arguments) { return testtools::RunTool(CORVANE_EXE, arguments); }

// The shared sample map. Below, it is expected to check as 19 nodes and to format as a Map whose
// first child is a Light actor named Light3.
std::string Sample() { return std::string(CORVANE_SAMPLES_DIR) + "/lamp_room.t3d"; }

// The file is written in binary mode so that CRLF line ends reach the tool byte for byte. The
// temporary ofstream is destroyed at the end of the statement, which flushes it, so the file is
// complete before the path is returned.
fs::path Scratch(const std::string &name, const std::string &text) {
    fs::path p = fs::path(testing::TempDir()) / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

TEST(CliT3d, CheckReportsOkOrTheDiagnostics) {
    fs::path bad = Scratch("cli_bad.t3d", "Begin Map\r\nX 5\r\nEnd Map\r\n");
    ToolRun ok = RunTool("t3d check " + Sample());
    EXPECT_EQ(ok.Status, 0);
    EXPECT_EQ(ok.Out, Sample() + ": ok (19 nodes)\n");
    // --strict reads and reports exactly as the reader did before it read the dialects.
    ToolRun mixed = RunTool("t3d check --strict " + Sample() + " " + bad.string());
    // With several files, one bad file is enough to make the whole run exit 1. The bad file's
    // report is searched for anywhere in the combined output.
    EXPECT_EQ(mixed.Status, 1);
    EXPECT_NE(mixed.Out.find(bad.string() + ":\nParse error: \"End Map\" expected but \"End\" not found in line 1\n"
                                            "scanString: 5\nFinished Parsing (1 errors, 0 warnings)\n"),
              std::string::npos)
        << mixed.Out;
    // A path that does not exist also exits 1, the same status as a parse error.
    EXPECT_EQ(RunTool("t3d check /no/such/file.t3d").Status, 1);
}

TEST(CliT3d, CheckShowsTheSourceLineWithACaretAndWarningsAfterOk) {
    fs::path bad = Scratch("cli_unclosed.t3d", "Begin Map\nBegin Actor Class=Light\n  A=1\n  5\nEnd Map\n");
    ToolRun r = RunTool("t3d check " + bad.string());
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, bad.string() + ":\nParse error: \"End Actor\" expected but \"End\" not found in line 3\n"
                                    "scanString: 5\n  line 3, column 3, to close Begin Actor at line 1:\n      5\n"
                                    "      ^\nFinished Parsing (1 errors, 0 warnings)\n");

    // The leading semicolon line is a dialect that the default mode reads with a warning. Check
    // still exits 0, prints the ok line first and lists the warnings after it.
    fs::path dialect = Scratch("cli_dialect.t3d", "; exported\nBEGIN Map\nEND Map\n");
    ToolRun warned = RunTool("t3d check " + dialect.string());
    EXPECT_EQ(warned.Status, 0);
    EXPECT_EQ(warned.Out.rfind(dialect.string() + ": ok (1 nodes)\nScan warning: comment line skipped in line 0\n", 0),
              0u)
        << warned.Out;
    EXPECT_NE(warned.Out.find("Finished Parsing (0 errors, 3 warnings)\n"), std::string::npos) << warned.Out;
    // With --strict, the same file is refused at its comment line and the run exits 1.
    ToolRun strict = RunTool("t3d check --strict " + dialect.string());
    EXPECT_EQ(strict.Status, 1);
    EXPECT_NE(strict.Out.find("Scan error: invalid character found in line 0\n"), std::string::npos) << strict.Out;
}

TEST(CliT3d, DumpWritesOneJsonArrayPerNode) {
    // The text has no line end after End Map, and the reader still accepts it.
    fs::path doc = Scratch("cli_dump.t3d", "Begin Map\r\nA=(X=1.5,Y=-8.0)\r\nB=\"q\\\xE9\t\"\r\nV 1.,2.,3.\r\n"
                                           "F=true\r\nI=Item\r\nEnd Map");
    ToolRun r = RunTool("t3d dump " + doc.string());
    EXPECT_EQ(r.Status, 0);
    // Nodes are listed depth first, one JSON array each: depth, kind, name and value. Blocks and
    // groups get null. -8.0 comes out as -8 and 1.,2.,3. as [1,2,3], so the dump does not keep the
    // source's spelling of numbers.
    EXPECT_EQ(r.Out, "[0,\"block\",\"Map\",null]\n"
                     "[1,\"group\",\"A\",null]\n"
                     "[2,\"float\",\"X\",1.5]\n"
                     "[2,\"float\",\"Y\",-8]\n"
                     "[1,\"string\",\"B\",\"\\\"q\\\\\xC3\xA9\\t\\\"\"]\n" // bytes as Latin-1, escaped
                     "[1,\"vector\",\"V\",[1,2,3]]\n"
                     "[1,\"boolean\",\"F\",true]\n"
                     "[1,\"identifier\",\"I\",\"Item\"]\n")
        << r.Out;
}

TEST(CliT3d, FormatWritesToStdoutOrAFile) {
    ToolRun r = RunTool("t3d format " + Sample());
    EXPECT_EQ(r.Status, 0);
    // The normalised form uses CRLF line ends and a four-space indent. Only its first two lines
    // are compared here.
    EXPECT_EQ(r.Out.rfind("Begin Map\r\n    Begin Actor Class=Light Name=Light3\r\n", 0), 0u);
    fs::path out = fs::path(testing::TempDir()) / "cli_format_out.t3d";
    // The old output is removed first, so a file left by an earlier run cannot pass the
    // comparison.
    fs::remove(out);
    EXPECT_EQ(RunTool("t3d format " + Sample() + " -o " + out.string()).Status, 0);
    std::ifstream in(out, std::ios::binary);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // With -o nothing is checked on stdout. The written file must equal, byte for byte, what the
    // run without -o printed.
    EXPECT_EQ(written, r.Out);
}

// --keep-layout writes what the host's Save writes: the file's own bytes.
TEST(CliT3d, FormatKeepLayoutWritesTheFileAsSaveDoes) {
    // The text has a comment, a tab, padded and signed numbers, blanks around =, LF line ends and
    // an upper-case MAP. The normaliser would rewrite every one of them.
    const std::string text = "; by hand\nBegin Map\n\tA = +007\n  V  +00001.000000,-0002.0,3.\nEnd MAP\n";
    const fs::path file = Scratch("cli_keep_layout.t3d", text);
    ToolRun kept = RunTool("t3d format --keep-layout " + file.string());
    EXPECT_EQ(kept.Status, 0);
    EXPECT_EQ(kept.Out, text);
    fs::path out = fs::path(testing::TempDir()) / "cli_keep_layout_out.t3d";
    fs::remove(out);
    // The option is also accepted after the file name, next to -o.
    EXPECT_EQ(RunTool("t3d format " + file.string() + " --keep-layout -o " + out.string()).Status, 0);
    std::ifstream in(out, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), text);
    // Without the option, +007 becomes 7, the vector loses its padding, the comment line is
    // dropped and MAP becomes Map.
    EXPECT_EQ(RunTool("t3d format " + file.string()).Out, "Begin Map\r\n    A=7\r\n    V   1.0,-2.0,3.0\r\nEnd Map\r\n")
        << "without it, format stays the normaliser";
}

TEST(CliT3d, UsageErrorsExitTwoWithOneLine) {
    // Each argument list is a usage error: a missing or extra operand, an unknown verb or option,
    // a lone - as the file, an option before the verb, -o with no value, or a value given to
    // --strict.
    for (const char *args : {"", "nonsense", "t3d", "t3d frobnicate", "t3d dump", "t3d format a b", "t3d format x -o",
                             "t3d check --bogus x.t3d", "t3d check -", "t3d dump - ", "t3d -q check x.t3d",
                             "t3d format -o out.t3d -", "t3d check --strict=yes x.t3d"}) {
        ToolRun r = RunTool(args);
        EXPECT_EQ(r.Status, 2) << args;
        // Exactly one newline on stderr means the usage error is a single line.
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << args << ": " << r.Err;
    }
    ToolRun help = RunTool("t3d --help");
    EXPECT_EQ(help.Status, 0);
    EXPECT_NE(help.Out.find("corvane t3d dump FILE"), std::string::npos);
    // Each subcommand's help is about that subcommand.
    const std::pair<const char *, const char *> topics[] = {{"t3d check --help", "usage: corvane t3d check [--strict]"},
                                                            {"t3d format -h", "usage: corvane t3d format [-o OUT]"},
                                                            {"t3d dump --help", "usage: corvane t3d dump [--] FILE"}};
    // Each help must open with its own subcommand's usage line, not with the general help.
    for (const auto &[args, first] : topics) {
        ToolRun r = RunTool(args);
        EXPECT_EQ(r.Status, 0) << args;
        EXPECT_EQ(r.Out.rfind(first, 0), 0u) << args << ": " << r.Out;
    }
}

TEST(CliT3d, DoubleDashEndsTheOptionsAndErrorsNameTheFileAndTheReason) {
    const fs::path dir = fs::path(testing::TempDir()) / "cli_t3d_files";
    fs::remove_all(dir);
    // The fixture holds a directory with a .t3d name, a copy of the sample whose name starts with
    // a dash, and a named pipe.
    fs::create_directories(dir / "folder.t3d");
    fs::copy_file(Sample(), dir / "-dash.t3d");
    // Opening a FIFO for reading blocks until a writer appears, so the tool has to reject the pipe
    // by its file type before it opens it.
    ASSERT_EQ(mkfifo((dir / "pipe.t3d").c_str(), 0600), 0);

    const fs::path before = fs::current_path();
    // The file name is given as a relative name, so the working directory is switched for this one
    // run and restored before any check can stop the test.
    fs::current_path(dir);
    ToolRun dashed = RunTool("t3d check -- -dash.t3d");
    fs::current_path(before);
    EXPECT_EQ(dashed.Status, 0);
    EXPECT_NE(dashed.Out.find("-dash.t3d: ok (19 nodes)"), std::string::npos) << dashed.Out;

    // The same words as the package commands; a named pipe is refused, never waited on.
    for (const char *name : {"folder.t3d", "pipe.t3d"}) {
        const std::string file = (dir / name).string();
        // verb is a std::string so it can be joined with +. Each of the three verbs must refuse
        // both a directory and a pipe with the same message and print nothing on stdout.
        for (const std::string verb : {"check", "dump", "format"}) {
            ToolRun r = RunTool("t3d " + verb + " " + file);
            EXPECT_EQ(r.Status, 1) << verb << " " << name;
            EXPECT_EQ(r.Out, "") << verb << " " << name;
            EXPECT_EQ(r.Err, "corvane: cannot read " + file + ": not a regular file\n") << verb << " " << name;
        }
    }
    ToolRun missing = RunTool("t3d check " + (dir / "none.t3d").string());
    EXPECT_EQ(missing.Status, 1);
    // A missing file is reported with the system's error text, after the same "cannot read PATH:"
    // prefix.
    EXPECT_EQ(missing.Err, "corvane: cannot read " + (dir / "none.t3d").string() + ": No such file or directory\n");
}

} // namespace
