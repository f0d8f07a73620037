#include "scanner.h"
#include "text_bytes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif


namespace t3d {
namespace {

enum CharClass : uint8_t {
    kBlank = 1,
    kNumberStart = 2,
    kIdentStart = 4,
    kIdentCont = 8,       // apostrophe, "-", ".", digits, letters, "_"
    kNumberToIdent = 16,  // "-", digits, letters, "_"
    kDigit = 32,
    kWordExtra = 64,      // read inside a word outside strict mode: "~", "!", bytes above 127, ...
    kLineEnd = 128,       // CR, LF and the zero byte
};

constexpr std::array<uint8_t, 256> MakeClasses() {
    std::array<uint8_t, 256> c{};
    for (int b : {9, 10, 13, 32}) c[b] |= kBlank;
    c['+'] |= kNumberStart;
    c['-'] |= kNumberStart | kIdentCont | kNumberToIdent;
    c['\''] |= kIdentCont;
    c['.'] |= kIdentCont;
    c['_'] |= kIdentCont | kNumberToIdent;
    for (int b = '0'; b <= '9'; ++b) c[b] |= kNumberStart | kIdentCont | kNumberToIdent | kDigit;
    for (int b = 'A'; b <= 'Z'; ++b) c[b] |= kIdentStart | kIdentCont | kNumberToIdent;
    for (int b = 'a'; b <= 'z'; ++b) c[b] |= kIdentStart | kIdentCont | kNumberToIdent;
    for (unsigned char b : std::string_view("~!@#$%&*?/\\[]{}<>|^:`+")) c[b] |= kWordExtra;
    for (int b = 128; b < 256; ++b) c[b] |= kWordExtra;
    for (int b : {0, 10, 13}) c[b] |= kLineEnd;
    return c;
}

constexpr std::array<uint8_t, 256> kClasses = MakeClasses();

inline bool Is(uint8_t byte, CharClass cls) { return (kClasses[byte] & cls) != 0; }

char Lower(char c) { return corvane::lowerAscii(c); }

constexpr uint64_t kPowersOfTen[] = {1,      10,      100,      1000,      10000,
                                     100000, 1000000, 10000000, 100000000};

// Eight bytes read from memory into a word, the first in its lowest byte.
// How many of them, from the first on, are ASCII digits (0 to 8).
[[gnu::always_inline]] inline size_t LeadingDigits(uint64_t word) {
    if constexpr (std::endian::native != std::endian::little) word = __builtin_bswap64(word);
    constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ull, kThrees = 0x3030303030303030ull;
    // A byte is a digit when its high half is 3 both as it is and with 6
    // added; a carry out of a byte only disturbs the bytes after a non-digit.
    const uint64_t off = ((word & kHigh) ^ kThrees) | (((word + 0x0606060606060606ull) & kHigh) ^ kThrees);
    return off == 0 ? 8 : size_t(std::countr_zero(off)) / 8;
}

// The value of the first n (1 to 8) digits of such a word.
[[gnu::always_inline]] inline uint64_t DigitsValue(uint64_t word, size_t n) {
    if constexpr (std::endian::native != std::endian::little) word = __builtin_bswap64(word);
    // Digits to 0..9 (a borrow only runs into the bytes past the digits),
    // moved to the top so that the missing ones are leading zeros.
    word = (word - 0x3030303030303030ull) << (8 * (8 - n));
    // Pairs, then fours, then all eight, each step a multiply and add.
    word = word * 10 + (word >> 8);
    word = (((word & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
            (((word >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >> 32;
    return word;
}

// How many ASCII digits stand at bytes[p] on (up to size), each added to
// value; past 19 digits value wraps, and callers then go by the count.
[[gnu::always_inline]] inline size_t DigitsAt(const uint8_t *bytes, size_t p, size_t size, uint64_t &value) {
    const size_t from = p;
    uint64_t v = value;
    // Eight bytes at a time while eight are there: editors write five or six
    // digits on each side of the point, so one word mostly holds them all and
    // the byte after them.
    while (p + 8 <= size) {
        uint64_t word;
        std::memcpy(&word, bytes + p, 8);
        const size_t n = LeadingDigits(word);
        if (n != 0) v = v * kPowersOfTen[n] + DigitsValue(word, n);
        p += n;
        if (n < 8) {
            value = v;
            return p - from;
        }
    }
    for (; p < size && Is(bytes[p], kDigit); ++p) v = v * 10 + uint64_t(bytes[p] - '0');
    value = v;
    return p - from;
}

// PlainFloatAt past the sign, by the digit runs: any length of data. digits
// may be null.
[[gnu::noinline]] bool PlainFloatByRuns(const uint8_t *bytes, size_t p, size_t size, bool negative, size_t *end,
                                        PlainDigits *digits) {
    uint64_t mantissa = 0;
    const size_t whole = DigitsAt(bytes, p, size, mantissa);
    p += whole;
    if (p == size || bytes[p] != '.') return false;
    ++p;
    const size_t decimals = DigitsAt(bytes, p, size, mantissa);
    p += decimals;
    if (whole + decimals > 15) return false;
    if (p < size && (bytes[p] == '#' || bytes[p] == 'e' || bytes[p] == 'E')) return false;
    *end = p;
    if (digits != nullptr) *digits = {mantissa, unsigned(decimals), negative};
    return true;
}

// A plain float at bytes[p]: [sign] digits "." digits with at most 15 digits
// (its mantissa is then exact) and no "#", "e" or "E" right after it, which
// would make it one of the dialect forms. On success *end is past it, and
// with kDigits *digits holds its digits (without, digits may be null).
template <bool kDigits>
[[gnu::always_inline]] inline bool PlainFloatAt(const uint8_t *bytes, size_t p, size_t size, size_t *end,
                                                PlainDigits *digits) {
    if (p >= size || !Is(bytes[p], kNumberStart)) return false; // ".5" is no number
    const bool negative = bytes[p] == '-';
    if (negative || bytes[p] == '+') ++p;
    if (p + 16 > size) return PlainFloatByRuns(bytes, p, size, negative, end, digits);
    // Where sixteen bytes are there, the usual float (fewer than eight digits
    // on either side) takes two words and no loop.
    uint64_t whole;
    std::memcpy(&whole, bytes + p, 8);
    const size_t wholeDigits = LeadingDigits(whole);
    if (wholeDigits == 8) return PlainFloatByRuns(bytes, p, size, negative, end, digits);
    if (bytes[p + wholeDigits] != '.') return false; // an integer, or a word starting with digits
    uint64_t fraction;
    std::memcpy(&fraction, bytes + p + wholeDigits + 1, 8);
    const size_t decimals = LeadingDigits(fraction);
    if (decimals == 8) return PlainFloatByRuns(bytes, p, size, negative, end, digits);
    const size_t after = p + wholeDigits + 1 + decimals;
    if (bytes[after] == '#' || bytes[after] == 'e' || bytes[after] == 'E') return false;
    *end = after;
    if constexpr (kDigits) {
        const uint64_t high = wholeDigits != 0 ? DigitsValue(whole, wholeDigits) : 0;
        const uint64_t low = decimals != 0 ? DigitsValue(fraction, decimals) : 0;
        *digits = {high * kPowersOfTen[decimals] + low, unsigned(decimals), negative};
    }
    return true;
}

// How many blanks (spaces and tabs) stand at bytes[p] on, up to size.
[[gnu::always_inline]] inline size_t BlanksAt(const uint8_t *bytes, size_t p, size_t size) {
    const size_t from = p;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a line's indentation mostly fits in one step.
    const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t');
    while (p + 16 <= size) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + p));
        const unsigned blank =
            unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, space), _mm_cmpeq_epi8(chunk, tab))));
        if (blank != 0xFFFFu) return p + size_t(std::countr_one(blank)) - from;
        p += 16;
    }
#endif
    // A word at a time: a byte is no blank when it differs from both " " and
    // tab; (x & 7F..) + 7F.. | x sets the top bit of exactly the nonzero bytes.
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kTop = 0x8080808080808080ull;
    auto nonzero = [](uint64_t x) { return (((x & kLow7) + kLow7) | x) & kTop; };
    while (p + 8 <= size) {
        uint64_t word;
        std::memcpy(&word, bytes + p, 8);
        if constexpr (std::endian::native != std::endian::little) word = __builtin_bswap64(word);
        const uint64_t other = nonzero(word ^ 0x2020202020202020ull) & nonzero(word ^ 0x0909090909090909ull);
        if (other != 0) return p + size_t(std::countr_zero(other)) / 8 - from;
        p += 8;
    }
    while (p < size && (bytes[p] == ' ' || bytes[p] == '\t')) ++p;
    return p - from;
}

// How many bytes of a name but the apostrophe (letters, digits, "_", "-" and
// ".") stand at bytes[p] on, up to size.
[[gnu::always_inline]] inline size_t NameRun(const uint8_t *bytes, size_t p, size_t size) {
    const size_t from = p;
#if defined(__SSE2__)
    // Sixteen bytes at a time, each class a range or a byte: a range test is
    // one signed compare once the range is moved to the bottom of the scale.
    const __m128i bottom = _mm_set1_epi8(char(0x80));
    auto inRange = [&](__m128i chunk, char first, int count) {
        const __m128i moved = _mm_xor_si128(_mm_sub_epi8(chunk, _mm_set1_epi8(first)), bottom);
        return _mm_cmplt_epi8(moved, _mm_set1_epi8(char(0x80 + count)));
    };
    while (p + 16 <= size) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + p));
        const __m128i letter = inRange(_mm_or_si128(chunk, _mm_set1_epi8(0x20)), 'a', 26);
        const __m128i digit = inRange(chunk, '0', 10);
        const __m128i other = _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('_')),
                                           _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('-')),
                                                        _mm_cmpeq_epi8(chunk, _mm_set1_epi8('.'))));
        const unsigned inside = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), other)));
        if (inside != 0xFFFFu) return p + size_t(std::countr_one(inside)) - from;
        p += 16;
    }
#endif
    while (p < size && Is(bytes[p], kIdentCont) && bytes[p] != '\'') ++p;
    return p - from;
}

// Length of a not-a-number or infinity word at text's start, as C runtimes
// print them (nan, inf, infinity, nan(ind), nan(snan)), in any case; 0 for none.
size_t SpecialWordLength(std::string_view text) {
    auto startsWith = [&](std::string_view word) {
        if (text.size() < word.size()) return false;
        for (size_t i = 0; i < word.size(); ++i)
            if (Lower(text[i]) != word[i]) return false;
        return true;
    };
    size_t length = 0;
    if (startsWith("infinity")) length = 8;
    else if (startsWith("inf")) length = 3;
    else if (startsWith("nan")) length = 3;
    else return 0;
    if (length == 3 && text.size() > 3 && text[3] == '(' && Lower(text[0]) == 'n') {
        const size_t close = text.find(')', 4);
        if (close != std::string_view::npos && close <= 12) {
            bool word = true;
            for (size_t i = 4; i < close; ++i) word = word && Is(uint8_t(text[i]), kNumberToIdent);
            if (word) length = close + 1;
        }
    }
    // A longer word (an ordinary name such as "info") is not one of these.
    if (length < text.size() && (Is(uint8_t(text[length]), kIdentCont) || text[length] == '=')) return 0;
    return length;
}

} // namespace

std::string TokenKindName(uint8_t kind) {
    // In kind order, beside the numbers in scanner.h.
    static const char *const kNames[] = {"tkError",  "tkNone",    "tkEnd",        "tkComma",
                                         "tkEquals", "tkOpen",    "tkClose",      "tkBoolean",
                                         "tkFloat",  "tkInteger", "tkIdentifier", "tkQuotedIdentifier",
                                         "tkString"};
    static_assert(sizeof kNames / sizeof kNames[0] == tkString + 1, "one name per token kind");
    if (kind <= tkString) return kNames[kind];
    return "token kind " + std::to_string(kind);
}

TScanner::TScanner(Diagnostic onDiagnostic) : onDiagnostic_(std::move(onDiagnostic)) {}

void TScanner::Reset(size_t size) {
    size_ = size;
    position_ = 0;
    tokenStart_ = 0;
    tokenLength_ = 0;
    plainFloatAt_ = SIZE_MAX;
    line_ = 0;
    current_ = 0;
    followedByEquals_ = false;
    Pending = tkNone;
}

void TScanner::SetText(std::string_view text, size_t from) {
    data_ = reinterpret_cast<const uint8_t *>(text.data());
    Reset(text.size());
    position_ = std::min(from, text.size());
}

uint8_t TScanner::Report(const std::string &message) {
    uint8_t answer = onDiagnostic_ ? onDiagnostic_(message, svScanError) : uint8_t(tkError);
    // tkNone would make the caller scan the same byte again without end.
    return answer == tkNone ? uint8_t(tkError) : answer;
}

void TScanner::Warn(uint8_t code, const std::string &message) {
    warning_ = code;
    if (onDiagnostic_) onDiagnostic_(message, svScanWarning);
    warning_ = wcNone;
}

void TScanner::TakeRun(uint8_t classMask) {
    if ((kClasses[current_] & classMask) == 0) return;
    const uint8_t *bytes = data_;
    size_t p = position_;
    while (p < size_ && (kClasses[bytes[p]] & classMask) != 0) ++p;
    tokenLength_ += 1 + (p - position_);
    position_ = p;
    ReadChar();
}

void TScanner::TakeDigits() { TakeRun(kDigit); }

void TScanner::SkipBlanks() {
    // current_ is a blank, the byte before position_.
    const uint8_t *bytes = data_;
    size_t p = position_ - 1;
    while (p < size_) {
        const uint8_t b = bytes[p];
        if (b == ' ' || b == '\t') {
            // Indentation is most of a map's blanks: pass a run of it at once.
            p += BlanksAt(bytes, p, size_);
            continue;
        }
        if (b == '\r') {
            ++line_;
            if (p + 1 < size_ && bytes[p + 1] == '\n') ++p; // CR LF, the usual line end, counts once
        } else if (b == '\n') {
            if (!(p >= 1 && bytes[p - 1] == '\r')) ++line_; // a line feed that does not end a CR LF pair
        } else {
            break;
        }
        ++p;
    }
    position_ = p;
    ReadChar();
}

// Only blanks stand between the start of the line and current_.
bool TScanner::AtLineStart() const {
    const uint8_t *bytes = data_;
    for (size_t p = position_ - 1; p > 0; --p) {
        const uint8_t b = bytes[p - 1];
        if (b == '\r' || b == '\n') return true;
        if (b != ' ' && b != '\t') return false;
    }
    return true;
}

// comment -> ( ";" | "//" ) any byte but a line end ...
void TScanner::SkipCommentLine() {
    const uint8_t *bytes = data_;
    size_t p = position_;
    while (p < size_ && !Is(bytes[p], kLineEnd)) ++p;
    tokenStart_ = position_ - 1;
    tokenLength_ = p - tokenStart_;
    Warn(wcCommentLine, "comment line skipped");
    position_ = p;
    current_ = 0;
    tokenLength_ = 0;
}

uint8_t TScanner::ReadToken() {
    tokenLength_ = 0;
    plainFloatAt_ = SIZE_MAX;
    for (;;) {
        if (current_ == 0) ReadChar();
        if (Is(current_, kBlank)) SkipBlanks();
        tokenStart_ = current_ == 0 && position_ == size_ ? position_ : position_ - 1;
        // Words and numbers first: no byte of the switch below starts one.
        const uint8_t cls = kClasses[current_];
        if (cls & kIdentStart) return ScanIdentifier();
        if (cls & kNumberStart) return ScanNumber();
        switch (current_) {
        case 0: return tkEnd;
        case ',': current_ = 0; return tkComma;
        case '=': current_ = 0; return tkEquals;
        case '(': current_ = 0; return tkOpen;
        case ')': current_ = 0; return tkClose;
        case '"': return ScanString();
        case ';':
            if (!Strict && AtLineStart()) {
                SkipCommentLine();
                continue;
            }
            break;
        case '/':
            if (!Strict && position_ < size_ && data_[position_] == '/' && AtLineStart()) {
                SkipCommentLine();
                continue;
            }
            break;
        default: break;
        }
        // The offending byte stays current: the parser gives up at the first error.
        return Report("invalid character found");
    }
}

// number -> [sign] digits ["." digits] | [sign] digits identcont... ["(" digits ")"]
// Outside strict mode also: [sign] digits "." digits ("#" word | exponent) | sign special-word
// exponent -> ("e" | "E") [sign] digits
uint8_t TScanner::ScanNumber() {
    // Most numbers of a map are plain floats: read in one go, without the
    // byte-by-byte steps the other forms need.
    size_t end;
    if (PlainFloatAt<false>(data_, position_ - 1, size_, &end, nullptr)) {
        TakePlainFloat(position_ - 1, end);
        return tkFloat;
    }
    // Every other number, byte by byte: integers, words that start with
    // digits, floats of more than 15 digits and the dialects.
    Start();
    const uint8_t first = data_[tokenStart_];
    TakeDigits();
    if (current_ == '-' && !Strict && tokenLength_ >= 2 && Bytes()[tokenStart_] == '+' &&
        TokenText().find_first_not_of('0', 1) == std::string_view::npos && position_ < size_ &&
        (Is(data_[position_], kDigit) || data_[position_] == '.')) {
        // Old editors padded negative zero as +000-0.000000: the sign after the zeros counts.
        Take();
        TakeDigits();
        Warn(wcSignAfterZeros, "number with a minus sign after its padding zeros read as negative");
    }
    if (current_ == '.') {
        Take();
        TakeDigits();
        if (current_ == '#' && !Strict) { // 1.#INF00, -1.#IND00, 1.#QNAN0
            Take();
            TakeRun(kIdentStart | kDigit);
            Warn(wcSpecialFloat, "not-a-number or infinity kept as written");
        } else if ((current_ == 'e' || current_ == 'E') && !Strict && ExponentFollows()) { // 2.5e3, 1.0E-7
            Take();
            if (current_ == '+' || current_ == '-') Take();
            TakeDigits();
            Warn(wcExponent, "float with an exponent read as its value");
        }
        return tkFloat;
    }
    const bool signedText = first == '+' || first == '-';
    uint8_t kind = tkNone;
    if (Is(current_, kNumberToIdent)) {
        if (signedText && tokenLength_ == 1 && !Strict) {
            const size_t word = SpecialWordLength({Bytes() + position_ - 1, size_ - position_ + 1});
            if (word > 0) return ScanSpecialFloat();
        }
        if (signedText) return Report("only integer and float values can be signed");
        kind = tkIdentifier;
        TakeRun(kNumberToIdent);
    }
    if (current_ == '(') {
        if (kind != tkIdentifier)
            return Report("array identifier \"" + std::string(TokenText()) + "\" must contain at least 1 letter");
        Take();
        TakeDigits();
        if (current_ != ')') return Report("invalid character inside brackets of " + std::string(TokenText()));
        Take();
        return tkIdentifier;
    }
    return kind == tkIdentifier ? uint8_t(tkIdentifier) : uint8_t(tkInteger);
}

// True when the "e" at current_ starts an exponent: digits, or a sign and digits.
bool TScanner::ExponentFollows() const {
    const uint8_t *bytes = data_;
    size_t next = position_;
    if (next < size_ && (bytes[next] == '+' || bytes[next] == '-')) ++next;
    return next < size_ && Is(bytes[next], kDigit);
}

// special-float -> [sign] ( "nan" ["(" word ")"] | "inf" | "infinity" ), current_ at its first letter
uint8_t TScanner::ScanSpecialFloat() {
    const size_t length = SpecialWordLength({Bytes() + position_ - 1, size_ - position_ + 1});
    tokenLength_ += length;
    position_ += length - 1;
    ReadChar();
    Warn(wcSpecialFloat, "not-a-number or infinity kept as written");
    return tkFloat;
}

// string -> '"' any byte but '"' and zero ... '"'
// Outside strict mode the string ends at its line end at the latest.
uint8_t TScanner::ScanString() {
    // current_ is the opening quote, already read; strings carry the bulk of
    // free text, so look for the closing quote in one sweep.
    tokenStart_ = position_ - 1;
    const char *begin = Bytes() + position_;
    const char *end = Bytes() + size_;
    const char *p = begin;
    while (p != end && *p != '"' && *p != '\0') ++p;
    const bool closed = p != end && *p == '"';
    if (!Strict) {
        // Editors wrote strings cut at their line end. A string whose line
        // ends before its closing quote runs on to the next lines only when
        // that quote ends it properly (a blank, a line end, "," or ")" after
        // it); else it is the rest of its line, and the next token starts on
        // the next line.
        const char *lineEnd = begin;
        while (lineEnd != p && *lineEnd != '\r' && *lineEnd != '\n') ++lineEnd;
        const bool properEnd = closed && (p + 1 == end || Is(uint8_t(p[1]), kBlank) || Is(uint8_t(p[1]), kLineEnd) ||
                                          p[1] == ',' || p[1] == ')');
        if (lineEnd != p && !properEnd) {
            tokenLength_ = size_t(lineEnd - begin) + 1;
            position_ = size_t(lineEnd - Bytes());
            current_ = 0;
            followedByEquals_ = false;
            Warn(wcCutString, "string without its closing quote read to the line end");
            return tkString;
        }
    }
    bool innerQuotes = false;
    if (closed && !Strict && p + 1 != end && !Is(uint8_t(p[1]), kBlank) && !Is(uint8_t(p[1]), kLineEnd) &&
        p[1] != ',' && p[1] != ')') {
        // Editors wrote quotes inside strings unescaped: Author="A "B" C". Such a
        // string runs to the last double quote before the line end.
        const char *lineEnd = p + 1;
        while (lineEnd != end && !Is(uint8_t(*lineEnd), kLineEnd)) ++lineEnd;
        const char *last = lineEnd;
        while (last != p + 1 && last[-1] != '"') --last;
        if (last != p + 1) {
            p = last - 1;
            innerQuotes = true;
        }
    }
    tokenLength_ = 1 + size_t(p - begin) + (closed ? 1 : 0);
    // Past the closing quote or the zero byte; the next token starts with a fresh read.
    position_ = size_t(p - Bytes()) + (p != end ? 1 : 0);
    current_ = 0;
    followedByEquals_ = false;
    if (!closed) Report("non-terminated string found"); // the answer is not used: it stays a string
    if (innerQuotes) Warn(wcInnerQuotes, "double quotes inside a string kept as they stand");
    return tkString;
}

// Takes an object path inside apostrophes: any byte but the apostrophe and a
// line end, up to and with the closing apostrophe. current_ is its first byte.
void TScanner::TakeObjectPath() {
    const uint8_t *bytes = data_;
    size_t p = position_ - 1;
    while (p < size_ && bytes[p] != '\'' && !Is(bytes[p], kLineEnd)) ++p;
    if (p == size_ || bytes[p] != '\'') return; // no closing apostrophe on this line
    tokenLength_ += p + 1 - (position_ - 1);
    position_ = p + 1;
    ReadChar();
}

// identifier -> letter identcont* ["(" digits ")"]
// Outside strict mode also: bytes such as "~" inside the word, any byte but a
// line end inside an object path in apostrophes, and the special float words.
uint8_t TScanner::ScanIdentifier() {
    // Only "nan..." and "inf..." can be special words: most names pass on the first two letters.
    if (!Strict && position_ < size_ &&
        (((current_ | 0x20) == 'n' && (data_[position_] | 0x20) == 'a') ||
         ((current_ | 0x20) == 'i' && (data_[position_] | 0x20) == 'n'))) {
        if (SpecialWordLength({Bytes() + position_ - 1, size_ - position_ + 1}) > 0) {
            tokenStart_ = position_ - 1;
            tokenLength_ = 0;
            return ScanSpecialFloat();
        }
    }
    // The word's run, noting an apostrophe on the way (the first byte is a letter).
    const uint8_t *bytes = data_;
    tokenStart_ = position_ - 1;
    size_t p = position_ + NameRun(bytes, position_, size_);
    bool apostrophe = false;
    for (; p < size_ && Is(bytes[p], kIdentCont); ++p) apostrophe |= bytes[p] == '\'';
    tokenLength_ = p - tokenStart_;
    position_ = p;
    ReadChar();
    if (apostrophe || current_ == '(' || (!Strict && Is(current_, kWordExtra))) return FinishWord(apostrophe);
    return NameOrBoolean();
}

// The rest of a word that holds an apostrophe, goes on with bytes beyond a
// name's or has brackets: current_ is the byte after its run.
uint8_t TScanner::FinishWord(bool apostrophe) {
    uint8_t kind = apostrophe ? uint8_t(tkQuotedIdentifier) : uint8_t(tkIdentifier);
    if (!Strict) {
        bool extra = false, path = false;
        for (;;) {
            if (kind == tkQuotedIdentifier && !Is(current_, kLineEnd) &&
                std::count(TokenText().begin(), TokenText().end(), '\'') % 2 == 1) {
                const size_t before = tokenLength_;
                TakeObjectPath();
                if (tokenLength_ == before) break;
                path = true;
                TakeRun(kIdentCont | kWordExtra);
                continue;
            }
            if (Is(current_, kWordExtra)) {
                extra = true;
                TakeRun(kIdentCont | kWordExtra);
                if (kind != tkQuotedIdentifier && TokenText().find('\'') != std::string_view::npos)
                    kind = tkQuotedIdentifier;
                continue;
            }
            break;
        }
        if (path) Warn(wcObjectPath, "object path with characters beyond a name kept as written");
        if (extra) Warn(wcWordCharacter, "characters beyond letters, digits, \"-\", \"_\" and \".\" inside a word");
    }
    if (current_ == '(') {
        Take();
        TakeDigits();
        if (current_ != ')') return Report("invalid character inside brackets of " + std::string(TokenText()));
        Take();
    }
    if (kind == tkQuotedIdentifier) return kind;
    return NameOrBoolean();
}

// A word without apostrophes: one of the two boolean words (lower case
// only), or a name.
uint8_t TScanner::NameOrBoolean() const {
    const std::string_view text = TokenText();
    if (text[0] != 't' && text[0] != 'f') return tkIdentifier; // most names pass here
    return text == "true" || text == "false" ? uint8_t(tkBoolean) : uint8_t(tkIdentifier);
}

bool TScanner::PeekPlainFloatAfterBlanks() {
    if (Pending != tkNone || (current_ != ' ' && current_ != '\t')) return false;
    // current_ is the first blank, the byte before position_.
    const size_t from = position_ - 1 + BlanksAt(data_, position_ - 1, size_);
    size_t end;
    if (!PlainFloatAt<false>(data_, from, size_, &end, nullptr)) return false;
    TakePlainFloat(from, end);
    Pending = tkFloat;
    return true;
}

bool TScanner::PlainFloat(uint64_t *mantissa, unsigned *decimals) const {
    if (plainFloatAt_ != tokenStart_) return false;
    // The digits are gathered only when asked for: a check that keeps no
    // values never needs them.
    size_t end;
    PlainDigits digits;
    PlainFloatAt<true>(data_, tokenStart_, size_, &end, &digits);
    *mantissa = digits.mantissa;
    *decimals = digits.decimals;
    return true;
}

bool TScanner::TakeTightVector(PlainDigits xyz[3]) {
    if (Pending != tkFloat || plainFloatAt_ != tokenStart_) return false;
    const uint8_t *bytes = data_;
    const size_t xEnd = tokenStart_ + tokenLength_;
    if (xEnd == size_ || bytes[xEnd] != ',') return false;
    size_t yEnd, zEnd;
    if (xyz != nullptr) {
        if (!PlainFloatAt<true>(bytes, xEnd + 1, size_, &yEnd, &xyz[1]) || yEnd == size_ || bytes[yEnd] != ',' ||
            !PlainFloatAt<true>(bytes, yEnd + 1, size_, &zEnd, &xyz[2]))
            return false;
        PlainFloat(&xyz[0].mantissa, &xyz[0].decimals);
        xyz[0].negative = bytes[tokenStart_] == '-';
    } else if (!PlainFloatAt<false>(bytes, xEnd + 1, size_, &yEnd, nullptr) || yEnd == size_ || bytes[yEnd] != ',' ||
               !PlainFloatAt<false>(bytes, yEnd + 1, size_, &zEnd, nullptr)) {
        return false;
    }
    Pending = tkNone;
    TakePlainFloat(yEnd + 1, zEnd);
    return true;
}

bool TScanner::FindVectorAfterName(Found *z) const {
    if (Pending != tkIdentifier || (current_ != ' ' && current_ != '\t')) return false;
    // current_ is the first blank, the byte before position_.
    const uint8_t *bytes = data_;
    const size_t x = position_ - 1 + BlanksAt(bytes, position_ - 1, size_);
    size_t xEnd, yEnd, zEnd;
    if (!PlainFloatAt<false>(bytes, x, size_, &xEnd, nullptr) || xEnd == size_ || bytes[xEnd] != ',' ||
        !PlainFloatAt<false>(bytes, xEnd + 1, size_, &yEnd, nullptr) || yEnd == size_ || bytes[yEnd] != ',' ||
        !PlainFloatAt<false>(bytes, yEnd + 1, size_, &zEnd, nullptr))
        return false;
    *z = {yEnd + 1, zEnd, tkFloat};
    return true;
}

namespace {

// A name of at most 16 bytes as two words: its first eight bytes and its
// last eight (overlapping), or below eight bytes its bytes alone. At least
// eight bytes must be readable at name.
[[gnu::always_inline]] inline void NameWords(const char *name, size_t length, uint64_t *head, uint64_t *tail) {
    std::memcpy(head, name, 8);
    if (length >= 8) {
        std::memcpy(tail, name + length - 8, 8);
    } else {
        // The bytes past the name zeroed: the high ones on a little-endian machine.
        const uint64_t low = (uint64_t(1) << (8 * length)) - 1;
        *head &= std::endian::native == std::endian::little ? low : ~(~uint64_t(0) >> (8 * length));
        *tail = 0;
    }
}

// Classes of bytes as bit masks, bit i for the i-th byte.
struct VectorMasks {
    uint64_t digit = 0, point = 0, comma = 0, sign = 0, lineEnd = 0;
};

// A vector written tight at the start of the bytes m classes (width of
// them, 1 to 64) that a line end follows right away, within those bytes:
// three plain floats (PlainFloatAt) with a comma between each two. Found by
// the bytes' classes as a whole rather than float by float, each step
// waiting for the one before. *z and *end get z's offsets.
[[gnu::always_inline]] inline bool TightVectorIn(const VectorMasks &m, unsigned width, size_t *z, size_t *end) {
    const uint64_t number = m.digit | m.point | m.comma | m.sign;
    const uint64_t beyond = ~number & (~uint64_t(0) >> (64 - width));
    if (beyond == 0) return false;
    const unsigned last = unsigned(std::countr_zero(beyond)); // the byte after z
    if (((m.lineEnd >> last) & 1) == 0) return false;
    const uint64_t inside = (uint64_t(1) << last) - 1;
    // Exactly two commas.
    const uint64_t commas = m.comma & inside;
    const uint64_t second = commas & (commas - 1);
    if (commas == 0 || second == 0 || (second & (second - 1)) != 0) return false;
    const unsigned c1 = unsigned(std::countr_zero(commas)), c2 = unsigned(std::countr_zero(second));
    // Each float starts with a digit or a sign, the only place a sign may
    // stand, and holds one point; the rest are digits, at most 15.
    const uint64_t starts = 1 | uint64_t(1) << (c1 + 1) | uint64_t(1) << (c2 + 1);
    if ((starts & ~(m.digit | m.sign)) != 0 || (m.sign & inside & ~starts) != 0) return false;
    const unsigned from[3] = {0, c1 + 1, c2 + 1}, to[3] = {c1, c2, last};
    for (int i = 0; i < 3; ++i) {
        const uint64_t span = (uint64_t(1) << to[i]) - (uint64_t(1) << from[i]);
        const uint64_t points = m.point & span;
        if (points == 0 || (points & (points - 1)) != 0) return false;
        const unsigned digits = to[i] - from[i] - 1 - unsigned((m.sign >> from[i]) & 1);
        if (digits > 15) return false;
    }
    *z = c2 + 1;
    *end = last;
    return true;
}

// What VectorLineAt finds.
enum LineShape { kOtherLine, kVectorLine, kLongLine };

// A line of a name and a vector at at (64 bytes readable, right after a
// line end), all within those bytes: blanks, a name (a letter, then letters,
// digits, "_", "-" and "."), blanks, a vector written tight and a line end.
// The offsets from at of the name, z and the line end go to the pointers.
// kOtherLine where the line is surely no such line (a name followed by no
// blank, or by blanks and no number), kLongLine where only a closer look
// can tell.
[[gnu::always_inline]] inline LineShape VectorLineAt(const uint8_t *at, size_t *nameStart, size_t *nameLength,
                                                     size_t *z, size_t *end) {
    uint64_t blank = 0, name = 0;
    VectorMasks m;
#if defined(__SSE2__)
    const __m128i bottom = _mm_set1_epi8(char(0x80));
    for (int k = 0; k < 4; ++k) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 16 * k));
        auto mask = [&](__m128i hits) { return uint64_t(unsigned(_mm_movemask_epi8(hits))) << (16 * k); };
        auto is = [&](char c) { return _mm_cmpeq_epi8(chunk, _mm_set1_epi8(c)); };
        auto inRange = [&](__m128i bytes, char first, int count) {
            const __m128i moved = _mm_xor_si128(_mm_sub_epi8(bytes, _mm_set1_epi8(first)), bottom);
            return _mm_cmplt_epi8(moved, _mm_set1_epi8(char(0x80 + count)));
        };
        const __m128i digit = inRange(chunk, '0', 10), point = is('.'), minus = is('-');
        const __m128i letter = inRange(_mm_or_si128(chunk, _mm_set1_epi8(0x20)), 'a', 26);
        blank |= mask(_mm_or_si128(is(' '), is('\t')));
        name |= mask(_mm_or_si128(_mm_or_si128(letter, digit), _mm_or_si128(_mm_or_si128(is('_'), minus), point)));
        m.digit |= mask(digit);
        m.point |= mask(point);
        m.comma |= mask(is(','));
        m.sign |= mask(_mm_or_si128(is('+'), minus));
        m.lineEnd |= mask(_mm_or_si128(is('\r'), is('\n')));
    }
#else
    for (int i = 0; i < 64; ++i) {
        const uint64_t bit = uint64_t(1) << i;
        const uint8_t b = at[i];
        if (b == ' ' || b == '\t') blank |= bit;
        if (Is(b, kIdentCont) && b != '\'') name |= bit;
        if (Is(b, kDigit)) m.digit |= bit;
        if (b == '.') m.point |= bit;
        if (b == ',') m.comma |= bit;
        if (b == '+' || b == '-') m.sign |= bit;
        if (b == '\r' || b == '\n') m.lineEnd |= bit;
    }
#endif
    if (~blank == 0) return kLongLine;
    const unsigned first = unsigned(std::countr_zero(~blank));
    if (!Is(at[first], kIdentStart)) return kLongLine; // such as another line end
    const uint64_t afterName = ~name & (~uint64_t(0) << first);
    if (afterName == 0) return kLongLine;
    const unsigned past = unsigned(std::countr_zero(afterName));
    if (((blank >> past) & 1) == 0) return kOtherLine;
    const uint64_t afterBlanks = ~blank & (~uint64_t(0) << past);
    if (afterBlanks == 0) return kLongLine;
    const unsigned x = unsigned(std::countr_zero(afterBlanks));
    if (!Is(at[x], kNumberStart)) return kOtherLine;
    const VectorMasks shifted = {m.digit >> x, m.point >> x, m.comma >> x, m.sign >> x, m.lineEnd >> x};
    if (!TightVectorIn(shifted, 64 - x, z, end)) return kLongLine;
    *nameStart = first;
    *nameLength = past - first;
    *z += x;
    *end += x;
    return kVectorLine;
}

} // namespace

size_t TScanner::TakeVectorLines(size_t limit, size_t most, KnownNames &known, NameCheck accepts,
                                 const void *context) {
    if (Pending != tkNone) return 0;
    const uint8_t *bytes = data_;
    const size_t size = size_;
    // Where ReadToken looks first: current_, or the next byte when none is read.
    size_t p = current_ == 0 ? position_ : position_ - 1;
    size_t taken = 0, zStart = 0, zEnd = 0;
    int64_t lineEnds = 0;
    size_t lastLength = 0; // the name accepted last, when of at most 16 bytes
    uint64_t lastHead = 0, lastTail = 0;
    while (taken < most) {
        size_t q = p, nameStart, nameLength, z, end;
        int64_t ends = 0;
        // The usual: one line end, and the whole line at once.
        bool whole = false;
        if (q + 66 <= size && (bytes[q] == '\r' || (bytes[q] == '\n' && !(q >= 1 && bytes[q - 1] == '\r')))) {
            const size_t r = q + (bytes[q] == '\r' && bytes[q + 1] == '\n' ? 2 : 1);
            const LineShape shape = VectorLineAt(bytes + r, &nameStart, &nameLength, &z, &end);
            if (shape == kOtherLine) break;
            whole = shape == kVectorLine;
            if (whole) {
                ends = 1;
                nameStart += r;
                z += r;
                end += r;
            }
        }
        if (!whole) {
            // Blanks and line ends, counted as SkipBlanks counts them; far
            // enough from the end for the name's words.
            for (;; ++q) {
                if (q + 24 > size) goto done;
                const uint8_t b = bytes[q];
                if (b == '\r') {
                    ++ends;
                    if (bytes[q + 1] == '\n') ++q;
                } else if (b == '\n') {
                    if (!(q >= 1 && bytes[q - 1] == '\r')) ++ends;
                } else if (b == ' ' || b == '\t') {
                    q += BlanksAt(bytes, q, size) - 1;
                } else {
                    break;
                }
            }
            if (ends == 0 || !Is(bytes[q], kIdentStart)) break;
            // A name, and a blank right after it.
            nameStart = q;
            q += 1 + NameRun(bytes, q + 1, size);
            if (bytes[q] != ' ' && bytes[q] != '\t') break;
            nameLength = q - nameStart;
            // The vector after blanks on the name's line, as PeekPlainFloatAfterBlanks
            // and TakeTightVector read it.
            q += BlanksAt(bytes, q, size);
            size_t xEnd, yEnd;
            if (!PlainFloatAt<false>(bytes, q, size, &xEnd, nullptr) || xEnd == size || bytes[xEnd] != ',' ||
                !PlainFloatAt<false>(bytes, xEnd + 1, size, &yEnd, nullptr) || yEnd == size || bytes[yEnd] != ',' ||
                !PlainFloatAt<false>(bytes, yEnd + 1, size, &end, nullptr))
                break;
            z = yEnd + 1;
        }
        if (nameStart >= limit) break;
        // A name that ScanIdentifier reads without any of its other forms: no
        // special float word, no apostrophe (the blank after it rules out
        // brackets, "=" and dialect bytes).
        {
            const uint8_t first = bytes[nameStart] | 0x20, second = bytes[nameStart + 1] | 0x20;
            if ((first == 'n' && second == 'a') || (first == 'i' && second == 'n')) break;
        }
        const std::string_view name(Bytes() + nameStart, nameLength);
        if (nameLength - 3 <= 2) { // the keywords, in any case, and the boolean words
            if (corvane::sameWithoutCase(name, "End") || corvane::sameWithoutCase(name, "Begin") || name == "true" ||
                name == "false")
                break;
        }
        // Only now whether the name is known, the rarest reason to stop; a
        // name as on the line before was accepted already.
        uint64_t head = 0, tail = 0;
        if (nameLength <= 16) NameWords(name.data(), nameLength, &head, &tail);
        if (nameLength > 16 || nameLength != lastLength || head != lastHead || tail != lastTail) {
            bool found = false;
            for (int i = 0; i < known.count; ++i)
                found |= known.length[i] == nameLength && known.head[i] == head && known.tail[i] == tail;
            if (!found) {
                if (!accepts(context, name)) break;
                if (nameLength <= 16 && known.count < KnownNames::kSize) {
                    known.head[known.count] = head;
                    known.tail[known.count] = tail;
                    known.length[known.count] = nameLength;
                    ++known.count;
                }
            }
            lastLength = nameLength <= 16 ? nameLength : 0;
            lastHead = head;
            lastTail = tail;
        }
        ++taken;
        lineEnds += ends;
        zStart = z;
        zEnd = end;
        p = end;
    }
done:
    if (taken != 0) {
        line_ += lineEnds;
        TakePlainFloat(zStart, zEnd);
    }
    return taken;
}

bool TScanner::FindPlainValue(Found *value) const {
    if (Pending != tkIdentifier || current_ != '=') return false;
    // The "=" is the byte before position_; the value starts right after it.
    const uint8_t *bytes = data_;
    const size_t size = size_;
    const size_t start = position_;
    if (start + 16 > size) return false; // near the end the tokens one by one
    const uint8_t first = bytes[start];
    size_t end;
    if (Is(first, kIdentStart)) {
        const uint8_t a = first | 0x20, b = bytes[start + 1] | 0x20;
        if ((a == 'n' && b == 'a') || (a == 'i' && b == 'n')) return false; // may be a special float word
        end = start + 1 + NameRun(bytes, start + 1, size);
        const std::string_view word(Bytes() + start, end - start);
        if (word == "true" || word == "false") return false;
        *value = {start, end, tkIdentifier};
    } else if (PlainFloatAt<false>(bytes, start, size, &end, nullptr)) {
        *value = {start, end, tkFloat};
    } else {
        // [sign] digits, as many as always fit 32 bits.
        const size_t p = start + (first == '+' || first == '-');
        size_t digits = 0;
        while (digits < 10 && Is(bytes[p + digits], kDigit)) ++digits;
        if (digits == 0 || digits > 9) return false;
        end = p + digits;
        *value = {start, end, tkInteger};
    }
    // What follows ends the token whatever the mode: no word, number or
    // dialect form goes on with it.
    if (end == size) return false;
    const uint8_t after = bytes[end];
    return after == ' ' || after == '\t' || after == '\r' || after == '\n' || after == ',' || after == ')';
}

bool TScanner::NextIs(std::string_view text) {
    NextToken();
    return TokenText() == text;
}

bool TScanner::PeekIs(std::string_view text) {
    if (Pending == tkNone) Pending = NextToken();
    return TokenText() == text;
}

std::string_view TScanner::LineAt(size_t offset, size_t *lineStart) const {
    const uint8_t *bytes = data_;
    offset = std::min(offset, size_);
    size_t s = offset, e = offset;
    while (s > 0 && bytes[s - 1] != '\r' && bytes[s - 1] != '\n') --s;
    while (e < size_ && !Is(bytes[e], kLineEnd)) ++e;
    if (lineStart) *lineStart = s;
    return {Bytes() + s, e - s};
}

std::string_view TScanner::TakeRestOfLine(size_t offset, int64_t line) {
    const uint8_t *bytes = data_;
    size_t e = offset;
    while (e < size_ && !Is(bytes[e], kLineEnd)) ++e;
    size_t trimmed = e;
    while (trimmed > offset && (bytes[trimmed - 1] == ' ' || bytes[trimmed - 1] == '\t')) --trimmed;
    ResumeAt(e, line);
    tokenStart_ = offset;
    tokenLength_ = trimmed - offset;
    return TokenText();
}

void TScanner::ResumeAt(size_t offset, int64_t line) {
    position_ = std::min(offset, size_);
    current_ = 0;
    followedByEquals_ = false;
    Pending = tkNone;
    plainFloatAt_ = SIZE_MAX;
    line_ = line;
    tokenStart_ = position_;
    tokenLength_ = 0;
}

} // namespace t3d
