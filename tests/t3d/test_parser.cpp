/*
 * Checks the parser against a reference document, a table of errors, integer and float forms,
 * nesting and name-table limits, progress reports, file loading and a comma-decimal locale. Most
 * tests parse text through ParseText and then inspect the tree through Children and NameOf, or
 * read the Stats messages and counts; a failed parse leaves Tree.Root null. A few tests drive
 * TParser directly, calling LoadText or Load before Parse, because they need the progress
 * callback, a name table filled in advance or the load error.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "t3d_test_util.h"

namespace {

using namespace t3d;
using t3dtest::Crlf;
using t3dtest::ParseText;

using t3dtest::kExample;

// Looks up the node's name text by its slot in the document's name table.
std::string NameOf(const Document &p, const TTreeNodeT3D *n) { return std::string(p.Tree.Name(n->NameIndex)); }

// Collects the children in sibling order so that tests can index them, for example actor[2] as the
// third pair.
std::vector<const TTreeNodeT3D *> Children(const TTreeNodeT3D *n) {
    std::vector<const TTreeNodeT3D *> out;
    for (const TTreeNodeT3D *c = n->FirstChild; c; c = c->Next) out.push_back(c);
    return out;
}

TEST(Parser, ExampleDocumentGivesTheExpectedTree) {
    auto p = ParseText(Crlf(kExample));
    ASSERT_NE(p->Tree.Root, nullptr) << p->Stats.Messages;
    // A clean parse leaves Messages holding only a line break; each ErrorCase below expects its
    // messages after that same line break.
    EXPECT_EQ(p->Stats.Messages, "\r\n");
    EXPECT_EQ(p->Stats.Errors, 0);
    EXPECT_EQ(p->Stats.Warnings, 0);

    const TTreeNodeT3D *map = p->Tree.Root;
    EXPECT_EQ(map->Kind, nkBlock);
    EXPECT_EQ(NameOf(*p, map), "Map");
    auto top = Children(map);
    ASSERT_EQ(top.size(), 2u);

    auto actor = Children(top[0]);
    ASSERT_EQ(actor.size(), 7u);
    struct Expect {
        uint8_t kind;
        const char *name;
        const char *text; // for textual values
    };
    // Textual kinds keep their text, quotes included, in the name table with the slot in
    // Value.Integer, so the loop reads it back through Name.
    const Expect expected[] = {{nkIdentifier, "Class", "Light"}, {nkIdentifier, "Name", "Light3"},
                               {nkGroup, "Location", nullptr},   {nkInteger, "LightBrightness", nullptr},
                               {nkString, "Tag", "\"Lamp\""},     {nkQuotedIdentifier, "Skin", "Texture'Pkg.Wall'"},
                               {nkBoolean, "bHidden", nullptr}};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(actor[i]->Kind, expected[i].kind) << i;
        EXPECT_EQ(NameOf(*p, actor[i]), expected[i].name);
        if (expected[i].text) {
            EXPECT_EQ(p->Tree.Name(actor[i]->Value.Integer), expected[i].text);
        }
        EXPECT_EQ(actor[i]->Parent, top[0]);
    }
    auto location = Children(actor[2]);
    ASSERT_EQ(location.size(), 3u);
    EXPECT_EQ(location[0]->Kind, nkFloat);
    EXPECT_EQ(AsFloat(location[0]), 16.5);
    EXPECT_EQ(AsFloat(location[1]), -8.0);
    EXPECT_EQ(AsFloat(location[2]), 128.25);
    EXPECT_EQ(AsInteger(actor[3]), 64);
    // The boolean pair reads back as 666, the integer that SetBoolean stores for true.
    EXPECT_EQ(AsInteger(actor[6]), 666);

    // The brush's first child is the polygon, whose three children are an integer, a vector and a
    // two-member list.
    auto polygon = Children(Children(top[1])[0]);
    ASSERT_EQ(polygon.size(), 3u);
    EXPECT_EQ(polygon[0]->Kind, nkInteger);
    EXPECT_EQ(AsInteger(polygon[0]), 4);
    EXPECT_EQ(polygon[1]->Kind, nkVector);
    EXPECT_EQ(AsVector(polygon[1])[0], 128);
    EXPECT_EQ(AsVector(polygon[1])[1], 128);
    EXPECT_EQ(AsVector(polygon[1])[2], -128);
    EXPECT_EQ(polygon[2]->Kind, nkList);
    EXPECT_EQ(Children(polygon[2]).size(), 2u);
    // CountNodes counts the map itself and everything below it.
    EXPECT_EQ(CountNodes(map), 19u);
}

// messages is compared after the leading CR LF that each expected report begins with, and errors
// is the expected Stats.Errors count.
struct ErrorCase {
    const char *name;
    std::string input;
    std::string messages; // expected Stats.Messages after the leading line break
    int errors;
};

void PrintTo(const ErrorCase &c, std::ostream *os) { *os << c.name; }

// The strict grammar's errors. Where a case is one of the dialects that the
// default mode reads, the dialect table (test_dialects.cpp) has its outcome;
// every other case must give the same report in both modes.
class ParserErrors : public testing::TestWithParam<ErrorCase> {};

// These cases are read as dialects in the default mode, so only their strict run is checked here.
// A case that becomes a dialect must be added to this list.
bool IsReadAsDialect(const std::string &name) {
    for (const char *dialect : {"IntegerEndsBody", "EndTypeDiffersInCase", "BlanksAroundEqualsAtBlockLevel",
                                "EmptyGroup", "IntegerZInVector", "TwoComponentVector", "IntegerTooLarge",
                                "IntegerTooSmall"})
        if (name == dialect) return true;
    return false;
}

TEST_P(ParserErrors, ReportAndLeaveNoDocument) {
    const ErrorCase &c = GetParam();
    // Each case runs in strict mode and, unless it is listed as a dialect, in the default mode as
    // well. Both runs must give exactly the expected messages and error count, no warnings and no
    // root.
    for (bool strict : {true, false}) {
        if (!strict && IsReadAsDialect(c.name)) continue;
        auto p = ParseText(c.input, strict);
        EXPECT_EQ(p->Stats.Messages, "\r\n" + c.messages) << (strict ? "strict" : "default");
        EXPECT_EQ(p->Stats.Errors, c.errors);
        EXPECT_EQ(p->Stats.Warnings, 0);
        EXPECT_EQ(p->Tree.Root, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParserErrors,
    testing::Values(
        ErrorCase{"IntegerEndsBody", Crlf("Begin Map\nX 5\nEnd Map\n"),
                  "Parse error: \"End Map\" expected but \"End\" not found in line 1\r\nscanString: 5\r\n", 1},
        ErrorCase{"EndTypeDiffersInCase", "Begin Map\r\nEnd map\r\n",
                  "Parse error: \"Map\" expected after \"End\" in line 1\r\nscanString: map\r\n", 1},
        ErrorCase{"EmptyFile", "", "Parse error: \"Begin\" expected in line 0\r\nscanString: \r\n", 1},
        ErrorCase{"BeginWithoutType", "Begin 5",
                  "Parse error: Entity type expected after \"Begin\" in line 0\r\nscanString: 5\r\n", 1},
        ErrorCase{"BlanksAroundEqualsAtBlockLevel", "Begin Map\r\nTag = 5\r\nEnd Map",
                  "Parse error: \"End Map\" expected but \"End\" not found in line 1\r\nscanString: \r\n", 1},
        ErrorCase{"EmptyGroup", "Begin Map\r\nA=()\r\nEnd Map",
                  "Parse error: Name-Value pair expected but no Name found in line 1\r\nscanString: \r\n", 1},
        ErrorCase{"TrailingCommaInGroup", "Begin Map\r\nA=(X=1,)\r\nEnd Map",
                  "Parse error: Name-Value pair expected but no Name found in line 1\r\nscanString: \r\n", 1},
        ErrorCase{"GroupWithoutComma", "Begin Map\r\nA=(X=1.0 Y=2.0)\r\nEnd Map",
                  "Parse error: comma-seperator expected but Y found in line 1\r\nscanString: Y\r\n", 1},
        ErrorCase{"IntegerZInVector", "Begin Map\r\nV 1.0,2.0,3\r\nEnd Map",
                  "Parse error: float number for z-value expected in line 1\r\nscanString: 3\r\n"
                  "Parse error: Vector expected in line 1\r\nscanString: 3\r\n",
                  2},
        ErrorCase{"TwoComponentVector", "Begin Map\r\nV 1.0,2.0\r\nEnd Map",
                  "Parse error: comma expected after y-value in line 2\r\nscanString: End\r\n"
                  "Parse error: Vector expected in line 2\r\nscanString: End\r\n",
                  2},
        ErrorCase{"ValueStartingWithPoint", "Begin Map\r\nA=.5\r\nEnd Map",
                  "Scan error: invalid character found in line 1\r\nscanString: \r\n"
                  "Parse error: invalid symbol \"\" after \"=\" in line 1\r\nscanString: \r\n",
                  2},
        // (A string cut at its line end is a dialect: see the dialect tests.)
        ErrorCase{"UnterminatedStringInMap", "Begin Map\r\nA=\"open",
                  "Scan error: non-terminated string found in line 1\r\nscanString: \"open\r\n"
                  "Parse error: \"End Map\" expected but \"End\" not found in line 1\r\nscanString: \r\n",
                  2},
        // Numbers the 32-bit value cannot hold are refused by name, not thrown.
        // The zero byte cuts the string short; the rest would parse, but the document is refused.
        ErrorCase{"StringCutByZeroByte", std::string("Begin Map\r\nA=\"ab\0 B\r\nEnd Map", 28),
                  "Scan error: non-terminated string found in line 1\r\nscanString: \"ab\r\n", 1},
        ErrorCase{"IntegerTooLarge", "Begin Map\r\nA=2147483648\r\nEnd Map",
                  "Parse error: integer value \"2147483648\" out of range in line 1\r\nscanString: 2147483648\r\n", 1},
        ErrorCase{"IntegerTooSmall", "Begin Map\r\nA=-99999999999999999999\r\nEnd Map",
                  "Parse error: integer value \"-99999999999999999999\" out of range in line 1\r\n"
                  "scanString: -99999999999999999999\r\n",
                  1},
        ErrorCase{"LoneSign", "Begin Map\r\nA=- \r\nEnd Map",
                  "Parse error: invalid integer value \"-\" in line 1\r\nscanString: -\r\n", 1}),
    [](const testing::TestParamInfo<ErrorCase> &param) { return std::string(param.param.name); });

// The two 32-bit limits are accepted. The minimum is written as -2147483647 - 1 because the
// literal 2147483648 does not fit an int before it is negated. 3. and -. are floats, and -. gives
// zero.
TEST(Parser, IntegerLimitsAndFloatForms) {
    auto p = ParseText("Begin M A=2147483647 B=-2147483648 C=+7 D=3. E=-. F=-00128.500 End M");
    ASSERT_NE(p->Tree.Root, nullptr) << p->Stats.Messages;
    auto c = Children(p->Tree.Root);
    EXPECT_EQ(AsInteger(c[0]), 2147483647);
    EXPECT_EQ(AsInteger(c[1]), -2147483647 - 1);
    EXPECT_EQ(AsInteger(c[2]), 7);
    EXPECT_EQ(AsFloat(c[3]), 3.0);
    EXPECT_EQ(AsFloat(c[4]), 0.0);
    EXPECT_EQ(AsFloat(c[5]), -128.5);
}

// Float texts give their correctly rounded values as a pair, inside a
// group and as vector components: short ones the scanner gathers as it
// reads them, longer ones and the dialects through the full conversion.
TEST(Parser, FloatsGiveTheirCorrectlyRoundedValues) {
    const char *const texts[] = {
        "+00230.648030", "-00000.781831", "0.1", "-0.000000", "3.", "-.25",
        "123456789.012345",           // 15 digits, the most gathered while scanning
        "-9999999.9999999", "7.1234567", // seven digits a side: one word each
        "12345678.1234567", "7.12345678", // eight on a side: the digit runs
        "1234567890.123456",          // 16: the full conversion
        "0.000000000000000000000123", // leading zeros: few digits, many decimals
        "+000-0.500000",              // a minus after the padding zeros
        "2.5e3",                      // an exponent
        "00000000000000000000012.5",  // many zeros before the digits
        "9007199254740993.0",         // beyond 2^53
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        const std::string t = text;
        // strtod does not read "+000-0.500000" as -0.5, so that expected value is written out;
        // every other expected value comes from strtod.
        const double expected = t == "+000-0.500000" ? -0.5 : std::strtod(t.c_str(), nullptr);
        // Each text is placed three ways: as a pair value, as a group member, and as the first and
        // third vector components around a fixed 1.5.
        auto p = ParseText("Begin M\r\nA=" + t + "\r\nG=(X=" + t + ")\r\nV " + t + ",1.5," + t + "\r\nEnd M\r\n");
        ASSERT_NE(p->Tree.Root, nullptr) << p->Stats.Messages;
        const auto c = Children(p->Tree.Root);
        ASSERT_EQ(c.size(), 3u);
        ASSERT_EQ(c[0]->Kind, nkFloat);
        EXPECT_EQ(AsFloat(c[0]), expected);
        EXPECT_EQ(std::signbit(AsFloat(c[0])), std::signbit(expected)); // -0.0 too
        ASSERT_EQ(c[1]->FirstChild->Kind, nkFloat);
        EXPECT_EQ(AsFloat(c[1]->FirstChild), expected);
        ASSERT_EQ(c[2]->Kind, nkVector);
        EXPECT_EQ(AsVector(c[2])[0], expected);
        EXPECT_EQ(AsVector(c[2])[1], 1.5);
        EXPECT_EQ(AsVector(c[2])[2], expected);
    }
}

// Inside a group, blanks around = are accepted, unlike at block level, where
// BlanksAroundEqualsAtBlockLevel is an error. The nested Y=(Z=2) becomes the group's last child
// and is itself a group.
TEST(Parser, GroupsAcceptBlanksAroundEquals) {
    auto p = ParseText("Begin Map\r\nA=(X = 1.0, Y=(Z=2))\r\nEnd Map");
    ASSERT_NE(p->Tree.Root, nullptr) << p->Stats.Messages;
    const TTreeNodeT3D *group = p->Tree.Root->FirstChild;
    EXPECT_EQ(group->Kind, nkGroup);
    EXPECT_EQ(Children(group).size(), 2u);
    EXPECT_EQ(group->LastChild->Kind, nkGroup);
}

// Parsing stops at the first top-level block's End, so the second Begin and the garbage after it
// are neither read nor reported, and the tree is block A alone.
TEST(Parser, OnlyTheFirstTopLevelBlockIsRead) {
    auto p = ParseText("Begin A\r\nEnd A\r\nBegin B\r\n$$$ garbage");
    ASSERT_NE(p->Tree.Root, nullptr);
    EXPECT_EQ(p->Stats.Errors, 0);
    EXPECT_EQ(CountNodes(p->Tree.Root), 1u);
}

// 100000 nested blocks, and then 100000 nested groups, must each end with one error naming the
// 256-level limit and no tree, rather than a crash.
TEST(Parser, NestingBeyondTheLimitIsAnErrorNotACrash) {
    for (const char *kind : {"block", "group"}) {
        std::string text;
        const int depth = 100000;
        if (std::string(kind) == "block") {
            for (int i = 0; i < depth; ++i) text += "Begin B\r\n";
            for (int i = 0; i < depth; ++i) text += "End B\r\n";
        } else {
            text = "Begin M\r\nA=";
            for (int i = 0; i < depth; ++i) text += "(A=";
            text += "1";
            for (int i = 0; i < depth; ++i) text += ")";
            text += "\r\nEnd M";
        }
        auto p = ParseText(text);
        EXPECT_EQ(p->Tree.Root, nullptr) << kind;
        EXPECT_EQ(p->Stats.Errors, 1) << kind;
        EXPECT_NE(p->Stats.Messages.find("nested deeper than 256 levels"), std::string::npos) << p->Stats.Messages;
    }
    // Right at the limit it still parses.
    std::string ok;
    // Exactly kMaxNesting nested blocks still give a tree.
    for (int i = 0; i < kMaxNesting; ++i) ok += "Begin B\r\n";
    for (int i = 0; i < kMaxNesting; ++i) ok += "End B\r\n";
    EXPECT_NE(ParseText(ok)->Tree.Root, nullptr);
}

// The table is filled after LoadText and before Parse, so the parser cannot intern any name of its
// own; this must end as one reported error with no tree.
TEST(Parser, FullNameTableIsAParseError) {
    auto p = std::make_unique<TParser>();
    p->LoadText("Begin Map\r\nEnd Map");
    // Fill every slot with texts that cannot occur in the document.
    for (uint32_t slot = 0; slot < T3D_NAME_SLOTS; ++slot) p->Tree.AddName(t3dtest::TextForSlot(slot));
    p->Parse();
    EXPECT_EQ(p->Tree.Root, nullptr);
    EXPECT_EQ(p->Stats.Errors, 1);
    EXPECT_NE(p->Stats.Messages.find("name table full"), std::string::npos) << p->Stats.Messages;
}

TEST(Parser, ProgressAtActorsOncePer16KiB) {
    std::string text = "Begin Map\r\n";
    // Each actor block is 4034 bytes: 13 for the Begin line, 4010 for this filler line and 11 for
    // the End line.
    const std::string filler = "  Tag=\"" + std::string(4000, 'x') + "\"\r\n";
    for (int i = 0; i < 12; ++i) text += "Begin Actor\r\n" + filler + "End Actor\r\n";
    text += "End Map\r\n";
    std::vector<std::string> texts;
    auto p = std::make_unique<TParser>();
    p->LoadText(text);
    p->Parse([&](const std::string &t) { texts.push_back(t); });
    ASSERT_NE(p->Tree.Root, nullptr);
    // The scanner stands one byte past the word "Actor" when its block begins.
    std::vector<std::string> expected;
    // This mirrors the rule under test: a text is sent at an actor's Begin only when at least
    // 16384 bytes have passed since the last text, counting from 0. For example, the sixth actor
    // stands at 11 + 5·4034 + 12 = 20193, the first position that far on.
    size_t last = 0;
    for (size_t at = text.find("Begin Actor"); at != std::string::npos; at = text.find("Begin Actor", at + 1)) {
        // The 12 covers the 11 characters of "Begin Actor" plus the byte after them.
        size_t position = at + 12;
        if (position - last >= 16384) {
            expected.push_back(std::to_string(position) + " of " + std::to_string(text.size()) + " bytes read");
            last = position;
        }
    }
    EXPECT_EQ(expected.size(), 2u); // actors 4 KiB apart: one text per 16 KiB
    EXPECT_EQ(texts, expected);

    texts.clear();
    // The same parser is reused. A document far below 16 KiB produces no progress text at all.
    p->LoadText("Begin Map\r\nBegin Actor\r\nEnd Actor\r\nEnd Map");
    p->Parse([&](const std::string &t) { texts.push_back(t); });
    EXPECT_TRUE(texts.empty());
}

TEST(Parser, LoadReadsFilesAndRefusesMissingOnes) {
    auto p = std::make_unique<TParser>();
    std::string path = testing::TempDir() + "load_test.t3d";
    {
        std::ofstream(path, std::ios::binary) << "Begin Map\nEnd Map\n";
    }
    ASSERT_TRUE(p->Load(path));
    // FileName gives only the file's own name, without its folder.
    EXPECT_EQ(p->FileName(), "load_test.t3d");
    p->Parse();
    EXPECT_NE(p->Tree.Root, nullptr);
    EXPECT_FALSE(p->Load(path + ".missing"));
    EXPECT_EQ(p->Tree.Root, nullptr); // the document was emptied all the same
    EXPECT_FALSE(p->LoadError.empty());
    // A folder opens like a file on this platform but has nothing to read.
    EXPECT_FALSE(p->Load(testing::TempDir()));
    EXPECT_EQ(p->LoadError, "not a regular file");
}

// A plain open of a named pipe waits for a writer, so Load must refuse the pipe by its file type
// and return within the five seconds allowed.
TEST(Parser, LoadRefusesANamedPipeAtOnce) {
    const std::string path = testing::TempDir() + "t3d_load_fifo_" + std::to_string(::getpid());
    ::unlink(path.c_str());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    auto p = std::make_unique<TParser>();
    // Load runs on another thread so that the test can time it out instead of hanging.
    auto loading = std::async(std::launch::async, [&] { return p->Load(path); });
    const bool answered = loading.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!answered) {
        // Let the blocked open go on so that the test can end.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    // get() waits for the thread before p and path, which the lambda holds by reference, are
    // touched again.
    const bool loaded = loading.get();
    ::unlink(path.c_str());
    ASSERT_TRUE(answered) << "Load blocked on a named pipe";
    EXPECT_FALSE(loaded);
    EXPECT_EQ(p->LoadError, "not a regular file");
    EXPECT_FALSE(p->Busy());
}

TEST(Parser, NumbersIgnoreACommaDecimalLocale) {
    const char *previous = std::setlocale(LC_ALL, nullptr);
    // The name is copied because a later setlocale call may overwrite the text that the returned
    // pointer points to.
    std::string saved = previous ? previous : "C";
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        // CI generates the locale: there its absence is a fault, not a reason to pass.
        if (std::getenv("CI") != nullptr) FAIL() << "CI is set but the de_DE.UTF-8 locale is not installed";
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed (scripts/setup.sh generates it)";
    }
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // snprintf follows the C locale, so a comma here shows that the locale is in force.
    EXPECT_STREQ(probe, "1,5"); // the locale really is in force
    auto p = ParseText("Begin Map\r\nA=16.5\r\nV 1.25,-2.5,3.0\r\nEnd Map");
    ASSERT_NE(p->Tree.Root, nullptr) << p->Stats.Messages;
    EXPECT_EQ(AsFloat(p->Tree.Root->FirstChild), 16.5);
    // Both the parsed values and the written text must keep a point as the decimal separator.
    EXPECT_EQ(t3dtest::Normalised(*p), "Begin Map\r\n    A=16.5\r\n    V   1.25,-2.5,3.0\r\nEnd Map\r\n");
    // Restores the earlier locale so that later tests run under it.
    std::setlocale(LC_ALL, saved.c_str());
}

} // namespace
