/*
 * Tests the parse tree's building blocks. These are the name table (hashing, start slot,
 * interning, linear probing with wrap-around, the full-table result and Clear), the node setters
 * and child linking, and the record layout and in-place Swap that plug-ins rely on. Each test
 * builds its own ParseTree, so slots never carry over between tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "include_parsetree.h"
#include "t3d_test_util.h"

namespace {

using namespace t3d;
using t3dtest::TextForSlot;

// The start slot is the hash's low 18 bits: 0x47AB62 & 0x3FFFF = 240482, 0x5380 gives 21376 and
// 0x58 gives 88, since neither of the last two has a bit above bit 17.
TEST(NameTable, HashAndStartSlotOfKnownTexts) {
    EXPECT_EQ(t3d::ElfHash("Actor"), 0x47AB62u);
    EXPECT_EQ(t3d::ElfHash("Map"), 0x5380u);
    EXPECT_EQ(t3d::ElfHash("X"), 0x58u);
    auto tree = std::make_unique<t3d::ParseTree>();
    EXPECT_EQ(tree->AddName("Actor"), 240482);
    EXPECT_EQ(tree->AddName("Map"), 21376);
    EXPECT_EQ(tree->AddName("X"), 88);
}

TEST(NameTable, InternsOnceAndKeepsCase) {
    auto tree = std::make_unique<t3d::ParseTree>();
    // Lookup compares the exact text, so a repeat returns the same slot without a second entry,
    // while "actor" in lower case takes a slot of its own.
    int32_t a = tree->AddName("Actor");
    EXPECT_EQ(tree->AddName("Actor"), a);
    EXPECT_EQ(tree->NameCount(), 1u);
    int32_t lower = tree->AddName("actor");
    EXPECT_NE(lower, a);
    EXPECT_EQ(tree->Name(a), "Actor");
    EXPECT_EQ(tree->Name(lower), "actor");
    EXPECT_STREQ(tree->Names[a], "Actor"); // plug-ins read the raw slots
}

TEST(NameTable, CollisionsProbeLinearlyAndWrapAround) {
    auto tree = std::make_unique<t3d::ParseTree>();
    std::string first = TextForSlot(262143);
    // The first byte weighs 2^20 in the hash: changing it keeps the low 18 bits.
    std::string second = first;
    second[0] = char(second[0] ^ 0x04);
    ASSERT_EQ(t3d::ElfHash(first) & 0x3FFFF, 262143u);
    ASSERT_EQ(t3d::ElfHash(second) & 0x3FFFF, 262143u);
    // After first takes slot 262143 and second wraps to 0, third's probe skips both and reports
    // slot 1.
    EXPECT_EQ(tree->AddName(first), 262143);
    EXPECT_EQ(tree->AddName(second), 0); // slot 262143 is followed by slot 0
    EXPECT_EQ(tree->FindName(second), 0);
    std::string third = first;
    third[0] = char(third[0] ^ 0x08);
    EXPECT_EQ(tree->FindName(third), 1); // where it would go; nothing stored
    EXPECT_EQ(tree->NameCount(), 2u);
}

// When every slot holds a text, a new text's probe finds no free slot and both lookups give -1,
// while stored texts are still found. Clear empties every slot and the count, so Actor returns to
// its start slot.
TEST(NameTable, FullTableEndsTheProbe) {
    auto tree = std::make_unique<t3d::ParseTree>();
    for (uint32_t slot = 0; slot < T3D_NAME_SLOTS; ++slot) ASSERT_EQ(tree->AddName(TextForSlot(slot)), int32_t(slot));
    EXPECT_EQ(tree->NameCount(), size_t(T3D_NAME_SLOTS));
    EXPECT_EQ(tree->FindName("Actor"), -1);
    EXPECT_EQ(tree->AddName("Actor"), -1);
    EXPECT_EQ(tree->AddName(TextForSlot(7)), 7); // stored texts are still found
    tree->Clear();
    EXPECT_EQ(tree->NameCount(), 0u);
    EXPECT_EQ(tree->Names[7], nullptr);
    EXPECT_EQ(tree->AddName("Actor"), 240482);
}

TEST(TreeNode, BooleanEncodingAndSetters) {
    // SetBoolean stores 666 for 1 and 0 for any other value, including 2.
    TTreeNodeT3D node{};
    SetBoolean(&node, 1);
    EXPECT_EQ(AsInteger(&node), 666);
    SetBoolean(&node, 0);
    EXPECT_EQ(AsInteger(&node), 0);
    SetBoolean(&node, 2);
    EXPECT_EQ(AsInteger(&node), 0);

    auto tree = std::make_unique<t3d::ParseTree>();
    TTreeNodeT3D *f = tree->NewNode(nkFloat);
    tree->SetFloat(f, -8.5);
    EXPECT_EQ(AsFloat(f), -8.5);
    TTreeNodeT3D *v = tree->NewNode(nkVector);
    tree->SetVector(v, 1, 2, 3);
    EXPECT_EQ(AsVector(v)[0], 1);
    EXPECT_EQ(AsVector(v)[2], 3);
}

// AddChild refuses a null child and appends any other, keeping FirstChild, LastChild, Next and
// Parent in step. CountNodes counts a node together with its subtree.
TEST(TreeNode, AddChildKeepsOrderAndLinks) {
    auto tree = std::make_unique<t3d::ParseTree>();
    TTreeNodeT3D *parent = tree->NewNode(nkBlock);
    EXPECT_FALSE(AddChild(parent, nullptr));
    EXPECT_EQ(parent->FirstChild, nullptr);
    TTreeNodeT3D *a = tree->NewNode(nkInteger), *b = tree->NewNode(nkInteger), *c = tree->NewNode(nkInteger);
    for (TTreeNodeT3D *n : {a, b, c}) EXPECT_TRUE(AddChild(parent, n));
    EXPECT_EQ(parent->FirstChild, a);
    EXPECT_EQ(a->Next, b);
    EXPECT_EQ(b->Next, c);
    EXPECT_EQ(parent->LastChild, c);
    EXPECT_EQ(c->Next, nullptr);
    for (TTreeNodeT3D *n : {a, b, c}) EXPECT_EQ(n->Parent, parent);
    EXPECT_EQ(t3d::CountNodes(parent), 4u);
    EXPECT_EQ(t3d::CountNodes(b), 1u); // a subtree never counts its siblings
}

// Moving or resizing any field before these breaks the expected offsets; a new tree starts with
// null Root, Selected and name slots.
TEST(ParseTreeRecord, LayoutIsTheSharedOne) {
    // Plug-ins compiled elsewhere read these records directly.
    EXPECT_EQ(offsetof(TTreeNodeT3D, Next), 0u);
    EXPECT_EQ(offsetof(TTreeNodeT3D, Kind), 4 * sizeof(void *));
    EXPECT_EQ(offsetof(TTreeNodeT3D, NameIndex), 4 * sizeof(void *) + 4);
    EXPECT_EQ(offsetof(TParseTreeT3D, Names), 2 * sizeof(void *));
    auto tree = std::make_unique<t3d::ParseTree>();
    EXPECT_EQ(tree->Root, nullptr);
    EXPECT_EQ(tree->Selected, nullptr);
    EXPECT_EQ(tree->Names[0], nullptr);
    EXPECT_EQ(tree->Names[T3D_NAME_SLOTS - 1], nullptr);
}

} // namespace

namespace {

// A document built elsewhere moves into the tree plug-ins hold, whose address stays.
TEST(ParseTreeRecord, SwapExchangesWholeDocumentsInPlace) {
    auto shared = t3dtest::ParseText("Begin Map\r\nA=1\r\nEnd Map");
    auto loaded = t3dtest::ParseText("Begin Actor\r\nB=\"two\"\r\nEnd Actor");
    // The address is taken before Swap to show that the same record now holds the other document.
    // SavedText then reproduces each exchanged text, name slots included.
    const TParseTreeT3D *record = &shared->Tree;
    shared->Tree.Swap(loaded->Tree);
    EXPECT_EQ(&shared->Tree, record);
    ASSERT_NE(shared->Tree.Root, nullptr);
    EXPECT_EQ(shared->Tree.Name(shared->Tree.Root->NameIndex), "Actor");
    EXPECT_STREQ(shared->Tree.Names[shared->Tree.Root->FirstChild->Value.Integer], "\"two\"");
    EXPECT_EQ(t3d::SavedText(shared->Tree, shared->Tree.Root), "Begin Actor\r\nB=\"two\"\r\nEnd Actor");
    EXPECT_EQ(t3d::SavedText(loaded->Tree, loaded->Tree.Root), "Begin Map\r\nA=1\r\nEnd Map");
}

} // namespace
