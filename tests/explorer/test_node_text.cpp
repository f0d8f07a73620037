// The explorer's node texts against the host's writer: the plug-in cannot
// link the writer, so it keeps its rules a second time, and here both must
// give the same bytes for every node of real and generated documents.
#include <gtest/gtest.h>

#include <QFile>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include "map_maker.h"
#include "node_text.h"
#include "parser.h"
#include "writer.h"

namespace {

std::unique_ptr<t3d::TParser> Parsed(const std::string &text) {
    auto parser = std::make_unique<t3d::TParser>();
    parser->LoadText(text);
    parser->Parse();
    return parser;
}

std::string WithoutLineEnd(std::string text) {
    // Drops every trailing space, CR and LF, so "X=16.5\r\n" becomes "X=16.5"; if the text is only
    // such characters, find_last_not_of gives npos, npos + 1 wraps to 0, and the whole string is
    // erased.
    text.erase(text.find_last_not_of(" \r\n") + 1);
    return text;
}

// Every node of the tree: its whole text, and for pairs the row text.
void ExpectSameTexts(t3d::TParser &parser, const char *document) {
    // ASSERT_NE here only returns from this helper; the parser's messages are printed to show why
    // no root was built.
    ASSERT_NE(parser.Tree.Root, nullptr) << document << "\n" << parser.Stats.Messages;
    size_t checked = 0;
    // An explicit stack walks the tree without recursion; siblings come off in reverse order,
    // which is harmless because each node is compared on its own.
    std::vector<const TTreeNodeT3D *> pending{parser.Tree.Root};
    while (!pending.empty()) {
        const TTreeNodeT3D *node = pending.back();
        pending.pop_back();
        for (const TTreeNodeT3D *child = node->FirstChild; child != nullptr; child = child->Next)
            pending.push_back(child);
        // The host writer's text is the reference: with no limit given, the explorer must give the
        // same bytes and must not report a cut.
        const std::string host = t3d::NodeText(parser.Tree, node).Text;
        const explorer::TWrittenText ours = explorer::WrittenText(parser.Tree, node);
        ASSERT_EQ(ours.Text, host) << document << ", node " << explorer::RowText(parser.Tree, node);
        EXPECT_FALSE(ours.Cut);
        // An unknown kind has no line of its own to compare with.
        if (node->Kind != nkBlock && node->Kind <= nkQuotedIdentifier) {
            ASSERT_EQ(explorer::PairText(parser.Tree, node), WithoutLineEnd(host)) << document;
        }
        ++checked;
    }
    // The count proves the walk reached every node through the FirstChild and Next links.
    EXPECT_EQ(checked, t3d::CountNodes(parser.Tree.Root)) << document;
}

} // namespace

TEST(NodeText, FloatsAsTheWriterWritesThem) {
    // Signed zero, values on both sides of the switch to large or tiny magnitudes, sums with
    // rounding residue, the largest, smallest and subnormal doubles, and both infinities.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  16.5,
                                  -8.0,
                                  128.25,
                                  0.0001,
                                  0.00001,
                                  1e15,
                                  1e16,
                                  -2.5e20,
                                  0.1 + 0.2,
                                  1.0 / 3.0,
                                  2.0 / 3.0,
                                  0.868243,
                                  999999999999999.9,
                                  9.9999999999999995,
                                  123456789012345678.0,
                                  DBL_MAX,
                                  -DBL_MAX,
                                  DBL_MIN,
                                  std::numeric_limits<double>::denorm_min(),
                                  1e-300,
                                  5e-324,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity()};
    // And doubles of every size, from random bit patterns.
    std::mt19937_64 random(20240611);
    // Each pass adds up to two values, so the list can end at 20001; a random bit pattern is kept
    // only when finite, and the coordinate spans -1000.000 to 1000.000 (random() % 2000001 gives
    // 0..2000000, minus 1000000, divided by 1000).
    while (values.size() < 20000) {
        const uint64_t bits = random();
        double value;
        // memcpy reinterprets the 64 bits as a double without breaking aliasing rules.
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value)) values.push_back(value);
        values.push_back(double(int64_t(random() % 2000001) - 1000000) / 1000.0); // editor-like coordinates
    }
    for (double value : values) ASSERT_EQ(explorer::FloatText(value), t3d::FormatFloat(value)) << value;
    // Fixed samples of the format: the sign of zero kept, no exponent even for -2.5e20, and a ".0"
    // on whole numbers.
    EXPECT_EQ(explorer::FloatText(-0.0), "-0.0");
    EXPECT_EQ(explorer::FloatText(0.00001), "0.00001");
    EXPECT_EQ(explorer::FloatText(-2.5e20), "-250000000000000000000.0");
}

TEST(NodeText, EveryNodeOfGeneratedAndSampleDocuments) {
    auto generated = Parsed(explorer_test::MakeMap(25));
    ExpectSameTexts(*generated, "generated map");

    QFile sample(QStringLiteral(EXPLORER_SAMPLES_DIR "/lamp_room.t3d"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    auto lamp = Parsed(sample.readAll().toStdString());
    ExpectSameTexts(*lamp, "lamp_room.t3d");
}

TEST(NodeText, EveryNodeOfTheCorpusMap) {
    QFile file(QStringLiteral(EXPLORER_CORPUS_DIR "/t3d/hogsy_cave_test.t3d"));
    // Without the corpus folder the test is reported as skipped, not failed.
    if (!file.open(QIODevice::ReadOnly)) GTEST_SKIP() << "corpus not found at " EXPLORER_CORPUS_DIR;
    auto parser = Parsed(file.readAll().toStdString());
    ExpectSameTexts(*parser, "hogsy_cave_test.t3d");
}

// Trees no parser makes: empty and out-of-range slots, a boolean of 1 (not
// 666), an unknown kind byte with children, a block inside a group.
TEST(NodeText, OddTreesAsTheWriterWritesThem) {
    // The tree is built by hand inside a parser because ExpectSameTexts takes a parser.
    auto parser = std::make_unique<t3d::TParser>();
    t3d::ParseTree &tree = parser->Tree;
    TTreeNodeT3D *root = tree.NewNode(nkBlock);
    root->NameIndex = tree.AddName("Map");
    tree.Root = root;
    // Makes a node of the given kind, names it, appends it under parent and returns it so its
    // value can be set.
    auto pair = [&](uint8_t kind, const char *name, TTreeNodeT3D *parent) {
        TTreeNodeT3D *node = tree.NewNode(kind);
        node->NameIndex = tree.AddName(name);
        t3d::AddChild(parent, node);
        return node;
    };
    t3d::SetBoolean(pair(nkBoolean, "bOne", root), 1);
    // The raw integer is written directly, bypassing SetBoolean, so the row below must read false.
    pair(nkBoolean, "bRaw1", root)->Value.Integer = 1; // not 666: false
    pair(nkIdentifier, "EmptySlot", root)->Value.Integer = tree.FindName("never stored");
    // The value index lies past the last name slot.
    pair(nkString, "OutOfRange", root)->Value.Integer = T3D_NAME_SLOTS + 5;
    // The most negative 32-bit integer, whose negation does not fit in the type.
    t3d::SetInteger(pair(nkInteger, "Min", root), INT32_MIN);
    // Kind 42 is unknown, yet the walk still visits its child through FirstChild.
    TTreeNodeT3D *unknown = pair(42, "Strange", root);
    t3d::SetInteger(pair(nkInteger, "Inside", unknown), 7);
    TTreeNodeT3D *group = pair(nkGroup, "G", root);
    TTreeNodeT3D *inner = pair(nkBlock, "Inner", group);
    pair(nkFloat, "F", inner);
    // The float is set after the node is attached, reaching it as inner's LastChild.
    tree.SetFloat(inner->LastChild, 0.5);
    pair(nkList, "EmptyList", root);
    pair(nkGroup, "EmptyGroup", root);
    TTreeNodeT3D *nameless = tree.NewNode(nkInteger);
    // A negative name index, so this node has no stored name.
    nameless->NameIndex = -3;
    t3d::AddChild(root, nameless);

    ExpectSameTexts(*parser, "odd tree");
    EXPECT_EQ(explorer::RowText(tree, root->FirstChild), "bOne=true");
    EXPECT_EQ(explorer::RowText(tree, root->FirstChild->Next), "bRaw1=false");
}

TEST(NodeText, RowsValuesAndSummaries) {
    // Line ends are CR/LF, and the Origin numbers are zero-padded with explicit signs.
    auto parser = Parsed("Begin Map\r\n"
                         "Begin Actor Class=Light Name=Light3\r\n"
                         "    Location=(X=16.5,Y=-8.0,Z=128.25)\r\n"
                         "    bHidden=true\r\n"
                         "End Actor\r\n"
                         "Begin Brush Name=Brush\r\n"
                         "Begin Polygon Flags=4\r\n"
                         "Origin   +00128.000000,+00128.000000,-00128.000000\r\n"
                         "Pan      U=0 V=0\r\n"
                         "End Polygon\r\n"
                         "End Brush\r\n"
                         "End Map\r\n");
    const t3d::ParseTree &tree = parser->Tree;
    const TTreeNodeT3D *actor = tree.Root->FirstChild;
    // The actor's first two children are its Class and Name pairs, so Location is the third.
    const TTreeNodeT3D *location = actor->FirstChild->Next->Next;
    const TTreeNodeT3D *brush = actor->Next;
    const TTreeNodeT3D *polygon = brush->LastChild;
    // The polygon's first child is its Flags pair, so Origin is the second.
    const TTreeNodeT3D *origin = polygon->FirstChild->Next;
    const TTreeNodeT3D *pan = origin->Next;

    struct Case {
        const TTreeNodeT3D *Node;
        const char *Row, *Value, *Kind;
    } cases[] = {
        {tree.Root, "Map", "", "Block"},
        {actor, "Actor  Class=Light Name=Light3", "", "Block"},
        {brush, "Brush  Name=Brush", "", "Block"},
        {polygon, "Polygon", "", "Block"},
        {location, "Location=(X=16.5,Y=-8.0,Z=128.25)", "(X=16.5,Y=-8.0,Z=128.25)", "Group"},
        {location->FirstChild, "X=16.5", "16.5", "Float"},
        {location->Next, "bHidden=true", "true", "Boolean"},
        {origin, "Origin   128.0,128.0,-128.0", "128.0, 128.0, -128.0", "Vector"},
        {pan, "Pan   U=0 V=0", "U=0 V=0", "Property list"},
        {polygon->FirstChild, "Flags=4", "4", "Integer"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(explorer::RowText(tree, c.Node), c.Row);
        EXPECT_EQ(explorer::ValueText(tree, c.Node), c.Value) << c.Row;
        EXPECT_EQ(explorer::KindName(c.Node->Kind), c.Kind) << c.Row;
    }
    // Unlike ValueText, PairValueText keeps the three spaces that separate the name from its
    // values.
    EXPECT_EQ(explorer::PairValueText(tree, pan), "   U=0 V=0");
}

TEST(NodeText, TextCutAtTheLimit) {
    // 200 actors give a root text far longer than the 1000-byte limit below.
    auto parser = Parsed(explorer_test::MakeMap(200));
    const std::string whole = t3d::NodeText(parser->Tree, parser->Tree.Root).Text;
    const explorer::TWrittenText cut = explorer::WrittenText(parser->Tree, parser->Tree.Root, 1000);
    EXPECT_TRUE(cut.Cut);
    EXPECT_GE(cut.Text.size(), 1000u);
    // The upper bound leaves room for the one node that crossed the limit to finish its text.
    EXPECT_LT(cut.Text.size(), 1200u); // stops after the node that passed the limit
    // compare returns 0 only when the cut text matches the start of the whole text.
    EXPECT_EQ(whole.compare(0, cut.Text.size(), cut.Text), 0) << "not a prefix of the whole text";

    // A limit the text reaches only with its last line is no cut.
    const explorer::TWrittenText exact = explorer::WrittenText(parser->Tree, parser->Tree.Root, whole.size());
    EXPECT_FALSE(exact.Cut);
    EXPECT_EQ(exact.Text, whole);
}
