// The tool loads Qt only for the commands that draw, from the drawing module
// beside it; without the module those commands fail with the reason and the
// others work as before.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string readFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `tool args` with the dynamic loader's library trace on standard error.
Outcome runTraced(const std::string &tool, const std::string &args) {
    // Tests run side by side in processes of their own: a file for each.
    static int calls = 0;
    const fs::path err = fs::path(testing::TempDir()) /
                         ("cli_drawing_err_" + std::to_string(::getpid()) + "_" + std::to_string(++calls) + ".txt");
    const std::string command = "LD_DEBUG=libs " + tool + " " + args + " 2>" + err.string();
    Outcome r;
    std::FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
    const int status = pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = readFile(err);
    fs::remove(err);
    return r;
}

bool loadedQt(const Outcome &r) { return r.err.find("libQt6") != std::string::npos; }
// The 3D renderer's OpenGL loader.
bool loadedGl(const Outcome &r) { return r.err.find("libepoxy") != std::string::npos; }

std::string sample() { return std::string(CORVANE_SAMPLES_DIR) + "/lamp_room.t3d"; }

// Each drawing module brings only its own drawing's libraries: the 2D views
// Qt Gui, the 3D view OpenGL (and no Qt).
TEST(CliDrawing, OnlyTheCommandsThatDrawLoadQtOrOpenGl) {
    const std::string png = (fs::path(testing::TempDir()) / "cli_drawing.png").string();
    const struct {
        std::string args;
        const char *module; // the drawing module it loads, or null
        bool qt, gl;
    } cases[] = {
        {"--version", nullptr, false, false},
        {"--help", nullptr, false, false},
        {"t3d check " + sample(), nullptr, false, false},
        {"t3d dump " + sample(), nullptr, false, false},
        {"t3d render --help", nullptr, false, false},
        {"pkg info --help", nullptr, false, false},
        {"map --help", nullptr, false, false},
        {"t3d render " + sample() + " -o " + png, "corvane_drawing.so", true, false},
        {"map render --help", "corvane_drawing3d.so", false, true},
    };
    for (const auto &c : cases) {
        const Outcome r = runTraced(CORVANE_EXE, c.args);
        // The trace itself is there, so a missing library line means it was not loaded.
        ASSERT_NE(r.err.find("calling init"), std::string::npos) << c.args;
        if (c.module == nullptr) {
            EXPECT_EQ(r.exitCode, 0) << c.args;
            EXPECT_FALSE(loadedQt(r)) << c.args;
            EXPECT_FALSE(loadedGl(r)) << c.args;
            continue;
        }
#ifdef CORVANE_DRAWING_BUILT
        EXPECT_EQ(r.exitCode, 0) << c.args << "\n" << r.err;
        EXPECT_EQ(loadedQt(r), c.qt) << c.args;
        EXPECT_EQ(loadedGl(r), c.gl) << c.args;
        if (c.args.find(" -o ") != std::string::npos) {
            EXPECT_NE(r.out.find(png + ": "), std::string::npos) << r.out;
        }
#else
        EXPECT_EQ(r.exitCode, 1) << c.args;
        EXPECT_NE(r.err.find(std::string("corvane: cannot draw: the drawing module ") + c.module + " was not loaded"),
                  std::string::npos)
            << r.err;
#endif
    }
}

TEST(CliDrawing, WithoutTheModuleDrawingFailsWithTheReasonAndTheRestWorks) {
    const fs::path dir = fs::path(testing::TempDir()) / "cli_drawing_alone";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path tool = dir / "corvane";
    fs::copy_file(CORVANE_EXE, tool);
    fs::permissions(tool, fs::perms::owner_all);

    const Outcome render = runTraced(tool.string(), "t3d render " + sample() + " -o " + (dir / "out.png").string());
    EXPECT_EQ(render.exitCode, 1);
    EXPECT_NE(render.err.find("corvane: cannot draw: the drawing module corvane_drawing.so was not loaded:\n  " +
                              (dir / "corvane_drawing.so").string() + ": not there\n"),
              std::string::npos)
        << render.err;
    EXPECT_FALSE(fs::exists(dir / "out.png"));

    const Outcome check = runTraced(tool.string(), "t3d check " + sample());
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(check.out, sample() + ": ok (19 nodes)\n");

    // A file by that name that is no library is named with the loader's reason.
    std::ofstream(dir / "corvane_drawing.so") << "not a library";
    const Outcome broken = runTraced(tool.string(), "t3d render " + sample() + " -o " + (dir / "out.png").string());
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_NE(broken.err.find((dir / "corvane_drawing.so").string() + ": "), std::string::npos) << broken.err;
    EXPECT_EQ(broken.err.find((dir / "corvane_drawing.so").string() + ": not there"), std::string::npos)
        << broken.err;
}

} // namespace
