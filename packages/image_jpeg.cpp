#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "image_formats.h"
#include "image_writers.h"

namespace pkg {

namespace {

// libjpeg's default error handler ends the process; ours jumps back.
struct TJpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void JumpOnError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<TJpegErrors *>(cinfo->err)->jump, 1);
}

void StayQuiet(j_common_ptr) {}

// Where jpeg_mem_dest leaves the encoded bytes (malloc'd by libjpeg).
struct TJpegOutput {
    unsigned char *data = nullptr;
    unsigned long size = 0;
};

// One scan line as RGB; palette colours for indexed bitmaps, alpha dropped.
void FillRgbRow(const TBitmap &bitmap, uint32_t y, uint8_t *rgb) {
    const uint8_t *row = bitmap.Row(y);
    for (uint32_t x = 0; x < bitmap.Width(); ++x) {
        if (bitmap.IsRgba()) {
            *rgb++ = row[x * 4];
            *rgb++ = row[x * 4 + 1];
            *rgb++ = row[x * 4 + 2];
            continue;
        }
        TColorRGBA c = bitmap.PaletteColor(row[x]);
        *rgb++ = c.R;
        *rgb++ = c.G;
        *rgb++ = c.B;
    }
}

} // namespace

bool EncodeJpeg(const TBitmap &bitmap, int quality, std::vector<uint8_t> &out) {
    out.clear();
    if (!bitmap.IsIndexed() && !bitmap.IsRgba()) return false;
    quality = clampJpegQuality(quality);

    // Prepared before setjmp (see JumpOnError).
    std::vector<uint8_t> rgb(size_t(bitmap.Width()) * 3);
    TJpegOutput output;
    TJpegErrors errors;
    jpeg_compress_struct cinfo;
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = JumpOnError;
    errors.base.output_message = StayQuiet;
    jpeg_create_compress(&cinfo);
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(output.data);
        out.clear();
        return false;
    }
    jpeg_mem_dest(&cinfo, &output.data, &output.size);
    cinfo.image_width = bitmap.Width();
    cinfo.image_height = bitmap.Height();
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        FillRgbRow(bitmap, cinfo.next_scanline, rgb.data());
        JSAMPROW row = rgb.data();
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    out.assign(output.data, output.data + output.size);
    jpeg_destroy_compress(&cinfo);
    std::free(output.data);
    return true;
}

} // namespace pkg
