// The dialects of T3D that real editors and tools wrote: each is read with a
// warning in the default mode and refused in strict mode; the real
// files of the corpus load, and their written form reloads to the same tree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "t3d_test_util.h"

namespace {

using namespace t3d;
using t3dtest::Crlf;
using t3dtest::ParseText;
namespace fs = std::filesystem;

// Prints a double with 17 significant digits, which is enough to tell any two doubles apart, so a
// picture changes whenever a value changes. For example, 128.0 prints as 128 and -0.0 as -0. NaN
// gets its own text with its sign, because printf's spelling of NaN is implementation-defined and
// the dialect cases check the sign.
std::string Number(double v) {
    if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// A compact picture of a subtree: blocks as Type{...}, pairs as Name:kind=value,
// groups and lists with their children in brackets.
std::string Picture(const ParseTree &tree, const TTreeNodeT3D *node) {
    // The array is indexed by node->Kind, so each entry names the kind with that number. Any kind
    // from 10 up prints as "?".
    static const char *const kinds[] = {"block", "group", "list", "vector", "int",
                                        "bool",  "id",    "float", "str",   "quoted"};
    std::string out(tree.Name(node->NameIndex));
    // A block shows only its type. Every other node adds its kind after a colon, for example
    // A:int.
    if (node->Kind != nkBlock) {
        out += ':';
        out += node->Kind < 10 ? kinds[node->Kind] : "?";
    }
    switch (node->Kind) {
    case nkInteger:
    // Booleans are printed through AsInteger, the same way as integers.
    case nkBoolean: out += "=" + std::to_string(AsInteger(node)); break;
    case nkIdentifier:
    case nkString:
    // These three kinds keep their text in the tree's name table, and Value.Integer holds the
    // index into it.
    case nkQuotedIdentifier: out += "=" + std::string(tree.Name(node->Value.Integer)); break;
    case nkFloat: out += "=" + Number(AsFloat(node)); break;
    case nkVector:
        out += "=" + Number(AsVector(node)[0]) + "," + Number(AsVector(node)[1]) + "," +
               Number(AsVector(node)[2]);
        break;
    default: break;
    }
    // Braces are printed for any node with children, and always for blocks and groups. An empty
    // group therefore prints as E:group{}, while a list with no children prints as Re18:list with
    // no braces.
    if (node->FirstChild != nullptr || node->Kind == nkBlock || node->Kind == nkGroup) {
        out += '{';
        for (const TTreeNodeT3D *c = node->FirstChild; c != nullptr; c = c->Next) {
            out += Picture(tree, c);
            // Siblings are separated by semicolons, with none after the last child.
            if (c->Next) out += ';';
        }
        out += '}';
    }
    return out;
}

// Builds a little-endian UTF-16 file: the FF FE byte order mark, then each code unit with its low
// byte before its high byte. For example, U+20AC becomes the bytes AC 20.
std::string Utf16Le(const std::u16string &text) {
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
        out += char(c & 0xFF);
        out += char(c >> 8);
    }
    return out;
}

// One dialect case: its input, what the default mode reads and warns about, and what strict mode
// does with it.
struct DialectCase {
    const char *name;
    std::string input;
    std::string tree;        // Picture of the root in the default mode
    std::string warning;     // the first warning's message
    int warnings;            // how many warnings in all
    std::string strictError; // the first line of strict mode's Messages; empty: strict reads it too
    std::string strictTree = {}; // what strict mode reads where that differs from tree
};

// gtest calls PrintTo to show a parameter in failure output. Printing only the case name keeps
// those messages short instead of dumping the whole input.
void PrintTo(const DialectCase &c, std::ostream *os) { *os << c.name; }

class Dialects : public testing::TestWithParam<DialectCase> {};

TEST_P(Dialects, ReadWithAWarningAndRefusedInStrictMode) {
    const DialectCase &c = GetParam();
    // ParseText here uses the default mode. Passing true as the second argument, as below, selects
    // strict mode.
    auto p = ParseText(c.input);
    ASSERT_NE(p->Tree.Root, nullptr) << p->Stats.Messages;
    EXPECT_EQ(p->Stats.Errors, 0);
    EXPECT_EQ(Picture(p->Tree, p->Tree.Root), c.tree);
    EXPECT_EQ(p->Stats.Warnings, c.warnings) << p->Stats.Messages;
    if (c.warnings > 0) {
        ASSERT_FALSE(p->Stats.Diagnostics.empty());
        // The first warning is checked twice: as the bare message of the first diagnostic, and
        // inside the text report, where it sits between " warning: " and its line.
        EXPECT_EQ(p->Stats.Diagnostics[0].Message, c.warning);
        EXPECT_NE(p->Stats.Messages.find(" warning: " + c.warning + " in line "), std::string::npos);
    }

    // The written text reads back to the same tree, without any warning left
    // but those the text itself still needs (kept NaN texts, unnamed values ...).
    const std::string written = t3dtest::Normalised(*p);
    auto again = ParseText(written);
    ASSERT_NE(again->Tree.Root, nullptr) << again->Stats.Messages << written;
    EXPECT_EQ(Picture(again->Tree, again->Tree.Root), c.tree) << written;
    // Writing the reread tree must give the same text again, so the written form must already be
    // stable after one round.
    EXPECT_EQ(t3dtest::Normalised(*again), written);

    // Strict mode must never warn. It either reads the text or fails with errors and no tree.
    auto strict = ParseText(c.input, true);
    EXPECT_EQ(strict->Stats.Warnings, 0);
    if (c.strictError.empty()) {
        ASSERT_NE(strict->Tree.Root, nullptr) << strict->Stats.Messages;
        // An empty strictTree means strict mode must read the same tree as the default mode.
        // PairsBelowABareWord is the only case that sets it.
        EXPECT_EQ(Picture(strict->Tree, strict->Tree.Root), c.strictTree.empty() ? c.tree : c.strictTree);
    } else {
        EXPECT_EQ(strict->Tree.Root, nullptr);
        EXPECT_GE(strict->Stats.Errors, 1);
        // Messages begins with a CRLF, as the corpus expectations show, so the first report line
        // is taken from index 2 up to the next CRLF.
        EXPECT_EQ(strict->Stats.Messages.substr(2, strict->Stats.Messages.find("\r\n", 2) - 2), c.strictError);
    }
}

// Each case gives the default-mode tree, the first warning and the warning count, then strict
// mode's first report line, which is empty where strict mode also reads the text. The lambda uses
// the case name as the test name, so names must be unique and made of letters and digits only. In
// PaddedNumbers, +000-0.000000 reads as -0 because the minus comes after the padding zeros.
INSTANTIATE_TEST_SUITE_P(
    Cases, Dialects,
    testing::Values(
        DialectCase{"SemicolonComments", Crlf(";\n; Unreal World Editor\nBegin Map\n   ;\nA=1\nEnd Map\n"), "Map{A:int=1}",
                    "comment line skipped", 3, "Scan error: invalid character found in line 0"},
        DialectCase{"SlashComments", Crlf("// hand edited\nBegin Map\n  // note\nEnd Map\n"), "Map{}",
                    "comment line skipped", 2, "Scan error: invalid character found in line 0"},
        DialectCase{"KeywordsInAnyCase", "BEGIN POLYLIST\nbegin Polygon\nEND Polygon\nEnd POLYLIST\n",
                    "POLYLIST{Polygon{}}", "keyword \"BEGIN\" read as \"Begin\"", 3,
                    "Parse error: \"Begin\" expected in line 0"},
        DialectCase{"EndTypeInAnotherCase", "Begin Polygon\nEnd POLYGON\n", "Polygon{}",
                    "block type \"POLYGON\" after \"End\" read as \"Polygon\"", 1,
                    "Parse error: \"Polygon\" expected after \"End\" in line 1"},
        DialectCase{"PaddedNumbers",
                    "Begin Map\nV +00128.000000,-00001.000000,+000-0.000000\nN=+007\nF=-00000.500000\n"
                    "L X=+00001.000000 Y=-0002\nEnd Map",
                    "Map{V:vector=128,-1,-0;N:int=7;F:float=-0.5;L:list{X:float=1;Y:int=-2}}",
                    "number with a minus sign after its padding zeros read as negative", 1,
                    "Scan error: only integer and float values can be signed in line 1"},
        DialectCase{"FloatsWithAnExponent", "Begin Map\nV 1.5e2,2.0,-2.5E-1\nF=+2.5e3\nEnd Map",
                    "Map{V:vector=150,2,-0.25;F:float=2500}", "float with an exponent read as its value", 3,
                    "Parse error: comma expected after x-value in line 1"},
        DialectCase{"UnescapedQuotesInAString", "Begin Map\nAuthor=\"Elliot \"Myscha\" Cannon\"\nT=\"a\"\nEnd Map",
                    "Map{Author:str=\"Elliot \"Myscha\" Cannon\";T:str=\"a\"}",
                    "double quotes inside a string kept as they stand", 1,
                    "Parse error: \"End Map\" expected but \"End\" not found in line 1"},
        DialectCase{"NestedUnnamedAndEmptyGroups",
                    "Begin Map\nm_StateList(0)=(fDamagePercentage=100.000000,RandomMeshes=((fPercentage=100.000000)),"
                    "ActorList=((ActorToSpawn=Class'R6SFX.R6BreakableGlass_128x256')))\nE=()\nL=(1,Two,\"3\")\nEnd Map",
                    "Map{m_StateList(0):group{fDamagePercentage:float=100;RandomMeshes:group{:group{fPercentage:float="
                    "100}};ActorList:group{:group{ActorToSpawn:quoted=Class'R6SFX.R6BreakableGlass_128x256'}}};"
                    "E:group{};L:group{:int=1;:id=Two;:str=\"3\"}}",
                    "group without a name inside a group", 6,
                    "Parse error: Name-Value pair expected but no Name found in line 1"},
        DialectCase{"Utf16AsLatin1", Utf16Le(u"Begin Map\r\nT=\"\u00C4rger\"\r\nEnd Map\r\n"),
                    "Map{T:str=\"\xC4rger\"}", "UTF-16 file read as Latin-1 text", 1,
                    "Scan error: invalid character found in line 0"},
        DialectCase{"Utf16AsUtf8", Utf16Le(u"Begin Map\r\nT=\"5 \u20AC\"\r\nEnd Map\r\n"),
                    "Map{T:str=\"5 \xE2\x82\xAC\"}", "UTF-16 file read as UTF-8 text", 1,
                    "Scan error: invalid character found in line 0"},
        DialectCase{"NotANumberAndInfinity",
                    "Begin Map\nA=-1.#IND00\nB=1.#QNAN0\nC=1.#INF00\nD=-nan(ind)\nE=nan\nF=-inf\n"
                    "V 1.#INF00,0.5,-1.#IND00\nEnd Map",
                    "Map{A:float=-nan;B:float=nan;C:float=inf;D:float=-nan;E:float=nan;F:float=-inf;"
                    "V:vector=inf,0.5,-nan}",
                    "not-a-number or infinity kept as written", 8,
                    "Scan error: invalid character found in line 1"},
        DialectCase{"ObjectPathsAndWordCharacters",
                    "Begin Map\nMesh=StaticMesh'Pkg.Group (x).My-Mesh'\nT=Light~1\nEnd Map",
                    "Map{Mesh:quoted=StaticMesh'Pkg.Group (x).My-Mesh';T:id=Light~1}",
                    "object path with characters beyond a name kept as written", 2,
                    "Parse error: \"End Map\" expected but \"End\" not found in line 1"},
        DialectCase{"StaticMeshWithNumberLists",
                    "Begin StaticMesh Name=Box\n\tVersion=2.000000\n\tBegin Triangle\n\t\tTexture WoodTex\n"
                    "\t\tSmoothingMask 0\n\t\tVertex 0 -64.000000 64.000000 0.000000 0.000000 1.000000\n"
                    "\tEnd Triangle\nEnd StaticMesh\n",
                    "StaticMesh{Name:id=Box;Version:float=2;Triangle{Texture:id=WoodTex;SmoothingMask:id=0;"
                    "Vertex:id=0 -64.000000 64.000000 0.000000 0.000000 1.000000}}",
                    "property line kept as text", 3,
                    "Parse error: \"End Triangle\" expected but \"End\" not found in line 4"},
        DialectCase{"VectorOfIntegers", "Begin Brush\nRotation  0,0,0\nV 1.0,2.0\nEnd Brush",
                    "Brush{Rotation:id=0,0,0;V:id=1.0,2.0}", "property line kept as text", 2,
                    "Parse error: \"End Brush\" expected but \"End\" not found in line 1"},
        DialectCase{"BlanksAroundEqualsAtBlockLevel", "Begin Map\nTag = 5\nEnd Map", "Map{Tag:int=5}",
                    "blanks around \"=\"", 1,
                    "Parse error: \"End Map\" expected but \"End\" not found in line 1"},
        DialectCase{"IntegerBeyond32Bits", "Begin Map\nFlags=4294967295\nEnd Map", "Map{Flags:id=4294967295}",
                    "integer \"4294967295\" beyond 32 bits kept as text", 1,
                    "Parse error: integer value \"4294967295\" out of range in line 1"},
        DialectCase{"StringCutAtItsLineEnd", "Begin Map\nT=\"cut\nL=(A=\"x y\n,B=1)\nA=1\nEnd Map\n",
                    "Map{T:str=\"cut;L:group{A:str=\"x y;B:int=1};A:int=1}",
                    "string without its closing quote read to the line end", 2,
                    "Parse error: \"End Map\" expected but \"End\" not found in line 2"},
        // A property's list ends with its line, so that a pair the writer puts
        // on the next line stays the block's own when read back.
        DialectCase{"PairBelowAListAfterLooseEquals",
                    "Begin Polygon\nTEXTUREU X=+00000.0000Y00 =-00001.000000 Z=+00000.000000\nNORMAL X=1.0\nEnd Polygon",
                    "Polygon{TEXTUREU:list{X:float=0};Y00:float=-1;Z:float=0;NORMAL:list{X:float=1}}",
                    "blanks around \"=\"", 1, "Parse error: \"End Polygon\" expected but \"End\" not found in line 1"},
        DialectCase{"PairsBelowABareWord", "Begin Actor\nRe18\n  Tag=\"A\"\n  X=1\nEnd Actor",
                    "Actor{Re18:list;Tag:str=\"A\";X:int=1}",
                    "pairs below \"Re18\" read as the block's, not as its list", 1, "",
                    "Actor{Re18:list{Tag:str=\"A\";X:int=1}}"},
        DialectCase{"WordOnTheBeginLine", "Begin Actor Class]Light Name=Light3\nTag=1\nEnd Actor",
                    "Actor{Class]Light:list{Name:id=Light3};Tag:int=1}",
                    "characters beyond letters, digits, \"-\", \"_\" and \".\" inside a word", 2,
                    "Scan error: invalid character found in line 0"},
        DialectCase{"OddPairNameOnTheBeginLine", "Begin Actor falseClass=Light Name=L\nEnd Actor",
                    "Actor{falseClass:id=Light;Name:id=L}", "", 0, ""},
        DialectCase{"OuterBlockNotAMapBlankLinesAndTabs", "\n\n\tBegin Actor Class=Light\n\n\t\tA=1\t\n\n\tEnd Actor\n",
                    "Actor{Class:id=Light;A:int=1}", "", 0, ""}),
    [](const testing::TestParamInfo<DialectCase> &param) { return std::string(param.param.name); });

TEST(Dialects, SpecialFloatsAndUnnamedValuesAreWrittenAsTheyStood) {
    auto p = ParseText("Begin Map\nA=-1.#IND00\nV 1.#INF00,0.5,-nan(ind)\nL=((X=1),2)\nE=()\nEnd Map");
    ASSERT_NE(p->Tree.Root, nullptr) << p->Stats.Messages;
    // The source spellings -1.#IND00 and -nan(ind) come back unchanged, not as the plain nan text
    // Picture uses. The unnamed values inside L and the empty E=() also keep their bracket form.
    EXPECT_EQ(t3dtest::Normalised(*p),
              Crlf("Begin Map\n    A=-1.#IND00\n    V   1.#INF00,0.5,-nan(ind)\n    L=((X=1),2)\n    E=()\nEnd Map\n"));
}

TEST(Dialects, BeginLinePairsStayOnTheBeginLineAndPluginBlocksUseTheBody) {
    auto p = ParseText("Begin Map\nBegin Actor Class=Light Name=Light3\n  Tag=\"Lamp\"\nEnd Actor\n"
                       "Begin Brush\n  Name=Body\nEnd Brush\nEnd Map\n");
    ASSERT_NE(p->Tree.Root, nullptr) << p->Stats.Messages;
    const TTreeNodeT3D *actor = p->Tree.Root->FirstChild;
    // Class and Name stay on the Begin line and Tag stays in the body. Brush had no pairs on its
    // Begin line, so Name=Body stays in its body.
    EXPECT_EQ(BeginLineText(p->Tree, actor), "Begin Actor Class=Light Name=Light3");
    EXPECT_EQ(BeginLineText(p->Tree, actor->Next), "Begin Brush");
    // The Begin-line pairs are the block's first children in the records.
    EXPECT_EQ(p->Tree.Name(actor->FirstChild->NameIndex), "Class");

    // A block a plug-in links in has no note: its pairs go into the body.
    TTreeNodeT3D *added = p->Tree.NewNode(nkBlock);
    added->NameIndex = p->Tree.AddName("Light");
    TTreeNodeT3D *pair = p->Tree.NewNode(nkInteger);
    pair->NameIndex = p->Tree.AddName("Radius");
    SetInteger(pair, 8);
    AddChild(added, pair);
    AddChild(p->Tree.Root, added);
    EXPECT_EQ(NodeText(p->Tree, added).Text, "Begin Light\r\n    Radius=8\r\nEnd Light\r\n");
    // A Begin-line note no longer matching the children (a block moved to the front) is not used.
    TTreeNodeT3D *inner = p->Tree.NewNode(nkBlock);
    inner->NameIndex = p->Tree.AddName("Inner");
    inner->Next = actor->FirstChild;
    inner->Parent = const_cast<TTreeNodeT3D *>(actor);
    // Inner is linked in front of the Begin-line pairs by setting Next, Parent and FirstChild
    // directly. const_cast is needed because actor was reached through a const pointer.
    const_cast<TTreeNodeT3D *>(actor)->FirstChild = inner;
    // Once the note no longer matches the children, the Begin line falls back to the bare type.
    EXPECT_EQ(BeginLineText(p->Tree, actor), "Begin Actor");
}

TEST(Diagnostics, PlaceSourceLineCaretAndTheBeginOfAnUnclosedBlock) {
    // B=.5 has no digit before its point. The scanner refuses it at column 4, after the tab and
    // "B=", and that scan error is the first of the two diagnostics.
    auto p = ParseText("Begin Map\nBegin Actor Class=Light\n\tA=1\n\tB=.5\nEnd Map\n");
    ASSERT_EQ(p->Tree.Root, nullptr);
    ASSERT_EQ(p->Stats.Diagnostics.size(), 2u);
    const TDiagnostic &scan = p->Stats.Diagnostics[0];
    EXPECT_EQ(scan.Line, 3);
    EXPECT_EQ(scan.Column, 4u);
    // The caret line copies the tab from the source line, so the caret stays under the bad
    // character whatever the tab width.
    EXPECT_EQ(FormatDiagnostic(scan), "Scan error: invalid character found in line 3\r\nscanString: \r\n"
                                      "  line 3, column 4:\r\n    \tB=.5\r\n    \t  ^\r\n");

    auto unclosed = ParseText("Begin Map\nBegin Actor Class=Light\n  A=1\n  5\nEnd Map\n");
    ASSERT_EQ(unclosed->Stats.Diagnostics.size(), 1u);
    const TDiagnostic &d = unclosed->Stats.Diagnostics[0];
    EXPECT_EQ(d.Message, "\"End Actor\" expected but \"End\" not found"); // the message text as always
    // The report adds the line and column of the stray 5 and the line where the unclosed Actor
    // began.
    EXPECT_EQ(FormatDiagnostic(d),
              "Parse error: \"End Actor\" expected but \"End\" not found in line 3\r\nscanString: 5\r\n"
              "  line 3, column 3, to close Begin Actor at line 1:\r\n      5\r\n      ^\r\n");
    // ParseReport opens with a CRLF, then lists each formatted diagnostic, then the totals line
    // with no line end after it.
    EXPECT_EQ(ParseReport(unclosed->Stats),
              "\r\n" + FormatDiagnostic(d) + "Finished Parsing (1 errors, 0 warnings)");
}

TEST(Diagnostics, ReportShowsTenOfAKindThenSumsUp) {
    std::string text = "Begin Map\n";
    // Twenty-five comment lines give 25 warnings of one kind, and every one of them is kept in
    // Diagnostics.
    for (int i = 0; i < 25; ++i) text += "; comment\n";
    text += "End Map\n";
    auto p = ParseText(text);
    ASSERT_NE(p->Tree.Root, nullptr);
    EXPECT_EQ(p->Stats.Warnings, 25);
    EXPECT_EQ(p->Stats.Diagnostics.size(), 25u);
    const std::string report = ParseReport(p->Stats);
    size_t shown = 0;
    // Each diagnostic shown in full ends with a caret line under the first column of "; comment".
    // Counting those lines counts the diagnostics shown in full.
    for (size_t at = report.find("\r\n    ^\r\n"); at != std::string::npos; at = report.find("\r\n    ^\r\n", at + 1))
        ++shown;
    EXPECT_EQ(shown, 10u);
    EXPECT_NE(report.find("Scan warning: comment line skipped: 15 more like this, the last in line 25\r\n"
                          "Finished Parsing (0 errors, 25 warnings)"),
              std::string::npos)
        << report;
}

std::string ReadAll(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // rdbuf copies the raw bytes, so CRLF line ends are kept as they are in the file.
    s << in.rdbuf();
    return s.str();
}

// Every Begin line of a text, as its words: keyword dropped, comment lines skipped.
std::vector<std::vector<std::string>> BeginLines(const std::string &text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        // Any first word of five characters is lowercased and compared, so Begin, BEGIN and begin
        // all count, indented or not. Stream extraction drops a trailing \r along with the other
        // blanks, so LF and CRLF files give the same words.
        if (!(words >> first) || first.size() != 5) continue;
        std::string lower;
        for (char c : first) lower += char(std::tolower(static_cast<unsigned char>(c)));
        if (lower != "begin") continue;
        std::vector<std::string> rest;
        for (std::string w; words >> w;) rest.push_back(w);
        lines.push_back(rest);
    }
    return lines;
}

TEST(Corpus, EveryFileLoadsAndItsWrittenFormReloadsToTheSameTree) {
    const fs::path corpus = fs::path(CORVANE_CORPUS_DIR) / "t3d";
    // The test is skipped, not failed, when the corpus directory is absent.
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus << " (../shared/corpus is absent)";
    int files = 0;
    for (const auto &entry : fs::directory_iterator(corpus)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        ++files;
        auto parser = Load(entry.path().string());
        // ReadError must be empty before the tree is looked at. The first 2000 characters of
        // Messages are enough to show why a load failed.
        ASSERT_EQ(parser->ReadError, "");
        ASSERT_NE(parser->Tree.Root, nullptr) << parser->Stats.Messages.substr(0, 2000);
        EXPECT_EQ(parser->Stats.Errors, 0);

        // What `corvane t3d format` writes, through a real save.
        const fs::path written = fs::path(testing::TempDir()) / ("corpus_" + name);
        std::string error;
        SaveOptions normalised;
        normalised.Style = Layout::Normalised;
        ASSERT_TRUE(Save(parser->Tree, parser->Tree.Root, written.string(), error, normalised)) << error;
        auto again = Load(written.string());
        ASSERT_NE(again->Tree.Root, nullptr) << again->Stats.Messages.substr(0, 2000);
        // TreeDifference names the first mismatch between the two trees, and Picture compares
        // their printed form. Both checks must agree for the reloaded file.
        EXPECT_EQ(t3dtest::TreeDifference(parser->Tree, parser->Tree.Root, again->Tree, again->Tree.Root), "");
        EXPECT_EQ(Picture(parser->Tree, parser->Tree.Root), Picture(again->Tree, again->Tree.Root));

        // Each Begin line keeps its type and its pairs, in order.
        const std::string text = ReadAll(written);
        // Begin lines are compared as word lists. Indentation, line ends and the case of the
        // keyword may differ, but the block type and the pairs on the line may not, nor may their
        // order.
        EXPECT_EQ(BeginLines(text), BeginLines(ReadAll(entry.path())));
        fs::remove(written);
    }
    // Counting the files guards against a corpus directory that is present but partly empty, which
    // the loop alone would let pass.
    EXPECT_EQ(files, 6) << "the corpus README lists six T3D files";
}

TEST(Corpus, StrictModeRejectsTheDialectFilesAsBefore) {
    const fs::path corpus = fs::path(CORVANE_CORPUS_DIR) / "t3d";
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus << " (../shared/corpus is absent)";
    const struct {
        const char *file;
        const char *messages;
    } cases[] = {
        {"hogsy_Arrow.t3d", "\r\nParse error: \"Begin\" expected in line 0\r\nscanString: BEGIN\r\n"},
        {"hogsy_chop_shop.t3d", "\r\nScan error: invalid character found in line 0\r\nscanString: \r\n"
                                "Parse error: \"Begin\" expected in line 0\r\nscanString: \r\n"},
        {"hogsy_deck16.t3d",
         "\r\nParse error: \"End Actor\" expected but \"End\" not found in line 4\r\nscanString: \" Cannon\"\r\n"},
        {"hogsy_poly_test.t3d", "\r\nScan error: invalid character found in line 0\r\nscanString: \r\n"
                                "Parse error: \"Begin\" expected in line 0\r\nscanString: \r\n"},
        {"hogsy_test.t3d", "\r\nScan error: invalid character found in line 0\r\nscanString: \r\n"
                           "Parse error: \"Begin\" expected in line 0\r\nscanString: \r\n"},
    };
    for (const auto &c : cases) {
        // The parser is built by hand so that Strict can be set before Load and Parse run. Load
        // must succeed before Parse is called.
        auto parser = std::make_unique<TParser>();
        parser->Strict = true;
        ASSERT_TRUE(parser->Load((corpus / c.file).string())) << c.file;
        parser->Parse();
        EXPECT_EQ(parser->Tree.Root, nullptr) << c.file;
        // The whole Messages text is compared, so any change to a strict-mode report line, or to
        // the order of scan and parse errors, shows up here.
        EXPECT_EQ(parser->Stats.Messages, c.messages) << c.file;
        EXPECT_EQ(parser->Stats.Warnings, 0) << c.file;
    }
    auto plain = std::make_unique<TParser>();
    plain->Strict = true;
    // This is the sixth corpus file, the one not in the list above. It is expected to read in
    // strict mode as well.
    ASSERT_TRUE(plain->Load((corpus / "hogsy_cave_test.t3d").string()));
    plain->Parse();
    EXPECT_NE(plain->Tree.Root, nullptr) << "the file in the strict grammar still reads in strict mode";
}

} // namespace
