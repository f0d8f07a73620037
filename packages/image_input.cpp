#include "regular_file.h"
#include "image_input.h"

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <stb_image.h>

namespace pkg {

namespace {

bool sizeAllowed(uint64_t width, uint64_t height) {
    return width > 0 && height > 0 && width <= kMaxBitmapSide && height <= kMaxBitmapSide &&
           width * height <= kMaxBitmapPixels;
}

std::string sizeReason(uint64_t width, uint64_t height) {
    return "unsupported picture size " + std::to_string(width) + "x" + std::to_string(height);
}

// --- PNG through libpng ------------------------------------------------------

struct PngSource {
    std::span<const uint8_t> bytes;
    size_t position = 0;
};

void pngRead(png_structp png, png_bytep target, png_size_t count) {
    auto *source = static_cast<PngSource *>(png_get_io_ptr(png));
    if (count > source->bytes.size() - source->position) png_error(png, "file is truncated");
    std::memcpy(target, source->bytes.data() + source->position, count);
    source->position += count;
}

void pngError(png_structp png, png_const_charp message) {
    auto *error = static_cast<std::string *>(png_get_error_ptr(png));
    *error = message;
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

bool readPng(std::span<const uint8_t> bytes, TBitmap &bitmap, std::string &error) {
    std::string pngMessage;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &pngMessage, pngError, pngWarning);
    if (png == nullptr) {
        error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    PngSource source{bytes};
    TBitmap result;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = "damaged PNG file (" + pngMessage + ")";
        return false;
    }
    png_set_read_fn(png, &source, pngRead);
    png_set_user_limits(png, kMaxBitmapSide, kMaxBitmapSide);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (!sizeAllowed(width, height)) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = sizeReason(width, height);
        return false;
    }
    const bool paletted = colourType == PNG_COLOR_TYPE_PALETTE;
    if (paletted) {
        if (depth < 8) png_set_packing(png);
    } else {
        if (depth == 16) png_set_strip_16(png);
        if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
        if (depth < 8 && colourType == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (paletted) {
        result.SetIndexed8(width, height);
        png_colorp plte = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &plte, &count);
        png_bytep alpha = nullptr;
        int alphaCount = 0;
        if (png_get_valid(png, info, PNG_INFO_tRNS)) png_get_tRNS(png, info, &alpha, &alphaCount, nullptr);
        std::vector<TColorRGBA> colours(size_t(std::max(count, 0)));
        int transparent = -1;
        for (int i = 0; i < count; ++i) {
            colours[size_t(i)] = {plte[i].red, plte[i].green, plte[i].blue, 255};
            if (i < alphaCount && alpha[i] == 0 && transparent < 0) transparent = i;
        }
        result.SetPalette(colours);
        result.SetTransparentIndex(transparent);
    } else {
        result.SetRgba32(width, height);
    }
    rows.resize(height);
    for (uint32_t y = 0; y < height; ++y) rows[y] = result.Row(y);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    if (paletted) {
        const size_t colours = result.Palette().size();
        for (size_t i = 0; i < result.DataSize(); ++i)
            if (result.Data()[i] >= colours) {
                error = "damaged PNG file (a pixel uses a colour its palette lacks)";
                return false;
            }
    }
    bitmap = std::move(result);
    return true;
}

// --- JPEG through libjpeg ------------------------------------------------------

struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegQuiet(j_common_ptr) {}

void jpegError(j_common_ptr info) {
    auto *failure = reinterpret_cast<JpegFailure *>(info->err);
    info->err->format_message(info, failure->message);
    std::longjmp(failure->jump, 1);
}

bool readJpeg(std::span<const uint8_t> bytes, TBitmap &bitmap, std::string &error) {
    jpeg_decompress_struct info;
    JpegFailure failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpegError;
    failure.manager.output_message = jpegQuiet; // warnings are counted, not printed
    TBitmap result;
    std::vector<uint8_t> row;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        error = std::string("damaged JPEG file (") + failure.message + ")";
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    if (!sizeAllowed(info.image_width, info.image_height)) {
        error = sizeReason(info.image_width, info.image_height);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    result.SetRgba32(info.output_width, info.output_height);
    row.resize(size_t(info.output_width) * 3);
    while (info.output_scanline < info.output_height) {
        uint32_t y = info.output_scanline;
        JSAMPROW rowPointer = row.data();
        jpeg_read_scanlines(&info, &rowPointer, 1);
        uint8_t *out = result.Row(y);
        for (uint32_t x = 0; x < info.output_width; ++x) {
            out[x * 4] = row[x * 3];
            out[x * 4 + 1] = row[x * 3 + 1];
            out[x * 4 + 2] = row[x * 3 + 2];
            out[x * 4 + 3] = 255;
        }
    }
    // A file cut short gives grey rows and a warning rather than an error.
    const bool truncated = failure.manager.num_warnings > 0;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (truncated) {
        error = "damaged JPEG file (its data ends early)";
        return false;
    }
    bitmap = std::move(result);
    return true;
}

// --- PCX: 8-bit paletted (one plane) or 24-bit (three planes) ------------------

uint16_t word(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

bool readPcx(std::span<const uint8_t> bytes, TBitmap &bitmap, std::string &error) {
    if (bytes.size() < 128) {
        error = "damaged PCX file (shorter than its header)";
        return false;
    }
    const uint32_t width = uint32_t(word(bytes, 8)) - word(bytes, 4) + 1;
    const uint32_t height = uint32_t(word(bytes, 10)) - word(bytes, 6) + 1;
    const uint8_t bits = bytes[3], planes = bytes[65], encoding = bytes[2];
    const uint32_t lineBytes = word(bytes, 66);
    if (word(bytes, 8) < word(bytes, 4) || word(bytes, 10) < word(bytes, 6) || !sizeAllowed(width, height)) {
        error = "damaged PCX file (bad picture size)";
        return false;
    }
    if (bits != 8 || (planes != 1 && planes != 3) || lineBytes < width || encoding > 1) {
        error = "unsupported PCX file (" + std::to_string(bits) + " bits, " + std::to_string(planes) +
                " planes): only 8-bit paletted and 24-bit pictures are read";
        return false;
    }
    size_t end = bytes.size();
    std::vector<TColorRGBA> palette;
    if (planes == 1) {
        if (bytes.size() < 128 + 769 || bytes[bytes.size() - 769] != 0x0C) {
            error = "damaged PCX file (no 256-colour palette at its end)";
            return false;
        }
        end = bytes.size() - 769;
        palette.resize(256);
        for (size_t i = 0; i < 256; ++i) {
            const uint8_t *c = &bytes[end + 1 + i * 3];
            palette[i] = {c[0], c[1], c[2], 255};
        }
    }
    const size_t scanBytes = size_t(lineBytes) * planes;
    std::vector<uint8_t> line(scanBytes);
    TBitmap result;
    if (planes == 1) {
        result.SetIndexed8(width, height);
        result.SetPalette(palette);
    } else {
        result.SetRgba32(width, height);
    }
    size_t at = 128;
    for (uint32_t y = 0; y < height; ++y) {
        size_t filled = 0;
        while (filled < scanBytes) {
            if (at >= end) {
                error = "damaged PCX file (its data ends early)";
                return false;
            }
            uint8_t b = bytes[at++];
            size_t run = 1;
            if (encoding == 1 && (b & 0xC0) == 0xC0) {
                run = b & 0x3F;
                if (at >= end) {
                    error = "damaged PCX file (its data ends early)";
                    return false;
                }
                b = bytes[at++];
            }
            run = std::min(run, scanBytes - filled);
            std::memset(line.data() + filled, b, run);
            filled += run;
        }
        uint8_t *out = result.Row(y);
        if (planes == 1) {
            std::memcpy(out, line.data(), width);
        } else {
            for (uint32_t x = 0; x < width; ++x) {
                out[x * 4] = line[x];
                out[x * 4 + 1] = line[lineBytes + x];
                out[x * 4 + 2] = line[2 * size_t(lineBytes) + x];
                out[x * 4 + 3] = 255;
            }
        }
    }
    bitmap = std::move(result);
    return true;
}

// --- 8-bit BMP keeps its colour table; every other BMP and TGA through stb_image

uint32_t dword(std::span<const uint8_t> b, size_t at) { return word(b, at) | uint32_t(word(b, at + 2)) << 16; }

// An uncompressed 8-bit BMP: indices and colour table as stored. Answers
// false with an empty error for any other BMP (stb_image reads those).
bool readPalettedBmp(std::span<const uint8_t> bytes, TBitmap &bitmap, std::string &error) {
    if (bytes.size() < 54) return false;
    const uint32_t dataOffset = dword(bytes, 10), headerSize = dword(bytes, 14);
    if (headerSize < 40 || word(bytes, 28) != 8 || dword(bytes, 30) != 0) return false;
    const int32_t width = int32_t(dword(bytes, 18)), rawHeight = int32_t(dword(bytes, 22));
    const uint32_t height = uint32_t(rawHeight < 0 ? -int64_t(rawHeight) : rawHeight);
    if (width <= 0 || !sizeAllowed(uint32_t(width), height)) {
        error = "damaged BMP file (bad picture size)";
        return true;
    }
    uint32_t colourCount = dword(bytes, 46);
    if (colourCount == 0 || colourCount > 256) colourCount = 256;
    const size_t tableAt = 14 + size_t(headerSize);
    const size_t stride = (size_t(width) + 3) & ~size_t(3);
    if (tableAt + size_t(colourCount) * 4 > bytes.size() || dataOffset > bytes.size() ||
        stride * height > bytes.size() - dataOffset) {
        error = "damaged BMP file (its data ends early)";
        return true;
    }
    std::vector<TColorRGBA> palette(colourCount);
    for (size_t i = 0; i < colourCount; ++i) {
        const uint8_t *c = &bytes[tableAt + i * 4];
        palette[i] = {c[2], c[1], c[0], 255};
    }
    TBitmap result;
    result.SetIndexed8(uint32_t(width), height);
    result.SetPalette(palette);
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t sourceRow = rawHeight < 0 ? y : height - 1 - y;
        std::memcpy(result.Row(y), &bytes[dataOffset + sourceRow * stride], size_t(width));
    }
    bitmap = std::move(result);
    return true;
}

bool readWithStb(std::span<const uint8_t> bytes, const char *kind, TBitmap &bitmap, std::string &error) {
    int width = 0, height = 0, channels = 0;
    if (bytes.size() > size_t(INT32_MAX)) {
        error = std::string("unsupported ") + kind + " file (too large)";
        return false;
    }
    if (stbi_info_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels) &&
        !sizeAllowed(uint32_t(width), uint32_t(height))) {
        error = sizeReason(uint32_t(width), uint32_t(height));
        return false;
    }
    stbi_uc *pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 4);
    if (pixels == nullptr) {
        error = std::string("damaged ") + kind + " file (" + stbi_failure_reason() + ")";
        return false;
    }
    TBitmap result;
    if (!result.SetRgba32(uint32_t(width), uint32_t(height))) {
        stbi_image_free(pixels);
        error = sizeReason(uint32_t(width), uint32_t(height));
        return false;
    }
    std::memcpy(result.Data(), pixels, result.DataSize());
    stbi_image_free(pixels);
    bitmap = std::move(result);
    return true;
}

// An uncompressed TGA shorter than its pixels (the decoder would fill the
// rest in silently).
bool tgaCutShort(std::span<const uint8_t> b) {
    const uint8_t type = b[2];
    if (type != 1 && type != 2 && type != 3) return false;
    const uint64_t mapBytes = b[1] ? uint64_t(word(b, 5)) * ((b[7] + 7) / 8) : 0;
    const uint64_t pixelBytes = uint64_t(word(b, 12)) * word(b, 14) * ((b[16] + 7) / 8);
    return 18 + uint64_t(b[0]) + mapBytes + pixelBytes > b.size();
}

// TGA has no signature: its header's fields must make sense.
bool looksLikeTga(std::span<const uint8_t> b) {
    if (b.size() < 18) return false;
    const uint8_t mapType = b[1], type = b[2], depth = b[16];
    const bool typeKnown = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
    return mapType <= 1 && typeKnown && (depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32);
}

std::string lowerEnding(const std::string &path) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    std::string ending = path.substr(dot);
    for (char &c : ending) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ending;
}

} // namespace

bool readImage(std::span<const uint8_t> bytes, TBitmap &bitmap, std::string &error) {
    error.clear();
    if (bytes.empty()) {
        error = "empty file";
        return false;
    }
    if (bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0) return readPng(bytes, bitmap, error);
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return readJpeg(bytes, bitmap, error);
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        if (readPalettedBmp(bytes, bitmap, error)) return error.empty();
        return readWithStb(bytes, "BMP", bitmap, error);
    }
    if (bytes[0] == 0x0A && bytes.size() >= 4 && bytes[1] <= 5) return readPcx(bytes, bitmap, error);
    if (looksLikeTga(bytes)) {
        if (tgaCutShort(bytes)) {
            error = "damaged TGA file (its data ends early)";
            return false;
        }
        return readWithStb(bytes, "TGA", bitmap, error);
    }
    error = "not a picture this tool reads (PNG, BMP, PCX, JPEG or TGA)";
    return false;
}

bool readImageFile(const std::string &path, TBitmap &bitmap, std::string &error) {
    std::vector<uint8_t> bytes;
    if (!corvane::readRegularFile(path, bytes, error)) return false;
    return readImage(bytes, bitmap, error);
}

bool hasImageEnding(const std::string &path) {
    const std::string ending = lowerEnding(path);
    return ending == ".png" || ending == ".bmp" || ending == ".pcx" || ending == ".jpg" || ending == ".jpeg" ||
           ending == ".tga";
}

} // namespace pkg
