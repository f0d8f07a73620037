// Saving keeps the document's own layout: an unedited document saves byte
// for byte, an edit changes only the text of the nodes it changed, added
// nodes appear in the writer's layout where they stand, removed nodes' lines
// are gone, and what is saved reads back as the edited tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "t3d_test_util.h"

namespace {

using namespace t3d;
using t3dtest::Crlf;
using t3dtest::ParseText;
namespace fs = std::filesystem;

std::string Kept(const Document &document) { return SavedText(document.Tree, document.Tree.Root); }

std::string ReadAll(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The same text with CR line ends only.
std::string Cr(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        if (c == '\n') c = '\r';
    return out;
}

std::string Utf16Le(std::string_view latin1) {
    std::string out = "\xFF\xFE";
    for (char c : latin1) {
        out += c;
        out += '\0';
    }
    return out;
}

// A map as editors wrote it: padded numbers, comments, tabs, blanks around
// "=", Begin-line pairs, a group, a property list, a kept text line.
const char kEditorMap[] = ";\n; exported by hand\n"
                          "Begin Map\n"
                          "Begin Actor Class=Light Name=Light3\n"
                          "\tLocation=(X=+00016.500000,Y=-00008.000000,Z=+00128.250000)\n"
                          "    LightBrightness=64\n"
                          "    Tag = 5\n"
                          "  ; a note\n"
                          "    Tag2=\"Lamp\"\n"
                          "End Actor\n"
                          "Begin Brush Name=Brush0\n"
                          "  Begin Polygon Flags=4\n"
                          "    Origin   +00128.000000,+00128.000000,-00128.000000\n"
                          "    Pan      U=0 V=0\n"
                          "    Vertex 0 -64.000000 64.000000\n"
                          "  End Polygon\n"
                          "End Brush\n"
                          "End Map\n"
                          "trailing text after the map\n";

TEST(KeptLayout, UneditedDocumentsSaveByteForByte) {
    const std::string lf = kEditorMap;
    const std::string cases[] = {
        lf,
        Crlf(lf),
        Cr(lf),
        "Begin Map\r\nA=1\r\nEnd Map", // no line end at the end
        "\xEF\xBB\xBF" + Crlf("Begin Map\n\tA=+001\nEnd Map\n"), // a UTF-8 byte-order mark
        Utf16Le(Crlf("Begin Map\nT=\"\xC4rger\"\n  V  1.0,+0002.0,3.\nEnd Map\n")),
        "  \t\n\nBegin   Map \t\n\n  A = +007   \n L=( X=1 , Y=(Z=2) )\n  E=()\n   End   MAP  \n\n",
        "Begin Map\nV   X=1.0 Y=-0.5w ITEM=A\nEnd Map\n", // a property straight after a list
        std::string("Begin Map\nV\0X=1.0 Y=2.0\nEnd Map\n", 32), // a NUL byte the scanner passes over
    };
    // A folder named after the process id keeps two runs of this test at the same time from
    // overwriting each other's case files.
    fs::path dir = fs::path(testing::TempDir()) / ("kept_layout_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    int n = 0;
    for (const std::string &text : cases) {
        // n is still this case's index here, because it is advanced only when the file name is
        // built below.
        SCOPED_TRACE(n);
        auto document = ParseText(text);
        // A null root means the parse failed, and the parser's messages say why.
        ASSERT_NE(document->Tree.Root, nullptr) << document->Stats.Messages;
        EXPECT_EQ(Kept(*document), text);
        // Through the file, as the host saves.
        const fs::path file = dir / ("case" + std::to_string(n++) + ".t3d");
        std::string error;
        ASSERT_TRUE(Save(document->Tree, document->Tree.Root, file.string(), error)) << error;
        EXPECT_EQ(ReadAll(file), text);
    }
    // Removes the folder together with every case file written into it.
    fs::remove_all(dir);
}

// Each corpus file is loaded from disk, saved to the temp folder and compared with the original
// byte for byte. When the folder is absent the test is skipped rather than failed.
TEST(KeptLayout, EveryCorpusFileSavesByteForByte) {
    const fs::path corpus = fs::path(CORVANE_CORPUS_DIR) / "t3d";
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus << " (../shared/corpus is absent)";
    for (const auto &entry : fs::directory_iterator(corpus)) {
        SCOPED_TRACE(entry.path().filename().string());
        auto document = Load(entry.path().string());
        // The messages are cut to 2000 characters so that one badly broken file cannot flood the
        // output.
        ASSERT_NE(document->Tree.Root, nullptr) << document->Stats.Messages.substr(0, 2000);
        const fs::path saved = fs::path(testing::TempDir()) / ("kept_" + entry.path().filename().string());
        std::string error;
        ASSERT_TRUE(Save(document->Tree, document->Tree.Root, saved.string(), error)) << error;
        // The comparison is made with == inside EXPECT_TRUE so that a mismatch prints only the
        // short note, not both whole files.
        EXPECT_TRUE(ReadAll(saved) == ReadAll(entry.path())) << "the saved file differs from the one read";
        fs::remove(saved);
    }
}

// Finds the first node named name under node, depth first.
TTreeNodeT3D *Find(const Document &document, TTreeNodeT3D *node, std::string_view name) {
    // The search is depth first in preorder: a child is checked before its own subtree, and that
    // subtree before the later siblings. So in kEditorMap, "Name" finds the actor's Begin-line
    // pair before the brush's. It returns null when nothing matches; the edit cases rely on their
    // names being present.
    for (TTreeNodeT3D *child = node->FirstChild; child != nullptr; child = child->Next) {
        if (document.Tree.Name(child->NameIndex) == name) return child;
        if (TTreeNodeT3D *inner = Find(document, child, name)) return inner;
    }
    return nullptr;
}

// Unlinks node from its parent.
void Remove(TTreeNodeT3D *node) {
    // The loop walks from the first child to find the node's predecessor, so node must be linked
    // in its parent's list. The predecessor's Next, or FirstChild when node comes first, is then
    // pointed past node, and LastChild falls back to the predecessor, which is null when node was
    // the only child.
    TTreeNodeT3D *parent = node->Parent;
    TTreeNodeT3D *before = nullptr;
    for (TTreeNodeT3D *c = parent->FirstChild; c != node; c = c->Next) before = c;
    (before != nullptr ? before->Next : parent->FirstChild) = node->Next;
    if (parent->LastChild == node) parent->LastChild = before;
    // Clearing both links leaves the node free to be linked again, as BlocksSwapped does with
    // AddChild.
    node->Next = nullptr;
    node->Parent = nullptr;
}

// Links node into parent after after (first when after is null).
void InsertAfter(TTreeNodeT3D *parent, TTreeNodeT3D *after, TTreeNodeT3D *node) {
    // link refers to the pointer that now leads to after's successor, or to the first child, so
    // one assignment splices node in for both cases. LastChild becomes node only when it equalled
    // after: that is true when after was last, and also when after is null and the parent has no
    // children.
    node->Parent = parent;
    TTreeNodeT3D *&link = after != nullptr ? after->Next : parent->FirstChild;
    node->Next = link;
    link = node;
    if (parent->LastChild == after) parent->LastChild = node;
}

// Builds a detached integer pair. AddName interns the name and SetInteger sets the value, and
// nothing links the pair into the tree until AddChild or InsertAfter is called.
TTreeNodeT3D *Pair(Document &d, const char *name, int32_t value) {
    TTreeNodeT3D *node = d.Tree.NewNode(nkInteger);
    node->NameIndex = d.Tree.AddName(name);
    SetInteger(node, value);
    return node;
}

// Each case is a named edit and the text that should then be saved. expected is built from
// kEditorMap with LF ends, and the test converts it with Crlf before comparing.
struct EditCase {
    const char *name;
    std::function<void(Document &)> edit;
    std::string expected; // of kEditorMap with CR LF line ends
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const EditCase &c, std::ostream *os) { *os << c.name; }

class KeptLayoutEdits : public testing::TestWithParam<EditCase> {};

// Each edit changes only its nodes' text, and the saved text reads back as the edited tree.
TEST_P(KeptLayoutEdits, ChangeOnlyTheirNodesAndReadBackAsTheEditedTree) {
    const EditCase &c = GetParam();
    // The map is parsed in its CR LF form, so every kept line in the saved text ends with CR LF.
    auto document = ParseText(Crlf(kEditorMap));
    ASSERT_NE(document->Tree.Root, nullptr) << document->Stats.Messages;
    c.edit(*document);
    const std::string saved = Kept(*document);
    EXPECT_EQ(saved, Crlf(c.expected));
    // Reparsing the saved text and diffing it against the edited tree checks that rewritten and
    // added text reads back to the same kinds and values. An empty difference string means the
    // trees are equal.
    auto again = ParseText(saved);
    ASSERT_NE(again->Tree.Root, nullptr) << again->Stats.Messages << saved;
    EXPECT_EQ(t3dtest::TreeDifference(document->Tree, document->Tree.Root, again->Tree, again->Tree.Root), "");
}

// kEditorMap with one line replaced by what follows.
std::string With(std::string_view line, std::string_view replacement) {
    // Only the first occurrence is replaced: "V=0" first occurs in the Pan line, so it edits Pan's
    // V. When the line is absent, a failure is recorded and the map is returned unchanged.
    std::string text = kEditorMap;
    const size_t at = text.find(line);
    if (at == std::string::npos) ADD_FAILURE() << "no line " << line;
    else text.replace(at, line.size(), replacement);
    return text;
}

// A changed value is written in the writer's short form while the rest of its line is kept: Tag =
// 5 becomes Tag=6, and -00008.000000 becomes -9.5. Case names become test names through the last
// lambda, so they must be unique and use only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeptLayoutEdits,
    testing::Values(
        EditCase{"IntegerValue", [](Document &d) { SetInteger(Find(d, d.Tree.Root, "LightBrightness"), 200); },
                 With("    LightBrightness=64\n", "    LightBrightness=200\n")},
        EditCase{"LooseEqualsPairIsWrittenAsTheWriterDoes",
                 [](Document &d) { SetInteger(Find(d, d.Tree.Root, "Tag"), 6); }, With("Tag = 5", "Tag=6")},
        EditCase{"GroupMemberKeepsItsNeighboursPadding",
                 [](Document &d) { *Find(d, d.Tree.Root, "Y")->Value.Float = -9.5; },
                 With("Y=-00008.000000", "Y=-9.5")},
        EditCase{"VectorComponent", [](Document &d) { Find(d, d.Tree.Root, "Origin")->Value.Vector[2] = 0.0; },
                 With("    Origin   +00128.000000,+00128.000000,-00128.000000\n", "    Origin   128.0,128.0,0.0\n")},
        EditCase{"StringByAnotherSlot",
                 [](Document &d) { Find(d, d.Tree.Root, "Tag2")->Value.Integer = d.Tree.AddName("\"Torch\""); },
                 With("\"Lamp\"", "\"Torch\"")},
        EditCase{"BeginLinePairRenamedValue",
                 [](Document &d) {
                     // The Begin-line pair Name holds its value text as a name-table slot, so
                     // pointing it at a new slot changes only that value on the Begin line.
                     Find(d, d.Tree.Root, "Name")->Value.Integer = d.Tree.AddName("Light4");
                 },
                 With("Name=Light3", "Name=Light4")},
        EditCase{"ListMember", [](Document &d) { SetInteger(Find(d, d.Tree.Root, "V"), 7); }, With("V=0", "V=7")},
        EditCase{"SlotTextReplacedByAPlugin",
                 [](Document &d) {
                     // FindName gives the slot where Light is stored, and writing Names[slot]
                     // directly changes the text for every node using that slot. Here that is only
                     // the Class value, because Light3 and LightBrightness are separate texts.
                     const int32_t slot = d.Tree.FindName("Light");
                     d.Tree.Names[slot] = "Spotlight";
                 },
                 With("Class=Light ", "Class=Spotlight ")},
        EditCase{"PairAddedAtTheEndOfABlock",
                 [](Document &d) {
                     // The root's first child is the actor block.
                     TTreeNodeT3D *actor = d.Tree.Root->FirstChild;
                     // The added pair is written after the block's last kept line in the writer's
                     // own layout, eight spaces at this depth, rather than in the file's tab or
                     // four-space indent.
                     AddChild(actor, Pair(d, "Radius", 8));
                 },
                 With("    Tag2=\"Lamp\"\n", "    Tag2=\"Lamp\"\n        Radius=8\n")},
        EditCase{"PairAddedBetweenTwo",
                 [](Document &d) {
                     TTreeNodeT3D *brightness = Find(d, d.Tree.Root, "LightBrightness");
                     // Because the new pair is inserted after LightBrightness, its line follows
                     // that line directly, before Tag.
                     InsertAfter(brightness->Parent, brightness, Pair(d, "Radius", 8));
                 },
                 With("    LightBrightness=64\n", "    LightBrightness=64\n        Radius=8\n")},
        EditCase{"BlockAddedWithItsPairsInItsBody",
                 [](Document &d) {
                     // A new block and its pair are both written in full, the Begin and End lines
                     // at four spaces and the pair at eight.
                     TTreeNodeT3D *block = d.Tree.NewNode(nkBlock);
                     block->NameIndex = d.Tree.AddName("Actor");
                     AddChild(block, Pair(d, "Radius", 8));
                     // Linking after the root's first child places the block between the actor and
                     // the brush, so its lines follow End Actor.
                     InsertAfter(d.Tree.Root, d.Tree.Root->FirstChild, block);
                 },
                 With("End Actor\n", "End Actor\n    Begin Actor\n        Radius=8\n    End Actor\n")},
        EditCase{"GroupMemberAdded",
                 [](Document &d) {
                     TTreeNodeT3D *location = Find(d, d.Tree.Root, "Location");
                     // A null after puts W first in the group, and AddChild puts U last. The kept
                     // members keep their padded numbers, and commas join the new ones.
                     InsertAfter(location, nullptr, Pair(d, "W", 1));
                     AddChild(location, Pair(d, "U", 2));
                 },
                 With("(X=+00016.500000,Y=-00008.000000,Z=+00128.250000)",
                      "(W=1,X=+00016.500000,Y=-00008.000000,Z=+00128.250000,U=2)")},
        EditCase{"PairRemoved", [](Document &d) { Remove(Find(d, d.Tree.Root, "LightBrightness")); },
                 With("    LightBrightness=64\n", "")},
        EditCase{"FirstBodyPairRemoved", [](Document &d) { Remove(Find(d, d.Tree.Root, "Location")); },
                 With("\tLocation=(X=+00016.500000,Y=-00008.000000,Z=+00128.250000)\n", "")},
        EditCase{"LastPairRemovedWithTheCommentBeforeIt", [](Document &d) { Remove(Find(d, d.Tree.Root, "Tag2")); },
                 With("  ; a note\n    Tag2=\"Lamp\"\n", "")},
        EditCase{"BlockRemoved", [](Document &d) { Remove(d.Tree.Root->FirstChild); },
                 With("Begin Actor Class=Light Name=Light3\n\tLocation=(X=+00016.500000,Y=-00008.000000,Z=+00128.250000)\n"
                      "    LightBrightness=64\n    Tag = 5\n  ; a note\n    Tag2=\"Lamp\"\nEnd Actor\n",
                      "")},
        EditCase{"BeginLinePairRemoved", [](Document &d) { Remove(Find(d, d.Tree.Root, "Class")); },
                 With("Begin Actor Class=Light Name=Light3", "Begin Actor Name=Light3")},
        EditCase{"GroupMembersRemoved",
                 [](Document &d) {
                     // Removing both outer members also drops their commas, so only Y remains,
                     // keeping its padded text.
                     Remove(Find(d, d.Tree.Root, "X"));
                     Remove(Find(d, d.Tree.Root, "Z"));
                 },
                 With("(X=+00016.500000,Y=-00008.000000,Z=+00128.250000)", "(Y=-00008.000000)")},
        EditCase{"BlocksSwapped",
                 [](Document &d) {
                     // Removing the actor and appending it moves it behind the brush. Being
                     // written anew, its numbers lose their padding, Tag loses its blanks and the
                     // note comment is dropped.
                     TTreeNodeT3D *actor = d.Tree.Root->FirstChild;
                     Remove(actor);
                     AddChild(d.Tree.Root, actor);
                 },
                 // The brush keeps its text; the actor moved behind it is written anew.
                 ";\n; exported by hand\nBegin Map\nBegin Brush Name=Brush0\n  Begin Polygon Flags=4\n"
                 "    Origin   +00128.000000,+00128.000000,-00128.000000\n    Pan      U=0 V=0\n"
                 "    Vertex 0 -64.000000 64.000000\n  End Polygon\nEnd Brush\n"
                 "    Begin Actor Class=Light Name=Light3\n        Location=(X=16.5,Y=-8.0,Z=128.25)\n"
                 "        LightBrightness=64\n        Tag=5\n        Tag2=\"Lamp\"\n    End Actor\n"
                 "End Map\ntrailing text after the map\n"}),
    [](const testing::TestParamInfo<EditCase> &param) { return std::string(param.param.name); });

} // namespace
