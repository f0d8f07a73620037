// What the browser tells about one texture of a package: the lines of its
// tool tip and preview caption, and the thumbnail a grid cell paints.
#ifndef CORVANE_BROWSER_TEXTURE_FACTS_H
#define CORVANE_BROWSER_TEXTURE_FACTS_H

#include <QString>
#include <QStringList>

#include "thumbnail_painter.h"

namespace pkg {
class TBitmap;
class TPackageUTX;
}

// The texture's name first, then its package, size, format and mip levels,
// or why it cannot be decoded.
QStringList textureFacts(pkg::TPackageUTX &package, int local);

// The facts as a rich-text tool tip: the name in bold, one fact a line.
QString factsToolTip(QStringList facts);

// The thumbnail of texture local of package, decoded into bitmap, which the
// thumbnail's picture uses and so must outlive it. A texture that does not
// decode gets a null picture (painted with the "cannot decode" mark).
TThumbnail thumbnailOf(pkg::TPackageUTX &package, int local, int gridIndex, bool selected, pkg::TBitmap &bitmap);

#endif
