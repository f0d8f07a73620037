// Which part of a view's plane a picture shows: the view, the plane point at
// its centre, and pixels per world unit.
#pragma once

#include <QPointF>
#include <QSize>

#include "vec.h"

namespace mapdraw {

struct Viewport {
    geometry::View view = geometry::View::Top;
    geometry::Vec2 center;
    double scale = 1.0 / 16; // pixels per world unit
    QSize size{640, 480};

    QPointF toScreen(geometry::Vec2 p) const {
        return {(p.x - center.x) * scale + size.width() / 2.0, (p.y - center.y) * scale + size.height() / 2.0};
    }
    geometry::Vec2 toPlane(QPointF s) const {
        return {(s.x() - size.width() / 2.0) / scale + center.x, (s.y() - size.height() / 2.0) / scale + center.y};
    }
    // The part of the plane inside the picture.
    geometry::Rect2 visible() const;

    // Centres box (its shadow in this view) and picks the scale that shows
    // all of it with margin pixels to spare on every side.
    void fit(const geometry::Box3 &box, double margin);
    // Zooms by factor keeping the plane point under pixel at fixed.
    void zoomAround(QPointF pixel, double factor);
};

// Limits of the scale: a pixel covers at most 16384 units (a small window
// still holds the whole world a map may reach, see geometry::kWorldLimit) and
// at least 1/64.
constexpr double kMinScale = 1.0 / 16384;
constexpr double kMaxScale = 64;

} // namespace mapdraw
