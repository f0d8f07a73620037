#include "parser.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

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

TParser::TParser()
    : Scanner([this](const std::string &message, uint8_t severity) { return AddMessage(message, severity); }) {}

bool TParser::Load(const std::string &fileName) {
    if (Input.Busy) return false;
    Input.Busy = true;
    Tree.Clear();
    Scanner.FreeData();
    LoadError.clear();
    auto start = std::chrono::steady_clock::now();
    bool ok = Scanner.LoadFromFile(fileName, &LoadError);
    Stats.LoadTime = MillisecondsSince(start);
    if (ok) Input.FileName = BaseName(fileName);
    Input.Busy = false;
    return ok;
}

bool TParser::LoadText(std::string_view text, const std::string &name) {
    if (Input.Busy) return false;
    Tree.Clear();
    Scanner.LoadFromMemory(text);
    Stats.LoadTime = 0;
    Input.FileName = name;
    return true;
}

void TParser::Parse(ProgressFn onProgress) {
    LastReported = 0;
    OnProgress = std::move(onProgress);
    Stats.Messages = "\r\n";
    Stats.Errors = 0;
    Stats.Warnings = 0;
    auto start = std::chrono::steady_clock::now();
    // All or nothing. A string cut short by a zero byte is reported but still
    // scanned as a string, so the parse can reach the end; it fails all the same.
    if (!ParseBlock(nullptr, 0) || Stats.Errors > 0) Tree.DropNodes();
    Stats.ParseTime = MillisecondsSince(start);
}

uint8_t TParser::AddMessage(const std::string &message, uint8_t severity) {
    switch (severity) {
    case svParseError: ++Stats.Errors; Stats.Messages += "Parse error: "; break;
    case svParseWarning: ++Stats.Warnings; Stats.Messages += "Parse warning: "; break;
    case svScanError: ++Stats.Errors; Stats.Messages += "Scan error: "; break;
    case svScanWarning: ++Stats.Warnings; Stats.Messages += "Scan warning: "; break;
    default: break;
    }
    Stats.Messages += message;
    Stats.Messages += " in line ";
    Stats.Messages += std::to_string(Scanner.Line());
    Stats.Messages += "\r\nscanString: ";
    Stats.Messages += Scanner.TokenText();
    Stats.Messages += "\r\n";
    return tkError;
}

bool TParser::Error(const std::string &message) {
    AddMessage(message, svParseError);
    return false;
}

bool TParser::Intern(std::string_view text, int32_t *slot) {
    *slot = Tree.AddName(text);
    if (*slot >= 0) return true;
    return Error("name table full: the document has more than " + std::to_string(T3D_NAME_SLOTS) +
                 " distinct names and values");
}

void TParser::ReportRead() {
    if (Scanner.Position() - LastReported >= 16384 && OnProgress) {
        OnProgress(std::to_string(Scanner.Position()) + " of " + std::to_string(Scanner.Size()) + " bytes read");
        LastReported = Scanner.Position();
    }
}

// block -> "Begin" Type { pair | block | property } "End" Type
bool TParser::ParseBlock(TTreeNodeT3D *parent, int nesting) {
    if (!Scanner.NextIs("Begin")) return Error("\"Begin\" expected");
    if (!Scanner.NextIsKind(tkIdentifier)) return Error("Entity type expected after \"Begin\"");
    if (nesting >= kMaxNesting)
        return Error("blocks and groups nested deeper than " + std::to_string(kMaxNesting) + " levels");
    TTreeNodeT3D *node = Tree.NewNode(nkBlock);
    if (parent == nullptr) Tree.Root = node;
    if (!Intern(Scanner.TokenText(), &node->NameIndex)) return false;
    const std::string_view type = Tree.Name(node->NameIndex);
    if (type == "Actor") ReportRead();

    while (Scanner.PeekIsKind(tkIdentifier)) {
        bool ok;
        if (Scanner.FollowedByEquals())
            ok = ParsePair(node, nesting);
        else if (Scanner.PeekIs("End"))
            break;
        else if (Scanner.PeekIs("Begin"))
            ok = ParseBlock(node, nesting + 1);
        else
            ok = ParseProperty(node, nesting);
        if (!ok) return false;
    }
    if (!Scanner.NextIs("End"))
        return Error("\"End " + std::string(type) + "\" expected but \"End\" not found");
    if (!Scanner.NextIs(type)) return Error("\"" + std::string(type) + "\" expected after \"End\"");
    if (parent != nullptr) parent->AddChild(node);
    return true;
}

// pair -> Name "=" ( identifier | integer | float | quoted | boolean | string | group )
bool TParser::ParsePair(TTreeNodeT3D *parent, int nesting) {
    if (!Scanner.NextIsKind(tkIdentifier)) return Error("Name-Value pair expected but no Name found");
    const std::string_view name = Scanner.TokenText();
    if (!Scanner.NextIsKind(tkEquals)) return Error("\"=\" expected");

    Scanner.PeekIsKind(tkNone); // makes sure a token is held back
    TTreeNodeT3D *node = nullptr;
    switch (Scanner.Pending) {
    case tkIdentifier: node = Tree.NewNode(nkIdentifier); break;
    case tkQuotedIdentifier: node = Tree.NewNode(nkQuotedIdentifier); break;
    case tkString: node = Tree.NewNode(nkString); break;
    case tkInteger: {
        node = Tree.NewNode(nkInteger);
        int32_t value;
        if (!ConvertInteger(Scanner.TokenText(), &value)) return false;
        node->SetInteger(value);
        break;
    }
    case tkFloat: {
        node = Tree.NewNode(nkFloat);
        double value;
        if (!ConvertFloat(Scanner.TokenText(), &value)) return false;
        Tree.SetFloat(node, value);
        break;
    }
    case tkBoolean:
        node = Tree.NewNode(nkBoolean);
        node->SetBoolean(Scanner.TokenText() == "true" ? 1 : 0);
        break;
    case tkOpen:
        node = Tree.NewNode(nkGroup);
        if (!ParseGroup(node, nesting + 1)) return false;
        break;
    default:
        return Error("invalid symbol \"" + std::string(Scanner.TokenText()) + "\" after \"=\"");
    }
    if (node->Kind != nkGroup) {
        Scanner.DropPeeked();
        if (node->Kind == nkIdentifier || node->Kind == nkString || node->Kind == nkQuotedIdentifier) {
            // The value is interned before the name.
            if (!Intern(Scanner.TokenText(), &node->Value.Integer)) return false;
        }
    }
    if (!Intern(name, &node->NameIndex)) return false;
    parent->AddChild(node);
    return true;
}

// group -> "(" pair { "," pair } ")"
bool TParser::ParseGroup(TTreeNodeT3D *group, int nesting) {
    if (nesting >= kMaxNesting)
        return Error("blocks and groups nested deeper than " + std::to_string(kMaxNesting) + " levels");
    Scanner.DropPeeked(); // the "("
    for (;;) {
        if (!ParsePair(group, nesting)) return false;
        if (Scanner.PeekIsKind(tkClose)) {
            Scanner.DropPeeked();
            return true;
        }
        if (!Scanner.NextIsKind(tkComma))
            return Error("comma-seperator expected but " + std::string(Scanner.TokenText()) + " found");
    }
}

// property -> Name ( vector | { pair } )
bool TParser::ParseProperty(TTreeNodeT3D *parent, int nesting) {
    if (!Scanner.NextIsKind(tkIdentifier)) return Error("Name-Value pair expected but no Name found");
    TTreeNodeT3D *node = Tree.NewNode(nkList);
    if (!Intern(Scanner.TokenText(), &node->NameIndex)) return false;
    if (Scanner.PeekIsKind(tkFloat)) {
        node->Kind = nkVector;
        if (!ParseVector(node)) return Error("Vector expected");
    } else {
        while (Scanner.PeekIsKind(tkIdentifier) && Scanner.FollowedByEquals())
            if (!ParsePair(node, nesting)) return false;
    }
    parent->AddChild(node);
    return true;
}

// vector -> float "," float "," float
bool TParser::ParseVector(TTreeNodeT3D *node) {
    static const char *const kFloatMissing[] = {"float number for x-value expected",
                                                "float number for y-value expected",
                                                "float number for z-value expected"};
    static const char *const kCommaMissing[] = {"comma expected after x-value", "comma expected after y-value"};
    double xyz[3];
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && !Scanner.NextIsKind(tkComma)) {
            Error(kCommaMissing[i - 1]);
            return false;
        }
        if (!Scanner.NextIsKind(tkFloat)) {
            Error(kFloatMissing[i]);
            return false;
        }
        if (!ConvertFloat(Scanner.TokenText(), &xyz[i])) return false;
    }
    Tree.SetVector(node, xyz[0], xyz[1], xyz[2]);
    return true;
}

bool TParser::ConvertInteger(std::string_view text, int32_t *value) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return Error("invalid integer value \"" + std::string(text) + "\"");
    int64_t magnitude = 0;
    for (char c : digits) {
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > int64_t(INT32_MAX) + 1) break;
    }
    int64_t v = negative ? -magnitude : magnitude;
    if (v < INT32_MIN || v > INT32_MAX)
        return Error("integer value \"" + std::string(text) + "\" out of range");
    *value = int32_t(v);
    return true;
}

bool TParser::ConvertFloat(std::string_view text, double *value) {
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
    static const double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    uint64_t mantissa = 0;
    int digits = 0, decimals = 0;
    bool afterPoint = false, fast = true;
    for (char c : body) {
        if (c == '.') {
            afterPoint = true;
            continue;
        }
        if (mantissa == 0 && c == '0') {
            decimals += afterPoint;
            continue; // leading zeros carry no precision
        }
        if (++digits > 15) {
            fast = false;
            break;
        }
        mantissa = mantissa * 10 + uint64_t(c - '0');
        decimals += afterPoint;
    }
    if (fast && decimals <= 22) {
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
