/*
 * Tests the T3D tokenizer TScanner: token kinds and texts in strict and default mode, zero bytes,
 * line counting, one-token look-ahead, and the one-step read of a tight vector. The Scan fixture
 * owns the bytes and hands the scanner a diagnostics callback that records "message/severity" and
 * answers tkError. Most tests compare token lists from All(), which stops at the first tkEnd or
 * tkError. The vector test reads each text twice, once through TakeTightVector and once token by
 * token, and requires the same digits, the same scanner state and the same remaining tokens.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner.h"

namespace {

using t3d::TScanner;
using namespace t3d;

// The defaulted equality lets whole token lists be compared with EXPECT_EQ.
struct Token {
    uint8_t kind;
    std::string text;
    bool operator==(const Token &) const = default;
};

// With this printer, gtest failures show each token's kind name and text instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const Token &t) { return os << TokenKindName(t.kind) << ":'" << t.text << "'"; }

// Members are built in declaration order, so diagnostics exists before the callback can use it.
// SetText runs in the body, after bytes has been filled from text.
struct Scan {
    std::vector<std::string> diagnostics;
    // Each diagnostic is recorded as message and severity joined by "/", e.g. "invalid character
    // found/2", and tkError is answered to the scanner.
    TScanner scanner{[this](const std::string &m, uint8_t severity) {
        diagnostics.push_back(m + "/" + std::to_string(severity));
        return uint8_t(tkError);
    }};
    std::string bytes;
    explicit Scan(std::string_view text) : bytes(text) { scanner.SetText(bytes); }

    // Tokens up to and including the first tkEnd or tkError.
    std::vector<Token> All() {
        std::vector<Token> out;
        // The cap of 1000 tokens ends the loop even if a scanner never reaches tkEnd or tkError.
        for (int i = 0; i < 1000; ++i) {
            uint8_t kind = scanner.NextToken();
            out.push_back({kind, std::string(scanner.TokenText())});
            if (kind == tkEnd || kind == tkError) break;
        }
        return out;
    }
};

struct TokenCase {
    const char *input;
    std::vector<Token> tokens;
    const char *diagnostic; // the one diagnostic expected, or nullptr
    bool strictOnly = false; // the default mode reads a dialect here (see the dialect table)
};

// Makes parameterised failures show the case's input, quoted and escaped, instead of the struct's
// bytes.
void PrintTo(const TokenCase &c, std::ostream *os) { *os << testing::PrintToString(std::string(c.input)); }

class ScannerTokens : public testing::TestWithParam<TokenCase> {};

// The strict grammar's tokens: the same in strict mode and in the default mode
// but where the default mode reads a dialect.
TEST_P(ScannerTokens, ScansAsExpected) {
    const TokenCase &c = GetParam();
    // Each case runs in both modes; a strictOnly case skips the default mode, which reads a
    // dialect for that input.
    for (bool strict : {true, false}) {
        if (!strict && c.strictOnly) continue;
        Scan s(c.input);
        s.scanner.Strict = strict;
        EXPECT_EQ(s.All(), c.tokens) << "input: " << c.input << (strict ? " (strict)" : "");
        // When a diagnostic is expected, it must be the only one and carry severity 2.
        if (c.diagnostic)
            EXPECT_EQ(s.diagnostics, std::vector<std::string>{std::string(c.diagnostic) + "/2"});
        else
            EXPECT_TRUE(s.diagnostics.empty());
    }
}

// Several cases fix edge readings: lone signs ("+ -") scan as integers, "-." and "3." as floats,
// and "True" (capitalised) as an identifier. An unterminated string still yields tkString before
// tkEnd, and in strict mode "1.5e3" splits into a float and an identifier.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScannerTokens,
    testing::Values(
        TokenCase{"", {{tkEnd, ""}}, nullptr},
        TokenCase{"Name=Value",
                  {{tkIdentifier, "Name"}, {tkEquals, ""}, {tkIdentifier, "Value"}, {tkEnd, ""}}, nullptr},
        TokenCase{"( , )", {{tkOpen, ""}, {tkComma, ""}, {tkClose, ""}, {tkEnd, ""}}, nullptr},
        TokenCase{"Items(12)", {{tkIdentifier, "Items(12)"}, {tkEnd, ""}}, nullptr},
        TokenCase{"Items(3)x", {{tkIdentifier, "Items(3)"}, {tkIdentifier, "x"}, {tkEnd, ""}}, nullptr},
        TokenCase{"Items(x)", {{tkError, "Items("}}, "invalid character inside brackets of Items("},
        TokenCase{"Items(1", {{tkError, "Items(1"}}, "invalid character inside brackets of Items(1"},
        TokenCase{"12(3)", {{tkError, "12"}}, "array identifier \"12\" must contain at least 1 letter"},
        TokenCase{"3DLight 5-3", {{tkIdentifier, "3DLight"}, {tkIdentifier, "5-3"}, {tkEnd, ""}}, nullptr},
        TokenCase{"-5abc", {{tkError, "-5"}}, "only integer and float values can be signed"},
        TokenCase{"-abc", {{tkError, "-"}}, "only integer and float values can be signed"},
        TokenCase{"+ -", {{tkInteger, "+"}, {tkInteger, "-"}, {tkEnd, ""}}, nullptr},
        TokenCase{"42 +7 -00128.000000 0.5 3. -.",
                  {{tkInteger, "42"}, {tkInteger, "+7"}, {tkFloat, "-00128.000000"}, {tkFloat, "0.5"},
                   {tkFloat, "3."}, {tkFloat, "-."}, {tkEnd, ""}},
                  nullptr},
        TokenCase{"1.5e3", {{tkFloat, "1.5"}, {tkIdentifier, "e3"}, {tkEnd, ""}}, nullptr, true},
        TokenCase{"5.5.5", {{tkFloat, "5.5"}, {tkError, ""}}, "invalid character found"},
        TokenCase{"true false True true(1)",
                  {{tkBoolean, "true"}, {tkBoolean, "false"}, {tkIdentifier, "True"}, {tkIdentifier, "true(1)"},
                   {tkEnd, ""}},
                  nullptr},
        TokenCase{"Texture'Pkg.Wall' a'b",
                  {{tkQuotedIdentifier, "Texture'Pkg.Wall'"}, {tkQuotedIdentifier, "a'b"}, {tkEnd, ""}}, nullptr},
        TokenCase{"\"a b\"x", {{tkString, "\"a b\""}, {tkIdentifier, "x"}, {tkEnd, ""}}, nullptr},
        TokenCase{"\"a b", {{tkString, "\"a b"}, {tkEnd, ""}}, "non-terminated string found"},
        TokenCase{"$", {{tkError, ""}}, "invalid character found"},
        TokenCase{"\xE9t\xE9", {{tkError, ""}}, "invalid character found"}));

TEST(Scanner, ZeroByteWhereATokenStartsAnswersEndOnceThenGoesOn) {
    // The explicit length keeps both zero bytes. The expected reading is ab and cd, then a single
    // tkEnd at the zero after the blank; reading on yields ef.
    Scan s(std::string_view("ab\0cd \0 ef", 10));
    EXPECT_EQ(s.All(), (std::vector<Token>{{tkIdentifier, "ab"}, {tkIdentifier, "cd"}, {tkEnd, ""}}));
    EXPECT_EQ(s.scanner.NextToken(), tkIdentifier);
    EXPECT_EQ(s.scanner.TokenText(), "ef");
    // A zero inside a string ends it early: the text stops before the zero and exactly one
    // diagnostic is raised.
    Scan inString(std::string_view("\"ab\0cd\"", 7));
    EXPECT_EQ(inString.scanner.NextToken(), tkString);
    EXPECT_EQ(inString.scanner.TokenText(), "\"ab");
    EXPECT_EQ(inString.diagnostics.size(), 1u);
}

// FollowedByEquals holds only when '=' comes directly after the token; a blank in between makes it
// false.
TEST(Scanner, FollowedByEqualsOnlyWithoutBlank) {
    Scan tight("Name=Value");
    tight.scanner.NextToken();
    EXPECT_TRUE(tight.scanner.FollowedByEquals());
    Scan loose("Name = Value");
    loose.scanner.NextToken();
    EXPECT_FALSE(loose.scanner.FollowedByEquals());
}

// Line() counts the breaks passed. In the fourth case \r\n, \r\n, \n and \r give 4, so \n\r counts
// as two breaks while \r\n counts as one.
TEST(Scanner, EveryLineEndCountsOnce) {
    struct Case {
        std::string text;
        int64_t lines;
    };
    for (const Case &c : std::vector<Case>{{"a\r\nb\r\nc", 2},
                                           {"a\nb\nc", 2},
                                           {"a\rb\rc", 2},
                                           {"a\r\n\r\nb\n\rc", 4},
                                           {"\"x\r\ny\"\r\nz", 1}}) { // breaks inside strings do not count
        Scan s(c.text);
        s.All();
        EXPECT_EQ(s.scanner.Line(), c.lines) << testing::PrintToString(c.text);
    }
}

// The Peek calls look without consuming, so NextToken still returns Begin. NextIs consumes Map
// when it matches, and at the end of the data tkEnd is answered again on every call.
TEST(Scanner, LookAheadHoldsOneToken) {
    Scan s("Begin Map");
    EXPECT_TRUE(s.scanner.PeekIsKind(tkIdentifier));
    EXPECT_TRUE(s.scanner.PeekIs("Begin"));
    EXPECT_FALSE(s.scanner.PeekIs("Map"));
    EXPECT_EQ(s.scanner.NextToken(), tkIdentifier);
    EXPECT_EQ(s.scanner.TokenText(), "Begin");
    EXPECT_TRUE(s.scanner.NextIs("Map"));
    EXPECT_TRUE(s.scanner.NextIsKind(tkEnd));
    EXPECT_TRUE(s.scanner.NextIsKind(tkEnd));
}

// The state a scanner shows after a token, for comparing two ways of reading.
std::string StateOf(const TScanner &scanner) {
    // PlainFloat reports the mantissa and decimal count only for a plain float. Together with
    // start, text, position, line and the equals flag, this gives the state two reads must agree
    // on.
    uint64_t mantissa = 0;
    unsigned decimals = 0;
    const bool plain = scanner.PlainFloat(&mantissa, &decimals);
    return std::to_string(scanner.TokenStart()) + ":" + std::string(scanner.TokenText()) + " at " +
           std::to_string(scanner.Position()) + " line " + std::to_string(scanner.Line()) +
           (scanner.FollowedByEquals() ? " =" : "") +
           (plain ? " plain " + std::to_string(mantissa) + "/" + std::to_string(decimals) : "");
}

// A vector taken in one step leaves the scanner as the five tokens read one
// by one do, with the same digits; anything but three tight plain floats is
// left to those tokens, untouched. x is either held back by the usual look-ahead
// or, after a word and blanks on its line, by the one-step look-ahead.
TEST(Scanner, TightVectorReadsAsItsTokens) {
    struct Case {
        std::string_view text;
        bool taken;
    };
    const Case cases[] = {
        {"+00128.000000,+00128.000000,-00128.000000\r\n  Next", true},
        {"1.5,-2.25,+3.0=x", true}, // "=" right after z
        {"-.5,5.,+.", true},        // at the end of the data
        {"1.0,2.0,3.0abc", true},
        {"1.0,2.0,3.0,4.0", true},
        {"0.5,123456789.012345,1.0", true}, // 15 digits
        {std::string_view("1.0,2.0,3.0\0x", 13), true}, // a zero byte after z
        {"1.0, 2.0,3.0", false},
        {"1.0 ,2.0,3.0", false},
        {"1.0,2.0 ,3.0", false},
        {"1.0,2,3.0", false},
        {"1.0,2.0,3", false},
        {"1.0,2.0,", false},
        {"1.0,2.0", false},
        {"1.0,,2.0,3.0", false},
        {"1.0,2.0,1234567890.123456", false}, // 16 digits
        {"1.0,2.0,1.#INF00", false},
        {"1.0,2.5e3,3.0", false},
        {"1.0,2.0,3.0E2", false},
        {"1.0,+000-0.5,3.0", false},
        {"1.0,2.0,nan", false},
        {"1.0,2.0,\"3.0\"", false},
        {"1.0,2.0,.5", false}, // no number starts with "."
        {"1.#INF00,2.0,3.0", false}, // x itself is no plain float
        {"1234567890.123456,2.0,3.0", false},
    };
    const Case afterWord[] = {
        {"V \t 1.0,2.0,3.0", true},
        {"V 1.0, 2.0,3.0", false},
        {"V\r\n1.0,2.0,3.0", true}, // x on the next line: held back by the usual look-ahead
        {"V 1.0,2.0,", false},
        {"V 1.#INF00,2.0,3.0", false},
        {"V=1.0,2.0,3.0", false},
        {"V", false},
    };
    // Each table case is used bare and again after "Name" and two blanks; the afterWord texts
    // follow.
    std::vector<std::pair<std::string, bool>> all; // text, taken; with x held back when the text starts with it
    for (const Case &c : cases) all.emplace_back(std::string(c.text), c.taken);
    for (const Case &c : cases) all.emplace_back("Name  " + std::string(c.text), c.taken);
    for (const Case &c : afterWord) all.emplace_back(std::string(c.text), c.taken);
    for (bool strict : {false, true}) {
        for (const auto &[text, taken] : all) {
            SCOPED_TRACE(testing::PrintToString(text) + (strict ? " strict" : ""));
            Scan tight(text), stepwise(text);
            tight.scanner.Strict = stepwise.scanner.Strict = strict;
            // Texts starting with a word read it first on both scanners. If the one-step peek
            // takes a float, the stepwise scanner must see a float too, in the same state, and a
            // second peek must fail.
            if (text[0] == 'V' || text[0] == 'N') {
                ASSERT_EQ(tight.scanner.NextToken(), tkIdentifier);
                ASSERT_EQ(stepwise.scanner.NextToken(), tkIdentifier);
                if (tight.scanner.PeekPlainFloatAfterBlanks()) {
                    ASSERT_TRUE(stepwise.scanner.PeekIsKind(tkFloat));
                    EXPECT_EQ(StateOf(tight.scanner), StateOf(stepwise.scanner));
                    EXPECT_FALSE(tight.scanner.PeekPlainFloatAfterBlanks()); // one token held back at most
                }
                // Called only for its side effect: the next token ends up held in the usual
                // look-ahead. Its answer is ignored.
                tight.scanner.PeekIsKind(tkNone);
            } else {
                // A bare text must start with a float held in look-ahead before the vector read.
                ASSERT_TRUE(tight.scanner.PeekIsKind(tkFloat));
            }
            PlainDigits xyz[3];
            // On success, the stepwise scanner must read float, comma, float, comma, float, with
            // each token's digits and sign matching xyz.
            ASSERT_EQ(tight.scanner.TakeTightVector(xyz), taken);
            if (taken) {
                for (int i = 0; i < 3; ++i) {
                    if (i > 0) {
                        ASSERT_EQ(stepwise.scanner.NextToken(), tkComma);
                    }
                    ASSERT_EQ(stepwise.scanner.NextToken(), tkFloat);
                    uint64_t mantissa = 0;
                    unsigned decimals = 0;
                    ASSERT_TRUE(stepwise.scanner.PlainFloat(&mantissa, &decimals));
                    EXPECT_EQ(xyz[i].mantissa, mantissa);
                    EXPECT_EQ(xyz[i].decimals, decimals);
                    EXPECT_EQ(xyz[i].negative, stepwise.scanner.TokenText()[0] == '-');
                }
                EXPECT_EQ(StateOf(tight.scanner), StateOf(stepwise.scanner));
            }
            // Whether taken or not, both scanners must then give the same remaining tokens and
            // diagnostics.
            EXPECT_EQ(tight.All(), stepwise.All());
            EXPECT_EQ(tight.diagnostics, stepwise.diagnostics);
        }
    }
}

TEST(Scanner, WithoutDataAnswersEnd) {
    Scan s("Begin");
    // An empty text makes the scanner answer tkEnd at once and report size 0.
    s.scanner.SetText({});
    EXPECT_EQ(s.scanner.NextToken(), tkEnd);
    EXPECT_EQ(s.scanner.Size(), 0u);
}

TEST(Scanner, CallbackAnsweringNoneCannotLoopForever) {
    // Even when the callback answers tkNone, the scanner returns tkError for "$" instead of
    // scanning again.
    TScanner scanner([](const std::string &, uint8_t) { return uint8_t(tkNone); });
    scanner.SetText("$");
    EXPECT_EQ(scanner.NextToken(), tkError);
}

} // namespace
