#include "png_writer.h"

#include "atomic_file.h"
#include "huge_buffer.h"
#include "spare_core.h"

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <bit>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

namespace corvane {
namespace {

// libpng reports errors by longjmp; the message is kept here, and warnings
// are dropped, so nothing reaches standard error.
struct Report {
    char message[256] = {};
};

[[noreturn]] void onError(png_structp png, png_const_charp message) {
    auto *report = static_cast<Report *>(png_get_error_ptr(png));
    std::snprintf(report->message, sizeof report->message, "%s", message != nullptr ? message : "libpng failed");
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void appendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    try {
        out->insert(out->end(), data, data + length);
    } catch (...) {
        png_error(png, "out of memory");
    }
}

void flushNothing(png_structp) {}

int colourType(PngPixels pixels) {
    switch (pixels) {
    case PngPixels::Indexed8: return PNG_COLOR_TYPE_PALETTE;
    case PngPixels::Rgb8: return PNG_COLOR_TYPE_RGB;
    case PngPixels::Rgba8: return PNG_COLOR_TYPE_RGBA;
    case PngPixels::Xrgb32: return PNG_COLOR_TYPE_RGB;
    }
    return PNG_COLOR_TYPE_RGB;
}

// Filtered bytes beyond which a picture goes row by row (through libpng and
// zlib) rather than in one piece: memory stays bounded for the largest
// pictures.
constexpr size_t kOnePieceLimit = size_t(64) << 20;

// Filtered bytes from which a picture in one piece is compressed in two
// parts side by side, when a second core is spare (spare_core.h).
constexpr size_t kTwoPartsFrom = size_t(256) << 10;

// The first part's share of the rows, in fifths. zlib compresses it (its
// stream can end on a flush that leaves it open for the second part),
// libdeflate the rest; zlib's fastest level takes about one and a half times
// as long for a map's bytes, so two fifths against three finish about
// together (measured on a generated 60k-node map: 5.7 ms each).
constexpr uint32_t kFirstPartFifths = 2;

// The filter every row of a picture takes, in one piece or row by row. Maps
// are long runs that deflate finds as well unfiltered, and it gets through
// raw rows much faster than through the Up filter's mostly zero ones.
// Textures are photographs and noise, where the Sub filter pays; a palette
// picture is never filtered. Both efforts are deflated at the fastest level:
// for the corpus's textures, libdeflate's fastest level with the Sub filter
// writes files 2% smaller than zlib's level 2 did, in half the time.
uint8_t rowFilter(const PngPicture &picture) {
    const bool sub = picture.effort == PngEffort::Quick && picture.pixels != PngPixels::Indexed8;
    return sub ? PNG_FILTER_VALUE_SUB : PNG_FILTER_VALUE_NONE;
}

size_t bytesPerPixel(PngPixels pixels) {
    switch (pixels) {
    case PngPixels::Indexed8: return 1;
    case PngPixels::Rgba8: return 4;
    case PngPixels::Rgb8:
    case PngPixels::Xrgb32: return 3; // the file holds red, green and blue
    }
    return 3;
}

// The way in one piece: every row turned into the file's channels and
// filtered in one pass, then deflated at the fastest level in one call per
// part: libdeflate takes about a third less time than zlib for a slightly
// smaller stream. The image data is the zlib header, the parts one after
// the other, and the checksum of all the rows. False when the picture is not for it (the smallest
// effort, too large) or memory ran out: it then goes row by row. The parts
// live in memory that faults in few pages.
struct DeflatedPart {
    HugeBuffer bytes;
    size_t size = 0;
    uint32_t adler = 1; // of the part's input
    bool ok = false;
};

struct OnePiece {
    DeflatedPart first, second; // first is empty for a picture in one part
    uint32_t adler = 1;
    size_t size = 0; // 0: the picture goes row by row
};

// Rows [from, to) as the file holds them: each a filter byte and its pixels
// in the file's channels, filtered.
void packRows(const PngPicture &picture, uint8_t filter, size_t rowBytes, uint32_t from, uint32_t to, uint8_t *out) {
    const size_t bpp = bytesPerPixel(picture.pixels);
    for (uint32_t y = from; y < to; ++y) {
        const uint8_t *row = picture.rows[y];
        *out++ = filter;
        if (picture.pixels == PngPixels::Xrgb32) {
            for (size_t x = 0; x < picture.width; ++x) {
                uint32_t word;
                std::memcpy(&word, row + x * 4, 4);
                out[x * 3] = uint8_t(word >> 16);
                out[x * 3 + 1] = uint8_t(word >> 8);
                out[x * 3 + 2] = uint8_t(word);
            }
        } else {
            std::memcpy(out, row, rowBytes);
        }
        if (filter == PNG_FILTER_VALUE_SUB) // from the end, so each byte still sees its raw neighbour
            for (size_t i = rowBytes; i-- > bpp;) out[i] = uint8_t(out[i] - out[i - bpp]);
        out += rowBytes;
    }
}

// A part that the second one follows: raw deflate ending on a sync flush
// (an empty stored block), so the stream stays open and byte-aligned.
void deflateOpenPart(const uint8_t *data, size_t size, DeflatedPart &part) {
    try {
        z_stream z{};
        if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
        // The bound is for a finished stream; the flush adds its few bytes.
        part.bytes = HugeBuffer(deflateBound(&z, uLong(size)) + 64);
        z.next_in = const_cast<uint8_t *>(data);
        z.avail_in = uInt(size);
        z.next_out = part.bytes.Data();
        z.avail_out = uInt(part.bytes.Size());
        const int result = deflate(&z, Z_SYNC_FLUSH);
        part.ok = result == Z_OK && z.avail_in == 0 && z.avail_out > 0;
        part.size = z.total_out;
        deflateEnd(&z);
        part.adler = uint32_t(adler32_z(1, data, size));
    } catch (const std::bad_alloc &) {
        part.ok = false;
    }
}

// The last part: raw deflate ending with the final block.
void deflateLastPart(const uint8_t *data, size_t size, DeflatedPart &part) {
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(1);
    if (compressor == nullptr) return;
    try {
        part.bytes = HugeBuffer(libdeflate_deflate_compress_bound(compressor, size));
        part.size = libdeflate_deflate_compress(compressor, data, size, part.bytes.Data(), part.bytes.Size());
        part.ok = part.size != 0;
        part.adler = libdeflate_adler32(1, data, size);
    } catch (const std::bad_alloc &) {
        part.ok = false;
    }
    libdeflate_free_compressor(compressor);
}

bool compressInOnePiece(const PngPicture &picture, OnePiece &piece) {
    if (picture.effort == PngEffort::Smallest) return false;
    const uint8_t filter = rowFilter(picture);
    const size_t rowBytes = size_t(picture.width) * bytesPerPixel(picture.pixels);
    const size_t total = (rowBytes + 1) * picture.height;
    if (total > kOnePieceLimit) return false;
    try {
        HugeBuffer filtered(total);
        const bool twoParts = picture.split == PngSplit::Always ||
                              (picture.split == PngSplit::WhenCoreSpare && total >= kTwoPartsFrom && spareCore());
        const uint32_t split = twoParts ? uint32_t(uint64_t(picture.height) * kFirstPartFifths / 5) : 0;
        const size_t firstBytes = size_t(split) * (rowBytes + 1);
        auto first = [&] {
            packRows(picture, filter, rowBytes, 0, split, filtered.Data());
            deflateOpenPart(filtered.Data(), firstBytes, piece.first);
        };
        std::thread beside;
        if (split > 0) {
            try {
                beside = std::thread(first);
            } catch (const std::system_error &) {
                first(); // no thread to be had: one part after the other
            }
        }
        packRows(picture, filter, rowBytes, split, picture.height, filtered.Data() + firstBytes);
        deflateLastPart(filtered.Data() + firstBytes, total - firstBytes, piece.second);
        if (beside.joinable()) beside.join();
        if (!piece.second.ok || (split > 0 && !piece.first.ok)) return false;
        piece.adler = split > 0 ? uint32_t(adler32_combine(piece.first.adler, piece.second.adler,
                                                           z_off_t(total - firstBytes)))
                                : piece.second.adler;
        piece.size = 2 + piece.first.size + piece.second.size + 4;
        return true;
    } catch (const std::bad_alloc &) {
        piece.size = 0;
        return false;
    }
}

// Everything here is prepared before setjmp and nothing with a destructor
// lives between setjmp and the end: a longjmp must not skip one.
bool write(const PngPicture &picture, std::vector<uint8_t> *memory, std::FILE *file, std::string &error) {
    if (picture.width == 0 || picture.height == 0 || picture.rows == nullptr) {
        error = "the picture has no pixels";
        return false;
    }
    if (picture.pixels == PngPixels::Indexed8 &&
        (picture.paletteRgb.size() < 3 || picture.paletteRgb.size() > 3 * 256 ||
         picture.paletteAlpha.size() > picture.paletteRgb.size() / 3)) {
        error = "the palette does not fit a PNG file";
        return false;
    }
    Report report;
    OnePiece onePiece;
    if (!compressInOnePiece(picture, onePiece)) onePiece.size = 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &report, onError, onWarning);
    if (png == nullptr) {
        error = "libpng could not start";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = report.message[0] != '\0' ? report.message : "libpng failed";
        return false;
    }
    if (memory != nullptr)
        png_set_write_fn(png, memory, appendToVector, flushNothing);
    else
        png_init_io(png, file);
    png_set_IHDR(png, info, picture.width, picture.height, 8, colourType(picture.pixels), PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (picture.effort != PngEffort::Smallest) {
        // Pictures too large for one piece: the same filter, through libpng.
        png_set_filter(png, PNG_FILTER_TYPE_BASE,
                       rowFilter(picture) == PNG_FILTER_VALUE_SUB ? PNG_FILTER_SUB : PNG_FILTER_NONE);
        png_set_compression_level(png, 1);
    }
    if (picture.pixels == PngPixels::Indexed8) {
        png_color colours[256];
        const int entries = int(picture.paletteRgb.size() / 3);
        for (int i = 0; i < entries; ++i)
            colours[i] = {picture.paletteRgb[size_t(i) * 3], picture.paletteRgb[size_t(i) * 3 + 1],
                          picture.paletteRgb[size_t(i) * 3 + 2]};
        png_set_PLTE(png, info, colours, entries);
        if (!picture.paletteAlpha.empty())
            png_set_tRNS(png, info, picture.paletteAlpha.data(), int(picture.paletteAlpha.size()), nullptr);
    }
    png_write_info(png, info);
    if (onePiece.size != 0) {
        // The image data as one chunk, then the end; libpng adds the lengths
        // and checksums. The zlib header says deflate, a 32 KiB window and
        // the fastest level; the checksum is big-endian.
        const uint8_t header[2] = {0x78, 0x01};
        const uint8_t adler[4] = {uint8_t(onePiece.adler >> 24), uint8_t(onePiece.adler >> 16),
                                  uint8_t(onePiece.adler >> 8), uint8_t(onePiece.adler)};
        png_write_chunk_start(png, reinterpret_cast<png_const_bytep>("IDAT"), png_uint_32(onePiece.size));
        png_write_chunk_data(png, header, sizeof header);
        if (onePiece.first.size > 0) png_write_chunk_data(png, onePiece.first.bytes.Data(), onePiece.first.size);
        png_write_chunk_data(png, onePiece.second.bytes.Data(), onePiece.second.size);
        png_write_chunk_data(png, adler, sizeof adler);
        png_write_chunk_end(png);
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
        png_destroy_write_struct(&png, &info);
        return true;
    }
    if (picture.pixels == PngPixels::Xrgb32) {
        // 0xffRRGGBB words are B, G, R, X in memory on a little-endian machine.
        if constexpr (std::endian::native == std::endian::little) {
            png_set_bgr(png);
            png_set_filler(png, 0, PNG_FILLER_AFTER);
        } else {
            png_set_filler(png, 0, PNG_FILLER_BEFORE);
        }
    }
    for (uint32_t y = 0; y < picture.height; ++y) png_write_row(png, picture.rows[y]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool writePng(const PngPicture &picture, std::vector<uint8_t> &out, std::string &error) {
    out.clear();
    if (write(picture, &out, nullptr, error)) return true;
    out.clear();
    return false;
}

bool writePng(const PngPicture &picture, std::FILE *file, std::string &error) {
    return write(picture, nullptr, file, error);
}

bool writePngFile(const PngPicture &picture, const std::string &path, std::string &error) {
    std::string why;
    if (replaceFile(path, [&](std::FILE *file) { return writePng(picture, file, why); }, error)) return true;
    if (!why.empty()) error = "cannot write " + path + ": " + why;
    return false;
}

} // namespace corvane
