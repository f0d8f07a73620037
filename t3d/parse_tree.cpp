#include "parse_tree.h"

#include "huge_buffer.h"
#include "source_text.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

using corvane::HugeBuffer;
using t3d::ReadRecord;

struct TParseTreeStorage {
    // Bump allocator: big chunks, handed out in small aligned pieces, freed all at once.
    struct Arena {
        // Chunks grow from small to large, so a small document costs little; the
        // large ones ask for huge pages, since faulting in a big tree 4 KiB at a
        // time costs more than building it.
        static constexpr std::size_t kFirstChunk = std::size_t(1) << 14;
        static constexpr std::size_t kLargestChunk = std::size_t(1) << 22;
        std::vector<HugeBuffer> chunks;
        std::size_t current = 0; // the chunk cursor points into; later ones are spares after a rewind
        std::size_t nextChunk = kFirstChunk;
        unsigned char *cursor = nullptr;
        std::size_t left = 0;
        std::size_t used = 0;
        std::size_t made = 0; // chunks allocated so far: a change means the address ranges changed

        // align is a power of two.
        static std::size_t Pad(const unsigned char *at, std::size_t align) {
            return (std::size_t(0) - reinterpret_cast<std::uintptr_t>(at)) & (align - 1);
        }
        void *Take(std::size_t bytes, std::size_t align) {
            std::size_t pad = Pad(cursor, align);
            if (cursor == nullptr || pad + bytes > left) {
                const std::size_t next = cursor == nullptr ? 0 : current + 1;
                if (next < chunks.size() && chunks[next].Size() >= bytes + align) {
                    // A chunk given back by a rewind: its pages are already there.
                } else {
                    chunks.erase(chunks.begin() + std::ptrdiff_t(std::min(next, chunks.size())), chunks.end());
                    std::size_t size = bytes + align > nextChunk ? bytes + align : nextChunk;
                    if (nextChunk < kLargestChunk) nextChunk *= 2;
                    chunks.emplace_back(size);
                    ++made;
                }
                current = next;
                cursor = chunks[current].Data();
                left = chunks[current].Size();
                pad = Pad(cursor, align);
            }
            void *p = cursor + pad;
            cursor += pad + bytes;
            left -= pad + bytes;
            used += bytes;
            return p;
        }
        t3d::ParseTree::NodeMark Mark() const { return {current, cursor, left, used}; }
        // Back to mark: what was taken since is free again; the chunks stay for reuse.
        void Rewind(const t3d::ParseTree::NodeMark &mark) {
            current = mark.chunk;
            cursor = mark.cursor;
            left = mark.left;
            used = mark.used;
        }
        void Reset() {
            chunks.clear();
            current = 0;
            cursor = nullptr;
            left = 0;
            used = 0;
            nextChunk = kFirstChunk;
        }
    };

    // Texts kept for a node beside its value: its value texts, or that it is a text line.
    struct NodeTexts {
        std::array<int32_t, 3> slots{-1, -1, -1};
        bool textLine = false;
    };

    Arena nodes; // nodes, each followed by its ReadRecord (unless readsKept is off), and value blocks
    bool readsKept = true;
    // (block, its last Begin-line pair) in creation order; sorted by block once parsed.
    std::vector<std::pair<const TTreeNodeT3D *, const TTreeNodeT3D *>> beginLines;
    bool beginLinesSorted = true;
    std::unordered_map<const TTreeNodeT3D *, NodeTexts> nodeTexts;

    void DropNodeNotes() {
        beginLines.clear();
        beginLinesSorted = true;
        nodeTexts.clear();
        source.reset();
        chunkRanges.clear();
    }
    Arena texts; // name table texts
    uint32_t lengths[T3D_NAME_SLOTS] = {};
    std::vector<int32_t> usedSlots; // lets Clear() skip the sweep for small documents
    std::vector<const char *> slotTexts; // the text each used slot was given, beside usedSlots
    std::vector<bool> replaced;          // slots whose text was replaced after they were filled
    std::size_t nameCount = 0;

    std::unique_ptr<t3d::SourceText> source; // the text the nodes were read from
    // The node chunks, sorted by address: a node pointer inside one was made here.
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> chunkRanges;
};

namespace t3d {

uint32_t ElfHash(std::string_view text) {
    uint32_t h = 0;
    for (unsigned char b : text) {
        h = (h << 4) + b;
        uint32_t g = h & 0xF0000000u;
        if (g != 0) h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

} // namespace t3d

namespace t3d {

ParseTree::ParseTree() : TParseTreeT3D{} { Storage = new TParseTreeStorage{}; }

ParseTree::~ParseTree() { delete Storage; }

void ParseTree::Swap(ParseTree &other) noexcept {
    std::swap(Root, other.Root);
    std::swap(Selected, other.Selected);
    std::swap_ranges(std::begin(Names), std::end(Names), std::begin(other.Names));
    std::swap(Storage, other.Storage);
}

void ParseTree::Clear() {
    Root = nullptr;
    Selected = nullptr;
    TParseTreeStorage &s = *Storage;
    if (s.usedSlots.size() < T3D_NAME_SLOTS / 8) {
        for (int32_t slot : s.usedSlots) {
            Names[slot] = nullptr;
            s.lengths[slot] = 0;
        }
    } else {
        std::memset(Names, 0, sizeof Names);
        std::memset(s.lengths, 0, sizeof s.lengths);
    }
    s.usedSlots.clear();
    s.slotTexts.clear();
    s.replaced.clear();
    s.nameCount = 0;
    s.nodes.Reset();
    s.texts.Reset();
    s.DropNodeNotes();
}

int32_t ParseTree::FindName(std::string_view text) const {
    const TParseTreeStorage &s = *Storage;
    uint32_t slot = t3d::ElfHash(text) & (T3D_NAME_SLOTS - 1);
    // At most one full lap: a full table without the text must not loop forever.
    for (uint32_t probes = 0; probes < T3D_NAME_SLOTS; ++probes) {
        const char *stored = Names[slot];
        if (stored == nullptr) return int32_t(slot);
        if (s.lengths[slot] == text.size() && std::memcmp(stored, text.data(), text.size()) == 0)
            return int32_t(slot);
        slot = (slot + 1) & (T3D_NAME_SLOTS - 1);
    }
    return -1;
}

int32_t ParseTree::AddName(std::string_view text) {
    int32_t slot = FindName(text);
    if (slot < 0 || Names[slot] != nullptr) return slot;
    TParseTreeStorage &s = *Storage;
    char *copy = static_cast<char *>(s.texts.Take(text.size() + 1, 1));
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    Names[slot] = copy;
    s.lengths[slot] = uint32_t(text.size());
    s.usedSlots.push_back(slot);
    s.slotTexts.push_back(copy);
    ++s.nameCount;
    return slot;
}

std::string_view ParseTree::Name(int32_t slot) const {
    if (slot < 0 || slot >= T3D_NAME_SLOTS || Names[slot] == nullptr) return {};
    const char *text = Names[slot];
    const uint32_t length = Storage->lengths[slot];
    // A slot filled by a plug-in has no length noted here.
    return {text, length != 0 || text[0] == '\0' ? length : std::strlen(text)};
}

std::size_t ParseTree::NameCount() const { return Storage->nameCount; }

bool ParseTree::AddNamesOf(const ParseTree &other) {
    const TParseTreeStorage &theirs = *other.Storage;
    if (NameCount() + theirs.usedSlots.size() > T3D_NAME_SLOTS) {
        size_t missing = 0;
        for (int32_t slot : theirs.usedSlots) {
            const int32_t mine = FindName(other.Name(slot));
            missing += mine < 0 || Names[mine] == nullptr ? 1 : 0;
        }
        if (NameCount() + missing > T3D_NAME_SLOTS) return false;
    }
    for (int32_t slot : theirs.usedSlots) AddName(other.Name(slot));
    return true;
}

// Each node is followed by its read record: a node pointer finds its record
// without a look-up table.
static_assert(sizeof(TTreeNodeT3D) % alignof(ReadRecord) == 0, "the record follows the node");
constexpr uint32_t kNotRead = UINT32_MAX;

TTreeNodeT3D *ParseTree::NewNode(uint8_t kind) {
    TParseTreeStorage &s = *Storage;
    const std::size_t made = s.nodes.made;
    void *p = s.nodes.Take(sizeof(TTreeNodeT3D) + (s.readsKept ? sizeof(ReadRecord) : 0), alignof(TTreeNodeT3D));
    if (s.nodes.made != made) s.chunkRanges.clear();
    auto *node = new (p) TTreeNodeT3D{};
    node->Kind = kind;
    if (s.readsKept) new (node + 1) ReadRecord{kNotRead, kNotRead, 0};
    return node;
}

bool ParseTree::KeepReads(bool keep) {
    TParseTreeStorage &s = *Storage;
    if (s.nodes.used != 0) return s.readsKept == keep; // the nodes made so far have their layout
    s.readsKept = keep;
    return true;
}

void ParseTree::DropNodes() {
    Root = nullptr;
    Selected = nullptr;
    Storage->nodes.Reset();
    Storage->DropNodeNotes();
}

ParseTree::NodeMark ParseTree::MarkNodes() const { return Storage->nodes.Mark(); }

void ParseTree::DropNodesMadeSince(const NodeMark &mark) { Storage->nodes.Rewind(mark); }

void ParseTree::SetBeginLinePairs(const TTreeNodeT3D *block, const TTreeNodeT3D *last) {
    auto &lines = Storage->beginLines;
    if (!lines.empty() && Storage->beginLinesSorted && std::less<>()(block, lines.back().first))
        Storage->beginLinesSorted = false;
    lines.emplace_back(block, last);
}

void ParseTree::IndexBeginLinePairs() {
    auto &lines = Storage->beginLines;
    if (!Storage->beginLinesSorted) {
        std::sort(lines.begin(), lines.end(),
                  [](const auto &a, const auto &b) { return std::less<>()(a.first, b.first); });
        Storage->beginLinesSorted = true;
    }
}

const TTreeNodeT3D *ParseTree::LastBeginLinePair(const TTreeNodeT3D *block) const {
    const auto &lines = Storage->beginLines;
    if (lines.empty()) return nullptr;
    if (!Storage->beginLinesSorted) {
        for (const auto &entry : lines)
            if (entry.first == block) return entry.second;
        return nullptr;
    }
    auto it = std::lower_bound(lines.begin(), lines.end(), block,
                               [](const auto &entry, const TTreeNodeT3D *b) { return std::less<>()(entry.first, b); });
    return it != lines.end() && it->first == block ? it->second : nullptr;
}

void ParseTree::SetValueText(const TTreeNodeT3D *node, int index, int32_t slot) {
    if (index >= 0 && index < 3) Storage->nodeTexts[node].slots[size_t(index)] = slot;
}

int32_t ParseTree::ValueTextSlot(const TTreeNodeT3D *node, int index) const {
    if (index < 0 || index >= 3 || Storage->nodeTexts.empty()) return -1;
    auto it = Storage->nodeTexts.find(node);
    return it == Storage->nodeTexts.end() ? -1 : it->second.slots[size_t(index)];
}

void ParseTree::MarkTextLine(const TTreeNodeT3D *node) { Storage->nodeTexts[node].textLine = true; }

bool ParseTree::IsTextLine(const TTreeNodeT3D *node) const {
    if (Storage->nodeTexts.empty()) return false;
    auto it = Storage->nodeTexts.find(node);
    return it != Storage->nodeTexts.end() && it->second.textLine;
}

bool ParseTree::HasValueTexts() const { return !Storage->nodeTexts.empty(); }

std::size_t ParseTree::MemoryUsed() const {
    const TParseTreeStorage &s = *Storage;
    return s.nodes.used + s.texts.used;
}

void ParseTree::SetFloat(TTreeNodeT3D *node, double v) {
    auto *block = static_cast<double *>(Storage->nodes.Take(sizeof(double), alignof(double)));
    *block = v;
    node->Value.Float = block;
}

void ParseTree::SetVector(TTreeNodeT3D *node, double x, double y, double z) {
    auto *block = static_cast<double *>(Storage->nodes.Take(3 * sizeof(double), alignof(double)));
    block[0] = x;
    block[1] = y;
    block[2] = z;
    node->Value.Vector = block;
}

void ParseTree::KeepSource(SourceText &&source) { Storage->source = std::make_unique<SourceText>(std::move(source)); }

const SourceText *ParseTree::Source() const { return Storage->source.get(); }

void ParseTree::NoteRead(TTreeNodeT3D *node, std::size_t start, std::size_t end) {
    if (end >= kNotRead || !Storage->readsKept) return; // offsets beyond 32 bits: the node is taken as not read
    *reinterpret_cast<ReadRecord *>(node + 1) = ReadRecord{uint32_t(start), uint32_t(end), NodeDigest(node)};
}

void ParseTree::IndexRecords() const {
    auto &ranges = Storage->chunkRanges;
    if (!ranges.empty()) return;
    for (const HugeBuffer &chunk : Storage->nodes.chunks) {
        const auto begin = reinterpret_cast<std::uintptr_t>(chunk.Data());
        ranges.emplace_back(begin, begin + chunk.Size());
    }
    std::sort(ranges.begin(), ranges.end());
}

const ReadRecord *ParseTree::RecordOf(const TTreeNodeT3D *node) const {
    if (!Storage->readsKept) return nullptr;
    IndexRecords();
    const auto &ranges = Storage->chunkRanges;
    const auto at = reinterpret_cast<std::uintptr_t>(node);
    auto it = std::upper_bound(ranges.begin(), ranges.end(), at,
                               [](std::uintptr_t p, const auto &range) { return p < range.first; });
    if (it == ranges.begin() || at >= std::prev(it)->second) return nullptr; // a node made elsewhere
    const auto *record = reinterpret_cast<const ReadRecord *>(node + 1);
    return record->Start == kNotRead ? nullptr : record;
}

bool ParseTree::FindReplacedSlots() const {
    TParseTreeStorage &s = *Storage;
    bool any = !s.replaced.empty();
    for (std::size_t i = 0; i < s.usedSlots.size(); ++i) {
        const int32_t slot = s.usedSlots[i];
        if (Names[slot] == s.slotTexts[i]) continue;
        if (s.replaced.empty()) s.replaced.assign(T3D_NAME_SLOTS, false);
        s.replaced[std::size_t(slot)] = true;
        s.slotTexts[i] = Names[slot];
        s.lengths[slot] = Names[slot] == nullptr ? 0 : uint32_t(std::strlen(Names[slot]));
        any = true;
    }
    return any;
}

bool ParseTree::SlotReplaced(int32_t slot) const {
    const auto &replaced = Storage->replaced;
    return slot >= 0 && slot < T3D_NAME_SLOTS && !replaced.empty() && replaced[std::size_t(slot)];
}

namespace {

uint64_t Mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 31);
}

uint64_t Bits(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

} // namespace

uint64_t NodeDigest(const TTreeNodeT3D *node) {
    uint64_t h = Mix(Mix(0, node->Kind), uint32_t(node->NameIndex));
    switch (node->Kind) {
    case nkBlock:
    case nkGroup:
    case nkList: break;
    case nkFloat: h = node->Value.Float == nullptr ? Mix(h, 1) : Mix(Mix(h, 2), Bits(*node->Value.Float)); break;
    case nkVector:
        if (node->Value.Vector == nullptr) return Mix(h, 1);
        for (int i = 0; i < 3; ++i) h = Mix(h, Bits(node->Value.Vector[i]));
        break;
    case nkInteger:
    case nkBoolean:
    case nkIdentifier:
    case nkString:
    case nkQuotedIdentifier: h = Mix(h, uint32_t(node->Value.Integer)); break;
    default: {
        uint64_t raw = 0;
        std::memcpy(&raw, &node->Value, sizeof node->Value);
        h = Mix(h, raw);
    }
    }
    return h;
}

bool AddChild(TTreeNodeT3D *parent, TTreeNodeT3D *child) {
    if (child == nullptr) return false;
    child->Parent = parent;
    if (parent->FirstChild == nullptr)
        parent->FirstChild = child;
    else
        parent->LastChild->Next = child;
    child->Next = nullptr;
    parent->LastChild = child;
    return true;
}

std::size_t CountNodes(const TTreeNodeT3D *node) {
    if (node == nullptr) return 0;
    // Walk without recursion: down to the first child, else to the next sibling
    // of the nearest ancestor that has one, never leaving the subtree.
    std::size_t count = 0;
    const TTreeNodeT3D *n = node;
    while (n != nullptr) {
        ++count;
        if (n->FirstChild != nullptr) {
            n = n->FirstChild;
            continue;
        }
        while (n != node && n->Next == nullptr) n = n->Parent;
        n = n == node ? nullptr : n->Next;
    }
    return count;
}

} // namespace t3d
