// Turns the bytes of a T3D file into tokens: one byte of look-ahead inside,
// one token of look-ahead that the parser can inspect and then take or leave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "huge_buffer.h"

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

// Severity codes of a diagnostic.
enum Severity : uint8_t {
    svParseError = 0,
    svParseWarning = 1,
    svScanError = 2,
    svScanWarning = 3,
};

class TScanner {
public:
    // Receives a message and its severity; the answer becomes the kind of the
    // token returned. An answer of tkNone is taken as tkError.
    using Diagnostic = std::function<uint8_t(const std::string &message, uint8_t severity)>;

    explicit TScanner(Diagnostic onDiagnostic);

    // Reads the whole file; false (with a reason) when it cannot be opened or read.
    bool LoadFromFile(const std::string &path, std::string *error);
    // Takes a copy of text as the data.
    void LoadFromMemory(std::string_view text);
    // Drops the data: the scanner answers tkEnd until the next load.
    void FreeData();

    uint8_t NextToken();
    bool NextIs(std::string_view text);
    bool NextIsKind(uint8_t kind);
    bool PeekIs(std::string_view text);
    bool PeekIsKind(uint8_t kind);
    void DropPeeked() { Pending = tkNone; }

    std::string_view TokenText() const { return {Bytes() + tokenStart_, tokenLength_}; }
    // True when the byte read last is "="; right after an identifier it tells
    // whether "=" follows with no blank in between.
    bool FollowedByEquals() const { return followedByEquals_; }

    size_t Position() const { return position_; }
    size_t Size() const { return size_; }
    // Line ends passed between tokens: CR LF, lone LF and lone CR each count once.
    int64_t Line() const { return line_; }

    uint8_t Pending = tkNone;

private:
    void ReadChar() {
        current_ = position_ == size_ ? 0 : data_.Data()[position_++];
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
    uint8_t Report(const std::string &message);
    uint8_t ScanNumber();
    uint8_t ScanString();
    uint8_t ScanIdentifier();
    void Reset(size_t size);

    Diagnostic onDiagnostic_;
    const char *Bytes() const { return reinterpret_cast<const char *>(data_.Data()); }

    HugeBuffer data_;
    size_t size_ = 0;
    size_t position_ = 0;
    size_t tokenStart_ = 0;
    size_t tokenLength_ = 0;
    int64_t line_ = 0;
    uint8_t current_ = 0;
    bool followedByEquals_ = false;
};

} // namespace t3d
