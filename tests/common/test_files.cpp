/*
 * Tests for the file helpers: opening only regular files, and replacing a file's content through a
 * temporary file beside it, which must keep the mode, follow symbolic links and vanish on failure,
 * on a signal or, if left stale, on the next write. Each test gets a fresh folder from mkdtemp in
 * SetUp, and TearDown deletes it. entries() counts that folder's contents, so a count above the
 * expected files shows a leftover temporary.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <csignal>
#include <vector>

#include "atomic_file.h"
#include "regular_file.h"

namespace fs = std::filesystem;

namespace {

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/corvane_files_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // Gives the owner full rights on the folder again before removal, with errors kept in ec
        // so that teardown never throws.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
    std::string path(const std::string &name) const { return (dir / name).string(); }
    static void put(const std::string &file, const std::string &text) { std::ofstream(file, std::ios::binary) << text; }
    static std::string get(const std::string &file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // Hidden names with a leading dot are counted too, which is how a temporary named that way
    // would show up.
    size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }
    fs::path dir;
};

TEST_F(Files, OnlyRegularFilesOpenAndSpecialFilesAreRefusedAtOnce) {
    put(path("map.t3d"), "Begin Map\nEnd Map\n");
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    fs::create_directory(path("folder"));

    std::string error;
    int fd = corvane::openRegularFile(path("map.t3d"), error);
    ASSERT_GE(fd, 0) << error;
    // 18 is the length of "Begin Map\n" (10) plus "End Map\n" (8).
    EXPECT_EQ(corvane::fileSize(fd), 18);
    char byte = 0;
    EXPECT_EQ(read(fd, &byte, 1), 1); // blocking reads work as usual
    close(fd);

    // A named pipe with no writer would block a plain open forever.
    for (const char *special : {"pipe", "folder"}) {
        error.clear();
        EXPECT_EQ(corvane::openRegularFile(path(special), error), -1) << special;
        EXPECT_EQ(error, "not a regular file") << special;
        EXPECT_FALSE(corvane::isRegularFile(path(special))) << special;
    }
    EXPECT_EQ(corvane::openRegularFile(path("missing"), error), -1);
    EXPECT_EQ(error, "No such file or directory");
}

TEST_F(Files, ReplaceKeepsModeFollowsLinksAndLeavesNoTemporary) {
    put(path("map.t3d"), "old");
    chmod(path("map.t3d").c_str(), 0640);
    fs::create_symlink("map.t3d", path("link.t3d"));

    std::string error;
    // Three bytes, "new" without its terminating null; writing through the link must replace the
    // linked file and keep the link.
    ASSERT_TRUE(corvane::replaceFile(path("link.t3d"), std::span<const uint8_t>(reinterpret_cast<const uint8_t *>("new"), 3), error)) << error;
    EXPECT_TRUE(fs::is_symlink(path("link.t3d")));
    EXPECT_EQ(get(path("map.t3d")), "new");
    struct stat st;
    ASSERT_EQ(stat(path("map.t3d").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Only map.t3d and link.t3d; a third entry would be a temporary left behind.
    EXPECT_EQ(entries(), 2u);
}

TEST_F(Files, ReadOnlyTargetsAndFoldersAreRefusedAndLeftUntouched) {
    put(path("ro.t3d"), "keep");
    chmod(path("ro.t3d").c_str(), 0444);
    std::string error;
    EXPECT_FALSE(corvane::replaceFile(path("ro.t3d"), std::span<const uint8_t>(reinterpret_cast<const uint8_t *>("x"), 1), error));
    EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
    EXPECT_NE(error.find("ro.t3d"), std::string::npos) << error;
    EXPECT_EQ(get(path("ro.t3d")), "keep");
    // Still the one file: the refused write created no temporary.
    EXPECT_EQ(entries(), 1u);
}

TEST_F(Files, AFolderIsNeverReplaced) {
    fs::create_directory(path("maps"));
    std::string error;
    EXPECT_FALSE(corvane::replaceFile(path("maps"), std::span<const uint8_t>(), error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(path("maps")));
}

TEST_F(Files, AFailedWriteKeepsTheOldFileAndLeavesNothingBehind) {
    put(path("map.t3d"), "old");
    std::string error;
    bool ok = corvane::replaceFile(
        path("map.t3d"),
        [](std::FILE *file) {
            std::fputs("partial", file);
            return false;
        },
        error);
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_EQ(get(path("map.t3d")), "old");
    EXPECT_EQ(entries(), 1u);

    // A real write failure: a file size limit makes the flush fail part-way.
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    // Without ignoring SIGXFSZ, going over the size limit would kill the test process instead of
    // making the write fail.
    signal(SIGXFSZ, SIG_IGN);
    // A 4096-byte limit against a payload of 1 MiB makes the write fail part-way.
    setrlimit(RLIMIT_FSIZE, &small);
    std::vector<uint8_t> big(1 << 20, 'x');
    ok = corvane::replaceFile(path("map.t3d"), big, error);
    // The limit is put back straight after the call, before any check, so later writes run without
    // it.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(ok);
    EXPECT_EQ(get(path("map.t3d")), "old");
    EXPECT_EQ(entries(), 1u);
}

} // namespace

// An interrupt while a file is written: the tool's handlers remove the
// temporary file and the process ends by the signal, as it would have.
TEST_F(Files, AnInterruptDuringAWriteLeavesNoTemporaryBehind) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        put(path("out.t3d"), "old");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Only the child installs the handlers, so the test process keeps its own signal
            // behaviour.
            corvane::removeTemporariesOnSignals();
            std::string error;
            corvane::replaceFile(
                path("out.t3d"),
                [&](std::FILE *file) {
                    std::fputs("half", file);
                    std::fflush(file);
                    const char go = 1;
                    (void)!::write(ready[1], &go, 1); // the temporary exists now
                    // The child waits here forever, so the signal always arrives mid-write and the
                    // return below never runs.
                    for (;;) ::pause();
                    return true;
                },
                error);
            ::_exit(0);
        }
        char go = 0;
        // Blocks until the child has written into its temporary, so the kill cannot come before
        // the file exists.
        ASSERT_EQ(::read(ready[0], &go, 1), 1);
        ASSERT_EQ(entries(), 2u) << "the temporary file beside the target";
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(ready[0]);
        ::close(ready[1]);
        // The status must show an end by this very signal, not a normal exit.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "ended by the signal";
        EXPECT_EQ(entries(), 1u) << "the temporary file is gone";
        EXPECT_EQ(get(path("out.t3d")), "old");
    }
}

// What a kill or a power cut leaves: the next write into the folder removes
// the temporaries of our pattern whose writer is gone, and nothing else.
TEST_F(Files, StaleTemporariesGoWhenTheFolderIsWrittenAgain) {
    // Ours means a leading dot, the target's name, ".corvane-" and exactly six characters.
    put(path(".out.t3d.corvane-Ab12Cd"), "stale");   // left by a killed write
    put(path(".other.png.corvane-XyZ789"), "stale"); // another target of ours
    put(path(".out.t3d.Ab12Cd"), "not ours");
    put(path(".config.corvane-old"), "not ours: not six characters");
    put(path("notes.corvane-Ab12Cd"), "not ours: no leading dot");
    put(path(".busy.png.corvane-Busy00"), "written right now");
    const int busy = ::open(path(".busy.png.corvane-Busy00").c_str(), O_RDONLY);
    ASSERT_GE(busy, 0);
    // A held lock marks a living writer, so this temporary must survive the sweep.
    ASSERT_EQ(::flock(busy, LOCK_EX), 0); // a living writer holds its file locked
    std::string error;
    // Writing any file into the folder is what triggers removal of the stale temporaries.
    ASSERT_TRUE(corvane::replaceFile(path("out.t3d"), std::vector<uint8_t>{'n', 'e', 'w'}, error)) << error;
    ::close(busy);
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".busy.png.corvane-Busy00", ".config.corvane-old", ".out.t3d.Ab12Cd",
                                               "notes.corvane-Ab12Cd", "out.t3d"}));
}
