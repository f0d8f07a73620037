#include "png_file.h"

#include <vector>

#include "png_writer.h"

namespace mapdraw {

bool writePng(const QImage &image, const std::string &path, std::string &error) {
    if (image.format() != QImage::Format_RGB32) {
        error = "the picture is not in RGB32";
        return false;
    }
    std::vector<const uint8_t *> rows(size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) rows[size_t(y)] = image.constScanLine(y);
    corvane::PngPicture picture;
    picture.width = uint32_t(image.width());
    picture.height = uint32_t(image.height());
    picture.pixels = corvane::PngPixels::Xrgb32;
    picture.rows = rows.data();
    picture.effort = corvane::PngEffort::Fastest;
    return corvane::writePngFile(picture, path, error);
}

} // namespace mapdraw
