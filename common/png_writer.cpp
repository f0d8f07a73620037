#include "png_writer.h"

#include "atomic_file.h"
#include "huge_buffer.h"

#include <libdeflate.h>
#include <png.h>

#include <bit>
#include <cstring>
#include <new>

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

// Filtered bytes beyond which a picture of the fastest effort goes row by
// row (through libpng and zlib) rather than in one piece: memory stays
// bounded for the largest pictures.
constexpr size_t kOnePieceLimit = size_t(64) << 20;

// The fastest effort in one piece: every row turned into the file's channels
// in one pass, then compressed in one call by libdeflate at its fastest
// level, which takes about a third less time than zlib's for a slightly
// smaller file. False when the picture is not for it (another
// effort, a palette, too large) or memory ran out: it then goes row by row.
// The compressed stream, in memory that faults in few pages.
struct OnePiece {
    HugeBuffer stream;
    size_t size = 0; // 0: the picture goes row by row
};

bool compressInOnePiece(const PngPicture &picture, OnePiece &piece) {
    if (picture.effort != PngEffort::Fastest || picture.pixels == PngPixels::Indexed8) return false;
    const size_t channels = picture.pixels == PngPixels::Rgba8 ? 4 : 3;
    const size_t rowBytes = size_t(picture.width) * channels;
    const size_t total = (rowBytes + 1) * picture.height;
    if (total > kOnePieceLimit) return false;
    try {
        // No filter: each row is its filter byte and its pixels in the
        // file's order. Maps are long runs that deflate finds as well
        // unfiltered, and the compressor gets through raw rows much faster
        // than through the Up filter's mostly zero ones.
        HugeBuffer filtered(total);
        for (uint32_t y = 0; y < picture.height; ++y) {
            const uint8_t *row = picture.rows[y];
            uint8_t *out = filtered.Data() + size_t(y) * (rowBytes + 1);
            *out++ = PNG_FILTER_VALUE_NONE;
            if (picture.pixels == PngPixels::Xrgb32) {
                for (size_t x = 0; x < picture.width; ++x, out += 3) {
                    uint32_t word;
                    std::memcpy(&word, row + x * 4, 4);
                    out[0] = uint8_t(word >> 16);
                    out[1] = uint8_t(word >> 8);
                    out[2] = uint8_t(word);
                }
            } else {
                std::memcpy(out, row, rowBytes);
            }
        }
        libdeflate_compressor *compressor = libdeflate_alloc_compressor(1);
        if (compressor == nullptr) return false;
        piece.stream = HugeBuffer(libdeflate_zlib_compress_bound(compressor, total));
        piece.size =
            libdeflate_zlib_compress(compressor, filtered.Data(), total, piece.stream.Data(), piece.stream.Size());
        libdeflate_free_compressor(compressor);
        return piece.size != 0;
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
        // A palette picture keeps libpng's choice for it (no filter). Maps
        // take none, as in one piece above.
        const int filter = picture.effort == PngEffort::Quick ? PNG_FILTER_SUB : PNG_FILTER_NONE;
        if (picture.pixels != PngPixels::Indexed8) png_set_filter(png, PNG_FILTER_TYPE_BASE, filter);
        png_set_compression_level(png, picture.effort == PngEffort::Quick ? 2 : 1);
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
        // The image data as one chunk, then the end; libpng adds the lengths and checksums.
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), onePiece.stream.Data(), onePiece.size);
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
