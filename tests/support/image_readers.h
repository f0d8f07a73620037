// Readers for the files the export writes, independent of the writers:
// small hand-written ones for BMP and PCX, libpng and libjpeg for PNG and JPEG.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pkgtest {

struct TImage {
    uint32_t Width = 0, Height = 0;
    std::vector<uint8_t> Rgba;     // 4 bytes per pixel, top row first
    int BitsPerPixel = 0;          // as stored (BMP, PCX: bits x planes)
    bool Paletted = false;         // the file stores indices and a palette
    std::vector<uint8_t> Indices;  // when paletted
    std::vector<std::array<uint8_t, 3>> Palette;
    std::vector<uint8_t> PaletteAlpha; // PNG tRNS entries
    int Channels = 0;              // PNG/JPEG channels of the stored image
    uint32_t HeaderSize = 0;       // BMP info header size
    std::string Error;             // why reading failed

    std::array<uint8_t, 4> Pixel(uint32_t x, uint32_t y) const {
        const uint8_t *p = &Rgba[(size_t(y) * Width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

std::vector<uint8_t> ReadFileBytes(const std::string &path);
bool ReadBmp(const std::vector<uint8_t> &file, TImage &image);
bool ReadPcx(const std::vector<uint8_t> &file, TImage &image);
bool ReadPng(const std::vector<uint8_t> &file, TImage &image);
bool ReadJpeg(const std::vector<uint8_t> &file, TImage &image);
// By the file's ending.
bool ReadImageFile(const std::string &path, TImage &image);

} // namespace pkgtest
