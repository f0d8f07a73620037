// Sound and music objects: their layout in each package version, exact
// extraction, WAV header facts, refusal of data that does not fit or whose
// header lies, and the real sound packages of the corpus checked against a
// plain scan of their bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>

#include "file_names.h"
#include "image_readers.h"
#include "sound_export.h"
#include "sounds.h"
#include "test_support.h"

using namespace pkgtest;

namespace {

// Fills count bytes with (i * 13 + seed) mod 256, so seed 1 gives 1, 14, 27 and so on. Distinct
// seeds shift every byte, so equal-length results from different seeds never compare equal.
Bytes Samples(size_t count, uint8_t seed) {
    Bytes out(count);
    for (size_t i = 0; i < count; ++i) out[i] = uint8_t(i * 13 + seed);
    return out;
}

// Reads four bytes at at as a little-endian unsigned value; at + 4 must not exceed b.size().
uint32_t Le32(const Bytes &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

std::vector<pkg::SoundItem> List(pkg::TPackageUT &p) {
    std::vector<pkg::SoundItem> items;
    // EXPECT rather than ASSERT records a failed listing but still returns whatever items were
    // filled, so the caller's own size checks report the rest.
    EXPECT_TRUE(pkg::listSounds(p, items)) << p.ErrorText;
    return items;
}

Bytes Extract(pkg::TPackageUT &p, const pkg::SoundItem &item) {
    Bytes bytes;
    std::string error;
    // On failure this records the item's name and error and returns whatever bytes holds.
    EXPECT_TRUE(pkg::extractSound(p, item, bytes, error)) << item.name << ": " << error;
    return bytes;
}

// Exports items of p (all, or the positions in only) into folder as one
// command; the result of each, in order.
std::vector<pkg::ExportResult> ExportItems(pkg::TPackageUT &p, const std::vector<pkg::SoundItem> &items,
                                           const std::string &folder, std::vector<int32_t> only = {}) {
    // An empty only means every position, 0 to items.size() - 1.
    if (only.empty())
        for (size_t k = 0; k < items.size(); ++k) only.push_back(int32_t(k));
    std::vector<pkg::ExportItem> planned;
    // Each planned item names source 0, the single package path given to the plan, and item
    // position k. The two lambdas ignore the source index and always use items and p.
    for (int32_t k : only) planned.push_back({0, k});
    pkg::ExportPlan plan(folder, {}, {p.FullPath});
    const pkg::SoundSource source{
        [&items](size_t) { return &items; },
        [&p](size_t, const pkg::SoundItem &item, Bytes &bytes, std::string &error) {
            return pkg::extractSound(p, item, bytes, error);
        }};
    std::vector<pkg::ExportResult> results;
    pkg::exportSounds(plan, planned, source, [&](const pkg::ExportItem &, const pkg::ExportResult &r) { results.push_back(r); });
    return results;
}

// A valid RIFF WAVE file whose RIFF size gives its length, with "fmt " and
// "data" chunks inside it, checked without the code under test.
::testing::AssertionResult IsWholeWav(const Bytes &f) {
    // The signature check needs 12 bytes: "RIFF" at 0, the size word at 4 and "WAVE" at 8.
    if (f.size() < 12 || std::memcmp(f.data(), "RIFF", 4) != 0 || std::memcmp(f.data() + 8, "WAVE", 4) != 0)
        return ::testing::AssertionFailure() << "no RIFF WAVE signature";
    // The size is widened to 64 bits, so a size word of 0xFFFFFFFF plus 8 cannot wrap around and
    // match a small file.
    if (uint64_t(Le32(f, 4)) + 8 != f.size())
        return ::testing::AssertionFailure() << "RIFF size " << Le32(f, 4) << " for " << f.size() << " bytes";
    bool fmt = false, data = false;
    // Each step passes the 8-byte chunk header, the chunk's size, and one pad byte when that size
    // is odd. For example, a 17-byte chunk at 12 leads to the next chunk at 12 + 8 + 17 + 1 = 38.
    for (size_t at = 12; at + 8 <= f.size(); at += 8 + Le32(f, at + 4) + (Le32(f, at + 4) & 1)) {
        // A chunk whose declared size passes the end fails at once, before its id is looked at.
        if (at + 8 + Le32(f, at + 4) > f.size()) return ::testing::AssertionFailure() << "chunk passes the end";
        fmt |= std::memcmp(f.data() + at, "fmt ", 4) == 0;
        data |= std::memcmp(f.data() + at, "data", 4) == 0;
    }
    if (!fmt || !data) return ::testing::AssertionFailure() << "missing fmt or data chunk";
    return ::testing::AssertionSuccess();
}

} // namespace

// ---------------------------------------------------------------------------
// Layout per version

TEST(Sounds, EveryVersionListsAndExtractsTheStoredBytes) {
    // The two commented words carry a licensee number in their high half; the others are plain
    // versions.
    const uint32_t versions[] = {61, 62, 63, 64, 68, 69, 0x00200044 /* 68, licensee 32 */, 128,
                                 0x001D0080 /* 128, licensee 29 */};
    for (uint32_t version : versions) {
        SCOPED_TRACE("version word " + std::to_string(version));
        TTempDir dir;
        TPackageWriter w(version);
        // 8820 bytes of 16-bit stereo make 8820 / 4 = 2205 frames, and 2205 / 22050 gives the 0.1
        // s checked below.
        const Bytes wav = WavFile(22050, 2, Samples(8820, 1)); // 0.1 s of stereo
        const Bytes xm = Samples(300, 2);
        // A Package export serves as a group; making it the sound's outer object gives the listing
        // its group name.
        int32_t group = w.AddExport(w.ClassRef("Package"), "Voices", {0});
        int32_t sound = AddSound(w, "Hello", "WAV", wav);
        w.SetOuter(sound, group);
        AddSound(w, "Theme", "xm", xm, "Music");
        // An object with no stored bytes still lists as readable, with size 0.
        AddSound(w, "Stripped", "it", {}, "Music");
        pkg::TPackageUT p(dir.Write(w, "S.uax"));
        auto items = List(p);
        ASSERT_EQ(items.size(), 3u);

        EXPECT_EQ(items[0].kind, pkg::SoundKind::Sound);
        EXPECT_EQ(items[0].name, "Hello");
        EXPECT_EQ(items[0].group, "Voices");
        EXPECT_EQ(items[0].type, "WAV");
        EXPECT_EQ(items[0].size, wav.size());
        ASSERT_TRUE(items[0].readable) << items[0].error;
        ASSERT_TRUE(items[0].wav.has_value());
        EXPECT_EQ(items[0].wav->sampleRate, 22050u);
        EXPECT_EQ(items[0].wav->channels, 2u);
        EXPECT_EQ(items[0].wav->bitsPerSample, 16u);
        EXPECT_DOUBLE_EQ(items[0].wav->seconds, 0.1);
        EXPECT_EQ(Extract(p, items[0]), wav);

        EXPECT_EQ(items[1].kind, pkg::SoundKind::Music);
        // Theme has no outer object, so its group is empty, and its non-WAV data gets no wav
        // facts.
        EXPECT_EQ(items[1].group, "");
        EXPECT_EQ(items[1].type, "xm");
        EXPECT_FALSE(items[1].wav.has_value());
        EXPECT_EQ(Extract(p, items[1]), xm);

        EXPECT_TRUE(items[2].readable) << items[2].error;
        EXPECT_EQ(items[2].size, 0u);
        EXPECT_TRUE(Extract(p, items[2]).empty());
    }
}

TEST(Sounds, DataThatDoesNotFitOrAHeaderThatLiesIsRefusedWithAReason) {
    const Bytes wav = WavFile(11025, 1, Samples(200, 3));
    // Overwrites the four bytes at at, lowest byte first, in a copy of the valid file.
    auto patched = [&](size_t at, uint32_t value) {
        Bytes f = wav;
        for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(value >> (8 * i));
        return f;
    };
    // The patches assume WavFile writes the standard 44-byte header: RIFF size at 4, format tag at
    // 20, channels at 22, byte rate at 28 and data size at 40. Patching 4 with wav.size() claims 8
    // more bytes than follow the size word. Writing 1 at 20 keeps PCM but sets 0 channels.
    Bytes notRiff = wav;
    notRiff[0] = 'X';
    Bytes noFormat = wav;
    // Replacing the chunk id at 12 leaves the file without "fmt ".
    std::memcpy(noFormat.data() + 12, "junk", 4);
    struct TCase {
        const char *what;
        uint32_t version;
        Bytes file;
        TSoundLayout layout;
        const char *reason;
    } cases[] = {
        {"count past the object", 69, wav, {.CountDelta = 5}, "passes the end of its object"},
        {"count past the object, no end position", 61, wav, {.CountDelta = 1}, "passes the end of its object"},
        {"end position lies", 69, wav, {.EndDelta = -2}, "recorded data end"},
        {"end position lies, second generation", 128, wav, {.EndDelta = 7}, "recorded data end"},
        {"type is no name", 69, wav, {.TypeName = 999}, "not in the name table"},
        {"object cut inside the end position", 69, wav, {.CutAfter = 3}, "ends before the embedded file"},
        {"RIFF size beyond the data", 69, patched(4, uint32_t(wav.size())), {}, "RIFF size"},
        {"chunk beyond the RIFF data", 69, patched(40, 100000), {}, "passes the end of the RIFF data"},
        {"not RIFF", 69, notRiff, {}, "not a RIFF WAVE file"},
        {"no format chunk", 69, noFormat, {}, "no format chunk"},
        {"no channels", 69, patched(20, 0x00000001), {}, "0 channels"},
        {"PCM byte rate lies", 69, patched(28, 1), {}, "PCM format with inconsistent sizes"},
        {"shorter than a header", 69, Bytes{'R', 'I', 'F', 'F'}, {}, "shorter than a RIFF header"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        TTempDir dir;
        TPackageWriter w(c.version);
        AddSound(w, "Bad", "WAV", c.file, "Sound", c.layout);
        // A valid second sound in the same package must stay readable and exportable.
        AddSound(w, "Good", "WAV", wav); // one bad object does not spoil the others
        pkg::TPackageUT p(dir.Write(w, "Bad.uax"));
        auto items = List(p);
        ASSERT_EQ(items.size(), 2u);
        EXPECT_FALSE(items[0].readable);
        EXPECT_NE(items[0].error.find(c.reason), std::string::npos) << items[0].error;
        // bytes starts with one byte, so the check below shows that a refusal empties it.
        Bytes bytes{1};
        std::string error;
        EXPECT_FALSE(pkg::extractSound(p, items[0], bytes, error));
        EXPECT_TRUE(bytes.empty());
        // Extraction repeats the error found at listing time, word for word.
        EXPECT_EQ(error, items[0].error);
        const auto results = ExportItems(p, items, dir.File("out"));
        EXPECT_EQ(results[0].status, pkg::ExportStatus::DoesNotDecode);
        EXPECT_EQ(results[0].reason, items[0].error);
        // Only Good.wav is written, into a folder named after the package file; the refused item
        // leaves no file.
        EXPECT_EQ(FilesBelow(dir.File("out")), std::vector<std::string>{"Bad/Good.wav"});
        ASSERT_TRUE(items[1].readable) << items[1].error;
        EXPECT_EQ(Extract(p, items[1]), wav);
    }
}

TEST(Sounds, NonWavTypesAreKeptAsRecordedWithoutHeaderChecks) {
    TTempDir dir;
    TPackageWriter w(69);
    AddSound(w, "Speech", "MP3", Samples(64, 4));
    AddSound(w, "Loop", "OGG", Samples(65, 5));
    pkg::TPackageUT p(dir.Write(w, "M.uax"));
    auto items = List(p);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].type, "MP3");
    // The file ending is the recorded type in lower case after a dot, and bytes that are not WAV
    // still count as readable.
    EXPECT_EQ(pkg::soundFileEnding(items[0]), ".mp3");
    EXPECT_EQ(pkg::soundFileEnding(items[1]), ".ogg");
    EXPECT_TRUE(items[0].readable && items[1].readable);
    EXPECT_EQ(Extract(p, items[1]), Samples(65, 5));
}

TEST(Sounds, FileNamesAreSafeAndUniqueWithinAPackage) {
    TTempDir dir;
    TPackageWriter w(69);
    const Bytes wav = WavFile(8000, 1, Samples(16, 6));
    int32_t a = w.AddExport(w.ClassRef("Package"), "A", {0});
    int32_t b = w.AddExport(w.ClassRef("Package"), "B", {0});
    w.SetOuter(AddSound(w, "Shot", "WAV", wav), a);
    w.SetOuter(AddSound(w, "shot", "WAV", wav), b); // names differ in case only
    AddSound(w, "a/b:c", "WAV", wav);
    AddSound(w, "Shot", "s3m", Samples(8, 1), "Music");
    pkg::TPackageUT p(dir.Write(w, "N.uax"));
    auto items = List(p);
    EXPECT_EQ(items[1].group, "B");
    std::vector<std::string> files;
    for (const pkg::ExportResult &r : ExportItems(p, items, dir.File("out"))) files.push_back(r.file);
    // Groups A and B get no subfolders: every file lands directly in out/N/.
    const std::string folder = dir.File("out/N/");
    // Names are compared without regard to case. "shot" clashes with "Shot" and becomes shot_2,
    // and / and : become _. The music item Shot is the third use of that name and becomes Shot_3
    // even though its ending differs.
    EXPECT_EQ(files, (std::vector<std::string>{folder + "Shot.wav", folder + "shot_2.wav", folder + "a_b_c.wav",
                                               folder + "Shot_3.s3m"}));
    // An item keeps its name exported alone.
    EXPECT_EQ(ExportItems(p, items, dir.File("alone"), {3}).at(0).file, dir.File("alone/N/Shot_3.s3m"));
}

TEST(Sounds, ExportReplacesTheTargetAtomicallyAndPassesStrippedDataBy) {
    TTempDir dir;
    TPackageWriter w(69);
    const Bytes wav = WavFile(8000, 1, Samples(100, 7));
    AddSound(w, "One", "WAV", wav);
    AddSound(w, "Empty", "WAV", {});
    const std::string path = dir.Write(w, "W.uax");
    pkg::TPackageUT p(path);
    auto items = List(p);
    ASSERT_EQ(items.size(), 2u);
    const std::string target = dir.File("out/W/One.wav");
    std::filesystem::create_directories(dir.File("out/W"));
    // The old target holds 5000 bytes, more than the new file, so a write that did not replace it
    // whole would leave extra bytes that the comparison catches.
    std::ofstream(target, std::ios::binary) << std::string(5000, '\xEE');
    const auto results = ExportItems(p, items, dir.File("out"));
    ASSERT_TRUE(results[0].written()) << results[0].reason;
    EXPECT_EQ(ReadFileBytes(target), wav);
    // The empty object gets Stripped status with a reason, and no file.
    EXPECT_EQ(results[1].status, pkg::ExportStatus::Stripped);
    EXPECT_NE(results[1].reason.find("stripped"), std::string::npos) << results[1].reason;
    std::ofstream(dir.File("plain")) << "a file, not a folder";
    // A regular file where the output folder should go makes the write fail with CannotWrite.
    EXPECT_EQ(ExportItems(p, items, dir.File("plain"), {0}).at(0).status, pkg::ExportStatus::CannotWrite);
    // Only the package, the one written sound and the blocking file may remain below the folder.
    EXPECT_EQ(FilesBelow(dir.Path), (std::vector<std::string>{"W.uax", "out/W/One.wav", "plain"})); // no temporary left
    std::string error;

    // The package changed on disk after listing: extraction notices instead of
    // handing out other bytes.
    p.Stream_Close();
    // Closing first makes extraction reopen the file. Its data now ends 10 bytes after the
    // recorded offset, short of the full sound.
    std::filesystem::resize_file(path, items[0].dataOffset + 10);
    Bytes bytes;
    EXPECT_FALSE(pkg::extractSound(p, items[0], bytes, error));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(error.empty());
}

TEST(Sounds, PackagesThatDoNotLoadAnswerFalse) {
    TTempDir dir;
    // The list starts with one entry so the test can see a failed listing empty it.
    std::vector<pkg::SoundItem> items(1);
    pkg::TPackageUT missing(dir.File("absent.uax"));
    EXPECT_FALSE(pkg::listSounds(missing, items));
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(missing.ErrorText, "No such file or directory");
}

// ---------------------------------------------------------------------------
// Corpus

namespace {

struct TCorpusSounds {
    const char *file;
    int items;
    const char *type; // of every item
    int stripped;     // items with 0 bytes
};

// Each row gives a corpus file, its item count, the type every item records and how many items
// hold no bytes.
const TCorpusSounds kSoundCorpus[] = {
    {"roemer_DefaultAnnouncements.uax", 11, "WAV", 0},
    {"ge3v_UT3A_Vehicle_Cicada.uax", 1, "WAV", 0},
    {"pd_U_SkullRifle_rc.u", 5, "WAV", 0},
    {"lgd_C4.u", 1, "wav", 0},
    {"mh_Gomorra.umx", 1, "xm", 0},
    {"nrut_Run.umx", 1, "it", 1},
};

// Embedded files found by scanning the raw bytes for a signature and taking
// the end from the 32-bit end position the package stores shortly before the
// file (after it, 1-5 bytes of count): [start, end) per signature.
std::vector<std::pair<size_t, size_t>> ScanEmbedded(const Bytes &file, const std::string &signature) {
    std::vector<std::pair<size_t, size_t>> found;
    // Starting at 9 keeps at - k - 4 at 0 or above for every k up to 5 (9 - 5 - 4 = 0).
    for (size_t at = 9; at + signature.size() <= file.size(); ++at) {
        if (std::memcmp(file.data() + at, signature.data(), signature.size()) != 0) continue;
        // The count before the embedded file takes 1 to 5 bytes, so the end word is tried at each
        // distance. The first value that lies after the signature and inside the file is taken.
        for (size_t k = 1; k <= 5; ++k) {
            size_t end = Le32(file, at - k - 4);
            if (end > at && end <= file.size()) {
                found.emplace_back(at, end);
                break;
            }
        }
    }
    return found;
}

} // namespace

TEST(SoundsCorpus, EveryItemListsAndExtractsTheBytesTheFileHolds) {
    if (!std::filesystem::is_directory(CorpusPackages())) GTEST_SKIP() << "corpus not found at " << CorpusPackages();
    for (const TCorpusSounds &c : kSoundCorpus) {
        SCOPED_TRACE(c.file);
        const std::string path = CorpusPackages() + "/" + c.file;
        const Bytes raw = ReadFileBytes(path);
        pkg::TPackageUT p(path);
        auto items = List(p);
        ASSERT_EQ(int(items.size()), c.items);

        // Multisets compare the files regardless of order and keep duplicates.
        std::multiset<Bytes> listed, scanned;
        int stripped = 0;
        for (const pkg::SoundItem &item : items) {
            SCOPED_TRACE(item.name);
            EXPECT_TRUE(item.readable) << item.error;
            EXPECT_EQ(item.type, c.type);
            const Bytes bytes = Extract(p, item);
            EXPECT_EQ(bytes.size(), item.size);
            if (item.size == 0) {
                ++stripped;
                continue;
            }
            listed.insert(bytes);
            // XM items are collected but skip the WAV checks.
            if (std::string(c.type) == "xm") continue;
            EXPECT_TRUE(IsWholeWav(bytes));
            ASSERT_TRUE(item.wav.has_value());
            // The header's own figures, read here from the extracted bytes.
            EXPECT_EQ(item.wav->channels, bytes[22] | bytes[23] << 8);
            EXPECT_EQ(item.wav->sampleRate, Le32(bytes, 24));
            EXPECT_EQ(item.wav->bitsPerSample, bytes[34] | bytes[35] << 8);
            EXPECT_GT(item.wav->seconds, 0.0);
            // The whole file divided by the byte rate includes the header, so the playing time
            // must stay below it; 1e-9 allows for rounding.
            EXPECT_LT(item.wav->seconds, double(bytes.size()) / Le32(bytes, 28) + 1e-9);
        }
        EXPECT_EQ(stripped, c.stripped);
        // The scan looks for "RIFF" for WAV items and for the XM signature for music.
        const char *signature = std::string(c.type) == "xm" ? "Extended Module: " : "RIFF";
        for (const auto &[start, end] : ScanEmbedded(raw, signature))
            scanned.insert(Bytes(raw.begin() + ptrdiff_t(start), raw.begin() + ptrdiff_t(end)));
        // Every non-empty extracted file must match one found by the scan, and every scanned file
        // must match one extracted.
        EXPECT_EQ(listed, scanned);
    }
}
