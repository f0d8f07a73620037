#include "parser.h"

#include "read_ahead.h"
#include "scanner.h"
#include "text_bytes.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <thread>
#include <locale.h>
#include <vector>

namespace t3d {
namespace {

uint32_t MillisecondsSince(std::chrono::steady_clock::time_point start) {
    auto elapsed = std::chrono::steady_clock::now() - start;
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

std::string BaseName(const std::string &path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// The recursive descent over the scanner's tokens into a tree; each node
// notes where it stood in the source and what it read.
class Reader {
public:
    Reader(ParseTree &tree, TParserStats &stats, bool strict, const ProgressFn &onProgress)
        : Tree(tree), Stats(stats), Strict(strict), OnProgress(onProgress),
          Scanner([this](const std::string &message, uint8_t severity) { return AddMessage(message, severity); }) {}

    void Run(std::string_view text, size_t from, const std::string &encodingNote);
    // Reads the stretch of text ahead starts at as a block body, up to the End
    // that closes it, and notes in ahead where that is (read_ahead.h).
    void RunAhead(std::string_view text, ReadAhead &ahead);
    // Lets go of source's text some way behind the scanner as it reads.
    void ReleaseBehind(const SourceText *source) { Releasable = source; }
    // Keeps no tree: each block's nodes are given back once it ends.
    void KeepNoTree() { KeepTree = false; }
    // Takes over the stretches of aheads, from index next on, that other
    // threads read, where the scanner arrives at their Begin in a block body;
    // one no thread has claimed yet it claims and reads itself, unless told
    // to wait for the threads.
    void UseReadAheads(ReadAheads *aheads, size_t next, bool mayClaim = true) {
        Aheads = aheads;
        NextAhead = next;
        MayClaim = mayClaim;
        PassAheadsBefore(0);
    }

private:
    // Where the diagnostics stood before a tentative read, to take back what it reported.
    struct Checkpoint {
        size_t messages, diagnostics;
        int32_t errors, warnings;
    };

    uint8_t AddMessage(const std::string &message, uint8_t severity);
    bool ParseBlock(TTreeNodeT3D *parent, int nesting);
    bool ParseBody(TTreeNodeT3D *block, int nesting, int64_t beginLine, const TTreeNodeT3D **lastBeginLinePair);
    bool TakeOver(int nesting);
    void PassAheadsBefore(size_t offset);
    bool ParsePair(TTreeNodeT3D *parent, int nesting);
    bool ParseValue(TTreeNodeT3D *parent, std::string_view name, int nesting, size_t start);
    bool ParseGroup(TTreeNodeT3D *group, int nesting);
    bool ParseGroupItem(TTreeNodeT3D *group, int nesting);
    bool ParseProperty(TTreeNodeT3D *parent, int nesting);
    int ReadVector(double xyz[3], std::string_view texts[3]);
    bool ParseTextLine(TTreeNodeT3D *parent, std::string_view name, size_t from, int64_t line, size_t start);
    bool ConvertInteger(std::string_view text, int32_t *value);
    bool ConvertFloat(std::string_view text, double *value);
    // ConvertFloat of the token read last, from what the scanner gathered when it could.
    bool ConvertScannedFloat(double *value);
    bool ConvertDialectFloat(std::string_view text, double *value);
    bool Intern(std::string_view text, int32_t *slot);
    // Whether the intern cache holds text: interning it then changes nothing.
    bool InternCached(std::string_view text) const;
    bool TakeVectorLine();
    size_t TakeVectorLines();
    bool TakePlainPair();
    bool Error(const std::string &message);
    void Warn(uint8_t code, const std::string &message);
    bool IsKeyword(std::string_view text, std::string_view keyword) const;
    bool TakeKeyword(std::string_view keyword);
    Checkpoint Mark() const;
    void Restore(const Checkpoint &mark);
    bool CanNest(int nesting);
    void ReportRead();
    // A node of the document read: counted, and what it read noted.
    void Read(TTreeNodeT3D *node, size_t start, size_t end) {
        ++Stats.Nodes;
        Tree.NoteRead(node, start, end);
    }
    // Past the last byte of the token read last.
    size_t TokenEnd() const { return Scanner.TokenStart() + Scanner.TokenText().size(); }

    ParseTree &Tree;
    TParserStats &Stats;
    const bool Strict;
    const ProgressFn &OnProgress;
    TScanner Scanner;
    size_t LastReported = 0;
    const SourceText *Releasable = nullptr;
    size_t LastReleased = 0;
    static constexpr size_t kInternCacheSize = 1024;
    struct CachedName {
        const char *text = nullptr; // the name table's copy
        size_t length = 0;
        int32_t slot = -1;
    };
    std::vector<CachedName> InternCache = std::vector<CachedName>(kInternCacheSize); // by CacheIndex
    uint64_t CacheFills = 0;           // texts the cache has taken
    TScanner::KnownNames Known;        // names in the cache, as it stood at KnownFills
    uint64_t KnownFills = 0;
    bool KeepTree = true;
    ReadAheads *Aheads = nullptr;   // stretches other threads read, by offset
    size_t NextAhead = 0;           // the first of them not yet passed
    size_t AheadAt = SIZE_MAX;      // ... and its offset
    bool MayClaim = true;           // reads a stretch no thread has claimed itself
    const std::atomic<bool> *Stop = nullptr; // set when nobody will take this reader's stretch over
    int Deepest = 0;                // the deepest nesting reached
    size_t end_ = 0;          // past the last byte of the node read last
    uint8_t warningCode_ = 0; // code of the parser warning being reported
};

void Reader::Run(std::string_view text, size_t from, const std::string &encodingNote) {
    Scanner.Strict = Strict;
    Scanner.SetText(text, from);
    if (!encodingNote.empty()) {
        warningCode_ = wcEncoding;
        AddMessage(encodingNote, svScanWarning);
        warningCode_ = wcNone;
    }
    // All or nothing. A string cut short by a zero byte is reported but still
    // scanned as a string, so the parse can reach the end; it fails all the same.
    if (!ParseBlock(nullptr, 0) || Stats.Errors > 0) {
        Tree.DropNodes();
        Stats.Nodes = 0;
    } else {
        Tree.IndexBeginLinePairs();
        Tree.IndexRecords();
    }
}

namespace {

// The stretches after the first (read_ahead.h) of a text, and the threads
// that read them. Each thread takes the last stretch nobody has claimed yet,
// reads it, and goes on with the one before, until it meets a stretch the
// parse itself claimed on arriving at it: every stretch before that one is
// behind the parse already.
class AheadReaders {
public:
    AheadReaders() = default;
    AheadReaders(const AheadReaders &) = delete;
    AheadReaders &operator=(const AheadReaders &) = delete;
    ~AheadReaders() { Finish(); }

    ReadAheads *Stretches() { return &stretches_; }
    // False when the parse is to wait for every stretch rather than claim it.
    bool ParseClaims() const { return parseClaims_; }

    void Start(std::string_view text, size_t from, bool strict, const ReadAheadPlan &plan, const SourceText *source) {
        // The spare cores are counted once: the cuts and the threads agree.
        const unsigned readers = ReadersFor(plan, text.size() - std::min(from, text.size()));
        for (size_t start : StretchStarts(text, from, PartsFor(plan, readers))) {
            stretches_.push_back(std::make_unique<ReadAhead>());
            stretches_.back()->From = start;
        }
        // Every stretch is in place before any reader looks for the ones after its own.
        unclaimed_.store(stretches_.size(), std::memory_order_relaxed);
        const size_t threads = plan.TakenBy == ReadAheadPlan::Takers::ParseOnly
                                   ? 0
                                   : std::min<size_t>(readers - 1, stretches_.size());
        parseClaims_ = plan.TakenBy != ReadAheadPlan::Takers::ThreadsOnly;
        for (size_t t = 0; t < threads; ++t) {
            try {
                threads_.emplace_back([this, text, strict, source] { ReadStretches(text, strict, source); });
            } catch (const std::system_error &) {
                break; // no thread to be had: the parse reads what nobody claims
            }
        }
        if (threads_.empty()) parseClaims_ = true;
    }

    // Stops whatever is still being read: nobody takes it over any more.
    void Finish() {
        for (auto &ahead : stretches_) ahead->Cancelled.store(true, std::memory_order_relaxed);
        for (std::thread &thread : threads_) thread.join();
        threads_.clear();
    }

private:
    void ReadStretches(std::string_view text, bool strict, const SourceText *source) {
        for (;;) {
            size_t left = unclaimed_.load(std::memory_order_relaxed);
            do {
                if (left == 0) return;
            } while (!unclaimed_.compare_exchange_weak(left, left - 1, std::memory_order_relaxed));
            const size_t i = left - 1;
            ReadAhead &ahead = *stretches_[i];
            if (!ahead.ClaimAhead()) return;
            try {
                static const ProgressFn kNoProgress;
                ahead.Tree = std::make_unique<ParseTree>();
                ahead.Tree->KeepReads(false);
                Reader reader(*ahead.Tree, ahead.Stats, strict, kNoProgress);
                reader.KeepNoTree();
                reader.ReleaseBehind(source);
                reader.UseReadAheads(&stretches_, i + 1, false); // the stretches after it are claimed already
                reader.RunAhead(text, ahead);
            } catch (...) {
                ahead.Read = false; // read again by the reader that arrives at it
            }
            ahead.Done.store(true, std::memory_order_release);
            ahead.Done.notify_all();
        }
    }

    ReadAheads stretches_;
    std::atomic<size_t> unclaimed_{0}; // stretches [0, unclaimed_) are left for the threads to take
    std::vector<std::thread> threads_;
    bool parseClaims_ = true;
};

} // namespace

void Reader::RunAhead(std::string_view text, ReadAhead &ahead) {
    Scanner.Strict = Strict;
    Scanner.SetText(text, ahead.From);
    Stop = &ahead.Cancelled;
    LastReleased = ahead.From;
    LastReported = ahead.From;
    TTreeNodeT3D *body = Tree.NewNode(nkBlock);
    // It ends well at an End closing the body; whatever else stops it, the
    // reader arriving at its Begin goes on from there itself.
    const bool read = ParseBody(body, 0, -1, nullptr);
    ahead.Read = read && !ahead.Cancelled.load(std::memory_order_relaxed) && Scanner.Pending == tkIdentifier &&
                 IsKeyword(Scanner.TokenText(), "End");
    ahead.StopAt = Scanner.TokenStart();
    ahead.StopLine = Scanner.Line();
    ahead.Deepest = Deepest;
}

void ParseSource(SourceText source, ParseTree &tree, TParserStats &stats, bool strict, const ProgressFn &onProgress,
                 bool keepLayout, bool keepTree, const ReadAheadPlan &readAhead) {
    stats.Messages = "\r\n";
    stats.Diagnostics.clear();
    stats.Errors = 0;
    stats.Warnings = 0;
    stats.Nodes = 0;
    stats.StretchesTakenOver = 0;
    auto start = std::chrono::steady_clock::now();
    const std::string note = source.Decode(strict);
    if (!tree.KeepReads(keepLayout)) keepLayout = true; // a tree with nodes keeps its layout
    Reader reader(tree, stats, strict, onProgress);
    if (keepLayout) {
        tree.KeepSource(std::move(source));
        const SourceText &kept = *tree.Source();
        reader.Run(kept.Text(), kept.ScanFrom(), note);
    } else {
        // Diagnostics copy their source lines, so nothing needs the text afterwards.
        reader.ReleaseBehind(&source);
        AheadReaders aheads;
        if (!keepTree) {
            // Nothing is kept but counts, diagnostics and names, which add up:
            // other threads may read ahead.
            reader.KeepNoTree();
            aheads.Start(source.Text(), source.ScanFrom(), strict, readAhead, &source);
            reader.UseReadAheads(aheads.Stretches(), 0, aheads.ParseClaims());
        }
        reader.Run(source.Text(), source.ScanFrom(), note);
        aheads.Finish();
    }
    stats.ParseTime = MillisecondsSince(start);
}

bool TParser::Load(const std::string &fileName) {
    if (busy_) return false;
    busy_ = true;
    Tree.Clear();
    pending_ = SourceText();
    LoadError.clear();
    auto start = std::chrono::steady_clock::now();
    bool ok = KeepLayout ? SourceText::ReadFile(fileName, pending_, LoadError)
                         : SourceText::MapFile(fileName, pending_, LoadError);
    Stats.LoadTime = MillisecondsSince(start);
    if (ok) fileName_ = BaseName(fileName);
    busy_ = false;
    return ok;
}

bool TParser::LoadText(std::string_view text, const std::string &name) {
    if (busy_) return false;
    Tree.Clear();
    pending_ = SourceText::FromBytes(text);
    Stats.LoadTime = 0;
    fileName_ = name;
    return true;
}

void TParser::Parse(ProgressFn onProgress) {
    onProgress_ = std::move(onProgress);
    ParseSource(std::move(pending_), Tree, Stats, Strict, onProgress_, KeepLayout, KeepTree, ReadAhead);
    pending_ = SourceText();
}

uint8_t Reader::AddMessage(const std::string &message, uint8_t severity) {
    switch (severity) {
    case svParseError: ++Stats.Errors; break;
    case svParseWarning: ++Stats.Warnings; break;
    case svScanError: ++Stats.Errors; break;
    case svScanWarning: ++Stats.Warnings; break;
    default: break;
    }
    TDiagnostic d;
    d.Severity = severity;
    if (severity == svParseWarning) d.Warning = warningCode_;
    if (severity == svScanWarning) d.Warning = warningCode_ != wcNone ? warningCode_ : Scanner.WarningBeingReported();
    d.Message = message;
    d.ScanString = Scanner.TokenText();
    d.Line = Scanner.Line();
    size_t lineStart = 0;
    const size_t at = std::min(Scanner.TokenStart(), Scanner.Size());
    std::string_view line = Scanner.LineAt(at, &lineStart);
    d.Column = at - lineStart + 1;
    d.CaretAt = at - lineStart;
    // A very long line is shown as a window around the column.
    constexpr size_t kBefore = 100, kAfter = 60;
    if (line.size() > kBefore + kAfter) {
        const size_t from = d.CaretAt > kBefore ? d.CaretAt - kBefore : 0;
        d.SourceLine = std::string(line.substr(from, kBefore + kAfter));
        d.CaretAt -= from;
    } else {
        d.SourceLine = std::string(line);
    }
    Stats.Messages += MessageText(d);
    Stats.Diagnostics.push_back(std::move(d));
    return tkError;
}

bool Reader::Error(const std::string &message) {
    AddMessage(message, svParseError);
    return false;
}

void Reader::Warn(uint8_t code, const std::string &message) {
    warningCode_ = code;
    AddMessage(message, svParseWarning);
    warningCode_ = wcNone;
}

Reader::Checkpoint Reader::Mark() const {
    return {Stats.Messages.size(), Stats.Diagnostics.size(), Stats.Errors, Stats.Warnings};
}

void Reader::Restore(const Checkpoint &mark) {
    Stats.Messages.resize(mark.messages);
    Stats.Diagnostics.resize(mark.diagnostics);
    Stats.Errors = mark.errors;
    Stats.Warnings = mark.warnings;
}

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) { return corvane::sameWithoutCase(a, b); }

} // namespace

// Begin and End: exactly so in strict mode, in any case otherwise.
bool Reader::IsKeyword(std::string_view text, std::string_view keyword) const {
    // Most words are no keyword, and most of those differ in length or in
    // their first letter: one pass, folding case only where bytes differ.
    if (text.size() != keyword.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == keyword[i]) continue;
        if (Strict || corvane::lowerAscii(text[i]) != corvane::lowerAscii(keyword[i])) return false;
    }
    return true;
}

// Takes the next token and answers whether it is the keyword; a keyword in
// another case is taken with a warning.
bool Reader::TakeKeyword(std::string_view keyword) {
    Scanner.NextToken();
    const std::string_view text = Scanner.TokenText();
    if (text == keyword) return true;
    if (!IsKeyword(text, keyword)) return false;
    std::string message = "keyword \"";
    message.append(text).append("\" read as \"").append(keyword).append("\"");
    Warn(wcKeywordCase, message);
    return true;
}

namespace {

// Eight bytes of text from at on, the first in the lowest byte of a word on
// every machine (the digest and the compare below only need them the same way).
uint64_t Word8(const char *at) {
    uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
}
uint64_t Word4(const char *at) {
    uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
}

// The first and the last eight bytes of a text; shorter texts overlap, or are
// gathered byte by byte below four bytes. Together with the length they are
// the whole of any text up to 16 bytes.
struct Ends {
    uint64_t head = 0, tail = 0;
};
Ends EndsOf(std::string_view text) {
    const char *p = text.data();
    const size_t n = text.size();
    if (n >= 8) return {Word8(p), Word8(p + n - 8)};
    if (n >= 4) return {Word4(p) | Word4(p + n - 4) << 32, 0};
    uint64_t head = 0;
    for (size_t i = 0; i < n; ++i) head = head << 8 | uint8_t(p[i]);
    return {head, 0};
}

// A quick digest of a text from its length and its ends, for the intern
// cache. Only the top bits of a product depend on every bit of its factor
// (names such as TextureU and TextureV differ in their highest byte alone),
// so the digest is the top half.
uint32_t QuickDigest(std::string_view text, const Ends &ends) {
    const uint64_t h = (ends.head * 0x9E3779B97F4A7C15ull) ^ (ends.tail * 0xC2B2AE3D27D4EB4Full) ^
                       (text.size() * 0x165667B19E3779F9ull);
    return uint32_t(h >> 32);
}

// The intern cache's entry for a text: the digest's top bits.
template <size_t kCacheSize> size_t CacheIndex(std::string_view text, const Ends &ends) {
    static_assert(std::has_single_bit(kCacheSize), "the cache takes the digest's top bits");
    constexpr int kDropped = 32 - std::countr_zero(kCacheSize);
    return QuickDigest(text, ends) >> kDropped;
}

// Whether stored (as long as text) holds text's bytes, given text's ends.
bool SameBytes(const char *stored, std::string_view text, const Ends &ends) {
    const Ends storedEnds = EndsOf({stored, text.size()});
    if (storedEnds.head != ends.head || storedEnds.tail != ends.tail) return false;
    return text.size() <= 16 || std::memcmp(stored + 8, text.data() + 8, text.size() - 16) == 0;
}

} // namespace

bool Reader::InternCached(std::string_view text) const {
    const Ends ends = EndsOf(text);
    const CachedName &cached = InternCache[CacheIndex<kInternCacheSize>(text, ends)];
    return cached.text != nullptr && cached.length == text.size() && SameBytes(cached.text, text, ends);
}

bool Reader::Intern(std::string_view text, int32_t *slot) {
    // Texts repeat (property names, types, values such as "true"): the cache
    // spares most of them the name table's hash over every byte and its probing.
    const Ends ends = EndsOf(text);
    CachedName &cached = InternCache[CacheIndex<kInternCacheSize>(text, ends)];
    if (cached.text != nullptr && cached.length == text.size() && SameBytes(cached.text, text, ends)) {
        *slot = cached.slot;
        return true;
    }
    *slot = Tree.AddName(text);
    if (*slot >= 0) {
        cached = {Tree.Names[*slot], text.size(), *slot};
        ++CacheFills;
        return true;
    }
    return Error("name table full: the document has more than " + std::to_string(T3D_NAME_SLOTS) +
                 " distinct names and values");
}

// The one guard of the recursion: blocks and groups nest by descent, and
// nesting counts both, so no file can exhaust the stack.
bool Reader::CanNest(int nesting) {
    Deepest = std::max(Deepest, nesting);
    if (nesting < kMaxNesting) return true;
    return Error("blocks and groups nested deeper than " + std::to_string(kMaxNesting) + " levels");
}

void Reader::ReportRead() {
    // What stays mapped behind the scanner: enough for a look back over a
    // long line, small beside any file worth mapping.
    constexpr size_t kReleaseStep = size_t(512) << 10;
    if (Releasable != nullptr && Scanner.Position() - LastReleased >= 2 * kReleaseStep) {
        const size_t from = LastReleased;
        LastReleased = Scanner.Position() - kReleaseStep;
        Releasable->Release(from, LastReleased);
    }
    if (Scanner.Position() - LastReported >= 16384 && OnProgress) {
        OnProgress(std::to_string(Scanner.Position()) + " of " + std::to_string(Scanner.Size()) + " bytes read");
        LastReported = Scanner.Position();
    }
}

// block -> "Begin" Type { pair | block | property } "End" Type
// The pairs on the Begin line are noted, so that the writer puts them there again.
bool Reader::ParseBlock(TTreeNodeT3D *parent, int nesting) {
    if (!TakeKeyword("Begin")) return Error("\"Begin\" expected");
    const int64_t beginLine = Scanner.Line();
    const size_t start = Scanner.TokenStart();
    if (!Scanner.NextIsKind(tkIdentifier)) return Error("Entity type expected after \"Begin\"");
    if (!CanNest(nesting)) return false;
    TTreeNodeT3D *node = Tree.NewNode(nkBlock);
    const ParseTree::NodeMark children = Tree.MarkNodes();
    if (parent == nullptr) Tree.Root = node;
    if (!Intern(Scanner.TokenText(), &node->NameIndex)) return false;
    const std::string_view type = Tree.Name(node->NameIndex);
    if (type == "Actor") ReportRead();

    const TTreeNodeT3D *lastBeginLinePair = nullptr;
    if (!ParseBody(node, nesting, beginLine, &lastBeginLinePair)) return false;
    if (!TakeKeyword("End")) {
        Error("\"End " + std::string(type) + "\" expected but \"End\" not found");
        Stats.Diagnostics.back().BeginLine = beginLine;
        Stats.Diagnostics.back().BeginType = type;
        return false;
    }
    Scanner.NextToken();
    if (Scanner.TokenText() != type) {
        if (Strict || !EqualsIgnoringCase(Scanner.TokenText(), type)) {
            Error("\"" + std::string(type) + "\" expected after \"End\"");
            Stats.Diagnostics.back().BeginLine = beginLine;
            Stats.Diagnostics.back().BeginType = type;
            return false;
        }
        std::string message = "block type \"";
        message.append(Scanner.TokenText()).append("\" after \"End\" read as \"").append(type).append("\"");
        Warn(wcEndTypeCase, message);
    }
    end_ = TokenEnd();
    if (!KeepTree) {
        // Nothing below the block is reachable any more: its nodes are free
        // for the next block's, which then finds its pages already there.
        Tree.DropNodesMadeSince(children);
        node->FirstChild = node->LastChild = nullptr;
    } else if (lastBeginLinePair != nullptr) {
        Tree.SetBeginLinePairs(node, lastBeginLinePair);
    }
    Read(node, start, end_);
    if (parent != nullptr) AddChild(parent, node);
    return true;
}

// body -> { pair | block | property }, up to the End of its block
// The pairs on the block's Begin line (beginLine; -1 for a body read on its
// own) are noted: *lastBeginLinePair is the last of them.
bool Reader::ParseBody(TTreeNodeT3D *block, int nesting, int64_t beginLine, const TTreeNodeT3D **lastBeginLinePair) {
    bool onBeginLine = beginLine >= 0;
    for (;;) {
        if (!KeepTree && Scanner.AtLineEnd() && TakeVectorLines() != 0) onBeginLine = false;
        if (!Scanner.PeekIsKind(tkIdentifier)) break;
        if (Scanner.TokenStart() >= AheadAt && TakeOver(nesting)) {
            onBeginLine = false;
            continue;
        }
        if (Stop != nullptr && Stop->load(std::memory_order_relaxed)) return false;
        onBeginLine = onBeginLine && Scanner.Line() == beginLine;
        bool ok;
        if (Scanner.FollowedByEquals()) {
            ok = ParsePair(block, nesting);
            if (ok && onBeginLine) *lastBeginLinePair = block->LastChild;
        } else {
            if (onBeginLine && !Strict && !IsKeyword(Scanner.TokenText(), "End") &&
                !IsKeyword(Scanner.TokenText(), "Begin"))
                Warn(wcBeginLineWord, "\"" + std::string(Scanner.TokenText()) +
                                          "\" on the Begin line is not a pair: read as a property of the block");
            onBeginLine = false;
            if (IsKeyword(Scanner.TokenText(), "End")) break;
            if (IsKeyword(Scanner.TokenText(), "Begin")) ok = ParseBlock(block, nesting + 1);
            else ok = (!KeepTree && TakeVectorLine()) || ParseProperty(block, nesting);
        }
        if (!ok) return false;
    }
    return true;
}

// The next item of a body starts at or past the next stretch read ahead.
// When it is that stretch's Begin and the stretch was read well, its result
// is taken over and the scanner goes on at the End that closed it; else the
// stretch is read here as any text, as is one no thread has taken yet.
// Stretches passed by are told to stop.
bool Reader::TakeOver(int nesting) {
    const size_t at = Scanner.TokenStart();
    PassAheadsBefore(at);
    if (AheadAt != at) return false;
    ReadAhead &ahead = *(*Aheads)[NextAhead];
    ++NextAhead;
    PassAheadsBefore(at);
    if (MayClaim && ahead.ClaimHere()) return false;
    ahead.Done.wait(false, std::memory_order_acquire);
    // Its nesting counted from here, and its names added to this reader's,
    // must stay within the limits one reader would have met.
    if (!ahead.Read || nesting + ahead.Deepest >= kMaxNesting || !Tree.AddNamesOf(*ahead.Tree)) return false;
    const int64_t line = Scanner.Line();
    // Copied, not moved: the stretch's result stays as it was read, for a
    // reader that takes it over again once the reader that took it first
    // (the stretch before) is read again itself.
    for (const TDiagnostic &read : ahead.Stats.Diagnostics) {
        TDiagnostic d = read;
        d.Line += line;
        if (d.BeginLine >= 0) d.BeginLine += line;
        Stats.Messages += MessageText(d);
        Stats.Diagnostics.push_back(std::move(d));
    }
    Stats.Errors += ahead.Stats.Errors;
    Stats.Warnings += ahead.Stats.Warnings;
    Stats.Nodes += ahead.Stats.Nodes;
    Stats.StretchesTakenOver += 1 + ahead.Stats.StretchesTakenOver;
    Deepest = std::max(Deepest, nesting + ahead.Deepest);
    Scanner.ResumeAt(ahead.StopAt, line + ahead.StopLine);
    PassAheadsBefore(ahead.StopAt);
    return true;
}

void Reader::PassAheadsBefore(size_t offset) {
    if (Aheads == nullptr) return;
    while (NextAhead < Aheads->size() && (*Aheads)[NextAhead]->From < offset) {
        ReadAhead &passed = *(*Aheads)[NextAhead];
        passed.Cancelled.store(true, std::memory_order_relaxed);
        passed.ClaimHere(); // never to be started any more
        ++NextAhead;
    }
    AheadAt = NextAhead < Aheads->size() ? (*Aheads)[NextAhead]->From : SIZE_MAX;
}

// With no tree kept, the two items most common in a map taken in one step
// each, where ParseProperty and ParsePair would read them to the same end
// and nothing more: their names and texts are in the intern cache (interning
// them again changes nothing), and the scanner finds them in their plainest
// forms. False, with nothing taken, for anything else.
//
// A property whose name is held back: its vector.
bool Reader::TakeVectorLine() {
    TScanner::Found z;
    if (!Scanner.FindVectorAfterName(&z) || !InternCached(Scanner.TokenText())) return false;
    Scanner.TakeFound(z);
    ++Stats.Nodes; // as ParseProperty counts a vector it makes no node for
    end_ = TokenEnd();
    return true;
}

// Lines of a name and a vector, one after another from where the scanner
// stands, as ParseBody would read them item by item: none starts a stretch
// read ahead (the sweep stops before AheadAt), each passes a line end (so
// none is on a Begin line) and each name is in the intern cache. A reader
// asked to stop stops within a few thousand lines, and is told so by the
// next item.
size_t Reader::TakeVectorLines() {
    // Names once found in the cache stay there until it takes another text.
    if (KnownFills != CacheFills) {
        Known.count = 0;
        KnownFills = CacheFills;
    }
    constexpr size_t kSweep = 4096;
    size_t taken = 0, swept;
    do {
        if (Stop != nullptr && Stop->load(std::memory_order_relaxed)) break;
        swept = Scanner.TakeVectorLines(
            AheadAt, kSweep, Known,
            [](const void *reader, std::string_view name) {
                return static_cast<const Reader *>(reader)->InternCached(name);
            },
            this);
        taken += swept;
    } while (swept == kSweep);
    if (taken != 0) {
        Stats.Nodes += taken; // as ParseProperty counts a vector it makes no node for
        end_ = TokenEnd();
    }
    return taken;
}

// A pair whose name is held back, "=" right after it: "=" and its value.
bool Reader::TakePlainPair() {
    TScanner::Found value;
    if (!Scanner.FindPlainValue(&value) || !InternCached(Scanner.TokenText()) ||
        (value.kind == tkIdentifier && !InternCached(Scanner.TextOf(value))))
        return false;
    Scanner.TakeFound(value);
    ++Stats.Nodes; // as ParseValue counts a value it makes no node for
    end_ = TokenEnd();
    return true;
}

// pair -> Name "=" value
bool Reader::ParsePair(TTreeNodeT3D *parent, int nesting) {
    if (!KeepTree && TakePlainPair()) return true;
    if (!Scanner.NextIsKind(tkIdentifier)) return Error("Name-Value pair expected but no Name found");
    const std::string_view name = Scanner.TokenText();
    const size_t start = Scanner.TokenStart();
    if (!Scanner.NextIsKind(tkEquals)) return Error("\"=\" expected");
    return ParseValue(parent, name, nesting, start);
}

// value -> identifier | integer | float | quoted | boolean | string | group
bool Reader::ParseValue(TTreeNodeT3D *parent, std::string_view name, int nesting, size_t start) {
    Scanner.PeekIsKind(tkNone); // makes sure a token is held back
    uint8_t kind;
    int32_t integer = 0; // an integer's value, or a boolean's 0 or 1
    double number = 0;   // a float's value
    switch (Scanner.Pending) {
    case tkIdentifier: kind = nkIdentifier; break;
    case tkQuotedIdentifier: kind = nkQuotedIdentifier; break;
    case tkString: kind = nkString; break;
    case tkInteger: {
        const Checkpoint mark = Mark();
        if (ConvertInteger(Scanner.TokenText(), &integer)) {
            kind = nkInteger;
            break;
        }
        const std::string_view text = Scanner.TokenText();
        if (Strict || text.size() < 2) return false; // a lone sign is an error in any mode
        // Beyond 32 bits: the text is kept as it stands.
        Restore(mark);
        std::string message = "integer \"";
        message.append(text).append("\" beyond 32 bits kept as text");
        Warn(wcWideInteger, message);
        kind = nkIdentifier;
        break;
    }
    case tkFloat:
        kind = nkFloat;
        if (!ConvertScannedFloat(&number)) return false;
        break;
    case tkBoolean:
        kind = nkBoolean;
        integer = Scanner.TokenText() == "true" ? 1 : 0;
        break;
    case tkOpen: {
        TTreeNodeT3D *group = Tree.NewNode(nkGroup);
        if (!ParseGroup(group, nesting + 1)) return false;
        if (!Intern(name, &group->NameIndex)) return false;
        AddChild(parent, group);
        Read(group, start, end_);
        return true;
    }
    default:
        return Error("invalid symbol \"" + std::string(Scanner.TokenText()) + "\" after \"=\"");
    }
    Scanner.DropPeeked();
    end_ = TokenEnd();
    // Texts are interned, the value's before the name, whether or not a node
    // holds them: the name table's limit is the same either way.
    int32_t valueSlot = -1;
    const bool textValue = kind == nkIdentifier || kind == nkString || kind == nkQuotedIdentifier;
    if ((textValue || (kind == nkFloat && !std::isfinite(number))) && !Intern(Scanner.TokenText(), &valueSlot))
        return false;
    int32_t nameSlot;
    if (!Intern(name, &nameSlot)) return false;
    if (!KeepTree) {
        // With no tree kept, the node would only be dropped unseen when its
        // block ends: it is counted as Read counts it, without being made.
        ++Stats.Nodes;
        return true;
    }
    TTreeNodeT3D *node = Tree.NewNode(kind);
    node->NameIndex = nameSlot;
    switch (kind) {
    case nkInteger: SetInteger(node, integer); break;
    case nkBoolean: SetBoolean(node, uint8_t(integer)); break;
    case nkFloat:
        Tree.SetFloat(node, number);
        if (valueSlot >= 0) Tree.SetValueText(node, 0, valueSlot);
        break;
    default: node->Value.Integer = valueSlot; break; // the text of an identifier, string or quoted identifier
    }
    AddChild(parent, node);
    Read(node, start, end_);
    return true;
}

// group -> "(" item { "," item } ")"
// item  -> pair; outside strict mode also group | value (without a name), and the group may be empty
bool Reader::ParseGroup(TTreeNodeT3D *group, int nesting) {
    if (!CanNest(nesting)) return false;
    Scanner.DropPeeked(); // the "("
    if (!Strict && Scanner.PeekIsKind(tkClose)) {
        Scanner.DropPeeked();
        end_ = Scanner.TokenStart() + 1;
        Warn(wcEmptyGroup, "empty group");
        return true;
    }
    for (;;) {
        if (!ParseGroupItem(group, nesting)) return false;
        if (Scanner.PeekIsKind(tkClose)) {
            Scanner.DropPeeked();
            end_ = Scanner.TokenStart() + 1;
            return true;
        }
        if (!Scanner.NextIsKind(tkComma))
            return Error("comma-seperator expected but " + std::string(Scanner.TokenText()) + " found");
    }
}

// item -> Name "=" value | group | value
bool Reader::ParseGroupItem(TTreeNodeT3D *group, int nesting) {
    if (Strict) return ParsePair(group, nesting);
    Scanner.PeekIsKind(tkNone);
    switch (Scanner.Pending) {
    case tkIdentifier: {
        if (!KeepTree && TakePlainPair()) return true;
        Scanner.DropPeeked();
        const std::string_view name = Scanner.TokenText();
        const size_t start = Scanner.TokenStart();
        const size_t end = TokenEnd();
        if (Scanner.PeekIsKind(tkEquals)) {
            Scanner.DropPeeked();
            return ParseValue(group, name, nesting, start);
        }
        if (!Scanner.PeekIsKind(tkComma) && !Scanner.PeekIsKind(tkClose)) return Error("\"=\" expected");
        // A word standing alone in a group: an identifier value without a name.
        TTreeNodeT3D *node = Tree.NewNode(nkIdentifier);
        if (!Intern(name, &node->Value.Integer) || !Intern("", &node->NameIndex)) return false;
        AddChild(group, node);
        Read(node, start, end);
        end_ = end;
        Warn(wcUnnamedValue, "value without a name inside a group");
        return true;
    }
    case tkOpen:
        Warn(wcUnnamedValue, "group without a name inside a group");
        return ParseValue(group, "", nesting, Scanner.TokenStart());
    case tkInteger:
    case tkFloat:
    case tkString:
    case tkQuotedIdentifier:
    case tkBoolean:
        Warn(wcUnnamedValue, "value without a name inside a group");
        return ParseValue(group, "", nesting, Scanner.TokenStart());
    default: return ParsePair(group, nesting);
    }
}

// property -> Name ( vector | { pair } )
// and outside strict mode, for what follows Name on its own line:
//          -> Name "=" value | Name any-text-to-the-line-end
bool Reader::ParseProperty(TTreeNodeT3D *parent, int nesting) {
    if (!Scanner.NextIsKind(tkIdentifier)) return Error("Name-Value pair expected but no Name found");
    const std::string_view name = Scanner.TokenText();
    const int64_t nameLine = Scanner.Line();
    const size_t start = Scanner.TokenStart();
    size_t end = TokenEnd();
    const Checkpoint mark = Mark();
    // Most properties are vectors after blanks: their x is held back in one step.
    if (!Scanner.PeekPlainFloatAfterBlanks()) Scanner.PeekIsKind(tkNone);
    const bool sameLine = !Strict && Scanner.Line() == nameLine && Scanner.Pending != tkEnd;
    if (sameLine && Scanner.Pending == tkEquals) {
        Scanner.DropPeeked();
        Warn(wcLooseEquals, "blanks around \"=\"");
        return ParseValue(parent, name, nesting, start);
    }
    int32_t nameSlot;
    if (!Intern(name, &nameSlot)) return false;
    if (!KeepTree && Scanner.TakeTightVector(nullptr)) {
        // With no tree kept, a vector's node would only be dropped unseen at
        // its block's end, and plain floats always convert: it is read and
        // counted as Read counts it, without being made.
        ++Stats.Nodes;
        end_ = TokenEnd();
        return true;
    }
    TTreeNodeT3D *node = Tree.NewNode(nkList);
    node->NameIndex = nameSlot;
    if (Scanner.Pending == tkFloat) {
        const size_t from = Scanner.TokenStart();
        double xyz[3];
        std::string_view texts[3];
        const int failed = ReadVector(xyz, texts);
        if (failed == 0) {
            end = TokenEnd();
            node->Kind = nkVector;
            Tree.SetVector(node, xyz[0], xyz[1], xyz[2]);
            for (int i = 0; i < 3; ++i) {
                if (std::isfinite(xyz[i])) continue;
                int32_t slot;
                if (!Intern(texts[i], &slot)) return false;
                if (KeepTree) Tree.SetValueText(node, i, slot);
            }
        } else if (failed < 0) {
            return false; // a number that does not convert
        } else if (Strict) {
            static const char *const kMissing[] = {"", "float number for x-value expected",
                                                   "comma expected after x-value", "float number for y-value expected",
                                                   "comma expected after y-value", "float number for z-value expected"};
            Error(kMissing[failed]);
            return Error("Vector expected");
        } else {
            Restore(mark);
            return ParseTextLine(parent, name, from, nameLine, start);
        }
    } else if (Scanner.Pending == tkIdentifier && Scanner.FollowedByEquals()) {
        // A list's pairs stand on its name's line. Outside strict mode the pairs
        // of the following lines are the block's own, as the writer writes them.
        if (!Strict && !sameLine)
            Warn(wcListLine, "pairs below \"" + std::string(name) + "\" read as the block's, not as its list");
        while (Scanner.PeekIsKind(tkIdentifier) && Scanner.FollowedByEquals() &&
               (Strict || Scanner.Line() == nameLine)) {
            if (!ParsePair(node, nesting)) return false;
            end = end_;
        }
    } else if (sameLine && !(Scanner.Pending == tkIdentifier && (IsKeyword(Scanner.TokenText(), "End") ||
                                                                 IsKeyword(Scanner.TokenText(), "Begin")))) {
        // Whatever else follows the name on its line, such as a list of numbers
        // separated by blanks, is kept as text. What scanning it reported is taken back.
        Restore(mark);
        return ParseTextLine(parent, name, Scanner.TokenStart(), nameLine, start);
    }
    AddChild(parent, node);
    Read(node, start, end);
    end_ = end;
    return true;
}

// A property whose line is kept as text: an nkIdentifier marked as a text line.
bool Reader::ParseTextLine(TTreeNodeT3D *parent, std::string_view name, size_t from, int64_t line, size_t start) {
    const std::string_view text = Scanner.TakeRestOfLine(from, line);
    end_ = TokenEnd();
    Warn(wcTextValue, "property line kept as text");
    TTreeNodeT3D *node = Tree.NewNode(nkIdentifier);
    if (!Intern(text, &node->Value.Integer) || !Intern(name, &node->NameIndex)) return false;
    if (KeepTree) Tree.MarkTextLine(node);
    AddChild(parent, node);
    Read(node, start, end_);
    return true;
}

namespace {
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A mantissa below 2^53 over an exact power of ten: the correctly rounded value.
double PlainValue(const PlainDigits &digits) {
    const double v = double(digits.mantissa) / kPowersOfTen[digits.decimals];
    // The sign bit set without a branch: signs of coordinates follow no pattern.
    return std::bit_cast<double>(std::bit_cast<uint64_t>(v) | uint64_t(digits.negative) << 63);
}

} // namespace

// vector -> float "," float "," float
// Answers 0 when read, the step that did not match (1 x, 2 comma, 3 y, 4 comma,
// 5 z) without reporting it, or -1 when a number did not convert (reported).
// texts gets the text of each component that may not be finite (a plain float
// always is, and leaves its text empty).
int Reader::ReadVector(double xyz[3], std::string_view texts[3]) {
    PlainDigits digits[3];
    if (Scanner.TakeTightVector(digits)) {
        // Plain floats are finite: no text is kept for them.
        for (int i = 0; i < 3; ++i) {
            xyz[i] = PlainValue(digits[i]);
            texts[i] = {};
        }
        return 0;
    }
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && !Scanner.NextIsKind(tkComma)) return 2 * i;
        if (!Scanner.NextIsKind(tkFloat)) return 2 * i + 1;
        texts[i] = Scanner.TokenText();
        if (!ConvertScannedFloat(&xyz[i])) return -1;
    }
    return 0;
}

// Float texts of the dialects, which only the scanner outside strict mode hands
// over: +000-0.5 (a sign after the padding zeros) is -0.5; not-a-number and
// infinity as C runtimes print them: 1.#INF00, -1.#IND00, 1.#QNAN0, -nan(ind), inf.
bool Reader::ConvertDialectFloat(std::string_view text, double *value) {
    if (text.find_first_of("eE") != std::string_view::npos) { // 2.5e3: the value; written back without the exponent
        static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
        const std::string copy(text);
        char *end = nullptr;
        const double v = strtod_l(copy.c_str(), &end, cLocale);
        if (end != copy.c_str() + copy.size()) return Error("invalid float value \"" + copy + "\"");
        if (std::isinf(v)) return Error("float value \"" + copy + "\" out of range");
        *value = v;
        return true;
    }
    const size_t minus = text.find('-', 1);
    if (minus != std::string_view::npos && text.find_first_not_of("0+", 0) == minus)
        return ConvertFloat(text.substr(minus), value);
    const bool negative = !text.empty() && text[0] == '-';
    const bool infinite =
        text.find_first_of("fF") != std::string_view::npos && text.find_first_of("aA") == std::string_view::npos;
    const double v = infinite ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
    *value = negative ? -v : v;
    return true;
}

bool Reader::ConvertInteger(std::string_view text, int32_t *value) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return Error("invalid integer value \"" + std::string(text) + "\"");
    int64_t magnitude = 0;
    for (char c : digits) {
        if (c == '-') { // +000-5: the scanner hands these over only outside strict mode
            negative = true;
            magnitude = 0;
            continue;
        }
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > int64_t(INT32_MAX) + 1) break;
    }
    int64_t v = negative ? -magnitude : magnitude;
    if (v < INT32_MIN || v > INT32_MAX)
        return Error("integer value \"" + std::string(text) + "\" out of range");
    *value = int32_t(v);
    return true;
}

bool Reader::ConvertScannedFloat(double *value) {
    PlainDigits digits;
    if (!Scanner.PlainFloat(&digits.mantissa, &digits.decimals)) return ConvertFloat(Scanner.TokenText(), value);
    digits.negative = Scanner.TokenText()[0] == '-';
    *value = PlainValue(digits);
    return true;
}

bool Reader::ConvertFloat(std::string_view text, double *value) {
    std::string_view body = text;
    bool negative = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (body == ".") { // "3." and "-." are floats; with no digits at all it is zero
        *value = negative ? -0.0 : 0.0;
        return true;
    }
    // Most editor numbers have few digits: a mantissa below 2^53 over an exact
    // power of ten is already the correctly rounded result.
    const char *p = body.data();
    const char *const e = p + body.size();
    auto isDigit = [](char c) { return uint8_t(c - '0') <= 9; };
    // Leading zeros carry no precision. The mantissa wraps past 19 digits,
    // but then the count of digits sends the text to the slow path.
    while (p != e && *p == '0') ++p;
    uint64_t mantissa = 0;
    const char *digitsFrom = p;
    for (; p != e && isDigit(*p); ++p) mantissa = mantissa * 10 + uint64_t(*p - '0');
    ptrdiff_t digits = p - digitsFrom;
    ptrdiff_t decimals = 0;
    if (p != e && *p == '.') {
        const char *fraction = ++p;
        if (mantissa == 0)
            while (p != e && *p == '0') ++p;
        digitsFrom = p;
        for (; p != e && isDigit(*p); ++p) mantissa = mantissa * 10 + uint64_t(*p - '0');
        digits += p - digitsFrom;
        decimals = p - fraction;
    }
    if (p != e) return ConvertDialectFloat(text, value);
    if (digits <= 15 && decimals <= 22) {
        double v = double(mantissa) / kPowersOfTen[decimals];
        *value = negative ? -v : v;
        return true;
    }
    double magnitude = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), magnitude, std::chars_format::fixed);
    if (ec == std::errc::result_out_of_range) {
        // Tiny values round towards zero as usual; only an overflow is refused.
        static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
        std::string copy(body);
        magnitude = strtod_l(copy.c_str(), nullptr, cLocale);
        if (std::isinf(magnitude)) return Error("float value \"" + std::string(text) + "\" out of range");
    } else if (ec != std::errc() || end != body.data() + body.size()) {
        return Error("invalid float value \"" + std::string(text) + "\"");
    }
    *value = negative ? -magnitude : magnitude;
    return true;
}

} // namespace t3d
