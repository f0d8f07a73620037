// The drawing module's side of map_picture.h: the map view's drawing of the
// tool's geometry, into the tool's pixels.
#include <QImage>

#include "map_geometry.h"
#include "map_painter.h"
#include "map_picture.h"

extern "C" __attribute__((visibility("default"))) bool corvane_drawing_t3d_picture(const cli::MapPictureRequest *request) {
    if (request->geometrySize != sizeof(geometry::MapGeometry)) return false;
    const int size = request->size;
    QImage image(reinterpret_cast<uchar *>(request->pixels), size, size, qsizetype(size) * 4, QImage::Format_RGB32);
    mapdraw::renderMapInto(image, *request->map, geometry::View(request->view),
                           request->fitEverything ? mapdraw::FitTo::Everything : mapdraw::FitTo::Level);
    return true;
}
