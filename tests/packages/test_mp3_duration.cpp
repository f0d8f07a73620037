// The playing time of MPEG audio from its frame headers: constant and
// variable bit rates, the three MPEG versions and layers, Xing and VBRI
// frame counts, tags and bytes around the frames, and files that hold none.
// The frame lengths below are worked out by hand from the standard's
// formula, not by the code under test.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mp3_duration.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends one frame: the four header bytes, then zeros up to length.
void Frame(Bytes &out, uint8_t b1, uint8_t b2, uint8_t b3, size_t length) {
    const size_t start = out.size();
    out.insert(out.end(), {0xFF, b1, b2, b3});
    out.resize(start + length, 0);
}

void Text(Bytes &out, const std::string &text) { out.insert(out.end(), text.begin(), text.end()); }

void Be32(Bytes &out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
}

// MPEG 1 layer III, 128 kbit/s, 44100 Hz: 417 bytes, 418 padded; 1152 samples.
void Mpeg1Layer3(Bytes &out, bool padded = false) { Frame(out, 0xFB, padded ? 0x92 : 0x90, 0x00, padded ? 418 : 417); }

double Seconds(const Bytes &file) {
    const std::optional<double> seconds = pkg::mpegAudioSeconds(file);
    EXPECT_TRUE(seconds.has_value());
    return seconds.value_or(-1);
}

} // namespace

TEST(Mp3Duration, CountsTheSamplesOfEveryFrameInEachVersionAndLayer) {
    Bytes cbr;
    for (int k = 0; k < 10; ++k) Mpeg1Layer3(cbr, k % 3 == 1);
    EXPECT_NEAR(Seconds(cbr), 10 * 1152 / 44100.0, 1e-9);

    // Variable bit rate without a Xing header: 128, 320 (1044 bytes) and 32 kbit/s (104) frames.
    Bytes vbr;
    for (int k = 0; k < 4; ++k) {
        Mpeg1Layer3(vbr);
        Frame(vbr, 0xFB, 0xE0, 0x40, 1044);
        Frame(vbr, 0xFB, 0x10, 0xC0, 104);
    }
    EXPECT_NEAR(Seconds(vbr), 12 * 1152 / 44100.0, 1e-9);

    // MPEG 2 layer III, 64 kbit/s, 22050 Hz: 208 bytes (208.98 rounded down), 576 samples.
    Bytes mpeg2;
    for (int k = 0; k < 20; ++k) Frame(mpeg2, 0xF3, 0x80, 0x00, 208);
    EXPECT_NEAR(Seconds(mpeg2), 20 * 576 / 22050.0, 1e-9);

    // MPEG 2.5 layer III, 8 kbit/s, 8000 Hz: 72 bytes, 576 samples.
    Bytes mpeg25;
    for (int k = 0; k < 6; ++k) Frame(mpeg25, 0xE3, 0x18, 0xC0, 72);
    EXPECT_NEAR(Seconds(mpeg25), 6 * 576 / 8000.0, 1e-9);

    // MPEG 1 layer II, 192 kbit/s, 48000 Hz: 576 bytes, 1152 samples.
    Bytes layer2;
    for (int k = 0; k < 5; ++k) Frame(layer2, 0xFD, 0xA4, 0x00, 576);
    EXPECT_NEAR(Seconds(layer2), 0.12, 1e-9);

    // MPEG 1 layer I, 384 kbit/s, 32000 Hz: (12 * 384000 / 32000) * 4 = 576 bytes, 384 samples.
    Bytes layer1;
    for (int k = 0; k < 8; ++k) Frame(layer1, 0xFF, 0xC8, 0x00, 576);
    EXPECT_NEAR(Seconds(layer1), 8 * 384 / 32000.0, 1e-9);
}

TEST(Mp3Duration, TakesTheFrameCountOfAXingOrVbriHeader) {
    // Xing after the 32 bytes of stereo MPEG 1 side information; flag 1: frames given.
    Bytes xing;
    Mpeg1Layer3(xing);
    xing[36] = 'X', xing[37] = 'i', xing[38] = 'n', xing[39] = 'g';
    Be32(xing, 40, 1);
    Be32(xing, 44, 1000);
    for (int k = 0; k < 3; ++k) Mpeg1Layer3(xing);
    EXPECT_NEAR(Seconds(xing), 1000 * 1152 / 44100.0, 1e-9);

    // "Info" (a constant-rate file's) in a mono frame: after 17 bytes.
    Bytes info;
    Frame(info, 0xFB, 0x90, 0xC0, 417);
    info[21] = 'I', info[22] = 'n', info[23] = 'f', info[24] = 'o';
    Be32(info, 25, 1);
    Be32(info, 29, 250);
    Frame(info, 0xFB, 0x90, 0xC0, 417);
    EXPECT_NEAR(Seconds(info), 250 * 1152 / 44100.0, 1e-9);

    // A Xing header without the frames flag says nothing: the frames are counted.
    Bytes noCount = xing;
    Be32(noCount, 40, 0);
    EXPECT_NEAR(Seconds(noCount), 4 * 1152 / 44100.0, 1e-9);

    // VBRI, 32 bytes after the header, its frame count 14 bytes in.
    Bytes vbri;
    Mpeg1Layer3(vbri);
    vbri[36] = 'V', vbri[37] = 'B', vbri[38] = 'R', vbri[39] = 'I';
    Be32(vbri, 50, 777);
    Mpeg1Layer3(vbri);
    EXPECT_NEAR(Seconds(vbri), 777 * 1152 / 44100.0, 1e-9);
}

TEST(Mp3Duration, PassesOverTagsJunkAndACutLastFrame) {
    // An ID3v2 tag of 300 bytes (size 0x00 0x00 0x02 0x2C) holding a false frame header.
    Bytes tagged;
    Text(tagged, "ID3");
    tagged.insert(tagged.end(), {3, 0, 0, 0, 0, 0x02, 0x2C});
    tagged.resize(10 + 300, 0);
    tagged[100] = 0xFF, tagged[101] = 0xFB, tagged[102] = 0x90;
    for (int k = 0; k < 7; ++k) Mpeg1Layer3(tagged);
    // ID3v1 at the end: 128 bytes from "TAG".
    Text(tagged, "TAG");
    tagged.resize(tagged.size() + 125, 0xFF);
    EXPECT_NEAR(Seconds(tagged), 7 * 1152 / 44100.0, 1e-9);

    // Junk before, between and after frames; a last frame cut short does not count.
    Bytes junk;
    Text(junk, "RIFF junk");
    for (int k = 0; k < 3; ++k) Mpeg1Layer3(junk);
    Text(junk, "\xFF\xFF garbage");
    for (int k = 0; k < 2; ++k) Mpeg1Layer3(junk);
    Frame(junk, 0xFB, 0x90, 0x00, 417);
    junk.resize(junk.size() - 100);
    EXPECT_NEAR(Seconds(junk), 5 * 1152 / 44100.0, 1e-9);

    // One whole frame alone is a file.
    Bytes single;
    Mpeg1Layer3(single);
    EXPECT_NEAR(Seconds(single), 1152 / 44100.0, 1e-9);
}

TEST(Mp3Duration, FindsNothingInFilesWithoutFrames) {
    Bytes text;
    Text(text, "RIFF....WAVEfmt this is no MPEG audio at all");
    Bytes lone; // a header whose frame neither the end, a tag nor a second header follows
    Frame(lone, 0xFB, 0x90, 0x00, 4);
    Text(lone, "and then text for a while, longer than the frame would be ...");
    lone.resize(1000, 'x');
    Bytes reserved; // reserved version, bad bit rate, reserved rate, free format
    const std::pair<uint8_t, uint8_t> invalid[] = {{0xEB, 0x90}, {0xFB, 0xF0}, {0xFB, 0x9C}, {0xFB, 0x00}, {0xF9, 0x90}};
    for (const auto &[b1, b2] : invalid)
        for (int k = 0; k < 3; ++k) Frame(reserved, b1, b2, 0x00, 417);
    const Bytes empty;
    const std::pair<const char *, const Bytes *> files[] = {
        {"text", &text}, {"lone header", &lone}, {"invalid headers", &reserved}, {"empty", &empty}};
    for (const auto &[name, file] : files) EXPECT_FALSE(pkg::mpegAudioSeconds(*file).has_value()) << name;
}
