/*
 * Tests the T3D writer from two sides: how single doubles are turned into text, and how whole
 * documents or selected nodes are saved to files. The float tests check exact strings and that
 * several thousand values read back to identical bits. The file tests give each case a fresh
 * TempDir and check what is left on disk afterwards: the target's bytes, its mode, any symlink,
 * and whether a stray extra entry remains. Other cases cover refusals when there is nothing to
 * write or the parser is busy, progress messages, and text cut at a length limit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <random>
#include <vector>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>

#include "t3d_test_util.h"

namespace t3d {
// Makes a parser busy as a running load or save would.
struct BusyForTest {
    // Lives in namespace t3d because it writes busy_ directly; tests call it before SaveTree or
    // Load to reach the refusal path.
    static void Set(TParser &parser, bool busy) { parser.busy_ = busy; }
};
} // namespace t3d

namespace {

using namespace t3d;
using t3dtest::Crlf;
using t3dtest::ParseText;
using t3dtest::ParserFor;
namespace fs = std::filesystem;

std::string ReadFile(const fs::path &path) {
    // Binary mode keeps each CR LF pair as two bytes, so comparisons see the exact bytes written.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The unnamed stream is flushed and closed at the end of the statement, before any save runs.
void WriteFile(const fs::path &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// A directory for one test, named with the process id and the test name so concurrent runs and
// different tests never share it.
struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::path(testing::TempDir()) / ("t3d_writer_" + std::to_string(::getpid()) + "_" +
                                               testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears whatever a crashed earlier run left, so Entries starts at zero.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    // Counts only direct entries; tests use it to see that nothing but the target exists beside
    // it.
    size_t Entries() const { return size_t(std::distance(fs::directory_iterator(path), fs::directory_iterator())); }
};

using t3dtest::kExample;

// Booleans keep their value and whole-number floats keep their point, so the
// saved text reads back as the same document; pairs that stood on a Begin
// line stay there, as the editor reads them only from there.
const char kExampleWritten[] = "Begin Map\n"
                               "    Begin Actor Class=Light Name=Light3\n"
                               "        Location=(X=16.5,Y=-8.0,Z=128.25)\n"
                               "        LightBrightness=64\n"
                               "        Tag=\"Lamp\"\n"
                               "        Skin=Texture'Pkg.Wall'\n"
                               "        bHidden=true\n"
                               "    End Actor\n"
                               "    Begin Brush\n"
                               "        Begin Polygon Flags=4\n"
                               "            Origin   128.0,128.0,-128.0\n"
                               "            Pan   U=0 V=0 \n"
                               "        End Polygon\n"
                               "    End Brush\n"
                               "End Map\n";

// Every expected text has a point and no exponent: 1e15 gains ".0", and 1.5e-10 is spelled out
// with its leading zeros. Digits are the fewest that read back to the same double, so
// 123456789.123456789 keeps 17 significant digits: 123456789.12345679.
TEST(FloatForm, ShortestPlainDecimalWithAPoint) {
    struct Case {
        double value;
        const char *text;
    };
    for (const Case &c : std::initializer_list<Case>{{16.5, "16.5"},
                                                     {-8.0, "-8.0"},
                                                     {128.0, "128.0"},
                                                     {128.25, "128.25"},
                                                     {0.0, "0.0"},
                                                     {0.0001, "0.0001"},
                                                     {0.00001, "0.00001"},
                                                     {1e15, "1000000000000000.0"},
                                                     {-2.5e20, "-250000000000000000000.0"},
                                                     {0.1, "0.1"},
                                                     {1.0 / 3.0, "0.3333333333333333"},
                                                     {123456789.123456789, "123456789.12345679"},
                                                     {0.1 + 0.2, "0.30000000000000004"},
                                                     {1234567890.1234567, "1234567890.1234567"},
                                                     {9.9999999999999999e22, "100000000000000000000000.0"},
                                                     {1.5e-10, "0.00000000015"}})
        EXPECT_EQ(FormatFloat(c.value), c.text) << c.value;
}

// Every double, written and read again, is the same double: editor-like
// coordinates, results of arithmetic and random bit patterns of every size.
TEST(FloatForm, EveryDoubleReadsBackTheSame) {
    // Fixed edge cases: negative zero, the smallest subnormal, the smallest normal and the largest
    // finite double.
    std::vector<double> values = {0.1 + 0.2, 1234567890.1234567, 1.0 / 3.0, -0.0, 5e-324, 2.2250738585072014e-308,
                                  1.7976931348623157e308, 9007199254740993.0, 0.868243, 128.000001};
    // A fixed seed gives the same values on every run.
    std::mt19937_64 random(11);
    // Each pass adds one or two values, so the list may end at 3001. A raw bit pattern is kept
    // only if finite. A coordinate between -1000 and 1000 in steps of 0.001 is always added, plus
    // up to 9e-7.
    while (values.size() < 3000) {
        const uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v)) values.push_back(v);
        values.push_back(double(int64_t(random() % 2000001) - 1000000) / 1000.0 + 1e-7 * double(random() % 10));
    }
    // All values sit under one block, so the nth child of the root holds values[n].
    std::string document = "Begin Map\r\n";
    for (double v : values) document += "A=" + FormatFloat(v) + "\r\n";
    document += "End Map\r\n";
    auto p = ParseText(document);
    ASSERT_NE(p->Tree.Root, nullptr) << p->Stats.Messages.substr(0, 500);
    size_t i = 0;
    for (const TTreeNodeT3D *n = p->Tree.Root->FirstChild; n != nullptr; n = n->Next, ++i) {
        ASSERT_LT(i, values.size());
        const std::string text = FormatFloat(values[i]);
        // A byte comparison rather than ==, so -0.0 written as 0.0 would fail.
        ASSERT_EQ(std::memcmp(n->Value.Float, &values[i], sizeof(double)), 0) << text;
        ASSERT_NE(text.find('.'), std::string::npos) << text;
        ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        // Counts significant digits by skipping the sign, leading zeros and the point. For
        // "0.00001", first lands on the 1 and digits becomes "1".
        const size_t first = text.find_first_not_of("-0.");
        // Trailing zeros of a whole number are places, not digits of the value.
        std::string digits = text.substr(first == std::string::npos ? 0 : first);
        digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
        // Trailing zeros go as well: "1000000000000000.0" shrinks to "1". For "0.0",
        // find_last_not_of gives npos, npos + 1 wraps to 0, and the string empties.
        digits.erase(digits.find_last_not_of('0') + 1);
        // 17 significant digits are enough to round-trip any double, so more means the form is not
        // the shortest.
        ASSERT_LE(digits.size(), 17u) << text;
    }
    // One node per value: the parse dropped or merged none.
    EXPECT_EQ(i, values.size());
}

TEST(Writer, ExampleDocumentWritesNormalisedText) {
    auto p = ParseText(Crlf(kExample));
    ASSERT_NE(p->Tree.Root, nullptr);
    TempDir dir;
    std::string error;
    SaveOptions normalised;
    normalised.Style = Layout::Normalised;
    // The root is passed as the start node, so the whole document is written in the normalised
    // layout.
    ASSERT_TRUE(Save(p->Tree, p->Tree.Root, (dir.path / "out.t3d").string(), error, normalised)) << error;
    EXPECT_EQ(ReadFile(dir.path / "out.t3d"), Crlf(kExampleWritten));
    EXPECT_EQ(dir.Entries(), 1u); // no temporary file left behind
}

TEST(Writer, SaveSelectedWritesTheSelectedNodeAtIndentationZero) {
    auto p = ParserFor(Crlf(kExample));
    ASSERT_NE(p->Tree.Root, nullptr);
    // The actor's third child, after the two pairs on its Begin line, is the Location pair. The
    // last root child is the brush, and its first child is the polygon.
    TTreeNodeT3D *actor = p->Tree.Root->FirstChild;
    TTreeNodeT3D *location = actor->FirstChild->Next->Next;
    TTreeNodeT3D *polygon = p->Tree.Root->LastChild->FirstChild;
    TempDir dir;
    const std::string file = (dir.path / "sel.t3d").string();
    struct Case {
        TTreeNodeT3D *node;
        std::string text;
    } cases[] = {
        {polygon->FirstChild, "Flags=4\r\n"},
        {location->FirstChild, "X=16.5\r\n"},
        {location, "Location=(X=16.5,Y=-8.0,Z=128.25)\r\n"},
        {polygon, Crlf("Begin Polygon Flags=4\n    Origin   128.0,128.0,-128.0\n    Pan   U=0 V=0 \nEnd Polygon\n")},
    };
    // Every case overwrites the same file, so each read shows only the latest save.
    for (const Case &c : cases) {
        p->Tree.Selected = c.node;
        ASSERT_TRUE(p->SaveSelected(file));
        EXPECT_EQ(ReadFile(file), c.text);
    }
}

TEST(Writer, NothingToWriteLeavesTheTargetAlone) {
    // A fresh parser has loaded nothing, so there is no tree to save.
    auto p = std::make_unique<TParser>();
    TempDir dir;
    fs::path existing = dir.path / "keep.t3d";
    WriteFile(existing, "old contents");
    EXPECT_FALSE(p->SaveSelected(existing.string()));
    EXPECT_FALSE(p->SaveTree(existing.string()));
    EXPECT_EQ(ReadFile(existing), "old contents");
    EXPECT_FALSE(p->SaveTree((dir.path / "new.t3d").string()));
    // A failed save must not create the file either.
    EXPECT_FALSE(fs::exists(dir.path / "new.t3d"));
}

TEST(Writer, BusyParserWritesNothing) {
    auto p = ParserFor("Begin Map\r\nEnd Map");
    TempDir dir;
    BusyForTest::Set(*p, true);
    // Both calls must refuse while busy_ is set, and neither may create x.t3d.
    EXPECT_FALSE(p->SaveTree((dir.path / "x.t3d").string()));
    EXPECT_FALSE(p->Load((dir.path / "x.t3d").string()));
    EXPECT_EQ(dir.Entries(), 0u);
    EXPECT_NE(p->Tree.Root, nullptr); // a refused load keeps the document
}

TEST(Writer, FailedWriteKeepsTheOldFile) {
    // A file-size limit makes the write itself fail part-way.
    std::string text = "Begin Map\r\n";
    // About 2000 lines of over 100 bytes each, far past the 4096-byte limit set below.
    for (int i = 0; i < 2000; ++i) text += "A" + std::to_string(i) + "=\"" + std::string(100, 'v') + "\"\r\n";
    text += "End Map\r\n";
    auto p = ParserFor(text);
    ASSERT_NE(p->Tree.Root, nullptr) << p->Stats.Messages;
    TempDir dir;
    fs::path target = dir.path / "map.t3d";
    WriteFile(target, "previous version");

    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    // Past the limit the kernel sends SIGXFSZ, which would end the test process. Ignoring it makes
    // the write return an error instead.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool saved_ok = p->SaveTree(target.string());
    // The limit and the handler are restored straight after the save, before any check, so gtest
    // output and later tests are not limited.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved_ok);
    EXPECT_FALSE(p->SaveError.empty());
    EXPECT_EQ(ReadFile(target), "previous version");
    // A single entry means no partly written temporary file was left beside the target.
    EXPECT_EQ(dir.Entries(), 1u);
    EXPECT_FALSE(p->SaveTree((dir.path / "missing" / "x.t3d").string())); // no such folder
}

TEST(Writer, ProgressOncePer1024Nodes) {
    // Parse gets the same callback as the save, so each expected list holds messages from both.
    auto run = [](int pairs) {
        std::string text = "Begin Map\r\n";
        for (int i = 0; i < pairs; ++i) text += "A=1\r\n";
        text += "End Map";
        auto p = std::make_unique<TParser>();
        p->LoadText(text);
        std::vector<std::string> texts;
        p->Parse([&](const std::string &t) { texts.push_back(t); });
        SaveOptions options;
        options.Style = Layout::Normalised;
        options.OnProgress = [&](const std::string &t) { texts.push_back(t); };
        // The returned text is discarded; only the progress messages are checked.
        SavedText(p->Tree, p->Tree.Root, options);
        return texts;
    };
    // 1022 pairs plus the block make 1023 nodes, one short of the first message. 1023 pairs reach
    // 1024, and 2047 pairs reach 2048 for a second message.
    EXPECT_TRUE(run(1022).empty()); // 1023 nodes with the block
    EXPECT_EQ(run(1023), std::vector<std::string>{"1024 nodes processed"});
    EXPECT_EQ(run(2047), (std::vector<std::string>{"1024 nodes processed", "2048 nodes processed"}));
}

TEST(Writer, LongNamesAndValuesAreWrittenWhole) {
    const std::string name = "N" + std::string(300, 'a');
    const std::string value = "\"" + std::string(1000, 'v') + "\"";
    auto p = ParseText("Begin Map\r\n" + name + "=" + value + "\r\nEnd Map");
    ASSERT_NE(p->Tree.Root, nullptr);
    // Both the 300-character name and the 1000-character quoted value must appear uncut.
    EXPECT_EQ(t3dtest::Normalised(*p), "Begin Map\r\n    " + name + "=" + value + "\r\nEnd Map\r\n");
}

TEST(Writer, BooleansAndWholeNumbersSurviveASave) {
    auto first = ParseText("Begin Map\r\nA=true\r\nB=false\r\nC=2.0\r\nV 1.,2.,3.\r\nL X=true Y=(Z=-0.)\r\nEnd Map");
    ASSERT_NE(first->Tree.Root, nullptr);
    std::string text = t3dtest::Normalised(*first);
    // "1." and "-0." gain a zero after the point. Lines without '=' keep three spaces after their
    // name, and their pairs a trailing space.
    EXPECT_EQ(text, Crlf("Begin Map\n    A=true\n    B=false\n    C=2.0\n    V   1.0,2.0,3.0\n"
                         "    L   X=true Y=(Z=-0.0) \nEnd Map\n"));
    // The written text is parsed again to check that each pair keeps its kind.
    auto second = ParseText(text);
    ASSERT_NE(second->Tree.Root, nullptr) << second->Stats.Messages;
    const TTreeNodeT3D *c = second->Tree.Root->FirstChild;
    EXPECT_EQ(c->Kind, nkBoolean);
    EXPECT_EQ(AsInteger(c), 666);
    // B, written as false, reads back as zero.
    EXPECT_EQ(AsInteger(c->Next), 0);
    EXPECT_EQ(c->Next->Next->Kind, nkFloat);
    EXPECT_EQ(c->Next->Next->Next->Kind, nkVector);
}

TEST(Writer, KeepsTheModeOfAnExistingFileAndFollowsLinks) {
    auto p = ParserFor("Begin Map\r\nEnd Map");
    TempDir dir;
    fs::path real = dir.path / "real.t3d";
    WriteFile(real, "old");
    // Gives the file a mode other than the default for new files, so keeping it is observable.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(real, dir.path / "link.t3d");
    ASSERT_TRUE(p->SaveTree((dir.path / "link.t3d").string()));
    EXPECT_TRUE(fs::is_symlink(dir.path / "link.t3d"));
    EXPECT_EQ(ReadFile(real), "Begin Map\r\nEnd Map");
    // Masking with perms::all ignores any bits outside the permission set.
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(Writer, TextCutAtAnyLimitIsAPrefixOfTheWholeText) {
    auto p = ParseText(Crlf("Begin Map\nBegin Actor Class=Light Name=Light3\n  L=(X=1.0,Y=(Z=2),W=((A=1)))\n"
                            "  P U=0 V=1\nEnd Actor\nBegin Brush\nBegin Polygon Flags=4 Link=1\nEnd Polygon\n"
                            "End Brush\nEnd Map\n"));
    ASSERT_NE(p->Tree.Root, nullptr) << p->Stats.Messages;
    // With no limit the text equals the normalised save of the same tree.
    const std::string whole = NodeText(p->Tree, p->Tree.Root).Text;
    EXPECT_EQ(whole, t3dtest::Normalised(*p));
    // Tries every limit, including ones that fall inside a name, a nested value or a line break.
    for (size_t limit = 1; limit <= whole.size(); ++limit) {
        const TWrittenText cut = NodeText(p->Tree, p->Tree.Root, limit);
        ASSERT_EQ(whole.compare(0, cut.Text.size(), cut.Text), 0) << "limit " << limit << ": " << cut.Text;
        // Cut must be set exactly when text was left out; a limit equal to the full length must
        // not set it.
        EXPECT_EQ(cut.Cut, cut.Text.size() < whole.size()) << limit;
    }
}

TEST(Writer, ReadOnlyTargetIsRefusedAndLeftUntouched) {
    auto p = ParserFor("Begin Map\r\nEnd Map");
    TempDir dir;
    const fs::path target = dir.path / "locked.t3d";
    WriteFile(target, "mine");
    // Read-only for everyone, so the save must fail rather than replace the file.
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_FALSE(p->SaveTree(target.string()));
    // The error message must name the file so the user can tell which save failed.
    EXPECT_NE(p->SaveError.find("locked.t3d"), std::string::npos) << p->SaveError;
    EXPECT_EQ(ReadFile(target), "mine");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(dir.Entries(), 1u); // no temporary file left behind
    // A failed save must clear the busy state, or later loads and saves would be refused.
    EXPECT_FALSE(p->Busy());
}

} // namespace
