// A check read on several threads: whatever the text, its count, diagnostics
// and outcome are exactly those of one reader going through it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "parser.h"
#include "read_ahead.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    bool document = false;
    t3d::TParserStats stats;
};

using Takers = t3d::ReadAheadPlan::Takers;

Outcome check(const std::string &bytes, unsigned threads, bool strict = false, const fs::path &file = {},
              Takers takers = Takers::FirstToCome) {
    auto parser = std::make_unique<t3d::TParser>();
    parser->KeepLayout = false;
    parser->KeepTree = false;
    parser->Strict = strict;
    // Every reader takes a share however small the text: the cuts land everywhere.
    parser->ReadAhead = threads > 1 ? t3d::ReadAheadPlan{threads, 1} : t3d::ReadAheadPlan{1, 0};
    parser->ReadAhead.TakenBy = takers;
    if (file.empty()) {
        parser->LoadText(bytes, "text.t3d");
    } else {
        std::ofstream(file, std::ios::binary) << bytes;
        EXPECT_TRUE(parser->Load(file.string())) << parser->LoadError;
    }
    parser->Parse();
    return {parser->Tree.Root != nullptr, parser->Stats};
}

void expectSame(const Outcome &ahead, const Outcome &one) {
    EXPECT_EQ(ahead.document, one.document);
    EXPECT_EQ(ahead.stats.Nodes, one.stats.Nodes);
    EXPECT_EQ(ahead.stats.Errors, one.stats.Errors);
    EXPECT_EQ(ahead.stats.Warnings, one.stats.Warnings);
    EXPECT_EQ(ahead.stats.Messages, one.stats.Messages);
    ASSERT_EQ(ahead.stats.Diagnostics.size(), one.stats.Diagnostics.size());
    for (size_t i = 0; i < one.stats.Diagnostics.size(); ++i) {
        EXPECT_EQ(t3d::FormatDiagnostic(ahead.stats.Diagnostics[i]), t3d::FormatDiagnostic(one.stats.Diagnostics[i]))
            << "diagnostic " << i;
        EXPECT_EQ(ahead.stats.Diagnostics[i].Warning, one.stats.Diagnostics[i].Warning) << "diagnostic " << i;
    }
}

// Actors at the left margin, with a dialect warning here and there.
std::string actors(int count, const char *lineEnd = "\r\n", int from = 0) {
    std::string text;
    for (int i = from; i < from + count; ++i) {
        const std::string n = std::to_string(i);
        text += (i % 97 == 5 ? "BEGIN Actor Class=Light Name=L" : "Begin Actor Class=Light Name=L") + n + lineEnd;
        if (i % 89 == 3) text += std::string("; a note") + lineEnd;
        text += "    Location=(X=+00128.000000,Y=-00064.500000,Z=" + n + ".25)" + lineEnd;
        text += i % 83 == 7 ? std::string("    Tag = Lamp") + lineEnd : std::string("    Tag=\"Lamp\"") + lineEnd;
        text += "    Vertex   +00001.000000,+00002.000000,-00003.000000" + std::string(lineEnd);
        text += (i % 79 == 11 ? "end Actor" : "End Actor") + std::string(lineEnd);
    }
    return text;
}

std::string map(const std::string &body, const char *lineEnd = "\r\n") {
    std::string text = "Begin Map";
    text.append(lineEnd).append(body).append("End Map").append(lineEnd);
    return text;
}

// Blocks nested depth deep around body, each Begin at the left margin.
std::string nested(int depth, const std::string &body) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "Begin Group\r\n";
    text += body;
    for (int i = 0; i < depth; ++i) text += "End Group\r\n";
    return text;
}

} // namespace

TEST(ReadAhead, StretchesStartAtBeginLines) {
    const struct {
        const char *name;
        std::string text;
        unsigned parts;
        std::vector<size_t> starts;
    } cases[] = {
        {"one part", "Begin A\nBegin B\n", 1, {}},
        {"LF", "Begin A\nxxxx\nBegin B\nx\n", 2, {13}},
        {"lone CR", "Begin A\rxxxx\rBegin B\rx\r", 2, {13}},
        {"CR LF", "Begin A\r\nxxx\r\nBegin B\r\n", 2, {14}},
        {"indented, glued or in a word: no start", "Begin A\n  Begin B\nBeginB\nxBegin C\nBegin\n", 2, {}},
        {"a tab after Begin", "Begin A\nxxxx\nBegin\tB\n", 2, {13}},
        {"shares without a Begin join the one before", "Begin A\nx\nx\nx\nx\nx\nx\nx\nBegin B\nx\n", 4, {22}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(t3d::StretchStarts(c.text, 0, c.parts), c.starts);
    }
}

// Each text read with 2, 3 and 5 readers against one reader, the stretches
// read by whoever comes first, by the threads alone and by the parse alone.
// Where the text allows it (takesOver), stretches the threads read must
// really have been taken over.
TEST(ReadAhead, CountsAndReportsAsOneReader) {
    const std::string many = map(actors(3000));
    std::string laterError = many;
    laterError.insert(laterError.size() - 200, "  5\r\n");
    std::string earlyError = many;
    earlyError.insert(400, "Begin Actor Class=Light\r\n  5\r\n");
    // Begin lines at the margin inside a string that runs over many lines.
    std::string inString = "Begin Map\r\nBegin Actor Class=Note\r\n    Text=\"first line\r\n";
    for (int i = 0; i < 2000; ++i) inString += "Begin Actor Class=Light Name=Q" + std::to_string(i) + "\r\n";
    inString += "last line\"\r\nEnd Actor\r\nEnd Map\r\n";
    // A string over Begin lines that ends on a line read as a comment from
    // inside it, after a long stretch of the parse's own: a thread reading
    // from a Begin in the string goes on into the actors after it and takes
    // their stretches over before the parse gets there; the parse passes
    // that Begin and takes the same stretches over once more.
    std::string stringThenActors = "Begin Map\r\n";
    for (int i = 0; i < 40000; ++i) stringThenActors += "    Tag=\"Pair" + std::to_string(i) + "\"\r\n";
    stringThenActors += "    Text=\"first line\r\n";
    for (int i = 0; i < 100; ++i) stringThenActors += "Begin Actor Class=Light Name=S" + std::to_string(i) + "\r\nEnd Actor\r\n";
    stringThenActors += "; last line\"\r\n" + actors(3000) + "End Map\r\n";
    // Polygons at the margin deep inside one brush: cuts land in inner bodies.
    std::string polygons = "Begin Map\r\nBegin Actor Class=Brush Name=B\r\nBegin Brush\r\nBegin PolyList\r\n";
    for (int i = 0; i < 3000; ++i)
        polygons += "Begin Polygon Link=" + std::to_string(i) + "\r\nVertex 1.5,2,3.25\r\nEnd Polygon\r\n";
    polygons += "End PolyList\r\nEnd Brush\r\nEnd Actor\r\n" + actors(1000) + "End Map\r\n";
    // Near the nesting limit: a stretch that is fine on its own nests too deep where it stands.
    const std::string tooDeep = nested(t3d::kMaxNesting - 8, actors(1000) + nested(12, "") + actors(1000));
    const std::string deepEnough = nested(t3d::kMaxNesting - 16, actors(1000) + nested(12, "") + actors(1000));
    std::string unclosed = many;
    unclosed.erase(unclosed.size() - 11); // without "End Map"
    std::string wrongEnd = many;
    wrongEnd.replace(wrongEnd.size() - 9, 7, "End Mpa");
    const struct {
        const char *name;
        std::string text;
        bool takesOver;
    } cases[] = {
        {"many actors with warnings", many, true},
        {"LF line ends", map(actors(3000, "\n"), "\n"), true},
        {"lone CR line ends", map(actors(3000, "\r"), "\r"), true},
        {"an error in a later stretch", laterError, false},
        {"an error in the first stretch", earlyError, false},
        {"Begin lines inside a string", inString, false},
        {"Begin lines inside a string, stretches after it", stringThenActors, true},
        {"cuts inside a brush", polygons, true},
        {"too deep where it stands", tooDeep, false},
        {"deep, within the limit", deepEnough, true},
        {"the top block left open", unclosed, false},
        {"the top block closed by another type", wrongEnd, false},
        {"a zero byte cutting a string short", many.substr(0, 90000) + "Tag=\"cut" + std::string(1, '\0') +
                                                   "\"\r\n" + many.substr(90000), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome one = check(c.text, 1);
        ASSERT_EQ(one.stats.StretchesTakenOver, 0u);
        for (unsigned threads : {2u, 3u, 5u})
            for (Takers takers : {Takers::FirstToCome, Takers::ThreadsOnly, Takers::ParseOnly}) {
                SCOPED_TRACE(std::to_string(threads) + " readers, takers " + std::to_string(int(takers)));
                const Outcome ahead = check(c.text, threads, false, {}, takers);
                expectSame(ahead, one);
                if (takers == Takers::ThreadsOnly && c.takesOver) {
                    EXPECT_GT(ahead.stats.StretchesTakenOver, 0u);
                }
                if (takers == Takers::ParseOnly) {
                    EXPECT_EQ(ahead.stats.StretchesTakenOver, 0u);
                }
            }
    }
    // Strict reading, where the warnings above are errors, and a file that is mapped.
    expectSame(check(many, 3, true), check(many, 1, true));
    const std::string big = map(actors(15000));
    const fs::path file = fs::path(testing::TempDir()) / "read_ahead.t3d";
    const Outcome mapped = check(big, 2, false, file, Takers::ThreadsOnly);
    expectSame(mapped, check(big, 1, false, file));
    // Two readers, four stretches each: the parse takes the second over, which took the third over, and so on.
    EXPECT_EQ(mapped.stats.StretchesTakenOver, 7u);
}

// A stretch's names join the reader's table only when all of them fit, so
// that a table that overflows is met, and reported, where one reader meets it.
TEST(ReadAhead, AStretchsNamesAreTakenOverOnlyWhenAllFit) {
    // Names spread over the table, as the hash of short numbered names is not.
    auto name = [](const char *prefix, int i) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%dx%08x", prefix, i, unsigned(i) * 0x9E3779B1u);
        return std::string(text);
    };
    auto reader = std::make_unique<t3d::ParseTree>();
    for (int i = 0; i < 200000; ++i) reader->AddName(name("a", i));
    auto overlapping = std::make_unique<t3d::ParseTree>();
    for (int i = 150000; i < 250000; ++i) overlapping->AddName(name("a", i)); // 50,000 new: 250,000 in all
    auto tooMany = std::make_unique<t3d::ParseTree>();
    for (int i = 0; i < 62145; ++i) tooMany->AddName(name("b", i)); // one more than the table holds

    auto stored = [&](const std::string &text) {
        const int32_t slot = reader->FindName(text);
        return slot >= 0 && reader->Names[slot] != nullptr;
    };
    EXPECT_FALSE(reader->AddNamesOf(*tooMany));
    EXPECT_EQ(reader->NameCount(), 200000u);
    EXPECT_FALSE(stored(name("b", 0)));
    EXPECT_FALSE(stored(name("b", 62144)));

    ASSERT_TRUE(reader->AddNamesOf(*overlapping)); // more than fit, counted apart; fewer, counted once
    EXPECT_EQ(reader->NameCount(), 250000u);
    EXPECT_TRUE(stored(name("a", 249999)));
    EXPECT_TRUE(stored(name("a", 0)));
}
