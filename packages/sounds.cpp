/*
 * Finds the file embedded in each Sound and Music export and reads it back byte for byte.
 * listSounds gathers both classes in table order, names each one's group from its outer chain, and
 * checks its layout with ReadLayout, which reads the type, optional end position and count after
 * the properties and parses a WAV header through readWavFacts. Problems go into the item's error
 * instead of being thrown. extractSound later rereads the range listSounds recorded.
 */
#include "sounds.h"

#include <algorithm>
#include <cstring>

#include "file_names.h"
#include "include_utpackage_property.h"
#include "text_bytes.h"

namespace pkg {

namespace {

// Outer objects followed at most when naming a group: real packages nest a
// few levels; a hostile table may loop.
constexpr int kMaxGroupDepth = 64;

uint16_t Le16(const uint8_t *b) { return uint16_t(b[0] | (b[1] << 8)); }
uint32_t Le32(const uint8_t *b) {
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

std::string GroupOf(const TPackageUT &p, const TObjectExUT &entry) {
    std::string group;
    int32_t outer = entry.OuterPackage;
    // Each outer export's name is put in front, so the outermost comes first: an object in
    // "Ambient" in "Wind" gives "Wind.Ambient". The walk stops at 0, at a non-export or after
    // kMaxGroupDepth steps.
    for (int depth = 0; outer != 0 && depth < kMaxGroupDepth; ++depth) {
        const TObjectExUT *parent = p.Export_OfObjectRef(outer);
        if (parent == nullptr) break; // an import or a reference outside the table
        std::string name = p.Name_Get(parent->ObjectName);
        group = group.empty() ? name : name + "." + group;
        outer = parent->OuterPackage;
    }
    return group;
}

// The positions of one object's embedded file, or why they cannot be trusted.
// Object data:
//   properties file-type [generation-2 sound: 4 bytes] [end-position] count bytes
void ReadLayout(TPackageUT &p, TObjectExUT &entry, SoundItem &item) {
    TFileStreamUT &s = *p.Stream;
    const uint64_t fileSize = s.Size();
    if (entry.SerialSize <= 0 || entry.SerialOffset < 0) {
        item.error = "object has no data";
        return;
    }
    // Both fields are non-negative here and summed in 64 bits, so the sum cannot wrap.
    const uint64_t objectEnd = uint64_t(entry.SerialOffset) + uint64_t(entry.SerialSize);
    if (objectEnd > fileSize) {
        item.error = "object data passes the end of the file";
        return;
    }
    // The limit holds while the object's own fields are read and is cleared on every way out, the
    // catch included.
    s.SetLimit(objectEnd);
    try {
        if (!entry.Properties_Read()) {
            item.error = "property list unreadable";
            s.ClearLimit();
            return;
        }
        s.Seek(entry.PropertiesEnd);
        const int32_t typeName = p.Read_Index();
        if (typeName < 0 || size_t(typeName) >= p.Names.size()) {
            item.error = "file type " + std::to_string(typeName) + " is not in the name table";
            s.ClearLimit();
            return;
        }
        item.type = p.Names[size_t(typeName)];
        if (item.kind == SoundKind::Sound && IsSecondGeneration(p.Header.Version)) s.Skip(4);
        const bool hasEndPosition = p.Header.Version >= kLazyArrayOffsetVersion;
        // Read only from kLazyArrayOffsetVersion on, and compared below with the data's real end.
        const uint64_t endPosition = hasEndPosition ? p.Read_Int32() : 0;
        const int32_t count = p.Read_Index();
        item.dataOffset = s.Position();
        s.ClearLimit();
        if (count < 0) {
            item.error = "negative data size " + std::to_string(count);
            return;
        }
        item.size = uint64_t(count);
        // objectEnd never exceeds fileSize, so data past both is reported against the file. The
        // next check catches data that stays in the file but leaves its object.
        if (item.dataOffset + item.size > fileSize) {
            item.error = "data of " + std::to_string(item.size) + " bytes passes the end of the file";
            return;
        }
        if (item.dataOffset + item.size > objectEnd) {
            item.error = "data of " + std::to_string(item.size) + " bytes passes the end of its object";
            return;
        }
        // For example, 200 bytes at 1000 must record 1200.
        if (hasEndPosition && endPosition != item.dataOffset + item.size) {
            item.error = "recorded data end " + std::to_string(endPosition) + " differs from the data's end " +
                         std::to_string(item.dataOffset + item.size);
            return;
        }
    } catch (const TReadErrorUT &) {
        s.ClearLimit();
        item.error = "object data ends before the embedded file";
        return;
    }
    // Only non-empty data recorded as "WAV" (in any case) has its header checked; other types pass
    // on their layout alone.
    if (item.size > 0 && corvane::lowerAscii(item.type) == "wav") {
        WavFacts facts;
        std::string why;
        ByteSource source = [&s, &item](uint64_t offset, void *out, size_t count) {
            // Offsets are relative to the embedded data and are bounds-checked against item.size
            // with a subtraction that cannot overflow.
            if (offset > item.size || count > item.size - offset) return false;
            try {
                s.Seek(item.dataOffset + offset);
                s.Read(out, count);
            } catch (const TReadErrorUT &) {
                return false;
            }
            return true;
        };
        if (!readWavFacts(source, item.size, facts, why)) {
            item.error = "WAV header: " + why;
            return;
        }
        item.wav = facts;
    }
    item.readable = true;
}

} // namespace

bool readWavFacts(const ByteSource &source, uint64_t totalBytes, WavFacts &facts, std::string &error) {
    // wave-file: "RIFF" riff-size "WAVE" { chunk-id chunk-size chunk-bytes [pad byte when odd] }
    uint8_t head[12];
    // Fewer than 12 bytes cannot hold "RIFF", its size and "WAVE".
    if (totalBytes < sizeof head || !source(0, head, sizeof head)) {
        error = "shorter than a RIFF header";
        return false;
    }
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return false;
    }
    WavFacts f;
    // The stored size excludes "RIFF" and itself: a stored 36 gives 44.
    f.riffBytes = uint64_t(Le32(head + 4)) + 8;
    if (f.riffBytes > totalBytes) {
        error = "RIFF size " + std::to_string(f.riffBytes) + " passes the end of the data (" +
                std::to_string(totalBytes) + " bytes)";
        return false;
    }
    bool haveFormat = false, haveData = false;
    // The walk goes on while a whole chunk header fits and stops once both chunks are found. A
    // failed read ends it, and the missing chunk is reported below.
    for (uint64_t at = 12; at + 8 <= f.riffBytes && !(haveFormat && haveData);) {
        uint8_t chunk[8];
        if (!source(at, chunk, sizeof chunk)) break;
        const uint64_t length = Le32(chunk + 4);
        const uint64_t body = at + 8;
        if (length > f.riffBytes - body) {
            error = "chunk \"" + std::string(reinterpret_cast<const char *>(chunk), 4) + "\" of " +
                    std::to_string(length) + " bytes passes the end of the RIFF data";
            return false;
        }
        // Only the first "fmt " and the first "data" chunk count; later copies are stepped over.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
            uint8_t fmt[16];
            if (length < sizeof fmt || !source(body, fmt, sizeof fmt)) {
                error = "format chunk too short";
                return false;
            }
            f.formatTag = Le16(fmt);
            f.channels = Le16(fmt + 2);
            f.sampleRate = Le32(fmt + 4);
            f.byteRate = Le32(fmt + 8);
            f.blockAlign = Le16(fmt + 12);
            f.bitsPerSample = Le16(fmt + 14);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0 && !haveData) {
            f.sampleBytes = length;
            haveData = true;
        }
        // An odd chunk is padded: 5 bytes at 12 put the next chunk at 26.
        at = body + length + (length & 1);
    }
    if (!haveFormat) {
        error = "no format chunk";
        return false;
    }
    if (!haveData) {
        error = "no data chunk";
        return false;
    }
    if (f.channels == 0 || f.sampleRate == 0) {
        error = "format gives " + std::to_string(f.channels) + " channels at " + std::to_string(f.sampleRate) + " Hz";
        return false;
    }
    // Integer PCM fixes the byte rate; a header that says otherwise cannot be timed.
    if (f.formatTag == 1 && (f.bitsPerSample == 0 ||
                             f.blockAlign != uint32_t(f.channels) * ((f.bitsPerSample + 7u) / 8u) ||
                             f.byteRate != uint64_t(f.sampleRate) * f.blockAlign)) {
        error = "PCM format with inconsistent sizes";
        return false;
    }
    // For example, 16-bit stereo at 44100 Hz needs blockAlign 4 and byteRate 176400, so 352800
    // data bytes give 2.0 seconds. A non-PCM byte rate of 0 gives 0.
    f.seconds = f.byteRate > 0 ? double(f.sampleBytes) / double(f.byteRate) : 0.0;
    facts = f;
    return true;
}

bool readWavFacts(std::span<const uint8_t> file, WavFacts &facts, std::string &error) {
    ByteSource source = [file](uint64_t offset, void *out, size_t count) {
        if (offset > file.size() || count > file.size() - offset) return false;
        std::memcpy(out, file.data() + offset, count);
        return true;
    };
    return readWavFacts(source, file.size(), facts, error);
}

bool listSounds(TPackageUT &package, std::vector<SoundItem> &items) {
    items.clear();
    if (!package.Load_Tables() || !package.Stream_Open()) return false;
    std::vector<TObjectExUT *> sounds, music;
    package.Exports_FindByClass(&sounds, "Sound");
    package.Exports_FindByClass(&music, "Music");
    // Table order across both classes.
    std::vector<std::pair<TObjectExUT *, SoundKind>> entries;
    for (TObjectExUT *e : sounds) entries.emplace_back(e, SoundKind::Sound);
    for (TObjectExUT *e : music) entries.emplace_back(e, SoundKind::Music);
    // Sorting by TableIndex merges the two class lists into export table order.
    std::sort(entries.begin(), entries.end(),
              [](const auto &a, const auto &b) { return a.first->TableIndex < b.first->TableIndex; });
    for (const auto &[entry, kind] : entries) {
        SoundItem item;
        item.kind = kind;
        item.exportIndex = entry->TableIndex;
        item.name = package.Name_Get(entry->ObjectName);
        item.group = GroupOf(package, *entry);
        // Every export is listed, readable or not.
        ReadLayout(package, *entry, item);
        items.push_back(std::move(item));
    }
    return true;
}

bool extractSound(TPackageUT &package, const SoundItem &item, std::vector<uint8_t> &bytes, std::string &error) {
    bytes.clear();
    if (!item.readable) {
        error = item.error.empty() ? "sound data unreadable" : item.error;
        return false;
    }
    if (item.size == 0) return true;
    if (!package.Stream_Open()) {
        error = package.ErrorText;
        return false;
    }
    TFileStreamUT &s = *package.Stream;
    // The file may have changed since it was listed.
    if (item.dataOffset + item.size > s.Size()) {
        error = "file no longer holds the data";
        return false;
    }
    try {
        bytes.resize(size_t(item.size));
        // Any limit left on the shared stream is cleared before the seek.
        s.ClearLimit();
        s.Seek(item.dataOffset);
        s.Read(bytes.data(), bytes.size());
    } catch (const TReadErrorUT &e) {
        // Emptied on failure, so a partial read is never returned.
        bytes.clear();
        error = e.what();
        return false;
    }
    return true;
}

std::string soundFileEnding(const SoundItem &item) { return "." + safeFileName(corvane::lowerAscii(item.type), 16); }

} // namespace pkg
