// Writes a picture of the map as a PNG file, fast: rows unfiltered and
// deflate's fastest level (png_writer.h's fastest effort), since a map's
// picture is mostly long runs of the background and the grid.
#pragma once

#include <QImage>

#include <string>

namespace mapdraw {

// image is Format_RGB32. Replaces path only once the whole file is written;
// false with error (naming the file and the reason) when it cannot be.
bool writePng(const QImage &image, const std::string &path, std::string &error);

} // namespace mapdraw
