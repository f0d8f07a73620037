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
