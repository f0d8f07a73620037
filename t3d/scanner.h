// Turns the bytes of a T3D file into tokens: one byte of look-ahead inside,
// one token of look-ahead that the parser can inspect and then take or leave.
//
// Two grammars: the strict one, and (the default) the dialects real editors
// and tools wrote, each read with a warning through the diagnostic callback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace t3d {

enum TokenKind : uint8_t {
    tkError = 0,   // answered after a lexical error (the diagnostic callback's answer)
    tkNone = 1,    // never answered; in Pending it means nothing is held back
    tkEnd = 2,     // end of data, or a zero byte where a token should begin
    tkComma = 3,
    tkEquals = 4,
    tkOpen = 5,
    tkClose = 6,
    tkBoolean = 7, // "true" or "false", lower case only
    tkFloat = 8,   // [sign] digits "." digits, either side may be empty
    tkInteger = 9, // [sign] digits
    tkIdentifier = 10,
    tkQuotedIdentifier = 11, // an identifier holding at least one apostrophe
    tkString = 12,           // "..." with both quotes, no escapes
};

// The name of a token kind as above: "tkError", "tkNone", ... "tkString";
// "token kind N" for any other byte. For messages and test output.
std::string TokenKindName(uint8_t kind);

// Severity codes of a diagnostic.
enum Severity : uint8_t {
    svParseError = 0,
    svParseWarning = 1,
    svScanError = 2,
    svScanWarning = 3,
};

// What a warning is about; the report groups repeated warnings by it.
enum WarningCode : uint8_t {
    wcNone = 0,
    wcCommentLine,     // a line starting with ";" or "//"
    wcEncoding,        // UTF-16 text, or a UTF-8 byte-order mark (noted by SourceText)
    wcInnerQuotes,     // a string with unescaped double quotes inside
    wcSpecialFloat,    // not-a-number or infinity as a C runtime prints it
    wcWordCharacter,   // "~" and the like inside a word
    wcObjectPath,      // a quoted identifier holding blanks, brackets, ...
    wcKeywordCase,     // BEGIN, end, ...
    wcEndTypeCase,     // End polygon closing Begin Polygon
    wcLooseEquals,     // Name = Value at block level
    wcTextValue,       // a property line kept as text
    wcWideInteger,     // an integer beyond 32 bits kept as text
    wcUnnamedValue,    // a group, or a value, without a name inside a group
    wcEmptyGroup,      // ()
    wcSignAfterZeros,  // +000-0.000000: a minus sign after the padding zeros
    wcExponent,        // 2.5e3: a float with an exponent, read as its value
    wcListLine,        // pairs on the lines below a property's name: the block's own
    wcBeginLineWord,   // a word on a Begin line that is not a pair: a property of the block
    wcCutString,       // a string without its closing quote on its line, read to the line end
};

// The digits of a plain float ([sign] digits "." digits, at most 15 digits):
// its value is mantissa / 10^decimals, negated when negative.
struct PlainDigits {
    uint64_t mantissa = 0;
    unsigned decimals = 0;
    bool negative = false;
};

class TScanner {
public:
    // Receives a message and its severity; the answer becomes the kind of the
    // token returned after an error. An answer of tkNone is taken as tkError.
    // Warnings (severity 1 and 3) carry their code; the answer is not used.
    using Diagnostic = std::function<uint8_t(const std::string &message, uint8_t severity)>;

    explicit TScanner(Diagnostic onDiagnostic);

    // Scans text from offset from on (line 0 there). The text is not copied:
    // it must stay until the scanner is given another or goes.
    void SetText(std::string_view text, size_t from = 0);

    uint8_t NextToken() {
        if (Pending == tkNone) return ReadToken();
        const uint8_t kind = Pending;
        Pending = tkNone;
        return kind;
    }
    bool NextIs(std::string_view text);
    bool NextIsKind(uint8_t kind) { return NextToken() == kind; }
    bool PeekIs(std::string_view text);
    bool PeekIsKind(uint8_t kind) {
        if (Pending == tkNone) Pending = ReadToken();
        return Pending == kind;
    }
    void DropPeeked() { Pending = tkNone; }

    std::string_view TokenText() const { return {Bytes() + tokenStart_, tokenLength_}; }
    // Byte offset of the most recent token (or of the byte a lexical problem was found at).
    size_t TokenStart() const { return tokenStart_; }
    // True when the byte read last is "="; right after an identifier it tells
    // whether "=" follows with no blank in between.
    bool FollowedByEquals() const { return followedByEquals_; }

    size_t Position() const { return position_; }
    size_t Size() const { return size_; }
    // Line ends passed between tokens: CR LF, lone LF and lone CR each count once.
    int64_t Line() const { return line_; }
    // The token read last as a float's digits, when it was a plain float
    // ([sign] digits "." digits) of at most 15 digits: its digits as one
    // integer and how many stood after the point (its value is mantissa /
    // 10^decimals, negative when the text starts with "-"). False for any
    // other token.
    bool PlainFloat(uint64_t *mantissa, unsigned *decimals) const;
    // A plain float after blanks (spaces and tabs, no line end) right after
    // the token read last: with nothing held back, holds it back as
    // PeekIsKind would, in one step. False, with nothing read, otherwise.
    bool PeekPlainFloatAfterBlanks();
    // A vector written tight, the most common line of a map: when the token
    // held back is a plain float and the bytes after it are "," plain float ","
    // plain float with nothing in between, takes all five tokens (the scanner
    // then stands as after reading them one by one) and answers their digits
    // in xyz, which may be null when only taking them matters. False, with
    // nothing taken, for anything else.
    bool TakeTightVector(PlainDigits xyz[3]);
    // Common items of a map, each found in one step without taking anything
    // and then taken at once, the scanner standing as after reading their
    // tokens one by one. Anything else is left to the tokens.
    //
    // A vector after a name: with that name held back and a blank right after
    // it, blanks on its line and a vector written tight (TakeTightVector).
    struct Found {
        size_t start = 0; // the token taken last: the vector's z, or the value
        size_t end = 0;
        uint8_t kind = tkNone;
    };
    bool FindVectorAfterName(Found *z) const;
    // A pair's plain value: with a name held back that "=" follows right
    // away, right after the "=" a name (no dialect form, no boolean word), an
    // integer within 32 bits or a plain float, followed by a blank, a line
    // end, "," or ")".
    bool FindPlainValue(Found *value) const;
    void TakeFound(const Found &found) {
        Pending = tkNone;
        tokenStart_ = found.start;
        tokenLength_ = found.end - found.start;
        position_ = found.end;
        ReadChar();
        plainFloatAt_ = found.kind == tkFloat ? found.start : SIZE_MAX;
    }
    std::string_view TextOf(const Found &found) const { return {Bytes() + found.start, found.end - found.start}; }

    // Lines of a name and a vector one after another, read in one sweep:
    // from where the scanner stands with nothing held back, each line is
    // blanks passing at least one line end, a name (no keyword, no boolean
    // word, nothing a dialect reads otherwise) starting before limit that
    // accepts(context, name) accepts, blanks on its line and a vector written
    // tight. Takes them all, most at the most, and answers how many. known holds names
    // accepted before, which are not asked about again; those accepted now
    // are added while there is room.
    struct KnownNames {
        static constexpr int kSize = 8;
        uint64_t head[kSize] = {}, tail[kSize] = {}; // a name's first and last eight bytes
        size_t length[kSize] = {};
        int count = 0;
    };
    // Nothing held back, and a line end next: where TakeVectorLines may find lines.
    bool AtLineEnd() const { return Pending == tkNone && (current_ == '\r' || current_ == '\n'); }
    using NameCheck = bool (*)(const void *context, std::string_view name);
    size_t TakeVectorLines(size_t limit, size_t most, KnownNames &known, NameCheck accepts, const void *context);
    // Warning code of the diagnostic being reported; wcNone for errors.
    uint8_t WarningBeingReported() const { return warning_; }

    // The line of the data holding offset, without its line end; *lineStart
    // gets the offset where it starts.
    std::string_view LineAt(size_t offset, size_t *lineStart) const;
    // The bytes from offset to the end of its line, trailing blanks dropped;
    // the scanner then continues at that line end, as on line line.
    std::string_view TakeRestOfLine(size_t offset, int64_t line);
    // Goes on at offset, on line line, as if the text before had just been
    // scanned up to there: nothing held back, the next token starts there.
    void ResumeAt(size_t offset, int64_t line);

    uint8_t Pending = tkNone;
    // Reads only the strict grammar: every dialect is an error.
    bool Strict = false;

private:
    void ReadChar() {
        current_ = position_ == size_ ? 0 : data_[position_++];
        followedByEquals_ = current_ == '=';
    }
    void Start() {
        tokenStart_ = position_ - 1;
        tokenLength_ = 1;
        ReadChar();
    }
    void Take() {
        ++tokenLength_;
        ReadChar();
    }
    // Takes current_ and every following byte of the class in one sweep.
    void TakeRun(uint8_t classMask);
    void TakeDigits();
    void SkipBlanks();
    bool AtLineStart() const;
    void SkipCommentLine();
    uint8_t Report(const std::string &message);
    void Warn(uint8_t code, const std::string &message);
    uint8_t ScanNumber();
    uint8_t ScanSpecialFloat();
    bool ExponentFollows() const;
    uint8_t ScanString();
    // Reads the next token from the bytes (NextToken with nothing held back).
    uint8_t ReadToken();
    uint8_t ScanIdentifier();
    uint8_t FinishWord(bool apostrophe);
    uint8_t NameOrBoolean() const;
    void TakePlainFloat(size_t from, size_t end) {
        tokenStart_ = from;
        tokenLength_ = end - from;
        position_ = end;
        ReadChar();
        plainFloatAt_ = from;
    }
    void TakeObjectPath();
    void Reset(size_t size);

    Diagnostic onDiagnostic_;
    const char *Bytes() const { return reinterpret_cast<const char *>(data_); }

    const uint8_t *data_ = reinterpret_cast<const uint8_t *>("");
    size_t size_ = 0;
    size_t position_ = 0;
    size_t tokenStart_ = 0;
    size_t tokenLength_ = 0;
    int64_t line_ = 0;
    uint8_t current_ = 0;
    uint8_t warning_ = wcNone;
    bool followedByEquals_ = false;
    size_t plainFloatAt_ = SIZE_MAX; // TokenStart of the token read last when it is a plain float
};

} // namespace t3d
