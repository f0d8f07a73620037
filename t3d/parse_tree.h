// The host's C++ view of the parse tree's records (plugin_api's
// include_parsetree.h, plain C and the same for every plug-in): the tree that
// owns its nodes and texts, the operations that build it, and what a node
// read from a file keeps of its text so that a save can keep the file's
// layout. Nothing here changes the records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "include_parsetree.h"

namespace t3d {

class SourceText;

// Where a node stood in the text it was read from, and what it read: Start
// and End are byte offsets of its first and past its last byte; Digest sums
// up its kind, name and value as read. A node not read from a text (made
// later, by the host or a plug-in) has none.
struct ReadRecord {
    uint32_t Start = 0;
    uint32_t End = 0;
    uint64_t Digest = 0;
};

// The digest ReadRecord keeps: kind, name slot and value (the doubles of a
// float or vector, not their addresses). Children are not part of it.
uint64_t NodeDigest(const TTreeNodeT3D *node);

// A TParseTreeT3D record that owns its nodes, value blocks and texts (in its
// Storage). Every tree the host hands to plug-ins is one of these; AsParseTree
// gives the view back from the record.
class ParseTree : public TParseTreeT3D {
public:
    ParseTree();
    ~ParseTree();
    ParseTree(const ParseTree &) = delete;
    ParseTree &operator=(const ParseTree &) = delete;

    // Exchanges two documents whole (records, texts and kept source); the
    // record addresses stay, so a pointer handed to plug-ins keeps working.
    void Swap(ParseTree &other) noexcept;

    /* Drops every node, empties every slot, resets Root and Selected, and
     * forgets the kept source. */
    void Clear();
    /* Slot holding text, or the empty slot where it would go; -1 when the
     * table is full and text is not in it. Changes nothing. */
    int32_t FindName(std::string_view text) const;
    /* Slot of text, storing it first if needed; -1 when the table is full. */
    int32_t AddName(std::string_view text);
    /* The text in slot; empty for an empty or invalid slot. A slot a plug-in
     * filled is read up to its NUL. */
    std::string_view Name(int32_t slot) const;
    /* Distinct texts stored. */
    size_t NameCount() const;
    /* Stores every text other's table holds that this one lacks; false, with
     * nothing stored, when they would not all fit. */
    bool AddNamesOf(const ParseTree &other);

    /* A new node with every field zero but Kind, owned by this tree. */
    TTreeNodeT3D *NewNode(uint8_t kind);
    /* Gives back every node made since the last Clear(); names stay. */
    void DropNodes();
    /* Where the next node would be made: DropNodesMadeSince(mark) gives back
     * every node and value block made after it, for a reader that keeps no
     * tree. Nodes made since must no longer be reachable from the tree. */
    struct NodeMark {
        std::size_t chunk = 0;
        unsigned char *cursor = nullptr;
        std::size_t left = 0, used = 0;
    };
    NodeMark MarkNodes() const;
    void DropNodesMadeSince(const NodeMark &mark);
    /* Bytes held by nodes, value blocks and texts. */
    size_t MemoryUsed() const;
    /* Value blocks live in the tree's arena, so the tree hands them out. */
    void SetFloat(TTreeNodeT3D *node, double v);
    void SetVector(TTreeNodeT3D *node, double x, double y, double z);

    /* How nodes were written, kept beside the records (plug-ins do not see it).
     * Begin-line pairs: block's first children, up to and with last, stood on
     * its Begin line and are written there again. A block without this entry
     * (one a plug-in made, say) is written with every pair in its body. */
    void SetBeginLinePairs(const TTreeNodeT3D *block, const TTreeNodeT3D *last);
    const TTreeNodeT3D *LastBeginLinePair(const TTreeNodeT3D *block) const;
    /* Sorts the Begin-line entries for quick look-ups; the parser calls it at the end. */
    void IndexBeginLinePairs();
    /* The text a float (index 0) or a vector component (0..2) had, kept for
     * values that no number text gives back (not-a-number, infinity). */
    void SetValueText(const TTreeNodeT3D *node, int index, int32_t slot);
    int32_t ValueTextSlot(const TTreeNodeT3D *node, int index) const; /* -1 for none */
    /* An nkIdentifier holding a whole property line as text: "Vertex 0 1.0 2.0"
     * is written as its name, blanks and the text, without "=". */
    void MarkTextLine(const TTreeNodeT3D *node);
    bool IsTextLine(const TTreeNodeT3D *node) const;
    /* True when some node has a kept text or is a text line. */
    bool HasValueTexts() const;

    // The text the document was read from, kept for a save that keeps its
    // layout; null when the tree was not read from a text.
    void KeepSource(SourceText &&source);
    const SourceText *Source() const;
    // Whether nodes keep what they read (NoteRead, RecordOf), on by default.
    // A tree only checked, never saved, turns it off: each node then takes
    // 48 bytes rather than 64. Changes only an empty tree (no node made since
    // the last Clear); false when it could not.
    bool KeepReads(bool keep);
    // Notes where node stood in the kept source and what it read (its digest now).
    void NoteRead(TTreeNodeT3D *node, size_t start, size_t end);
    // What node read, or null for a node that was not read from the source.
    const ReadRecord *RecordOf(const TTreeNodeT3D *node) const;
    // Prepares RecordOf for many look-ups after the tree is built.
    void IndexRecords() const;
    // Slots whose text a plug-in replaced since the document was read (their
    // cached lengths follow the new texts once asked). False for every slot
    // when nothing was replaced.
    bool SlotReplaced(int32_t slot) const;
    // Looks for replaced slot texts; true when some slot was replaced.
    bool FindReplacedSlots() const;
};

// The C++ view of a record: every TParseTreeT3D the host and its tools make is a ParseTree.
inline const ParseTree &AsParseTree(const TParseTreeT3D &tree) { return static_cast<const ParseTree &>(tree); }
inline ParseTree &AsParseTree(TParseTreeT3D &tree) { return static_cast<ParseTree &>(tree); }

// Node operations on the plain records.
/* Appends child as parent's last child; false (and no change) when child is null. */
bool AddChild(TTreeNodeT3D *parent, TTreeNodeT3D *child);
/* 666 when b is exactly 1, else 0. */
inline void SetBoolean(TTreeNodeT3D *node, uint8_t b) { node->Value.Integer = b == 1 ? T3D_BOOLEAN_TRUE : 0; }
inline void SetInteger(TTreeNodeT3D *node, int32_t v) { node->Value.Integer = v; }
inline int32_t AsInteger(const TTreeNodeT3D *node) { return node->Value.Integer; }
inline double AsFloat(const TTreeNodeT3D *node) { return *node->Value.Float; }
inline const double *AsVector(const TTreeNodeT3D *node) { return node->Value.Vector; }

/* The ELF hash of the System V object file format. */
uint32_t ElfHash(std::string_view text);
/* Nodes in the subtree under node, node included. */
size_t CountNodes(const TTreeNodeT3D *node);

} // namespace t3d
