// Reading back exported files where Qt has no reader of its own (PCX), and
// the header fields the tests check.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

namespace browser_test {

struct TPcxFile {
    int Planes = 0; // 1: 8-bit with a palette at the end, 3: red, green and blue planes
    QImage Image;   // Format_RGB32; null when the file is not such a PCX
};

// ZSoft PCX with 8 bits per plane, one or three planes, run-length encoded.
inline TPcxFile ReadPcx(const QString &path) {
    TPcxFile pcx;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return pcx;
    const QByteArray bytes = file.readAll();
    auto at = [&bytes](qsizetype i) { return static_cast<uint8_t>(bytes[i]); };
    auto le16 = [&at](qsizetype i) { return at(i) | (at(i + 1) << 8); };
    if (bytes.size() < 128 || at(0) != 0x0A || at(2) != 1 || at(3) != 8) return pcx;
    const int planes = at(65);
    if (planes != 1 && planes != 3) return pcx;
    const int width = le16(8) - le16(4) + 1, height = le16(10) - le16(6) + 1, perLine = le16(66);
    if (width <= 0 || height <= 0 || perLine < width) return pcx;
    qsizetype end = bytes.size();
    if (planes == 1) {
        end -= 769;
        if (end < 128 || at(end) != 0x0C) return pcx;
    }
    QImage image(width, height, QImage::Format_RGB32);
    qsizetype pos = 128;
    std::vector<uint8_t> line;
    for (int y = 0; y < height; ++y) {
        // Runs may cross from one plane into the next within a scan line.
        line.clear();
        const size_t lineBytes = static_cast<size_t>(perLine) * static_cast<size_t>(planes);
        while (line.size() < lineBytes) {
            if (pos >= end) return pcx;
            uint8_t b = at(pos++);
            size_t count = 1;
            if ((b & 0xC0) == 0xC0) {
                if (pos >= end) return pcx;
                count = b & 0x3F;
                b = at(pos++);
            }
            line.insert(line.end(), count, b);
        }
        for (int x = 0; x < width; ++x) {
            if (planes == 1) {
                const qsizetype c = end + 1 + 3 * line[size_t(x)];
                image.setPixel(x, y, qRgb(at(c), at(c + 1), at(c + 2)));
            } else {
                image.setPixel(x, y, qRgb(line[size_t(x)], line[size_t(perLine + x)], line[size_t(2 * perLine + x)]));
            }
        }
    }
    pcx.Planes = planes;
    pcx.Image = image;
    return pcx;
}

// Bits per pixel of a Windows bitmap file, 0 when it is none.
inline int BmpBitsPerPixel(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QByteArray head = file.read(30);
    if (head.size() < 30 || !head.startsWith("BM")) return 0;
    return static_cast<uint8_t>(head[28]) | (static_cast<uint8_t>(head[29]) << 8);
}

} // namespace browser_test
