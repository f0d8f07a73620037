#include "scanner.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/stat.h>

namespace t3d {
namespace {

enum CharClass : uint8_t {
    kBlank = 1,
    kNumberStart = 2,
    kIdentStart = 4,
    kIdentCont = 8,       // apostrophe, "-", ".", digits, letters, "_"
    kNumberToIdent = 16,  // "-", digits, letters, "_"
    kDigit = 32,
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
    return c;
}

constexpr std::array<uint8_t, 256> kClasses = MakeClasses();

inline bool Is(uint8_t byte, CharClass cls) { return (kClasses[byte] & cls) != 0; }

} // namespace

TScanner::TScanner(Diagnostic onDiagnostic) : onDiagnostic_(std::move(onDiagnostic)) {}

void TScanner::Reset(size_t size) {
    size_ = size;
    position_ = 0;
    tokenStart_ = 0;
    tokenLength_ = 0;
    line_ = 0;
    current_ = 0;
    followedByEquals_ = false;
    Pending = tkNone;
}

bool TScanner::LoadFromFile(const std::string &path, std::string *error) {
    FreeData();
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    // Only a regular file has a size to read in one go; a folder or a pipe does not.
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error) *error = "not a regular file";
        std::fclose(f);
        return false;
    }
    const size_t length = size_t(st.st_size);
    HugeBuffer buffer;
    try {
        buffer = HugeBuffer(length + 1);
    } catch (const std::bad_alloc &) {
        if (error) *error = "not enough memory for a file of " + std::to_string(length) + " bytes";
        std::fclose(f);
        return false;
    }
    size_t got = std::fread(buffer.Data(), 1, length, f);
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (got != length || readError) {
        if (error) *error = readError ? std::strerror(errno) : "the file changed while it was read";
        return false;
    }
    data_ = std::move(buffer);
    Reset(length);
    return true;
}

void TScanner::LoadFromMemory(std::string_view text) {
    FreeData();
    data_ = HugeBuffer(text.size() + 1);
    if (!text.empty()) std::memcpy(data_.Data(), text.data(), text.size());
    Reset(text.size());
}

void TScanner::FreeData() {
    data_ = HugeBuffer();
    Reset(0);
}

uint8_t TScanner::Report(const std::string &message) {
    uint8_t answer = onDiagnostic_ ? onDiagnostic_(message, svScanError) : uint8_t(tkError);
    // tkNone would make the caller scan the same byte again without end.
    return answer == tkNone ? uint8_t(tkError) : answer;
}

void TScanner::TakeRun(uint8_t classMask) {
    if ((kClasses[current_] & classMask) == 0) return;
    const uint8_t *bytes = data_.Data();
    size_t p = position_;
    while (p < size_ && (kClasses[bytes[p]] & classMask) != 0) ++p;
    tokenLength_ += 1 + (p - position_);
    position_ = p;
    ReadChar();
}

void TScanner::TakeDigits() { TakeRun(kDigit); }

void TScanner::SkipBlanks() {
    const uint8_t *bytes = data_.Data();
    while (Is(current_, kBlank)) {
        if (current_ == ' ' || current_ == '\t') {
            // Indentation is most of a map's blanks: pass a run of it at once.
            while (position_ < size_ && (bytes[position_] == ' ' || bytes[position_] == '\t')) ++position_;
        } else if (current_ == '\r') {
            ++line_;
        } else if (!(position_ >= 2 && bytes[position_ - 2] == '\r')) {
            ++line_; // a line feed that does not end a CR LF pair
        }
        ReadChar();
    }
}

uint8_t TScanner::NextToken() {
    if (Pending != tkNone) {
        uint8_t kind = Pending;
        Pending = tkNone;
        return kind;
    }
    tokenLength_ = 0;
    if (current_ == 0) ReadChar();
    SkipBlanks();
    switch (current_) {
    case 0: return tkEnd;
    case ',': current_ = 0; return tkComma;
    case '=': current_ = 0; return tkEquals;
    case '(': current_ = 0; return tkOpen;
    case ')': current_ = 0; return tkClose;
    case '"': return ScanString();
    default: break;
    }
    if (Is(current_, kNumberStart)) return ScanNumber();
    if (Is(current_, kIdentStart)) return ScanIdentifier();
    // The offending byte stays current: the parser gives up at the first error.
    return Report("invalid character found");
}

// number -> [sign] digits ["." digits] | [sign] digits identcont... ["(" digits ")"]
uint8_t TScanner::ScanNumber() {
    Start();
    TakeDigits();
    if (current_ == '.') {
        Take();
        TakeDigits();
        return tkFloat;
    }
    const char first = Bytes()[tokenStart_];
    const bool signedText = first == '+' || first == '-';
    uint8_t kind = tkNone;
    if (Is(current_, kNumberToIdent)) {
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

// string -> '"' any byte but '"' and zero ... '"'
uint8_t TScanner::ScanString() {
    // current_ is the opening quote, already read; strings carry the bulk of
    // free text, so look for the closing quote in one sweep.
    tokenStart_ = position_ - 1;
    const char *begin = Bytes() + position_;
    const char *end = Bytes() + size_;
    const char *p = begin;
    while (p != end && *p != '"' && *p != '\0') ++p;
    const bool closed = p != end && *p == '"';
    tokenLength_ = 1 + size_t(p - begin) + (closed ? 1 : 0);
    // Past the closing quote or the zero byte; the next token starts with a fresh read.
    position_ = size_t(p - Bytes()) + (p != end ? 1 : 0);
    current_ = 0;
    followedByEquals_ = false;
    if (!closed) Report("non-terminated string found"); // the answer is not used: it stays a string
    return tkString;
}

// identifier -> letter identcont* ["(" digits ")"]
uint8_t TScanner::ScanIdentifier() {
    Start();
    TakeRun(kIdentCont);
    const uint8_t kind = TokenText().find('\'') != std::string_view::npos ? uint8_t(tkQuotedIdentifier)
                                                                        : uint8_t(tkIdentifier);
    if (current_ == '(') {
        Take();
        TakeDigits();
        if (current_ != ')') return Report("invalid character inside brackets of " + std::string(TokenText()));
        Take();
    }
    if (kind == tkQuotedIdentifier) return kind;
    std::string_view text = TokenText();
    if (text == "true" || text == "false") return tkBoolean;
    return tkIdentifier;
}

bool TScanner::NextIs(std::string_view text) {
    NextToken();
    return TokenText() == text;
}

bool TScanner::NextIsKind(uint8_t kind) { return NextToken() == kind; }

bool TScanner::PeekIs(std::string_view text) {
    if (Pending == tkNone) Pending = NextToken();
    return TokenText() == text;
}

bool TScanner::PeekIsKind(uint8_t kind) {
    if (Pending == tkNone) Pending = NextToken();
    return Pending == kind;
}

} // namespace t3d
