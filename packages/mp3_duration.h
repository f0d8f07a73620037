// The playing time of an MPEG audio file (MP3, and layers I and II) from its
// frame headers alone, without decoding: what a sound list shows as duration.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace pkg {

// Seconds of audio in file: the frame count of a Xing/Info or VBRI header in
// the first frame where there is one, else the samples of every whole frame
// from the first to the last (a leading ID3v2 tag, a trailing ID3v1 tag and
// bytes between frames are passed over). Nothing when no frame is found: at
// least two headers in a row that agree, or one that a tag or the end follows.
std::optional<double> mpegAudioSeconds(std::span<const uint8_t> file);

} // namespace pkg
