#include "deflate_parts.h"

#include <zlib.h>

#include <cstring>
#include <thread>

namespace corvane {
namespace {

struct Part {
    std::vector<uint8_t> bytes; // raw deflate
    uLong adler = 1;
    bool ok = false;
};

// A raw deflate run of in; the last part ends the stream, the others end on
// a byte boundary (a sync flush) so that the next can follow at once.
void compress(std::span<const uint8_t> in, int level, bool last, Part &part) {
    part.adler = adler32(1L, in.data(), uInt(in.size()));
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    part.bytes.resize(deflateBound(&z, uLong(in.size())) + 16);
    z.next_in = const_cast<Bytef *>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = part.bytes.data();
    z.avail_out = uInt(part.bytes.size());
    const int result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    part.ok = last ? result == Z_STREAM_END : result == Z_OK && z.avail_in == 0;
    part.bytes.resize(z.total_out);
    deflateEnd(&z);
}

} // namespace

bool deflateInParts(std::span<const std::span<const uint8_t>> parts, int level, std::vector<uint8_t> &out) {
    out.clear();
    if (parts.empty()) return false;
    std::vector<Part> done(parts.size());
    {
        std::vector<std::jthread> threads;
        for (size_t i = 1; i < parts.size(); ++i)
            threads.emplace_back([&, i] { compress(parts[i], level, i + 1 == parts.size(), done[i]); });
        compress(parts[0], level, parts.size() == 1, done[0]);
    }
    size_t total = 6;
    for (const Part &part : done) {
        if (!part.ok) return false;
        total += part.bytes.size();
    }
    out.reserve(total);
    // Deflate with a 32 KiB window; the check bits make the pair a multiple of 31.
    const uint8_t cmf = 0x78, flevel = level <= 1 ? 0 : level <= 5 ? 1 : level == 6 ? 2 : 3;
    uint8_t flg = uint8_t(flevel << 6);
    flg = uint8_t(flg + (31 - (cmf * 256 + flg) % 31) % 31);
    out.push_back(cmf);
    out.push_back(flg);
    uLong adler = 1;
    for (size_t i = 0; i < done.size(); ++i) {
        out.insert(out.end(), done[i].bytes.begin(), done[i].bytes.end());
        adler = i == 0 ? done[i].adler : adler32_combine(adler, done[i].adler, z_off_t(parts[i].size()));
    }
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(adler >> shift));
    return true;
}

} // namespace corvane
