// Sound and music objects of a package: where each one's embedded file lies,
// what type the package records for it, the facts a WAV file's own header
// gives, and the embedded bytes themselves, exactly as stored.
//
// Layout of a "Sound" or "Music" export's data, in every supported version:
//   tagged properties up to "None"
//   file type        compact index into the name table ("WAV", "MP3", "OGG", "it", "xm"...)
//   [4 bytes]        Sound in the second generation only (a float, 1.0 in real files)
//   [end position]   32-bit file position just past the data (kLazyArrayOffsetVersion and later)
//   byte count       compact index
//   bytes            the embedded file; 0 bytes where a server install stripped it
//
// Typical use (nothing throws; one package object per thread):
//   pkg::TPackageUT p(path);
//   std::vector<pkg::SoundItem> items;
//   if (!pkg::listSounds(p, items)) report(p.ErrorText);
//   for (const pkg::SoundItem &item : items)
//       if (!item.readable) warn(item.name + ": " + item.error);
//   std::vector<uint8_t> bytes;
//   if (pkg::extractSound(p, items[0], bytes, error)) play(bytes);
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "include_utpackage.h"

namespace pkg {

enum class SoundKind : uint8_t {
    Sound, // class "Sound" (.uax packages and others)
    Music, // class "Music" (.umx packages)
};

// What the header of an embedded RIFF WAVE file says.
struct WavFacts {
    uint16_t formatTag = 0; // 1: integer PCM
    uint16_t channels = 0;
    uint32_t sampleRate = 0;    // frames per second
    uint32_t byteRate = 0;      // bytes per second
    uint16_t blockAlign = 0;    // bytes per frame
    uint16_t bitsPerSample = 0;
    uint64_t sampleBytes = 0;   // size of the "data" chunk
    uint64_t riffBytes = 0;     // whole file as its header gives it (RIFF size + 8)
    double seconds = 0;         // sampleBytes / byteRate
};

struct SoundItem {
    SoundKind kind = SoundKind::Sound;
    int32_t exportIndex = 0; // into TPackageUT::ExportTable
    std::string name;        // object name
    std::string group;       // enclosing objects, outermost first, joined by '.'; "" at the top
    std::string type;        // file type name exactly as recorded ("WAV", "xm", ...)
    uint64_t dataOffset = 0; // file position of the first embedded byte
    uint64_t size = 0;       // embedded bytes; 0 for stripped data
    // The layout read cleanly, the data lies inside the object and the file,
    // and (for WAV) the header agrees with the data. Otherwise error says why
    // and the item is listed but not extracted.
    bool readable = false;
    std::string error;
    std::optional<WavFacts> wav; // readable WAV data with at least one byte
};

// Fills items (emptied first) with every Sound and Music export of the
// package, in export table order, loading the tables first. False only when
// the package itself does not load (its ErrorText says why); an object whose
// data is bad is listed with readable false.
bool listSounds(TPackageUT &package, std::vector<SoundItem> &items);

// The item's embedded file, byte for byte, read from the package file (bytes
// emptied first; a stripped item gives no bytes and true). False with error
// set when the item is not readable or the file no longer holds the data.
bool extractSound(TPackageUT &package, const SoundItem &item, std::vector<uint8_t> &bytes, std::string &error);

// The recorded type as a file ending: ".wav", ".xm"... (lower case, made
// safe). Exports write items through sound_export.h.
std::string soundFileEnding(const SoundItem &item);

// Reads count bytes at offset (relative to the embedded file) into out;
// false when that passes the end of what can be read.
using ByteSource = std::function<bool(uint64_t offset, void *out, size_t count)>;

// Checks a RIFF WAVE header of a file of totalBytes bytes and fills facts.
// False with error set when it is no RIFF WAVE file, a chunk passes the end of
// the RIFF data or the RIFF data passes the end of the file, the "fmt " or
// "data" chunk is missing, or the format gives no channels or rate.
bool readWavFacts(const ByteSource &source, uint64_t totalBytes, WavFacts &facts, std::string &error);
bool readWavFacts(std::span<const uint8_t> file, WavFacts &facts, std::string &error);

} // namespace pkg
