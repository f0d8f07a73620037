/*
 * Splits a text into stretches for several readers and says how many readers and parts a plan
 * gives. ReadersFor picks the reader count from the text's size, PartsFor turns readers into
 * parts, and StretchStarts cuts the text past from into that many parts at Begin lines.
 */
#include "read_ahead.h"

#include <algorithm>

#include "spare_core.h"

namespace t3d {

std::vector<size_t> StretchStarts(std::string_view text, size_t from, unsigned parts) {
    std::vector<size_t> starts;
    if (parts < 2 || from >= text.size()) return starts;
    const size_t length = text.size() - from;
    size_t after = from; // a start must lie past the one before
    for (unsigned k = 1; k < parts; ++k) {
        const size_t cut = std::max(after, from + length / parts * k);
        // The last share runs to the text's end, so bytes lost to the division stay in it: 103
        // bytes in 4 parts gives shares at 25, 50 and 75, the last ending at 103.
        const size_t next = k + 1 < parts ? from + length / parts * (k + 1) : text.size();
        for (size_t at = text.find("Begin", cut); at != std::string_view::npos && at < next;
             at = text.find("Begin", at + 1)) {
            // A Begin at offset 0 is never taken.
            const bool lineStart = at > 0 && (text[at - 1] == '\n' || text[at - 1] == '\r');
            const bool blankAfter = at + 5 < text.size() && (text[at + 5] == ' ' || text[at + 5] == '\t');
            if (lineStart && blankAfter) {
                starts.push_back(at);
                after = at + 1;
                break;
            }
        }
    }
    return starts;
}

unsigned ReadersFor(const ReadAheadPlan &plan, size_t size) {
    if (plan.MinStretch == 0) return 1;
    const unsigned threads = plan.Threads != 0 ? plan.Threads : 1 + corvane::spareCores();
    // 20 MB with the default 8 MB minimum gives 2 readers, capped at threads and never below 1.
    return unsigned(std::clamp<size_t>(size / plan.MinStretch, 1, threads));
}

unsigned PartsFor(const ReadAheadPlan &plan, unsigned readers) {
    return readers > 1 ? readers * std::max(1u, plan.StretchesPerReader) : 1;
}

} // namespace t3d
