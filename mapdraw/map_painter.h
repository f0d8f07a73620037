// Draws a map's view with QPainter: the grid, every brush outline coloured by
// its kind, every actor as a mark coloured by its family, the picked actor
// highlighted, and (in the window only) actor names when zoomed in far enough.
//
// Used by the map view plug-in for its window and by `corvane t3d render`
// for PNG files: one drawing for both.
#pragma once

#include <QColor>
#include <QImage>

#include <array>
#include <vector>

#include "map_geometry.h"
#include "viewport.h"

class QFontMetricsF;
class QPainter;
class QRectF;

namespace mapdraw {

QColor colorOf(geometry::BrushKind kind);
QColor colorOf(geometry::ActorFamily family);
QColor backgroundColor();

// Grid spacing in world units for a scale: the smallest power of two whose
// cells are at least kMinGridPixels wide on screen.
constexpr double kMinGridPixels = 12;
double gridStep(double scale);

// Names are written beside actor marks from this scale on (pixels per unit).
constexpr double kLabelScale = 0.4;

struct DrawOptions {
    bool labels = false;       // actor names when zoomed in far enough
    int32_t highlighted = -1;  // actor drawn picked, or -1
};

struct DrawStats {
    int brushes = 0;       // drawn as outlines
    int brushPoints = 0;   // smaller than a pixel, drawn as one point
    int edges = 0;
    int actors = 0;        // marks drawn
    int labels = 0;
    bool complete = true;  // every outline is in the picture
};

// The brush outlines of one viewport, drawn into an image of their own a
// piece at a time: on a map whose outlines take longer than a frame, each
// frame adds what its time allows and shows the rest as it comes, so the
// window keeps up with the mouse. A pan by whole pixels moves what is drawn
// and draws only what came into view, so once whole, every frame of a drag
// shows the whole picture. Starts anew when the map, the view, the scale or
// the size changes, or on a pan by a fraction of a pixel.
class OutlineLayer {
public:
    // Draws on for at most budgetMs (0: to the end). Answers whether the
    // layer holds every outline now.
    bool advance(const geometry::MapGeometry &map, const Viewport &viewport, double budgetMs, DrawStats &stats);
    const QImage &image() const { return Image; }
    bool complete() const { return Complete; }

private:
    // A pan by whole pixels: the outlines drawn so far move, and those that
    // came into view are drawn; false (and nothing done) for any other move.
    bool pan(const geometry::MapGeometry &map, const Viewport &viewport, DrawStats &stats);

    QImage Image;
    QImage Spare; // the picture before a pan, kept for the next one
    const geometry::MapGeometry *Map = nullptr;
    Viewport Key;
    std::array<std::vector<uint32_t>, geometry::kBrushKindCount> ByKind;
    size_t KindAt = 0, BrushAt = 0;
    bool Complete = false;
};

// Draws the whole picture into painter's device, which is viewport.size large.
DrawStats drawMap(QPainter &painter, const geometry::MapGeometry &map, const Viewport &viewport,
                  const DrawOptions &options = {});
// The same picture with the outlines from layer, which advances by at most
// budgetMs first.
DrawStats drawMap(QPainter &painter, const geometry::MapGeometry &map, const Viewport &viewport,
                  const DrawOptions &options, OutlineLayer &layer, double budgetMs);

// What a fit shows: the level's bulk (far outliers left outside), or
// everything in the map's bounds.
enum class FitTo { Level, Everything };
const geometry::Box3 &fitBox(const geometry::MapGeometry &map, FitTo fit);

// The picture of a map in one view, fitted into a square image of size
// pixels, without labels: what `corvane t3d render` writes.
QImage renderMap(const geometry::MapGeometry &map, geometry::View view, int size, FitTo fit = FitTo::Level);
// The same picture drawn over the whole of image (opaque, Format_RGB32),
// fitted to its size: for pixels that live elsewhere.
void renderMapInto(QImage &image, const geometry::MapGeometry &map, geometry::View view, FitTo fit = FitTo::Level);

// Where an actor's name goes: to the right of and above beside (the mark or
// the brush's top edge, in pixels), or to its left where the right side runs
// out of the picture, and always inside the picture; width is the text's.
QRectF labelPlace(const QRectF &beside, double width, const QFontMetricsF &metrics, QSize picture);

// Space left around a fitted map, in pixels.
double fitMargin(QSize size);

} // namespace mapdraw
