// The drawing surface of the Map View: one of the three views of a map, with
// zoom around the cursor (wheel), panning (drag), fitting the level (Home) or
// everything (End) and picking (click). Each view keeps its own pan and zoom.
// Its keys act only when pressed alone (Shift allowed for + and -), so that
// Alt and Ctrl combinations reach the host's menus and shortcuts.
#pragma once

#include <QWidget>

#include <array>
#include <memory>

#include "map_geometry.h"
#include "map_painter.h"
#include "pick_index.h"
#include "viewport.h"

class TMapCanvas : public QWidget {
    Q_OBJECT
    // Read-only state for whoever holds only a QWidget (tests in another
    // module cannot cast to this class).
    Q_PROPERTY(int viewIndex READ viewIndex)
    Q_PROPERTY(double scale READ scale)
    Q_PROPERTY(double centerX READ centerX)
    Q_PROPERTY(double centerY READ centerY)
    Q_PROPERTY(int highlighted READ Highlighted)
    Q_PROPERTY(bool hasMap READ hasMap)
    Q_PROPERTY(int actorCount READ actorCount)
    Q_PROPERTY(int brushCount READ brushCount)
    Q_PROPERTY(quintptr mapRoot READ mapRoot)
    Q_PROPERTY(int fitted READ fittedIndex)

public:
    explicit TMapCanvas(QWidget *parent = nullptr);
    ~TMapCanvas() override;

    // What to draw; null for no document. hasDocument tells "no document"
    // from "a document without brushes or actors" for the empty state.
    void SetMap(const geometry::MapGeometry *map, bool hasDocument);
    const geometry::MapGeometry *Map() const { return Geometry; }

    void SetView(geometry::View view);
    geometry::View View() const { return Current; }
    const mapdraw::Viewport &Viewport() const { return Viewports[size_t(Current)]; }

    int viewIndex() const { return int(Current); }
    double scale() const { return Viewport().scale; }
    double centerX() const { return Viewport().center.x; }
    double centerY() const { return Viewport().center.y; }
    bool hasMap() const { return Geometry != nullptr; }
    int actorCount() const { return Geometry != nullptr ? int(Geometry->actors.size()) : 0; }
    int brushCount() const { return Geometry != nullptr ? int(Geometry->brushes.size()) : 0; }
    quintptr mapRoot() const { return Geometry != nullptr ? quintptr(Geometry->root) : 0; }

    // Fits the level's bulk (Home) or everything in the map's bounds (End)
    // into the current view.
    Q_INVOKABLE void FitLevel() { Fit(mapdraw::FitTo::Level); }
    Q_INVOKABLE void FitEverything() { Fit(mapdraw::FitTo::Everything); }
    void Fit(mapdraw::FitTo fit);
    // How the current view was last fitted, unless moved since: -1 moved (or
    // never fitted), else the int of mapdraw::FitTo.
    int fittedIndex() const;
    // Draws actor as picked (-1: none).
    void SetHighlighted(int32_t actor);
    int32_t Highlighted() const { return HighlightedActor; }
    // Pans (and zooms out if it must) so that actor is wholly in view.
    Q_INVOKABLE void BringIntoView(int32_t actor);
    // The actor a click at pixel picks, or -1.
    int32_t ActorAt(QPointF pixel) const;

    // Reach of a click, in pixels.
    static constexpr double kPickPixels = 6;
    // Time a frame may spend on outlines before showing what it has.
    static constexpr double kFrameBudgetMs = 14;

signals:
    // The cursor moved to plane point p of the current view (inside false: it left).
    void cursorMoved(geometry::Vec2 p, bool inside);
    // A click picked actor (-1: nothing within reach).
    void picked(int32_t actor);
    // A key asked for another view.
    void viewRequested(geometry::View view);
    // Pan, zoom or view changed.
    void viewportChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    mapdraw::Viewport &viewport() { return Viewports[size_t(Current)]; }
    const geometry::PickIndex &index() const;

    const geometry::MapGeometry *Geometry = nullptr;
    bool HasDocument = false;
    geometry::View Current = geometry::View::Top;
    std::array<mapdraw::Viewport, geometry::kViewCount> Viewports;
    std::array<bool, geometry::kViewCount> Fitted{}; // fitted to this map since it came
    // The user zoomed or panned this view since it was fitted; until then a
    // resize fits the map again.
    std::array<bool, geometry::kViewCount> Moved{};
    std::array<mapdraw::FitTo, geometry::kViewCount> FitKind{}; // how each view was last fitted
    mutable std::array<std::unique_ptr<geometry::PickIndex>, geometry::kViewCount> Indexes;
    int32_t HighlightedActor = -1;
    // Outlines drawn so far for the current viewport; a big map fills in
    // over several frames.
    mapdraw::OutlineLayer Outlines;

    // Mouse: a press that moves further than a few pixels pans, else it picks.
    bool Pressing = false;
    bool Panning = false;
    QPointF PressAt, LastAt;
};
