// The tests' image readers (image_readers.h) for the Qt tests: a PCX file as
// a QImage, and the bits per pixel a BMP file stores.
#pragma once

#include <QImage>
#include <QString>

#include "image_readers.h"

namespace browser_test {

struct TPcxFile {
    int Planes = 0; // 1: 8-bit with a palette at the end, 3: red, green and blue planes
    QImage Image;   // Format_RGB32; null when the file is not such a PCX
};

inline TPcxFile ReadPcx(const QString &path) {
    TPcxFile pcx;
    pkgtest::TImage image;
    if (!pkgtest::ReadPcx(pkgtest::ReadFileBytes(path.toStdString()), image)) return pcx;
    QImage picture(int(image.Width), int(image.Height), QImage::Format_RGB32);
    for (uint32_t y = 0; y < image.Height; ++y)
        for (uint32_t x = 0; x < image.Width; ++x) {
            const auto p = image.Pixel(x, y);
            picture.setPixel(int(x), int(y), qRgb(p[0], p[1], p[2]));
        }
    pcx.Planes = image.BitsPerPixel / 8;
    pcx.Image = picture;
    return pcx;
}

// Bits per pixel of a Windows bitmap file, 0 when it is none.
inline int BmpBitsPerPixel(const QString &path) {
    pkgtest::TImage image;
    return pkgtest::ReadBmp(pkgtest::ReadFileBytes(path.toStdString()), image) ? image.BitsPerPixel : 0;
}

} // namespace browser_test
