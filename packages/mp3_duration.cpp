#include "mp3_duration.h"

#include <array>
#include <cstring>

namespace pkg {
namespace {

// One parsed four-byte frame header.
struct FrameHeader {
    int version = 0; // 1: MPEG 1, 2: MPEG 2, 3: MPEG 2.5
    int layer = 0;   // 1, 2 or 3
    uint32_t sampleRate = 0;
    uint32_t samples = 0; // per frame
    uint32_t bytes = 0;   // whole frame, header included
    bool mono = false;
};

// Kilobits per second by [MPEG 1 or not][layer - 1][index]; 0 is "free".
constexpr std::array<std::array<std::array<uint16_t, 15>, 3>, 2> kBitrates{{
    {{{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}}},
    {{{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}},
}};

constexpr std::array<uint32_t, 3> kMpeg1Rates{44100, 48000, 32000};

// The header at p (four bytes), or nothing for bytes that are no header or a
// free-format one (its length cannot be told from the header).
std::optional<FrameHeader> readHeader(const uint8_t *p) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return std::nullopt;
    const int versionBits = (p[1] >> 3) & 3;
    const int layerBits = (p[1] >> 1) & 3;
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    FrameHeader header;
    header.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 3;
    header.layer = 4 - layerBits;
    header.sampleRate = kMpeg1Rates[size_t(rateIndex)] >> (header.version - 1);
    header.mono = (p[3] >> 6) == 3;
    const bool mpeg1 = header.version == 1;
    const uint32_t bitrate = kBitrates[mpeg1 ? 0 : 1][size_t(header.layer - 1)][size_t(bitrateIndex)] * 1000u;
    const uint32_t padding = (p[2] >> 1) & 1;
    if (header.layer == 1) {
        header.samples = 384;
        header.bytes = (12 * bitrate / header.sampleRate + padding) * 4;
    } else {
        header.samples = header.layer == 3 && !mpeg1 ? 576 : 1152;
        header.bytes = header.samples / 8 * bitrate / header.sampleRate + padding;
    }
    return header;
}

bool sameStream(const FrameHeader &a, const FrameHeader &b) {
    return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

uint32_t bigEndian32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The frame count a Xing/Info or VBRI header in the frame at offset gives.
std::optional<uint32_t> headerFrameCount(std::span<const uint8_t> file, size_t offset, const FrameHeader &frame) {
    const size_t end = offset + frame.bytes;
    if (frame.layer == 3) {
        // Xing/Info sits after the side information.
        const size_t side = frame.version == 1 ? (frame.mono ? 17 : 32) : (frame.mono ? 9 : 17);
        const size_t at = offset + 4 + side;
        if (at + 12 <= end && (std::memcmp(&file[at], "Xing", 4) == 0 || std::memcmp(&file[at], "Info", 4) == 0)) {
            if (bigEndian32(&file[at + 4]) & 1) return bigEndian32(&file[at + 8]);
            return std::nullopt;
        }
    }
    const size_t vbri = offset + 36;
    if (vbri + 18 <= end && std::memcmp(&file[vbri], "VBRI", 4) == 0) return bigEndian32(&file[vbri + 14]);
    return std::nullopt;
}

bool startsTag(std::span<const uint8_t> file, size_t offset) {
    return offset + 3 <= file.size() && std::memcmp(&file[offset], "TAG", 3) == 0;
}

} // namespace

std::optional<double> mpegAudioSeconds(std::span<const uint8_t> file) {
    size_t offset = 0;
    // An ID3v2 tag: ten bytes, its size in four 7-bit bytes, a footer of ten more when flagged.
    if (file.size() >= 10 && std::memcmp(file.data(), "ID3", 3) == 0 && (file[6] | file[7] | file[8] | file[9]) < 0x80) {
        const size_t size = size_t(file[6]) << 21 | size_t(file[7]) << 14 | size_t(file[8]) << 7 | file[9];
        offset = 10 + size + ((file[5] & 0x10) ? 10 : 0);
    }

    // The first frame: a header whose frame a second agreeing header, a tag
    // or the end of the file follows.
    std::optional<FrameHeader> first;
    for (; offset + 4 <= file.size(); ++offset) {
        first = readHeader(&file[offset]);
        if (!first || offset + first->bytes > file.size()) continue;
        const size_t next = offset + first->bytes;
        if (next == file.size() || startsTag(file, next)) break;
        if (next + 4 <= file.size()) {
            const std::optional<FrameHeader> second = readHeader(&file[next]);
            if (second && sameStream(*first, *second)) break;
        }
    }
    if (offset + 4 > file.size() || !first) return std::nullopt;

    if (const std::optional<uint32_t> frames = headerFrameCount(file, offset, *first))
        return double(*frames) * first->samples / first->sampleRate;

    uint64_t samples = 0;
    while (offset + 4 <= file.size()) {
        const std::optional<FrameHeader> frame = readHeader(&file[offset]);
        if (!frame || !sameStream(*first, *frame)) {
            if (startsTag(file, offset)) break;
            ++offset; // bytes between frames
            continue;
        }
        if (offset + frame->bytes > file.size()) break; // a cut last frame
        samples += frame->samples;
        offset += frame->bytes;
    }
    return double(samples) / first->sampleRate;
}

} // namespace pkg
