/*
 * Checks that parsing and writing T3D text is stable. Each input is parsed, written in normalised
 * form, parsed again and written again, and both the two trees and the two written texts must
 * match. Inputs come from three places: a seeded random generator, corpus files that parse, and
 * kept fuzz findings. The generator builds nested Begin/End blocks holding pairs, vectors,
 * property lists and parenthesised groups, with varied spacing and line breaks. Its members append
 * to one shared buffer through mutually recursive calls, so a given seed always yields the same
 * text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "t3d_test_util.h"

namespace {

using namespace t3d;
using t3dtest::ParseText;
namespace fs = std::filesystem;

// Parses text, writes it, parses that, writes again: same tree, same text.
void ExpectRoundTrip(const std::string &text, const std::string &label) {
    auto first = ParseText(text);
    ASSERT_NE(first->Tree.Root, nullptr) << label << first->Stats.Messages;
    const std::string written = t3dtest::Normalised(*first);
    auto second = ParseText(written);
    ASSERT_NE(second->Tree.Root, nullptr) << label << second->Stats.Messages << "\n" << written;
    // TreeDifference answers an empty string when the two trees match, so a failure prints where
    // they differ.
    EXPECT_EQ(t3dtest::TreeDifference(first->Tree, first->Tree.Root, second->Tree, second->Tree.Root), "") << label;
    // The second write must equal the first, so the normalised text is a fixed point of
    // parse-then-write.
    EXPECT_EQ(t3dtest::Normalised(*second), written) << label;
}

// Random documents that use every construct the reader knows, in varied spelling.
class DocumentGenerator {
public:
    // One mt19937 per seed makes every generated document reproducible from the seed printed in
    // the label.
    explicit DocumentGenerator(uint32_t seed) : rng_(seed) {}

    std::string Document() {
        // Clearing is needed because Block and its helpers only append to out_.
        out_.clear();
        Block(0);
        return out_;
    }

private:
    // Gives a uniform value in [0, n-1], so n must be at least 1; for example, Pick(5) yields 0 to
    // 4.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    void Break() {
        // Some breaks carry a trailing blank or leading indentation, so the writer's normalised
        // layout is tested against messy input.
        static const char *const breaks[] = {"\r\n", "\n", "\r", " \r\n  ", "\t\n"};
        out_ += breaks[Pick(5)];
    }
    std::string Word() {
        // Besides ordinary names, the list holds words that start with a digit, start with Begin
        // or End, or carry an array index.
        static const char *const words[] = {"Location", "Rotation", "X",   "Name",     "Items(3)", "bHidden",
                                            "Tag",      "3DLight",  "a_b", "End2",     "Begin_",   "DrawScale"};
        return words[Pick(12)];
    }
    std::string Float() {
        std::string s;
        if (Pick(3) == 0) s += Pick(2) ? "-" : "+";
        switch (Pick(5)) {
        case 0: s += std::to_string(Pick(100000)) + "." + std::to_string(Pick(1000000)); break;
        case 1: s += "00" + std::to_string(Pick(512)) + ".000000"; break;
        case 2: s += "." + std::to_string(Pick(100000)); break;
        case 3: s += std::to_string(Pick(10)) + "."; break;
        default: s += "0.0000" + std::to_string(Pick(1000)); break;
        }
        // A value starting with '.' gets a leading zero, so case 2's ".4217" becomes "0.4217";
        // case 3's "7." is kept as is.
        if (s[0] != '-' && s[0] != '+' && s[0] == '.') s = "0" + s;
        // The same is done after a sign: "-.4217" becomes "-0.4217". Every float therefore has a
        // digit right after its optional sign.
        if ((s[0] == '-' || s[0] == '+') && s[1] == '.') s.insert(1, "0");
        return s;
    }
    void Value(int depth) {
        // At depth 4 or more only seven cases are drawn, so the group case is never picked and
        // nested groups stay bounded.
        switch (Pick(depth < 4 ? 8 : 7)) {
        case 0: out_ += std::to_string(Pick(2000) - 1000); break;
        case 1: out_ += Float(); break;
        case 2: out_ += Pick(2) ? "true" : "false"; break;
        case 3: out_ += Word(); break;
        // One string in four spans a CRLF line break.
        case 4: out_ += "\"text " + std::to_string(Pick(50)) + (Pick(4) ? "" : "\r\nsecond line") + "\""; break;
        case 5: out_ += "Texture'Pkg" + std::to_string(Pick(9)) + ".Wall'"; break;
        // These are the extreme signed 32-bit values, written with an explicit sign.
        case 6: out_ += Pick(2) ? "-2147483648" : "+2147483647"; break;
        default: Group(depth + 1); break;
        }
    }
    // loose lets blanks surround '='. Only pairs inside groups pass true; block-level and header
    // pairs are always tight.
    void Pair(int depth, bool loose) {
        out_ += Word();
        out_ += loose && Pick(2) ? " = " : "=";
        Value(depth);
    }
    void Group(int depth) {
        out_ += "(";
        // Each group holds one to four pairs, separated by a tight or a spaced comma.
        int n = 1 + Pick(4);
        for (int i = 0; i < n; ++i) {
            if (i) out_ += Pick(2) ? "," : " , ";
            Pair(depth, true);
        }
        out_ += ")";
    }
    void Block(int depth) {
        // The top block is always Map; inner blocks are Actor or Polygon, and End repeats the same
        // type.
        std::string type = depth == 0 ? "Map" : (Pick(2) ? "Actor" : "Polygon");
        out_ += "Begin " + type;
        if (Pick(2)) {
            out_ += " ";
            Pair(depth, false);
        }
        Break();
        // A block has zero to seven items, each followed by a line break.
        int items = Pick(8);
        for (int i = 0; i < items; ++i) {
            // Below depth 3 a fourth case allows a nested block, so blocks nest at most four
            // levels deep (depths 0 to 3).
            switch (Pick(depth < 3 ? 4 : 3)) {
            case 0: Pair(depth, false); break;
            case 1: // a vector
                // The vector is a word, three blanks, then three floats joined by commas with no
                // blanks.
                out_ += Word() + "   " + Float() + "," + Float() + "," + Float();
                break;
            case 2: { // a property list, maybe empty
                out_ += Word();
                int n = Pick(4);
                for (int k = 0; k < n; ++k) {
                    out_ += " ";
                    Pair(depth, false);
                }
                break;
            }
            default: Block(depth + 1); break;
            }
            Break();
        }
        // No break follows End, so the whole document ends without a line break.
        out_ += "End " + type;
    }

    std::mt19937 rng_;
    std::string out_;
};

TEST(RoundTrip, GeneratedDocuments) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        DocumentGenerator gen(seed);
        ExpectRoundTrip(gen.Document(), "seed " + std::to_string(seed));
        // Stops at the first fatal failure rather than repeating it for the remaining seeds.
        if (HasFatalFailure()) return;
    }
}

TEST(RoundTrip, CorpusFilesThatParse) {
    const fs::path corpus = fs::path(CORVANE_CORPUS_DIR) / "t3d";
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus << " (../shared/corpus is absent)";
    int parsed = 0;
    for (const auto &entry : fs::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        auto p = ParseText(s.str());
        // Only files that parse are round-tripped, and the count below demands at least one.
        if (p->Tree.Root == nullptr) continue; // files the reader refuses are the parser tests' business
        ++parsed;
        ExpectRoundTrip(s.str(), entry.path().filename().string());
    }
    EXPECT_GT(parsed, 0) << "no corpus file parsed";
}

// Inputs the fuzzer once found changing when written (malformed Begin lines,
// pre-release blocks with odd names beside vector parts): each reads back the same.
TEST(RoundTrip, KeptFuzzFindings) {
    const fs::path findings = fs::path(CORVANE_CORPUS_DIR) / ".." / "fuzz-findings" / "t3d";
    if (!fs::is_directory(findings)) GTEST_SKIP() << "no fuzz findings at " << findings << " (../shared is absent)";
    int read = 0;
    for (const auto &entry : fs::directory_iterator(findings)) {
        // Files without the .t3d extension in that directory are skipped and not counted.
        if (entry.path().extension() != ".t3d") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        ++read;
        ExpectRoundTrip(s.str(), entry.path().filename().string());
    }
    EXPECT_GE(read, 5) << "the five round-trip findings are expected in " << findings;
}

} // namespace
