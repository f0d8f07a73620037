// Package file reader: compact indices, header layouts per version, tables,
// object references, class lookup and the checks on hostile input.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>

#include "include_utpackage_utx.h"
#include "test_support.h"

using namespace pkgtest;
using pkg::TPackageUTX;

namespace {

// Stores v in four bytes starting at at, lowest byte first, so 0x12345678 becomes 78 56 34 12; at
// + 4 must not exceed b.size().
void Patch32(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The temporary ofstream is destroyed at the end of its statement, so the bytes are flushed and
// the file is closed before the path is returned. An existing file of that name is truncated and
// replaced, which later tests rely on when they rewrite a path.
std::string WriteBytes(const TTempDir &dir, const std::string &name, const Bytes &bytes) {
    std::string path = dir.File(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// A small package with two textures, a palette, a derived texture class and
// a script object.
TPackageWriter SamplePackage(uint32_t version) {
    // Later checks depend on this export order: the palette is export 0 (object reference 1), then
    // Brick is export 1, Stone export 2, Fire export 3, and SomeActor export 4 with no serial
    // data.
    TPackageWriter w(version);
    int32_t pal = AddPalette(w, "Pal", TestPalette(4));
    AddTexture(w, "Brick", pal, {{2, 2, {0, 1, 2, 3}}});
    // Stone gets the null object reference 0 as its palette.
    AddTexture(w, "Stone", 0, {{1, 1, {3}}});
    // FireTexture is a class other than Texture, so the texture listing must not count Fire; the
    // check is TextureCount == 2.
    w.AddExport(w.ClassRef("FireTexture"), "Fire", TPropertyWriter(w).Finish());
    w.AddExport(w.ClassRef("Class"), "SomeActor", {});
    return w;
}

} // namespace

TEST(CompactIndex, DecodesTheDocumentedExamplesAndRoundTrips) {
    TTempDir dir;
    // The first byte holds the sign in bit 7, a continue flag in bit 6 and six value bits. Each
    // later byte holds a continue flag in bit 7 and seven value bits. So 0x41 0x80 0x01 is 1 + (0
    // << 6) + (1 << 13) = 8193, and 0x7F 0x7F is 63 + (127 << 6) = 8191.
    struct Case {
        Bytes bytes;
        int32_t value;
    } cases[] = {
        {{0x05}, 5},          {{0x85}, -5},       {{0x40, 0x01}, 64}, {{0xC0, 0x01}, -64},
        {{0x7F, 0x7F}, 8191}, {{0x41, 0x80, 0x01}, 8193},
        // Five bytes: the fifth's bits past 31 fall away (63 + ... + 255 << 27 in 32 bits).
        {{0x7F, 0xFF, 0xFF, 0xFF, 0xFF}, int32_t(0xFFFFFFFFu)},
        {{0xC0, 0x80, 0x80, 0x80, 0x01}, int32_t(0u - 0x08000000u)},
    };
    // All encodings sit back to back in one file, so each read must consume exactly its own
    // length; one wrong length would shift every later value.
    Bytes all;
    for (const Case &c : cases) Append(all, c.bytes);
    std::vector<int32_t> roundTrip = {0, 1, 63, -63, 64, 8191, 8192, -1048576, 123456789, INT32_MAX, -INT32_MAX};
    for (int32_t v : roundTrip) Append(all, CompactIndex(v));
    TPackageUTX p(WriteBytes(dir, "index.bin", all));
    ASSERT_TRUE(p.Stream_Open());
    for (const Case &c : cases) EXPECT_EQ(p.Read_Index(), c.value);
    for (int32_t v : roundTrip) EXPECT_EQ(p.Read_Index(), v);
    EXPECT_THROW(p.Read_Index(), pkg::TReadErrorUT); // at the end of the file
    p.Stream_Close();
    EXPECT_EQ(p.Read_Index(), 0); // closed stream: 0, nothing read
}

// A root path keeps "/" as its directory, and a bare name gets an empty directory with the whole
// string as FileName.
TEST(PackageReader, SplitsThePathIntoDirectoryAndFileName) {
    EXPECT_EQ(TPackageUTX("/games/tex/Foo.utx").Directory, "/games/tex");
    EXPECT_EQ(TPackageUTX("/games/tex/Foo.utx").FileName, "Foo.utx");
    EXPECT_EQ(TPackageUTX("/Foo.utx").Directory, "/");
    EXPECT_EQ(TPackageUTX("Foo.utx").Directory, "");
    EXPECT_EQ(TPackageUTX("Foo.utx").FileName, "Foo.utx");
}

TEST(PackageReader, ReadsHeaderAndTablesOfEveryVersion) {
    // The last three words carry a licensee number in the high 16 bits over versions 63, 68 and
    // 128. The refusal message below shows the reader reporting only the low 16 bits.
    const uint32_t versions[] = {61, 62, 63, 64, 66, 67, 68, 69, 128, 0x0001003F, 0x00200044, 0x001D0080};
    for (uint32_t version : versions) {
        SCOPED_TRACE(version);
        TTempDir dir;
        TPackageWriter w = SamplePackage(version);
        TPackageUTX p(dir.Write(w, "Sample.utx"));
        ASSERT_TRUE(p.Load_Header()) << p.ErrorText;
        EXPECT_EQ(p.Header.Version, version);
        EXPECT_EQ(p.Header.NameCount, int32_t(w.Names.size()));
        // The comparison takes the whole word, so 0x0001003F, whose low half is 63, falls in the
        // else branch together with 68 and above.
        if (version < 68) {
            EXPECT_EQ(p.Header.GenerationCount, 0u);
        } else { // the 68-and-above layout, also for the licensee words
            // These are the expected first and last GUID bytes of the written package.
            EXPECT_EQ(p.Header.Guid[0], 0xA0);
            EXPECT_EQ(p.Header.Guid[15], 0xAF);
            EXPECT_EQ(p.Header.GenerationCount, 1u);
            EXPECT_EQ(p.Header.GenNameCount, w.Names.size());
        }
        ASSERT_TRUE(p.Load_Tables()) << p.ErrorText;
        EXPECT_EQ(p.Names, w.Names); // with or without the length byte
        ASSERT_EQ(p.ExportTable.size(), 5u);
        // Index 1 is Brick because SamplePackage adds the palette first.
        EXPECT_EQ(p.Name_Get(p.ExportTable[1]->ObjectName), "Brick");
        EXPECT_EQ(p.ExportTable[1]->TableIndex, 1);
        EXPECT_EQ(p.ExportTable[4]->SerialSize, 0);
        EXPECT_EQ(p.ExportTable[4]->SerialOffset, 0);
        // The offset read from the table must equal the position where the writer placed Brick's
        // data.
        EXPECT_EQ(uint32_t(p.ExportTable[1]->SerialOffset), w.DataOffsets[1]);
        ASSERT_TRUE(p.List_Textures());
        ASSERT_TRUE(p.List_Palettes());
        EXPECT_EQ(p.TextureCount, 2); // not the derived FireTexture
        EXPECT_EQ(p.PaletteCount, 1);
        EXPECT_EQ(p.Texture_Caption(0), "Brick");
        EXPECT_EQ(p.Texture_Caption(1), "Stone");
    }
}

TEST(PackageReader, RefusesWrongSignatureMissingFileAndUnknownVersions) {
    TTempDir dir;
    Bytes bytes = SamplePackage(69).Build();
    // Changing the first byte breaks the signature while the rest of the version-69 package stays
    // valid.
    bytes[0] = 0xC2;
    TPackageUTX wrong(WriteBytes(dir, "wrong.utx", bytes));
    EXPECT_FALSE(wrong.Load_Header());
    EXPECT_EQ(wrong.ErrorText, "not a package file (wrong signature)"); // a refusal always says why

    TPackageUTX missing(dir.File("nothing.utx"));
    EXPECT_FALSE(missing.Load_Header());
    EXPECT_EQ(missing.ErrorText, "No such file or directory"); // the system's reason
    EXPECT_FALSE(missing.Load_Tables());
    EXPECT_FALSE(missing.List_Textures());
    EXPECT_EQ(missing.TextureCount, 0);

    // 0x00030364 has the low half 0x0364 = 868, so its message names 868, the same as the plain
    // word 868.
    for (uint32_t version : {60u, 200u, 868u, 0x00030364u}) {
        TTempDir d;
        TPackageUTX p(d.Write(SamplePackage(version), "v.u"));
        EXPECT_FALSE(p.Load_Header()) << version;
        EXPECT_EQ(p.ErrorText, "unsupported package version " + std::to_string(version & 0xFFFF));
    }
}

TEST(PackageReader, EveryTruncationFailsCleanly) {
    TTempDir dir;
    TPackageWriter w = SamplePackage(69);
    Bytes full = w.Build();
    // The tables sit at the end: any cut loses part of them.
    for (size_t length = 0; length < full.size(); ++length) {
        SCOPED_TRACE(length);
        // Every prefix, from 0 bytes up to one byte short of the whole file, is written over the
        // same path and loaded by a fresh reader.
        TPackageUTX p(WriteBytes(dir, "cut.utx", Bytes(full.begin(), full.begin() + std::ptrdiff_t(length))));
        bool header = p.Load_Header();
        // The version-69 header takes 64 bytes: any shorter prefix fails Load_Header, and any
        // longer one passes it and fails only at the tables.
        EXPECT_EQ(header, length >= 64);
        EXPECT_FALSE(p.Load_Tables());
        EXPECT_FALSE(p.List_Textures());
        EXPECT_FALSE(p.TablesLoaded);
        // Below 4 bytes the test makes no demand on ErrorText.
        if (length >= 4) {
            EXPECT_FALSE(p.ErrorText.empty());
        }
    }
}

TEST(PackageReader, HugeOrNegativeCountsAllocateNothingAndFailFast) {
    TTempDir dir;
    Bytes base = SamplePackage(68).Build();
    // field is the byte offset of a 32-bit header word, value is what is written there, and loads
    // says whether Load_Tables is expected to succeed.
    struct Case {
        size_t field;
        uint32_t value;
        bool loads;
    } cases[] = {
        {12, 2000000000u, false}, // NameCount
        {20, 0x7FFFFFFFu, false}, // ExportCount
        {28, 1000000u, false},    // ImportCount
        {16, 0xFFFFFFF0u, false}, // NameOffset past the end
        {20, 0xFFFFFFFFu, true},  // ExportCount -1: nothing read
        {28, 0x80000000u, true},  // ImportCount negative: nothing read
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        // Each case starts from an unchanged copy, so only one header word differs from the valid
        // package.
        Bytes b = base;
        Patch32(b, c.field, c.value);
        TPackageUTX p(WriteBytes(dir, "huge.utx", b));
        // A count read as a negative int32_t, such as 0xFFFFFFFF = -1 or 0x80000000, counts as
        // empty and loads. A count or offset that the file cannot hold fails, with "does not fit"
        // in the reason.
        EXPECT_EQ(p.Load_Tables(), c.loads) << p.ErrorText;
        if (!c.loads) {
            EXPECT_NE(p.ErrorText.find("does not fit"), std::string::npos) << p.ErrorText;
        }
    }
}

TEST(PackageReader, ExportsSharingOneHugeRangeRunOutOfBudgetInsteadOfMemory) {
    TTempDir dir;
    TPackageWriter w(69);
    TPropertyWriter props(w);
    // 1000 Byte properties give the shared object a long property list, so each read of it walks
    // over a thousand tags.
    for (int i = 0; i < 1000; ++i) props.Byte("Bits", 1);
    int32_t first = AddTexture(w, "Original", 0, {{1, 1, {9}}}, props.Stream);
    // All 3000 copies point at the first texture's serial range, so listing reads that same range
    // once per entry, 3001 times in all.
    for (int i = 0; i < 3000; ++i) w.AddExportSharing(w.ClassRef("Texture"), "Copy", first);
    std::string path = dir.Write(w, "shared.utx");
    TPackageUTX p(path);
    ASSERT_TRUE(p.List_Textures());
    EXPECT_EQ(p.TextureCount, 3001);
    // Each entry reads 1003 tags and one level record; the budget is about
    // the file's size.
    const uint64_t budget = std::filesystem::file_size(path) + 65536;
    uint64_t withData = 0;
    for (const auto *entry : p.Textures) withData += entry->DataValid;
    // The bounds expect entries to get DataValid until the total read passes the budget, each
    // entry costing 1003 tags plus one level record: at least budget / 1004 and at most budget /
    // 1003 + 1 entries.
    EXPECT_GE(withData, budget / 1004);
    EXPECT_LE(withData, budget / 1003 + 1);
    pkg::TBitmap bitmap;
    EXPECT_TRUE(p.Texture_Decode(0, bitmap));
    // Entry 3000 lies past the point where the budget ran out, so it has no data to decode.
    EXPECT_FALSE(p.Texture_Decode(3000, bitmap));
}

TEST(PackageReader, NamesAndObjectReferences) {
    TTempDir dir;
    TPackageWriter w = SamplePackage(69);
    TPackageUTX p(dir.Write(w, "Sample.utx"));
    ASSERT_TRUE(p.Load_Tables());
    const int32_t n = int32_t(p.Names.size());
    // Name indices out of range come back as text carrying the index instead of failing.
    EXPECT_EQ(p.Name_Get(-1), "(error: -1)");
    EXPECT_EQ(p.Name_Get(n), "(error: " + std::to_string(n) + ")");
    // A reference of 0 is null, a negative r names import -r - 1, and a positive r names export r
    // - 1; so -1 is import 0 and 1 is export 0.
    EXPECT_EQ(p.Name_OfObjectRef(0), "null");
    EXPECT_EQ(p.Name_OfObjectRef(-1), "Palette"); // import 0: the Palette class
    EXPECT_EQ(p.Name_OfObjectRef(1), "Pal");      // export 0
    EXPECT_EQ(p.Name_OfObjectRef(99), "(error: 99)");
    EXPECT_EQ(p.Name_OfObjectRef(-99), "(error: -99)");
    // INT32_MIN is the one int32_t value with no negation, and it must still give the plain error
    // text.
    EXPECT_EQ(p.Name_OfObjectRef(INT32_MIN), "(error: -2147483648)");
    // Reference 2 is export 1, Brick, and the result is the very pointer held in ExportTable.
    EXPECT_EQ(p.Export_OfObjectRef(2), p.ExportTable[1].get());
    // An import reference has no export behind it, so the result is nullptr.
    EXPECT_EQ(p.Export_OfObjectRef(-1), nullptr);
}

TEST(PackageReader, ClassLookupUsesOnlyTheClassNameAndSkipsBadReferences) {
    TTempDir dir;
    TPackageWriter w(69);
    // Only the class object's name decides: a Texture imported from any package counts, while
    // "texture" in lower case does not.
    w.AddExport(w.AddImport("Engine", "Class", "Texture"), "A", TPropertyWriter(w).Finish());
    w.AddExport(w.AddImport("MyMod", "Class", "Texture"), "B", TPropertyWriter(w).Finish()); // any package
    w.AddExport(w.AddImport("Engine", "Class", "texture"), "C", TPropertyWriter(w).Finish()); // case matters
    // Class references outside both tables, and the null class, are skipped without failing the
    // listing.
    w.AddExport(-50, "D", TPropertyWriter(w).Finish());                                       // outside the imports
    w.AddExport(77, "E", TPropertyWriter(w).Finish());                                        // outside the exports
    w.AddExport(0, "F", TPropertyWriter(w).Finish());                                         // no class
    TPackageUTX p(dir.Write(w, "classes.u"));
    ASSERT_TRUE(p.List_Textures()); // runs the earlier stages itself
    ASSERT_EQ(p.TextureCount, 2);
    EXPECT_EQ(p.Texture_Caption(0), "A");
    EXPECT_EQ(p.Texture_Caption(1), "B");
    // Positions outside 0 to TextureCount - 1, above or below, give "(error)".
    EXPECT_EQ(p.Texture_Caption(2), "(error)");
    EXPECT_EQ(p.Texture_Caption(-1), "(error)");
    EXPECT_EQ(p.Exports_FindByClass(nullptr, "Texture"), 0);
    std::vector<pkg::TObjectExUT *> found;
    EXPECT_EQ(p.Exports_FindByClass(&found, "Palette"), 0);
}

TEST(PackageReader, StagesRunOnceAndTheFileIsReadOnlyWhenNeeded) {
    TTempDir dir;
    std::string path = dir.Write(SamplePackage(69), "Sample.utx");
    TPackageUTX p(path);
    ASSERT_TRUE(p.Load_Tables());
    ASSERT_TRUE(p.List_Textures());
    // The file is deleted and the stream closed, so any further read of the file must fail. The
    // calls below that still pass therefore answer from their done flags.
    std::filesystem::remove(path);
    p.Stream_Close();
    EXPECT_TRUE(p.Load_Header()); // flags set: the file is not touched again
    EXPECT_TRUE(p.Load_Tables());
    EXPECT_TRUE(p.List_Textures());
    EXPECT_EQ(p.ExportTable.size(), 5u);
    EXPECT_EQ(p.TextureCount, 2);
    pkg::TBitmap bitmap;
    EXPECT_FALSE(p.Texture_Decode(0, bitmap)); // but a decode needs it
    EXPECT_EQ(p.ErrorText, "No such file or directory");
}

TEST(PackageReader, ARetriedTableLoadStartsFromEmptyTables) {
    TTempDir dir;
    Bytes full = SamplePackage(69).Build();
    // Without its last 3 bytes, the package cannot load its tables.
    std::string path = WriteBytes(dir, "retry.utx", Bytes(full.begin(), full.end() - 3));
    TPackageUTX p(path);
    EXPECT_FALSE(p.Load_Tables());
    // The full file is written back under the same path, and closing the stream makes the next
    // load reopen it.
    WriteBytes(dir, "retry.utx", full);
    p.Stream_Close();
    ASSERT_TRUE(p.Load_Tables());
    // Counts equal to those of a fresh package show that entries from the failed attempt were
    // dropped and not kept in front of the new ones.
    EXPECT_EQ(p.ExportTable.size(), 5u);
    EXPECT_EQ(p.Names.size(), SamplePackage(69).Names.size());
}

TEST(PackageReader, NeverChangesTheCurrentDirectory) {
    TTempDir dir;
    std::filesystem::path before = std::filesystem::current_path();
    TPackageUTX p(dir.Write(SamplePackage(69), "Sample.utx"));
    ASSERT_TRUE(p.List_Textures());
    pkg::TBitmap bitmap;
    ASSERT_TRUE(p.Texture_Decode(0, bitmap));
    // Exporting in all four formats gives every image writer a chance to change the working
    // directory.
    for (uint8_t format : {pkg::efBmp, pkg::efJpeg, pkg::efPcx, pkg::efPng}) {
        ASSERT_EQ(ExportPackage(p, dir.File("out"), format).FirstError, "");
    }
    EXPECT_EQ(std::filesystem::current_path(), before);
    // The output goes into a folder named after the package file without its ending, here Sample.
    EXPECT_TRUE(std::filesystem::exists(dir.Path / "out" / "Sample" / "Brick.png"));
}

TEST(PackageReader, ANamedPipeOrAFolderIsRefusedAtOnce) {
    TTempDir dir;
    const std::string fifo = dir.File("pipe.utx");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe nobody writes to would block for good: the open runs
    // aside, and a writer is attached if it is still waiting after a while.
    auto opened = std::async(std::launch::async, [&] {
        TPackageUTX p(fifo);
        bool loaded = p.Load_Header();
        return std::make_pair(loaded, p.ErrorText);
    });
    // Ten seconds without a result is taken to mean the open is blocked.
    if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // When a reader is waiting on the FIFO, O_NONBLOCK opens the write end at once and so
        // releases that reader. With no reader waiting the open fails and unblock stays negative,
        // so only a descriptor that actually opened gets closed.
        int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        ADD_FAILURE() << "opening a named pipe blocked";
        opened.wait();
        if (unblock >= 0) ::close(unblock);
    }
    auto [loaded, reason] = opened.get();
    EXPECT_FALSE(loaded);
    EXPECT_EQ(reason, "not a regular file");

    // A directory path goes through the same regular-file check.
    TPackageUTX folder(dir.Path.string());
    EXPECT_FALSE(folder.Load_Tables());
    EXPECT_EQ(folder.ErrorText, "not a regular file");
}

TEST(PackageReader, EveryRefusalSaysWhy) {
    TTempDir dir;
    Bytes good = SamplePackage(69).Build();
    Bytes wrongSignature = good;
    // Zeroing the fourth byte breaks the signature while the header keeps its full length.
    wrongSignature[3] = 0;
    struct Case {
        const char *name;
        std::string path;
        const char *reason;
    } cases[] = {
        {"missing", dir.File("none.utx"), "No such file or directory"},
        {"folder", dir.Path.string(), "not a regular file"},
        {"empty", WriteBytes(dir, "empty.utx", {}), "file too short for a package header"},
        {"signature", WriteBytes(dir, "sig.utx", wrongSignature), "not a package file (wrong signature)"},
        {"tables", WriteBytes(dir, "cut.utx", Bytes(good.begin(), good.end() - 3)), "export table passes the end of the file"},
    };
    // Each case goes through List_Textures, which runs the earlier stages itself, so the reason
    // from whichever stage failed must come out unchanged.
    for (const Case &c : cases) {
        TPackageUTX p(c.path);
        EXPECT_FALSE(p.List_Textures()) << c.name;
        EXPECT_EQ(p.ErrorText, c.reason) << c.name;
    }
}
