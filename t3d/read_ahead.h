// Reading a document on several threads, for a parse that keeps no tree (a
// check). The text is cut at Begin lines into stretches; a thread reads each
// stretch after the first as the body of a block, from its Begin to the End
// that closes that block. The reader of the text before it, on arriving at
// that Begin as the next item of a block body, takes the stretch's result
// over (its node count, diagnostics and names) and goes on at that End. A
// stretch it never arrives at that way, or one that failed, is read again by
// the reader itself, so the result is always that of one reader going
// through the whole text.
//
// There are a few stretches per reader. The threads beside the parse take
// them from the last one backwards, one after the other, while the parse
// goes forwards; a stretch the parse arrives at before any thread took it
// is read by the parse itself. So the work is shared out as it goes, however
// fast each core turns out to be, and nobody waits longer than for one
// stretch.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "diagnostics.h"
#include "parse_tree.h"

namespace t3d {

// How many threads read, and how little each takes on.
struct ReadAheadPlan {
    unsigned Threads = 0;                  // readers in all, the parse's own included; 0: one more per spare core (spare_core.h)
    // Bytes of text each reader takes at the least. Whole `t3d check`
    // processes with a second reader: 20.7 against 19.3 ms on an 8 MB map,
    // 29.0 against 32.5 ms on 16 MB, 53 against 76 ms on 40 MB.
    size_t MinStretch = size_t(8) << 20;
    unsigned StretchesPerReader = 4;       // the text is cut into this many stretches per reader
    // Who reads a stretch: whoever comes to it first (a thread ahead, or the
    // parse arriving at it); or always a thread, the parse waiting for it;
    // or always the parse, with no thread started. The last two are for
    // tests, which must see each way taken whatever the timing.
    enum class Takers : uint8_t { FirstToCome, ThreadsOnly, ParseOnly };
    Takers TakenBy = Takers::FirstToCome;
};

// One stretch read ahead, and what its reader found.
struct ReadAhead {
    size_t From = 0;                  // offset of the Begin it starts at, the first token of its line
    std::unique_ptr<ParseTree> Tree;  // the names it read (it keeps no nodes)
    TParserStats Stats;               // its node count and diagnostics, lines counted from From's line
    bool Read = false;                // it read to an End closing its body, and was not stopped
    size_t StopAt = 0;                // that End's offset
    int64_t StopLine = 0;             // ... and line, counted from From's line
    int Deepest = 0;                  // the deepest nesting it reached, its body's items at 0
    std::atomic<bool> Cancelled{false}; // asks its reader to stop: nobody will take it over
    std::atomic<bool> Done{false};      // its reader has finished; the fields above are set

    // Who reads it: a thread ahead, or the reader arriving at it from the
    // text before (or passing it by). The first to claim it does. Claimed
    // there, it is done at once, unread, so that nobody waits for it.
    enum : uint8_t { Unclaimed, ClaimedAhead, ClaimedHere };
    bool ClaimAhead() { return Claim(ClaimedAhead); }
    bool ClaimHere() {
        if (!Claim(ClaimedHere)) return false;
        Done.store(true, std::memory_order_release);
        Done.notify_all();
        return true;
    }
    std::atomic<uint8_t> Claimed{Unclaimed};

private:
    bool Claim(uint8_t by) {
        uint8_t free = Unclaimed;
        return Claimed.compare_exchange_strong(free, by, std::memory_order_acq_rel);
    }
};

using ReadAheads = std::vector<std::unique_ptr<ReadAhead>>;

// Where the stretches after the first start, in order: in each of the parts
// even shares of the text past from but the first, the first line that
// starts with "Begin" and a blank; a share without one is joined to the
// stretch before it. At most parts - 1 offsets, each that of the "B".
std::vector<size_t> StretchStarts(std::string_view text, size_t from, unsigned parts);

// The number of readers plan gives a text of size bytes.
unsigned ReadersFor(const ReadAheadPlan &plan, size_t size);

// The number of parts plan cuts a text into for that many readers (one when
// there is only one reader).
unsigned PartsFor(const ReadAheadPlan &plan, unsigned readers);

} // namespace t3d
