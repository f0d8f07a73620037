/*
 * Decodes BMP, PCX, PNG and JPEG bytes into a TImage for tests, always producing top-down rows of
 * 4-byte RGBA in Rgba. For paletted input it also keeps the Palette and per-pixel Indices, so the
 * stored form can be checked as well as the colours. Each reader reports failure through Fail,
 * which sets Error and returns false, and fields set before the failure stay set. ReadImageFile
 * loads the file and picks a reader by the last four characters of the path. PNG and JPEG go
 * through libpng and libjpeg, whose error exits longjmp back into DecodePng and DecodeJpeg, where
 * the library state is destroyed.
 */
#include "image_readers.h"

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <jpeglib.h>
#include <png.h>

namespace pkgtest {

namespace {

// Little-endian 16-bit read. The caller must have checked that at + 1 is inside b.
uint32_t U16(const std::vector<uint8_t> &b, size_t at) { return uint32_t(b[at] | (b[at + 1] << 8)); }
uint32_t U32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}

// Returns false so a reader can write return Fail(image, why) in one step.
bool Fail(TImage &image, const char *why) {
    image.Error = why;
    return false;
}

// Value of a channel under a BMP bit-field mask, scaled to 8 bits.
uint8_t MaskedChannel(uint32_t pixel, uint32_t mask) {
    if (mask == 0) return 255;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    uint32_t max = mask >> shift;
    return uint8_t(((pixel & mask) >> shift) * 255 / max);
}

} // namespace

std::vector<uint8_t> ReadFileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // An unopenable file gives an empty vector, which ReadImageFile turns into "cannot read file".
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool ReadBmp(const std::vector<uint8_t> &b, TImage &image) {
    // 54 bytes covers the 14-byte file header and a 40-byte info header, which every field read
    // below lies within.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return Fail(image, "not a BMP");
    // The size field in the header must equal the byte count exactly.
    if (U32(b, 2) != b.size()) return Fail(image, "file size field wrong");
    const uint32_t offset = U32(b, 10);
    const uint32_t headerSize = U32(b, 14);
    image.HeaderSize = headerSize;
    const int32_t width = int32_t(U32(b, 18)), height = int32_t(U32(b, 22));
    const uint32_t bits = U16(b, 28), compression = U32(b, 30);
    if (width <= 0 || height == 0) return Fail(image, "bad size");
    // A negative height marks rows stored top-down. A positive height means the last image row
    // comes first in the file.
    const bool bottomUp = height > 0;
    image.Width = uint32_t(width);
    image.Height = uint32_t(bottomUp ? height : -height);
    image.BitsPerPixel = int(bits);
    // Rows are padded to a multiple of 4 bytes. For example, 3 pixels at 24 bits is 72 bits, which
    // becomes (72 + 31) / 32 = 3 words, or 12 bytes.
    const uint32_t stride = ((image.Width * bits + 31) / 32) * 4;
    // The sum is done in 64 bits, so a large offset cannot wrap past the check.
    if (uint64_t(offset) + uint64_t(stride) * image.Height > b.size()) return Fail(image, "pixels past the end");
    // The default masks read a plain 32-bit pixel as B, G, R in its low three bytes, with no alpha
    // mask.
    uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    if (bits == 32 && compression == 3) {
        if (headerSize < 56) return Fail(image, "bit fields without masks");
        // The masks follow the 40-byte info header at offset 54. A header of at least 56 bytes is
        // required before reading them.
        for (int i = 0; i < 4; ++i) masks[i] = U32(b, 14 + 40 + size_t(i) * 4);
    } else if (compression != 0) {
        return Fail(image, "compressed BMP");
    }
    if (bits == 8) {
        // A colour count of 0 means the full 256. Table entries are stored B, G, R, pad, and are
        // kept here as R, G, B.
        uint32_t colours = U32(b, 46) ? U32(b, 46) : 256;
        size_t table = 14 + headerSize;
        if (table + colours * 4 > offset) return Fail(image, "colour table overlaps pixels");
        image.Paletted = true;
        for (uint32_t i = 0; i < colours; ++i)
            image.Palette.push_back({b[table + i * 4 + 2], b[table + i * 4 + 1], b[table + i * 4]});
    } else if (bits != 24 && bits != 32) {
        return Fail(image, "unsupported bit count");
    }
    image.Rgba.resize(size_t(image.Width) * image.Height * 4);
    for (uint32_t y = 0; y < image.Height; ++y) {
        // The output row y comes from file row Height - 1 - y when the image is bottom-up.
        size_t row = offset + size_t(bottomUp ? image.Height - 1 - y : y) * stride;
        for (uint32_t x = 0; x < image.Width; ++x) {
            uint8_t *out = &image.Rgba[(size_t(y) * image.Width + x) * 4];
            if (bits == 8) {
                uint8_t index = b[row + x];
                // The index is recorded before it is checked, so on failure Indices ends with the
                // bad index.
                image.Indices.push_back(index);
                if (index >= image.Palette.size()) return Fail(image, "index past the colour table");
                out[0] = image.Palette[index][0];
                out[1] = image.Palette[index][1];
                out[2] = image.Palette[index][2];
                out[3] = 255;
            } else if (bits == 24) {
                // Stored order is B, G, R.
                out[0] = b[row + x * 3 + 2];
                out[1] = b[row + x * 3 + 1];
                out[2] = b[row + x * 3];
                out[3] = 255;
            } else {
                uint32_t pixel = U32(b, row + x * 4);
                out[0] = MaskedChannel(pixel, masks[0]);
                out[1] = MaskedChannel(pixel, masks[1]);
                out[2] = MaskedChannel(pixel, masks[2]);
                out[3] = MaskedChannel(pixel, masks[3]);
            }
        }
    }
    return true;
}

bool ReadPcx(const std::vector<uint8_t> &b, TImage &image) {
    // Byte 0 must be 0x0A and byte 2 must be 1, the RLE encoding. 128 bytes is the fixed header.
    if (b.size() < 128 || b[0] != 0x0A || b[2] != 1) return Fail(image, "not an RLE PCX");
    const uint32_t bits = b[3], planes = b[65], bytesPerLine = U16(b, 66);
    // The window's bounds are inclusive, hence the + 1: xmin 0 and xmax 63 give a width of 64.
    image.Width = U16(b, 8) - U16(b, 4) + 1;
    image.Height = U16(b, 10) - U16(b, 6) + 1;
    image.BitsPerPixel = int(bits * planes);
    if (bits != 8 || (planes != 1 && planes != 3)) return Fail(image, "unsupported layout");
    // Scan lines must hold at least one byte per pixel and have an even length.
    if (bytesPerLine < image.Width || bytesPerLine % 2) return Fail(image, "bad bytes per line");
    size_t end = b.size();
    if (planes == 1) {
        // A single-plane image must end with the 0x0C marker followed by a 768-byte palette. The
        // marker's position becomes the end of the pixel data.
        if (b.size() < 128 + 769 || b[b.size() - 769] != 0x0C) return Fail(image, "no 256-colour palette");
        end = b.size() - 769;
        image.Paletted = true;
        for (size_t i = 0; i < 256; ++i) image.Palette.push_back({b[end + 1 + i * 3], b[end + 2 + i * 3], b[end + 3 + i * 3]});
    }
    // Decode the whole picture; runs may not cross scan lines.
    const size_t lineBytes = size_t(bytesPerLine) * planes;
    std::vector<uint8_t> lines;
    size_t at = 128;
    for (uint32_t y = 0; y < image.Height; ++y) {
        size_t start = lines.size();
        while (lines.size() - start < lineBytes) {
            if (at >= end) return Fail(image, "data ends early");
            uint8_t v = b[at++];
            size_t count = 1;
            // A byte with both top bits set is a run: its low 6 bits repeat the next byte. For
            // example, 0xC3 0x05 gives three 5s, and 0xC0 adds nothing.
            if ((v & 0xC0) == 0xC0) {
                count = v & 0x3F;
                if (at >= end) return Fail(image, "run without value");
                v = b[at++];
            }
            // A run that would spill into the next scan line is refused rather than split.
            if (lines.size() - start + count > lineBytes) return Fail(image, "run crosses a scan line");
            lines.insert(lines.end(), count, v);
        }
    }
    // Every byte up to the palette, or the end of the file, must have been consumed.
    if (at != end) return Fail(image, "bytes left after the picture");
    image.Rgba.resize(size_t(image.Width) * image.Height * 4);
    for (uint32_t y = 0; y < image.Height; ++y)
        for (uint32_t x = 0; x < image.Width; ++x) {
            const uint8_t *line = &lines[y * lineBytes];
            uint8_t *out = &image.Rgba[(size_t(y) * image.Width + x) * 4];
            if (planes == 1) {
                image.Indices.push_back(line[x]);
                for (int c = 0; c < 3; ++c) out[c] = image.Palette[line[x]][size_t(c)];
            } else {
                // Channel c of pixel x lies in plane c's part of the scan line.
                for (int c = 0; c < 3; ++c) out[c] = line[size_t(c) * bytesPerLine + x];
            }
            out[3] = 255;
        }
    return true;
}

namespace {

// Read cursor over the input bytes, passed to libpng as its io pointer.
struct TPngSource {
    const std::vector<uint8_t> *Bytes;
    size_t At;
};

// libpng calls this for each read. png_error does not return: it jumps to the setjmp in DecodePng.
void ReadFromVector(png_structp png, png_bytep out, png_size_t length) {
    auto *src = static_cast<TPngSource *>(png_get_io_ptr(png));
    if (src->At + length > src->Bytes->size()) png_error(png, "read past the end");
    std::copy(src->Bytes->begin() + std::ptrdiff_t(src->At), src->Bytes->begin() + std::ptrdiff_t(src->At + length), out);
    src->At += length;
}

// Reads with no transformation so the stored form (indices, palette) is seen.
bool DecodePng(TPngSource &src, TImage &image) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Any libpng error lands here after setjmp returns nonzero, and the structs are destroyed
    // before returning false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &src, ReadFromVector);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    image.Width = png_get_image_width(png, info);
    image.Height = png_get_image_height(png, info);
    const int type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    image.Channels = png_get_channels(png, info);
    image.BitsPerPixel = depth * image.Channels;
    png_bytepp rows = png_get_rows(png, info);
    // Only 8-bit palette images count as paletted. Palettes of lower bit depth reach the layout
    // check below and fail.
    if (depth == 8 && type == PNG_COLOR_TYPE_PALETTE) {
        image.Paletted = true;
        png_colorp plte = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &plte, &count);
        for (int i = 0; i < count; ++i) image.Palette.push_back({plte[i].red, plte[i].green, plte[i].blue});
        png_bytep trans = nullptr;
        int transCount = 0;
        // tRNS gives alpha for the first transCount palette entries.
        if (png_get_tRNS(png, info, &trans, &transCount, nullptr)) image.PaletteAlpha.assign(trans, trans + transCount);
    }
    image.Rgba.resize(size_t(image.Width) * image.Height * 4);
    for (uint32_t y = 0; y < image.Height; ++y)
        for (uint32_t x = 0; x < image.Width; ++x) {
            uint8_t *out = &image.Rgba[(size_t(y) * image.Width + x) * 4];
            const uint8_t *in = rows[y] + size_t(x) * size_t(image.Channels);
            if (image.Paletted) {
                uint8_t index = in[0];
                image.Indices.push_back(index);
                // An index past the palette gives black. An index past the tRNS list stays opaque.
                for (int c = 0; c < 3; ++c) out[c] = index < image.Palette.size() ? image.Palette[index][size_t(c)] : 0;
                out[3] = index < image.PaletteAlpha.size() ? image.PaletteAlpha[index] : 255;
            } else if (type == PNG_COLOR_TYPE_RGB && depth == 8) {
                out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = 255;
            } else if (type == PNG_COLOR_TYPE_RGBA && depth == 8) {
                out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = in[3];
            } else {
                png_destroy_read_struct(&png, &info, nullptr);
                image.Error = "unexpected PNG layout";
                return false;
            }
        }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// base must stay the first member so that cinfo.err can be cast back to the whole struct in
// JpegJump.
struct TJpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Replaces libjpeg's default error exit, which would end the process, with a jump back to
// DecodeJpeg.
void JpegJump(j_common_ptr c) { std::longjmp(reinterpret_cast<TJpegErrors *>(c->err)->jump, 1); }

bool DecodeJpeg(const std::vector<uint8_t> &b, TImage &image, std::vector<uint8_t> &rgb) {
    jpeg_decompress_struct cinfo;
    TJpegErrors errors;
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = JpegJump;
    jpeg_create_decompress(&cinfo);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_mem_src(&cinfo, const_cast<unsigned char *>(b.data()), (unsigned long)b.size());
    jpeg_read_header(&cinfo, TRUE);
    // Output is requested as RGB, so rgb holds 3 bytes per pixel. Channels still records the
    // component count of the file itself.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    image.Width = cinfo.output_width;
    image.Height = cinfo.output_height;
    image.Channels = cinfo.num_components;
    rgb.resize(size_t(image.Width) * image.Height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Each scanline is decoded straight into its row of the rgb buffer.
        JSAMPROW row = &rgb[size_t(cinfo.output_scanline) * image.Width * 3];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

bool ReadPng(const std::vector<uint8_t> &file, TImage &image) {
    TPngSource src{&file, 0};
    // A specific Error set inside DecodePng is kept. Only a bare libpng failure gets the generic
    // message.
    if (!DecodePng(src, image)) return image.Error.empty() ? Fail(image, "libpng refused the file") : false;
    return true;
}

bool ReadJpeg(const std::vector<uint8_t> &file, TImage &image) {
    std::vector<uint8_t> rgb;
    if (!DecodeJpeg(file, image, rgb)) return Fail(image, "libjpeg refused the file");
    image.Rgba.resize(size_t(image.Width) * image.Height * 4);
    for (size_t i = 0; i < size_t(image.Width) * image.Height; ++i) {
        image.Rgba[i * 4] = rgb[i * 3];
        image.Rgba[i * 4 + 1] = rgb[i * 3 + 1];
        image.Rgba[i * 4 + 2] = rgb[i * 3 + 2];
        image.Rgba[i * 4 + 3] = 255;
    }
    return true;
}

bool ReadImageFile(const std::string &path, TImage &image) {
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    if (bytes.empty()) return Fail(image, "cannot read file");
    // The ending is compared case-sensitively and only four characters are taken, so ".PNG" and
    // ".jpeg" fall through to "unknown ending".
    std::string ending = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    if (ending == ".bmp") return ReadBmp(bytes, image);
    if (ending == ".pcx") return ReadPcx(bytes, image);
    if (ending == ".png") return ReadPng(bytes, image);
    if (ending == ".jpg") return ReadJpeg(bytes, image);
    return Fail(image, "unknown ending");
}

} // namespace pkgtest
