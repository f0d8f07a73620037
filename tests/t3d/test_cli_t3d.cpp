#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

struct Result {
    int exitCode;
    std::string out;
};

// Runs the tool with a shell command line; standard error is kept apart.
Result RunTool(const std::string &args, const std::string &errFile = "/dev/null") {
    std::string command = std::string(CORVANE_EXE) + " " + args + " 2>" + errFile;
    Result r{-1, {}};
    std::FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
    int status = pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string Sample() { return std::string(CORVANE_SAMPLES_DIR) + "/lamp_room.t3d"; }

fs::path Scratch(const std::string &name, const std::string &text) {
    fs::path p = fs::path(testing::TempDir()) / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

TEST(CliT3d, CheckReportsOkOrTheDiagnostics) {
    fs::path bad = Scratch("cli_bad.t3d", "Begin Map\r\nX 5\r\nEnd Map\r\n");
    Result ok = RunTool("t3d check " + Sample());
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_EQ(ok.out, Sample() + ": ok (19 nodes)\n");
    // --strict reads and reports exactly as the reader did before it read the dialects.
    Result mixed = RunTool("t3d check --strict " + Sample() + " " + bad.string());
    EXPECT_EQ(mixed.exitCode, 1);
    EXPECT_NE(mixed.out.find(bad.string() + ":\nParse error: \"End Map\" expected but \"End\" not found in line 1\n"
                                            "scanString: 5\nFinished Parsing (1 errors, 0 warnings)\n"),
              std::string::npos)
        << mixed.out;
    EXPECT_EQ(RunTool("t3d check /no/such/file.t3d").exitCode, 1);
}

TEST(CliT3d, CheckShowsTheSourceLineWithACaretAndWarningsAfterOk) {
    fs::path bad = Scratch("cli_unclosed.t3d", "Begin Map\nBegin Actor Class=Light\n  A=1\n  5\nEnd Map\n");
    Result r = RunTool("t3d check " + bad.string());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, bad.string() + ":\nParse error: \"End Actor\" expected but \"End\" not found in line 3\n"
                                    "scanString: 5\n  line 3, column 3, to close Begin Actor at line 1:\n      5\n"
                                    "      ^\nFinished Parsing (1 errors, 0 warnings)\n");

    fs::path dialect = Scratch("cli_dialect.t3d", "; exported\nBEGIN Map\nEND Map\n");
    Result warned = RunTool("t3d check " + dialect.string());
    EXPECT_EQ(warned.exitCode, 0);
    EXPECT_EQ(warned.out.rfind(dialect.string() + ": ok (1 nodes)\nScan warning: comment line skipped in line 0\n", 0),
              0u)
        << warned.out;
    EXPECT_NE(warned.out.find("Finished Parsing (0 errors, 3 warnings)\n"), std::string::npos) << warned.out;
    Result strict = RunTool("t3d check --strict " + dialect.string());
    EXPECT_EQ(strict.exitCode, 1);
    EXPECT_NE(strict.out.find("Scan error: invalid character found in line 0\n"), std::string::npos) << strict.out;
}

TEST(CliT3d, DumpWritesOneJsonArrayPerNode) {
    fs::path doc = Scratch("cli_dump.t3d", "Begin Map\r\nA=(X=1.5,Y=-8.0)\r\nB=\"q\\\xE9\t\"\r\nV 1.,2.,3.\r\n"
                                           "F=true\r\nI=Item\r\nEnd Map");
    Result r = RunTool("t3d dump " + doc.string());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "[0,\"block\",\"Map\",null]\n"
                     "[1,\"group\",\"A\",null]\n"
                     "[2,\"float\",\"X\",1.5]\n"
                     "[2,\"float\",\"Y\",-8]\n"
                     "[1,\"string\",\"B\",\"\\\"q\\\\\xC3\xA9\\t\\\"\"]\n" // bytes as Latin-1, escaped
                     "[1,\"vector\",\"V\",[1,2,3]]\n"
                     "[1,\"boolean\",\"F\",true]\n"
                     "[1,\"identifier\",\"I\",\"Item\"]\n")
        << r.out;
}

TEST(CliT3d, FormatWritesToStdoutOrAFile) {
    Result r = RunTool("t3d format " + Sample());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.rfind("Begin Map\r\n    Begin Actor Class=Light Name=Light3\r\n", 0), 0u);
    fs::path out = fs::path(testing::TempDir()) / "cli_format_out.t3d";
    fs::remove(out);
    EXPECT_EQ(RunTool("t3d format " + Sample() + " -o " + out.string()).exitCode, 0);
    std::ifstream in(out, std::ios::binary);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, r.out);
}

// --keep-layout writes what the host's Save writes: the file's own bytes.
TEST(CliT3d, FormatKeepLayoutWritesTheFileAsSaveDoes) {
    const std::string text = "; by hand\nBegin Map\n\tA = +007\n  V  +00001.000000,-0002.0,3.\nEnd MAP\n";
    const fs::path file = Scratch("cli_keep_layout.t3d", text);
    Result kept = RunTool("t3d format --keep-layout " + file.string());
    EXPECT_EQ(kept.exitCode, 0);
    EXPECT_EQ(kept.out, text);
    fs::path out = fs::path(testing::TempDir()) / "cli_keep_layout_out.t3d";
    fs::remove(out);
    EXPECT_EQ(RunTool("t3d format " + file.string() + " --keep-layout -o " + out.string()).exitCode, 0);
    std::ifstream in(out, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), text);
    EXPECT_EQ(RunTool("t3d format " + file.string()).out, "Begin Map\r\n    A=7\r\n    V   1.0,-2.0,3.0\r\nEnd Map\r\n")
        << "without it, format stays the normaliser";
}

TEST(CliT3d, UsageErrorsExitTwoWithOneLine) {
    fs::path err = fs::path(testing::TempDir()) / "cli_err.txt";
    for (const char *args : {"", "nonsense", "t3d", "t3d frobnicate", "t3d dump", "t3d format a b", "t3d format x -o",
                             "t3d check --bogus x.t3d", "t3d check -", "t3d dump - ", "t3d -q check x.t3d",
                             "t3d format -o out.t3d -", "t3d check --strict=yes x.t3d"}) {
        Result r = RunTool(args, err.string());
        EXPECT_EQ(r.exitCode, 2) << args;
        std::ifstream in(err);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 1) << args << ": " << all;
    }
    Result help = RunTool("t3d --help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("corvane t3d dump FILE"), std::string::npos);
    // Each subcommand's help is about that subcommand.
    const std::pair<const char *, const char *> topics[] = {{"t3d check --help", "usage: corvane t3d check [--strict]"},
                                                            {"t3d format -h", "usage: corvane t3d format [-o OUT]"},
                                                            {"t3d dump --help", "usage: corvane t3d dump [--] FILE"}};
    for (const auto &[args, first] : topics) {
        Result r = RunTool(args);
        EXPECT_EQ(r.exitCode, 0) << args;
        EXPECT_EQ(r.out.rfind(first, 0), 0u) << args << ": " << r.out;
    }
}

TEST(CliT3d, DoubleDashEndsTheOptionsAndErrorsNameTheFileAndTheReason) {
    const fs::path dir = fs::path(testing::TempDir()) / "cli_t3d_files";
    fs::remove_all(dir);
    fs::create_directories(dir / "folder.t3d");
    fs::copy_file(Sample(), dir / "-dash.t3d");
    ASSERT_EQ(mkfifo((dir / "pipe.t3d").c_str(), 0600), 0);
    const fs::path err = dir / "err.txt";
    auto errors = [&] {
        std::ifstream in(err);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };

    const fs::path before = fs::current_path();
    fs::current_path(dir);
    Result dashed = RunTool("t3d check -- -dash.t3d");
    fs::current_path(before);
    EXPECT_EQ(dashed.exitCode, 0);
    EXPECT_NE(dashed.out.find("-dash.t3d: ok (19 nodes)"), std::string::npos) << dashed.out;

    // The same words as the package commands; a named pipe is refused, never waited on.
    for (const char *name : {"folder.t3d", "pipe.t3d"}) {
        const std::string file = (dir / name).string();
        for (const std::string verb : {"check", "dump", "format"}) {
            Result r = RunTool("t3d " + verb + " " + file, err.string());
            EXPECT_EQ(r.exitCode, 1) << verb << " " << name;
            EXPECT_EQ(r.out, "") << verb << " " << name;
            EXPECT_EQ(errors(), "corvane: cannot read " + file + ": not a regular file\n") << verb << " " << name;
        }
    }
    Result missing = RunTool("t3d check " + (dir / "none.t3d").string(), err.string());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(errors(), "corvane: cannot read " + (dir / "none.t3d").string() + ": No such file or directory\n");
}

} // namespace
