// Scratch folders, the corpus and T3D parsing for the scene and glTF tests.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

#include "scratch_dir.h"
#include "parser.h"

namespace scenetest {

using testtools::ScratchDir;

// The corpus root is taken from the CORVANE_CORPUS_DIR macro; the game folder, the Deck16 map and
// its T3D lie under it.
inline std::string Corpus() { return CORVANE_CORPUS_DIR; }
inline std::string GameFolder() { return Corpus() + "/game"; }
inline std::string Deck16Map() { return Corpus() + "/game/Maps/DM-Deck16][.unr"; }
inline std::string Deck16T3d() { return Corpus() + "/t3d/hogsy_deck16.t3d"; }
inline bool Have(const std::string &path) { return std::filesystem::exists(path); }

// Expands to a bare if statement, used as the first statement of a test to skip it when the file
// is missing.
#define SKIP_WITHOUT(path)                                                                                             \
    if (!scenetest::Have(path)) GTEST_SKIP() << "corpus file " << (path) << " is absent"

inline std::string ReadText(const std::string &path) {
    // Binary mode returns the bytes unchanged, and a file that cannot be opened yields an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::unique_ptr<t3d::TParser> Parse(std::string_view text) {
    auto parser = std::make_unique<t3d::TParser>();
    parser->LoadText(text, "memory.t3d");
    parser->Parse();
    // A missing root fails the test with the parser's messages, but the parser is still returned.
    EXPECT_NE(parser->Tree.Root, nullptr) << parser->Stats.Messages;
    return parser;
}

struct ToolRun {
    int status = -1; // exit status; -1 when the program did not exit
    std::string out, err;
};

inline std::string Quote(const std::string &s) { return "'" + s + "'"; }

// A shell command line; standard output and standard error kept apart.
inline ToolRun RunCommand(const std::string &command) {
    ScratchDir scratch;
    // The command gets 120 seconds before it is killed. Its standard error goes to a scratch file
    // that is read after the pipe closes, while standard output comes through the pipe.
    const std::string line = "timeout -s KILL 120 " + command + " 2>" + Quote(scratch.File("err"));
    ToolRun run;
    std::FILE *pipe = popen(line.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    const int status = pclose(pipe);
    // status stays -1 when popen fails or the shell did not exit normally.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = ReadText(scratch.File("err"));
    return run;
}

} // namespace scenetest
