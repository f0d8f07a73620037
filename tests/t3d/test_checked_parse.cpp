// A parse that keeps no layout (TParser::KeepLayout off, as `t3d check`
// reads): the file is mapped and let go of behind the scanner, nodes keep no
// read records, and the tree and the diagnostics are those of the full parse.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <unistd.h>

#include "document.h"
#include "file_mapping.h"
#include "parser.h"
#include "source_text.h"
#include "t3d_test_util.h"
#include "writer.h"

namespace {

namespace fs = std::filesystem;

fs::path writeFile(const std::string &name, const std::string &bytes) {
    const fs::path path = fs::path(testing::TempDir()) / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A document of about `bytes` bytes: a dialect warning on its first lines
// (so its diagnostics quote text the parse has long let go of), then actors.
std::string bigDocument(size_t bytes) {
    std::string text = "Begin Map\r\n; written by hand\r\nBEGIN Actor Class=Light Name=First\r\nEnd Actor\r\n";
    for (int i = 0; text.size() < bytes; ++i) {
        text += "Begin Actor Class=Light Name=Light" + std::to_string(i) + "\r\n";
        text += "    Location=(X=+00128.000000,Y=-00064.500000,Z=" + std::to_string(i % 977) + ".25)\r\n";
        text += "    Tag=\"Lamp\"\r\n";
        text += "End Actor\r\n";
    }
    return text + "End Map\r\n";
}

// Resident bytes of the mapping that starts at `start`, from /proc/self/smaps.
long residentKiB(const void *start) {
    std::ifstream smaps("/proc/self/smaps");
    char head[32];
    std::snprintf(head, sizeof head, "%lx-", reinterpret_cast<unsigned long>(start));
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        if (line.rfind(head, 0) == 0) inside = true;
        else if (inside && line.rfind("Rss:", 0) == 0) return std::atol(line.c_str() + 4);
    }
    return -1;
}

TEST(CheckedParse, MappedTextReadsAsTheFileAndEndsInAZeroByte) {
    const long page = sysconf(_SC_PAGESIZE);
    const struct {
        const char *name;
        size_t size;
    } cases[] = {
        {"small, read", 300},
        {"large, mapped", (size_t(1) << 20) + 123},
        {"whole pages, read", size_t(page) * 300},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes(c.size, 'x');
        for (size_t i = 0; i < bytes.size(); i += 61) bytes[i] = '\n';
        const fs::path path = writeFile("mapped.t3d", bytes);
        t3d::SourceText source;
        std::string error;
        ASSERT_TRUE(t3d::SourceText::MapFile(path.string(), source, error)) << error;
        ASSERT_EQ(source.Text(), bytes);
        EXPECT_EQ(source.Text().data()[bytes.size()], '\0');
        source.Release(0, bytes.size() / 2);
        EXPECT_EQ(source.Text(), bytes); // let go of, read back from the file
    }
    t3d::SourceText none;
    std::string error;
    EXPECT_FALSE(t3d::SourceText::MapFile((fs::path(testing::TempDir()) / "no_such.t3d").string(), none, error));
    EXPECT_FALSE(error.empty());
}

TEST(CheckedParse, ReleaseDropsThePagesBehindFromMemory) {
    const std::string bytes = bigDocument(size_t(8) << 20);
    const fs::path path = writeFile("release.t3d", bytes);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    t3d::FileMapping mapping;
    ASSERT_TRUE(mapping.Map(fd, bytes.size()));
    ::close(fd);
    long sum = 0;
    for (size_t i = 0; i < mapping.Size(); i += 4096) sum += mapping.Data()[i];
    EXPECT_GT(sum, 0);
    const long before = residentKiB(mapping.Data());
    ASSERT_GT(before, 7 * 1024) << "the whole file was touched";
    mapping.Release(0, mapping.Size() - (size_t(1) << 20));
    const long after = residentKiB(mapping.Data());
    EXPECT_LE(after, 1024 + 4) << "before " << before;
    EXPECT_EQ(std::string_view(reinterpret_cast<const char *>(mapping.Data()), 64), bytes.substr(0, 64));
}

// The same file parsed both ways: the same nodes, values and diagnostics
// (the early warning's source line included); the checked tree has no layout
// to keep, so a save writes the writer's text.
TEST(CheckedParse, GivesTheTreeAndDiagnosticsOfTheFullParse) {
    const std::string bytes = bigDocument(size_t(3) << 19); // mapped; the parse lets go of its first 512 KiB
    const fs::path path = writeFile("checked.t3d", bytes);
    auto full = std::make_unique<t3d::TParser>();
    auto checked = std::make_unique<t3d::TParser>();
    checked->KeepLayout = false;
    for (t3d::TParser *parser : {full.get(), checked.get()}) {
        ASSERT_TRUE(parser->Load(path.string())) << parser->LoadError;
        parser->Parse();
        ASSERT_NE(parser->Tree.Root, nullptr) << parser->Stats.Messages;
    }
    EXPECT_EQ(t3d::CountNodes(checked->Tree.Root), t3d::CountNodes(full->Tree.Root));
    const std::string written = t3d::NodeText(full->Tree, full->Tree.Root, 0).Text;
    EXPECT_EQ(t3d::NodeText(checked->Tree, checked->Tree.Root, 0).Text, written);
    EXPECT_EQ(checked->Stats.Messages, full->Stats.Messages);
    ASSERT_EQ(checked->Stats.Diagnostics.size(), full->Stats.Diagnostics.size());
    ASSERT_FALSE(full->Stats.Diagnostics.empty());
    EXPECT_EQ(checked->Stats.Diagnostics.front().SourceLine, full->Stats.Diagnostics.front().SourceLine);
    EXPECT_EQ(checked->Stats.Diagnostics.back().SourceLine, full->Stats.Diagnostics.back().SourceLine);

    EXPECT_EQ(t3d::SavedText(full->Tree, full->Tree.Root), bytes); // kept byte for byte
    EXPECT_EQ(checked->Tree.Source(), nullptr);
    EXPECT_EQ(checked->Tree.RecordOf(checked->Tree.Root), nullptr);
    EXPECT_EQ(t3d::SavedText(checked->Tree, checked->Tree.Root), written);

    // The same parser, layout kept again, reads a file with its layout.
    checked->KeepLayout = true;
    ASSERT_TRUE(checked->Load(path.string()));
    checked->Parse();
    ASSERT_NE(checked->Tree.Root, nullptr);
    EXPECT_NE(checked->Tree.RecordOf(checked->Tree.Root), nullptr);
    EXPECT_EQ(t3d::SavedText(checked->Tree, checked->Tree.Root), bytes);
}

// A check keeps no tree (KeepTree off as well): every block's nodes are
// given back when it ends, yet the count and the diagnostics are the full
// parse's. Blocks of many nodes (beyond a few arena chunks each) and deep
// ones make the reader rewind across chunks and reuse them.
TEST(CheckedParse, WithoutTheTreeCountsAndReportsAsTheFullParse) {
    std::string wide = "Begin Map\r\n";
    for (int a = 0; a < 3; ++a) {
        wide += "Begin Actor Class=Brush Name=Brush" + std::to_string(a) + "\r\nBegin Brush\r\nBegin PolyList\r\n";
        for (int p = 0; p < 900 * (a + 1); ++p)
            wide += "Begin Polygon\r\nOrigin   +00128.000000,-00064.500000,+00000.250000\r\nVertex 1.5,2,3.25\r\n"
                    "Vertex -1,2,-3\r\nPan U=1 V=2\r\nEnd Polygon\r\n";
        wide += "End PolyList\r\nEnd Brush\r\nTag=x\r\nEnd Actor\r\n";
    }
    wide += "end Map\r\n"; // a warning at the very end
    std::string broken = bigDocument(size_t(1) << 19);
    broken.insert(broken.size() - 9, "Begin Actor Class=Light\r\n  5\r\n");
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"many small blocks", bigDocument(size_t(3) << 19)},
        {"blocks of many nodes", wide},
        {"an error near the end", broken},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = writeFile("untreed.t3d", c.bytes);
        auto full = std::make_unique<t3d::TParser>();
        auto checked = std::make_unique<t3d::TParser>();
        checked->KeepLayout = false;
        checked->KeepTree = false;
        for (t3d::TParser *parser : {full.get(), checked.get()}) {
            ASSERT_TRUE(parser->Load(path.string())) << parser->LoadError;
            parser->Parse();
        }
        EXPECT_EQ(t3d::ParseReport(checked->Stats), t3d::ParseReport(full->Stats));
        EXPECT_EQ(checked->Stats.Nodes, full->Stats.Nodes);
        if (full->Tree.Root == nullptr) {
            EXPECT_EQ(checked->Tree.Root, nullptr);
            EXPECT_EQ(checked->Stats.Nodes, 0u);
            continue;
        }
        EXPECT_EQ(full->Stats.Nodes, t3d::CountNodes(full->Tree.Root));
        ASSERT_NE(checked->Tree.Root, nullptr);
        EXPECT_EQ(checked->Tree.Root->FirstChild, nullptr); // the top block alone
        EXPECT_EQ(checked->Tree.Name(checked->Tree.Root->NameIndex), "Map");
        EXPECT_LT(checked->Tree.MemoryUsed() * 4, full->Tree.MemoryUsed());
    }
}

// A failed checked parse reports as the full one does and leaves no tree.
TEST(CheckedParse, ErrorsAreThoseOfTheFullParse) {
    std::string bytes = bigDocument(size_t(3) << 19);
    bytes.insert(bytes.size() - 9, "Begin Actor Class=Light\r\n  5\r\n");
    const fs::path path = writeFile("checked_bad.t3d", bytes);
    auto full = std::make_unique<t3d::TParser>();
    auto checked = std::make_unique<t3d::TParser>();
    checked->KeepLayout = false;
    for (t3d::TParser *parser : {full.get(), checked.get()}) {
        ASSERT_TRUE(parser->Load(path.string()));
        parser->Parse();
        EXPECT_EQ(parser->Tree.Root, nullptr);
    }
    EXPECT_EQ(checked->Stats.Errors, 1);
    EXPECT_EQ(t3d::ParseReport(checked->Stats), t3d::ParseReport(full->Stats));
}

} // namespace

namespace {

// The report, node count and tree root of text checked (no tree, no layout,
// one reader) or fully parsed.
struct Outcome {
    std::string report;
    size_t nodes;
    bool document;
    bool operator==(const Outcome &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Outcome &o) {
    return os << o.nodes << " nodes, " << (o.document ? "a document" : "no document") << "\n" << o.report;
}

Outcome parseOutcome(const std::string &text, bool checked, bool strict) {
    auto parser = std::make_unique<t3d::TParser>();
    parser->Strict = strict;
    parser->KeepLayout = !checked;
    parser->KeepTree = !checked;
    parser->ReadAhead = {1, 0};
    parser->LoadText(text);
    parser->Parse();
    return {t3d::ParseReport(parser->Stats), parser->Stats.Nodes, parser->Tree.Root != nullptr};
}

} // namespace

// A check takes the commonest lines (a name and a tight vector, a name and a
// plain value) in one step. Each line shape below, the plain ones and those
// that only look alike, reads in a check exactly as in the full parse, which
// goes token by token: the same diagnostics at the same lines and columns
// (a warning and an error after the line show the line count kept right)
// and the same nodes, in either mode, with any line end, amid a run of
// vector lines, right after a Begin line and close to the end of the text.
TEST(CheckedParse, CommonLinesTakenAtOnceReadAsTokenByToken) {
    const std::string_view shapes[] = {
        "             Vertex   +00128.000000,+00128.000000,-00128.000000",
        "\tVertex\t-1.5,+.5,3.",
        "Vertex 1.0,2.0,3.0",
        "             TextureU -00000.866025,+00000.500000,+00000.000000   ",
        "   Vertex   -.5,5.,+.",
        "   Vertex   1.0,2.0,3.0abc",
        "   Vertex   1.0,2.0,3.0,4.0",
        "   Vertex   1.0, 2.0,3.0",
        "   Vertex   1.0,2.0 ,3.0",
        "   Vertex   1.0,2.0,1.#INF00",
        "   Vertex   1.0,2.5e3,3.0",
        "   Vertex   +000-0.5,1.0,2.0",
        "   Vertex   1234567890.123456,2.0,3.0",
        "   Vertex   123456789.012345,2.0,3.0",
        "   Vertex   .5,1.0,2.0",
        "   Vertex   1,2,3",
        "   Vertex   1.0,2.0,",
        "   Vertex   1.0,+-2.0,3.0",
        "   Vertex   1..0,2.0,3.0",
        "   Vertex   1.0,2.0,nan",
        "   Info     1.0,2.0,3.0",
        "   nan      1.0,2.0,3.0",
        "   infinity 1.0,2.0,3.0",
        "   true     1.0,2.0,3.0",
        "   false    1.0,2.0,3.0",
        "   END      1.0,2.0,3.0",
        "   begin    1.0,2.0,3.0",
        "   Vert'ex  1.0,2.0,3.0",
        "   Vertex~  1.0,2.0,3.0",
        "   Vertex(2) 1.0,2.0,3.0",
        "   A_name-beyond.sixteen_bytes 1.0,2.0,3.0",
        "                                        Vertex   +00128.000000,+00128.000000,-00128.000000",
        "   Vertex   +00128.0000000000,+00128.0000000000,-00128.0000000000",
        "   Vertex=1.0",
        "   Vertex = 1.0,2.0,3.0",
        "   Vertex",
        "   Vertex   ",
        "",
        "      ",
        "; a comment line",
        "// another",
        "   Item=OUTSIDE Texture=Wall3 Flags=64 Link=2",
        "   Pan      U=12 V=40",
        "   Flags=2147483647",
        "   Flags=2147483648",
        "   Flags=123456789",
        "   Flags=-999999999",
        "   Flags=1234567890",
        "   Flags=+000-5",
        "   Flags=+",
        "   Flags=3D",
        "   Flags=5(",
        "   Tag=true",
        "   Tag=nan",
        "   Tag=Info",
        "   Tag='x'",
        "   Tag=a'b",
        "   Tag=x~y",
        "   Tag=\"s\"",
        "   Tag=Wall3,",
        "   Tag=",
        "   Tag=\r\n   Wall3",
        "   Scale=1.5e3",
        "   Scale=0.25",
        "   Scale=.25",
        "   Region=(Zone=ZoneInfo'MyLevel.ZoneInfo3',iLeaf=5,ZoneNumber=2)",
        "   Location=(X=1.5,Y=-2,Z=Wall3)",
        "   Rotation=(Pitch=1,Yaw=2,Roll=3 )",
        std::string_view("   Vertex   1.0,2.0,3.0\0", 24),
    };
    const std::string plain = "   Origin   +00016.564419,+00061.819253,+00064.000000\n";
    for (std::string_view shape : shapes) {
        for (const char *lineEnd : {"\r\n", "\n", "\r"}) {
            auto ends = [&](std::string text) {
                std::string out;
                for (char c : text) {
                    if (c == '\n') out += lineEnd;
                    else out += c;
                }
                return out;
            };
            const std::string line(shape);
            const std::string texts[] = {
                // amid vector lines, a warning and an error after them
                ends("Begin Map\nBegin Polygon Flags=4\n" + plain + plain) + line +
                    ends("\n" + plain + plain + "End Polygon\nend Map\n   $\n"),
                // right after the Begin line, then a warning at the end
                ends("Begin Map\nBegin Polygon Item=OUTSIDE\n") + line + ends("\n" + plain + "End Polygon\nEnd map\n"),
                // the last line of a body close to the end
                ends("Begin Map\n" + plain) + line + ends("\nEnd Map\n"),
            };
            for (const std::string &text : texts) {
                for (bool strict : {false, true}) {
                    SCOPED_TRACE(testing::PrintToString(text) + (strict ? " strict" : ""));
                    EXPECT_EQ(parseOutcome(text, true, strict), parseOutcome(text, false, strict));
                }
            }
        }
    }
    // A body of more vector lines than one sweep takes.
    std::string many = "Begin Map\r\nBegin Polygon\r\n";
    for (int i = 0; i < 9000; ++i) many += i % 2 ? plain : "             Vertex   +00128.000000,+00128.000000,-00128.000000\r\n";
    many += "   Vertex 1.0, 2.0,3.0\r\nEnd Polygon\r\nend Map\r\n   $\r\n";
    EXPECT_EQ(parseOutcome(many, true, false), parseOutcome(many, false, false));
}

// Names and values a check reads in one step count towards the name table's
// limit as in the full parse: the table overflows at the same line.
TEST(CheckedParse, TextsTakenAtOnceFillTheNameTableAsTokenByToken) {
    std::string text = "Begin Map\r\nBegin Polygon\r\n";
    for (unsigned i = 0; i < 140000; ++i) {
        char lines[128];
        // Texts spread over the table, as the hash of short numbered ones is not.
        std::snprintf(lines, sizeof lines, "   V%ux%08x 1.0,2.0,3.0\r\n   Tag=w%ux%08x\r\n", i, i * 0x9E3779B1u, i,
                      i * 0x85EBCA6Bu);
        text += lines;
    }
    text += "End Polygon\r\nEnd Map\r\n";
    const Outcome checked = parseOutcome(text, true, false);
    EXPECT_NE(checked.report.find("name table full"), std::string::npos) << checked.report;
    EXPECT_EQ(checked, parseOutcome(text, false, false));
}
