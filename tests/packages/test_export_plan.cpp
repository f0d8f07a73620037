// The one export path: the format table, the folders of one export command,
// the statuses of each item, and what the plan refuses to overwrite.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "file_names.h"
#include "image_formats.h"
#include "image_readers.h"
#include "include_utpackage_utx.h"
#include "test_support.h"
#include "text_bytes.h"
#include "texture_export.h"

using namespace pkgtest;
using pkg::ExportItem;
using pkg::ExportPlan;
using pkg::ExportResult;
using pkg::ExportStatus;

namespace {

// Upper-cases ASCII letters; each char goes through unsigned char because std::toupper is
// undefined for negative values other than EOF.
std::string Upper(std::string s) {
    for (char &c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

TEST(ImageFormatTable, EachFormatHasOneCodeNamesAndAnEncoderItsReaderAccepts) {
    // The order is the file-format window's: its result for an item is the position plus one.
    std::vector<uint8_t> codes;
    for (const pkg::ImageFormat &f : pkg::imageFormats()) codes.push_back(f.code);
    EXPECT_EQ(codes, (std::vector<uint8_t>{pkg::efBmp, pkg::efPcx, pkg::efJpeg, pkg::efPng}));

    TTempDir dir;
    pkg::TBitmap bitmap;
    // 18 pixels with indices 0 to 17, all inside the 32-entry palette; every entry has the same
    // colour, so only the size is checked after reading.
    ASSERT_TRUE(bitmap.SetIndexed8(6, 3));
    for (size_t i = 0; i < bitmap.DataSize(); ++i) bitmap.Data()[i] = uint8_t(i);
    std::vector<pkg::TColorRGBA> palette(32, {10, 20, 30, 255});
    bitmap.SetPalette(palette);
    for (const pkg::ImageFormat &f : pkg::imageFormats()) {
        SCOPED_TRACE(f.shortName);
        // Lookups return pointers into the table itself, so identity is compared; names match
        // without regard to case.
        EXPECT_EQ(pkg::imageFormatByCode(f.code), &f);
        EXPECT_EQ(pkg::imageFormatByName(f.shortName), &f);
        EXPECT_EQ(pkg::imageFormatByName(Upper(f.shortName)), &f);
        std::vector<uint8_t> bytes;
        // Every encoder gets quality 90 and must succeed; the bytes are saved under the format's
        // ending and read back by the general file reader.
        ASSERT_TRUE(f.encode(bitmap, 90, bytes));
        const std::string file = dir.File(std::string("picture") + f.ending);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        TImage image;
        ASSERT_TRUE(ReadImageFile(file, image)) << image.Error;
        EXPECT_EQ(image.Width, 6u);
        EXPECT_EQ(image.Height, 3u);
    }
    // jpeg is accepted as a second name for the JPEG entry; unknown or empty names and code 0 give
    // no entry.
    EXPECT_EQ(pkg::imageFormatByName("jpeg"), pkg::imageFormatByCode(pkg::efJpeg));
    EXPECT_EQ(pkg::imageFormatByName("gif"), nullptr);
    EXPECT_EQ(pkg::imageFormatByName(""), nullptr);
    EXPECT_EQ(pkg::imageFormatByCode(0), nullptr);
    // The list names each format in table order, with its extra name in brackets.
    EXPECT_EQ(pkg::imageFormatNames(), "bmp, pcx, jpg (or jpeg), png");
}

TEST(PackageFolderNames, DistinctPackagesNeverShareAFolderAndNamesStayStable) {
    using Names = std::vector<std::string>;
    // A stem of its own stays the stem; shared stems take the whole file name.
    EXPECT_EQ(pkg::packageFolderNames(Names{"/a/Foo.utx", "/a/Bar.utx"}), (Names{"Foo", "Bar"}));
    // Foo.utx and Foo.u share the stem Foo, so both fall back to the whole file name; the next
    // line shows the comparison ignores case.
    EXPECT_EQ(pkg::packageFolderNames(Names{"/a/Foo.utx", "/a/Foo.u"}), (Names{"Foo.utx", "Foo.u"}));
    EXPECT_EQ(pkg::packageFolderNames(Names{"/a/foo.utx", "/b/FOO.u"}), (Names{"foo.utx", "FOO.u"})); // without case
    // A file with no extension has its whole name as its stem, so it keeps Foo while Foo.u takes
    // its full name.
    EXPECT_EQ(pkg::packageFolderNames(Names{"/a/Foo", "/a/Foo.u"}), (Names{"Foo", "Foo.u"}));
    // The same file named twice is one package with one folder.
    EXPECT_EQ(pkg::packageFolderNames(Names{"/a/Foo.utx", "/a/./x/../Foo.utx"}), (Names{"Foo", "Foo"}));

    // The same file name in two folders: a suffix from the path, which does not
    // depend on what else is exported.
    Names two = pkg::packageFolderNames(Names{"/a/Foo.utx", "/b/Foo.utx"});
    // Four packages, three of them named Foo.utx in different folders; the checks below compare
    // their folders with the two-package run.
    Names three = pkg::packageFolderNames(Names{"/c/Foo.utx", "/b/Foo.utx", "/a/Foo.utx", "/a/Foo.u"});
    ASSERT_EQ(two.size(), 2u);
    // The two names differ even when case is ignored.
    EXPECT_NE(corvane::lowerAscii(two[0]), corvane::lowerAscii(two[1]));
    for (const std::string &name : two) {
        // Each name is the file name, a dash and 8 characters taken from the path.
        EXPECT_EQ(name.rfind("Foo.utx-", 0), 0u) << name;
        EXPECT_EQ(name.size(), std::string("Foo.utx-").size() + 8) << name;
    }
    // /a/Foo.utx and /b/Foo.utx get the same suffixed names as in the two-package run, so the
    // suffix depends on the path alone; Foo.u's whole name is its own, so it keeps it.
    EXPECT_EQ(three[2], two[0]);
    EXPECT_EQ(three[1], two[1]);
    EXPECT_EQ(three[3], "Foo.u");
    EXPECT_EQ(std::set<std::string>(three.begin(), three.end()).size(), 4u);

    // A whole file name that equals another package's stem still gets its own folder.
    Names tricky = pkg::packageFolderNames(Names{"/a/Foo.utx.u", "/a/Foo.utx", "/b/Foo.utx"});
    // Foo.utx.u has the stem Foo.utx, which is the whole name of the other two; all three still
    // get distinct folders.
    EXPECT_EQ(std::set<std::string>(tricky.begin(), tricky.end()).size(), 3u);
}

TEST(UniqueFileStems, SharedNamesGetNumberedSuffixesWithoutRegardToCase) {
    using Names = std::vector<std::string>;
    // Trace: brick matches Brick without regard to case and becomes brick_2; the third name
    // becomes Brick_3; Brick_2 then finds brick_2 taken and becomes Brick_2_2; the slash in a/b is
    // replaced.
    EXPECT_EQ(pkg::uniqueFileStems(Names{"Brick", "brick", "Brick", "Brick_2", "a/b"}),
              (Names{"Brick", "brick_2", "Brick_3", "Brick_2_2", "a_b"}));
}

// Each package p holds, by index: 0 Brick, 2 × 1 with pixels {p, 1}; 1 Empty; 2 Stone, one pixel 5
// + p; 3 Short, 4 × 4 with a single byte. Paths and Readers share the package index.
class ExportPlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two packages with the same file name in different folders, textures
        // with different pixels, one stripped of its pixels (no level) and
        // one whose level is too short to decode.
        for (int p = 0; p < 2; ++p) {
            TPackageWriter w(69);
            int32_t pal = AddPalette(w, "Pal", TestPalette(16));
            AddTexture(w, "Brick", pal, {{2, 1, {uint8_t(p), 1}}});
            AddTexture(w, "Empty", pal, {});
            AddTexture(w, "Stone", pal, {{1, 1, {uint8_t(5 + p)}}});
            AddTexture(w, "Short", pal, {{4, 4, {1}}});
            // Both packages are named Foo.utx, one in folder a and one in folder b.
            std::filesystem::create_directories(Dir.Path / (p == 0 ? "a" : "b"));
            Paths.push_back(Dir.Write(w, p == 0 ? "a/Foo.utx" : "b/Foo.utx"));
            Readers.push_back(std::make_unique<pkg::TPackageUTX>(Paths.back()));
            ASSERT_TRUE(Readers.back()->List_Textures());
        }
    }
    // Hands out the fixture's readers by package index without giving up ownership, so the
    // returned function is only valid while the fixture lives.
    std::function<pkg::TPackageUT *(size_t)> ReaderOf() {
        return [this](size_t i) { return Readers[i].get(); };
    }
    // Runs the items and answers the results in the order the loop reported them.
    std::vector<std::pair<ExportItem, ExportResult>> Run(ExportPlan &plan, const std::vector<ExportItem> &items,
                                                         pkg::ExportTally *tally = nullptr) {
        std::vector<std::pair<ExportItem, ExportResult>> seen;
        // exportTextures calls the callback once per reported item; the pairs are collected in
        // that order.
        pkg::ExportTally t = pkg::exportTextures(plan, items, ReaderOf(), [&](const ExportItem &i, const ExportResult &r) {
            seen.emplace_back(i, r);
        });
        // The tally is copied out only when the caller asks for it.
        if (tally) *tally = t;
        return seen;
    }
    TTempDir Dir;
    std::vector<std::string> Paths;
    std::vector<std::unique_ptr<pkg::TPackageUTX>> Readers;
};

TEST_F(ExportPlanTest, TwoPackagesWithOneFileNameKeepTheirFilesApart) {
    const std::string out = Dir.File("out");
    ExportPlan plan(out, {pkg::efPng}, Paths);
    // The same file name at different paths must give different folders.
    ASSERT_NE(plan.folderOf(0), plan.folderOf(1));
    pkg::ExportTally tally;
    // Items are (package, texture) pairs: Brick, Empty and Stone of each package, so 2 × 2 are
    // written and 2 are stripped.
    Run(plan, {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}, &tally);
    EXPECT_EQ(tally.written, 4u);
    EXPECT_EQ(tally.stripped, 2u);
    EXPECT_EQ(tally.failed(), 0u);
    EXPECT_EQ(FilesBelow(out).size(), 4u);
    for (int p = 0; p < 2; ++p) {
        TImage image;
        ASSERT_TRUE(ReadImageFile(plan.folderOf(size_t(p)) + "/Brick.png", image)) << image.Error;
        EXPECT_EQ(image.Indices, (Bytes{uint8_t(p), 1})) << "package " << p << " kept its own Brick";
    }
}

TEST_F(ExportPlanTest, ItemsAreWrittenAndReportedInTheGivenOrder) {
    ExportPlan plan(Dir.File("order"), {pkg::efBmp}, Paths);
    const std::vector<ExportItem> items = {{1, 2}, {0, 0}, {1, 0}, {0, 1}, {0, 2}};
    auto seen = Run(plan, items);
    std::vector<std::string> files;
    for (const auto &[item, result] : seen) {
        // Stripped items have no file and are shown as -.
        files.push_back(result.file.empty() ? "-" : std::filesystem::relative(result.file, Dir.File("order")).string());
    }
    // Folder names are taken from the plan, since with a shared file name they carry a path
    // suffix.
    const std::string a = std::filesystem::path(plan.folderOf(0)).filename().string();
    const std::string b = std::filesystem::path(plan.folderOf(1)).filename().string();
    // Trace: (1,2) is Stone in b, (0,0) Brick in a, (1,0) Brick in b, (0,1) Empty with no file,
    // and (0,2) Stone in a; the input order is kept, not grouped by package.
    EXPECT_EQ(files, (std::vector<std::string>{b + "/Stone.bmp", a + "/Brick.bmp", b + "/Brick.bmp", "-", a + "/Stone.bmp"}));
    ASSERT_EQ(seen.size(), items.size());
    EXPECT_EQ(seen[3].second.status, ExportStatus::Stripped);
    EXPECT_EQ(seen[3].second.reason, "no pixel data (stripped)");
}

TEST_F(ExportPlanTest, AReadOnlyFileIsRefusedKeptAndEndsTheCommand) {
    const std::string out = Dir.File("ro");
    // There is only one package, so its folder is Foo.
    ExportPlan plan(out, {pkg::efBmp}, {Paths[0]});
    std::filesystem::create_directories(plan.folderOf(0));
    const std::string target = plan.folderOf(0) + "/Brick.bmp";
    std::ofstream(target) << "old";
    // Mode 0444 makes the existing file read-only.
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    pkg::ExportTally tally;
    // Only the first item is reported: the refusal ends the command, and the second item is
    // counted as skipped without a callback.
    auto seen = Run(plan, {{0, 0}, {0, 2}}, &tally);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].second.status, ExportStatus::CannotWrite);
    // The reason carries both the path and the system's error text.
    EXPECT_NE(seen[0].second.reason.find(target), std::string::npos) << seen[0].second.reason;
    EXPECT_NE(seen[0].second.reason.find("Permission denied"), std::string::npos) << seen[0].second.reason;
    EXPECT_EQ(tally.skipped, 1u);
    // The plan keeps the reason that ended the command.
    EXPECT_EQ(plan.stopReason(), seen[0].second.reason);
    EXPECT_EQ(ReadFileBytes(target), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(FilesBelow(out), std::vector<std::string>{"Foo/Brick.bmp"}); // no temporary left
}

TEST_F(ExportPlanTest, AFolderThatCannotBeCreatedIsReportedOnceAndEndsTheCommand) {
    std::ofstream(Dir.File("plain")) << "a file, not a folder";
    // The root lies below a regular file, so creating any package folder fails with Not a
    // directory.
    ExportPlan plan(Dir.File("plain") + "/out", {pkg::efPcx}, Paths);
    pkg::ExportTally tally;
    auto seen = Run(plan, {{0, 0}, {0, 2}, {1, 0}}, &tally);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].second.status, ExportStatus::CannotWrite);
    // The message starts with the folder that could not be created.
    EXPECT_EQ(seen[0].second.reason.rfind("cannot create folder " + Dir.File("plain") + "/out/", 0), 0u)
        << seen[0].second.reason;
    EXPECT_NE(seen[0].second.reason.find("Not a directory"), std::string::npos) << seen[0].second.reason;
    // There is one failure; the two later items, including the one for the other package, are
    // skipped rather than tried.
    EXPECT_EQ(tally.cannotWrite, 1u);
    EXPECT_EQ(tally.skipped, 2u);
}

TEST_F(ExportPlanTest, StatusesTellWhatHappenedToEachItem) {
    ExportPlan plan(Dir.File("st"), {pkg::efPng}, Paths);
    struct Case {
        int32_t texture;
        ExportStatus status;
        const char *reason;
    } cases[] = {
        {0, ExportStatus::Written, ""},
        {1, ExportStatus::Stripped, "no pixel data (stripped)"},
        {3, ExportStatus::DoesNotDecode, "texture does not decode"},
        {7, ExportStatus::DoesNotDecode, "no such texture"},
        {-1, ExportStatus::DoesNotDecode, "no such texture"},
    };
    for (const Case &c : cases) {
        // writeTexture is called directly for package 0: texture 3 has a 4 × 4 level with one
        // byte, 7 is past the last texture, and −1 is below the first.
        ExportResult r = pkg::writeTexture(plan, 0, *Readers[0], c.texture);
        EXPECT_EQ(r.status, c.status) << c.texture;
        EXPECT_EQ(r.reason, c.reason) << c.texture;
    }
    // Code 9 is not in the format table, so the write is refused before any folder is made.
    ExportPlan unknown(Dir.File("unknown"), {uint8_t(9)}, Paths);
    ExportResult r = pkg::writeTexture(unknown, 0, *Readers[0], 0);
    EXPECT_EQ(r.status, ExportStatus::CannotWrite);
    EXPECT_EQ(r.reason, "unknown export format 9");
    EXPECT_FALSE(std::filesystem::exists(Dir.File("unknown")));
}

TEST_F(ExportPlanTest, CancellingFromTheProgressCallbackStopsBeforeTheNextItem) {
    ExportPlan plan(Dir.File("cancel"), {pkg::efBmp}, Paths);
    std::vector<ExportItem> items = {{0, 0}, {0, 2}, {1, 0}};
    size_t calls = 0;
    // Cancelling from inside the callback lets the current item finish but stops any later item
    // from starting.
    pkg::ExportTally tally = pkg::exportTextures(plan, items, ReaderOf(), [&](const ExportItem &, const ExportResult &) {
        ++calls;
        plan.cancel();
    });
    EXPECT_EQ(calls, 1u);
    EXPECT_EQ(tally.written, 1u);
    // The two remaining items are counted as skipped and never reported.
    EXPECT_EQ(tally.skipped, 2u);
    // A cancelled plan also refuses later direct writes.
    EXPECT_EQ(pkg::writeTexture(plan, 1, *Readers[1], 0).status, ExportStatus::Skipped);
    EXPECT_EQ(FilesBelow(Dir.File("cancel")).size(), 1u);
}

TEST_F(ExportPlanTest, OneSharedFolderNumbersNamesAnotherPackageWrote) {
    const std::string out = Dir.File("flat");
    // The options here are format, quality and folder rule; ExportFolder puts every package
    // directly in the root.
    ExportPlan plan(out, {pkg::efPng, 50, pkg::FolderRule::ExportFolder}, Paths);
    EXPECT_EQ(plan.folderOf(0), out);
    EXPECT_EQ(plan.folderOf(1), out);
    auto seen = Run(plan, {{0, 0}, {1, 0}, {0, 0}});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].second.file, out + "/Brick.png");
    // Package 1's Brick finds Brick.png already written by package 0 and takes Brick_2.
    EXPECT_EQ(seen[1].second.file, out + "/Brick_2.png");
    EXPECT_EQ(seen[2].second.file, out + "/Brick.png"); // the same texture again: its own file
    TImage image;
    ASSERT_TRUE(ReadImageFile(out + "/Brick_2.png", image));
    // Brick_2 holds package 1's pixels, {1, 1}.
    EXPECT_EQ(image.Indices, (Bytes{1, 1}));
}

namespace {

// The threads of this process, as the kernel lists them.
size_t ThreadsNow() {
    // Each entry of /proc/self/task is one thread; this directory is specific to Linux.
    size_t count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

} // namespace

// A batch too small to share runs on the caller's thread alone; a large one
// reports every item once and leaves no thread of its own behind.
TEST_F(ExportPlanTest, AParallelExportStartsThreadsOnlyForLargeBatchesAndEndsThemAll) {
    // Each call opens a separate reader with textures and palettes listed and hands it over as an
    // owning pointer.
    auto open = [this](size_t package) {
        auto reader = std::make_unique<pkg::TPackageUTX>(Paths[package]);
        reader->List_Textures();
        reader->List_Palettes();
        return std::unique_ptr<pkg::TPackageUT>(std::move(reader));
    };
    {
        // With three items, every callback must come from the calling thread.
        ExportPlan plan(Dir.File("small"), {pkg::efBmp}, Paths);
        const std::vector<ExportItem> items = {{0, 0}, {0, 2}, {1, 0}};
        std::set<std::thread::id> seen;
        const pkg::ExportTally tally = pkg::exportTexturesInParallel(
            plan, items, open, [&](const ExportItem &, const ExportResult &) { seen.insert(std::this_thread::get_id()); });
        EXPECT_EQ(tally.written, 3u);
        EXPECT_EQ(seen, std::set<std::thread::id>{std::this_thread::get_id()}) << "no thread for a small batch";
    }
    // The thread count before the large batch, to compare with once the batch ends.
    const size_t before = ThreadsNow();
    ExportPlan plan(Dir.File("large"), {pkg::efBmp}, Paths);
    std::vector<ExportItem> items;
    for (int round = 0; round < 20; ++round)
        for (size_t p = 0; p < 2; ++p) items.push_back({p, int32_t(round % 2 == 0 ? 0 : 2)});
    // 40 items: 20 rounds over both packages, alternating Brick and Stone, so each of the four
    // files is written ten times.
    std::set<std::thread::id> seen;
    size_t reported = 0;
    const pkg::ExportTally tally = pkg::exportTexturesInParallel(
        plan, items, open,
        [&](const ExportItem &, const ExportResult &) {
            seen.insert(std::this_thread::get_id());
            ++reported; // one call at a time: no lock needed here
        },
        4);
    // Every item is planned, written and reported exactly once.
    EXPECT_EQ(tally.planned, items.size());
    EXPECT_EQ(tally.written, items.size());
    EXPECT_EQ(reported, items.size());
    // Callbacks from more than one thread show that the work was split.
    EXPECT_GT(seen.size(), 1u) << "a large batch is shared out";
    // Joined threads leave the kernel's list as soon as they have exited.
    for (int wait = 0; wait < 200 && ThreadsNow() > before; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The loop above polls up to 200 × 5 ms, one second in all, for the count to fall back.
    EXPECT_EQ(ThreadsNow(), before) << "a thread outlived the export";
}

// Long package names keep a folder name within the file system's limit,
// suffix and number included, and the files are written.
TEST_F(ExportPlanTest, LongPackageNamesStayWithinTheFileNameLimit) {
    // A 240-byte stem plus .utx makes a 244-byte name; the copies in x and y share that name, so
    // both folder names need a path suffix.
    const std::string longName(240, 'L');
    std::vector<std::string> paths;
    for (const char *folder : {"x", "y"}) {
        std::filesystem::create_directories(Dir.Path / folder);
        // Both copies are the first fixture package.
        std::filesystem::copy_file(Paths[0], Dir.Path / folder / (longName + ".utx"));
        paths.push_back((Dir.Path / folder / (longName + ".utx")).string());
    }
    const std::vector<std::string> names = pkg::packageFolderNames(paths);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_NE(names[0], names[1]);
    // Room must remain for a _99 number after each folder name within 255 bytes.
    for (const std::string &name : names) EXPECT_LE(name.size() + std::string("_99").size(), 255u) << name;
    ExportPlan plan(Dir.File("long"), {pkg::efBmp}, paths);
    for (size_t p = 0; p < 2; ++p) {
        pkg::TPackageUTX reader(paths[p]);
        ASSERT_TRUE(reader.List_Textures());
        // Texture 0 of each copy must be written into its long-named folder.
        const ExportResult r = pkg::writeTexture(plan, p, reader, 0);
        EXPECT_TRUE(r.written()) << r.reason;
    }
    EXPECT_EQ(FilesBelow(Dir.File("long")).size(), 2u);
}
