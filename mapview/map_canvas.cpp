#include "map_canvas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

#include "map_painter.h"

namespace {
// Wheel zoom per notch, and how far a press may move and still be a click.
constexpr double kZoomStep = 1.25;
constexpr double kClickSlop = 4;
} // namespace

TMapCanvas::TMapCanvas(QWidget *parent) : QWidget(parent) {
    setObjectName("Canvas_Map");
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 150);
    for (int v = 0; v < geometry::kViewCount; ++v) Viewports[size_t(v)].view = geometry::View(v);
}

TMapCanvas::~TMapCanvas() = default;

void TMapCanvas::SetMap(const geometry::MapGeometry *map, bool hasDocument) {
    Geometry = map;
    Outlines = mapdraw::OutlineLayer(); // a new map may sit at the old one's address
    HasDocument = hasDocument;
    HighlightedActor = -1;
    for (auto &index : Indexes) index.reset();
    Fitted = {};
    FitKind = {};
    FitLevel();
}

void TMapCanvas::SetView(geometry::View view) {
    if (view == Current) return;
    Current = view;
    if (!Fitted[size_t(view)]) FitLevel();
    update();
    emit viewportChanged();
}

void TMapCanvas::Fit(mapdraw::FitTo fit) {
    mapdraw::Viewport &vp = viewport();
    vp.size = size();
    if (Geometry != nullptr) vp.fit(mapdraw::fitBox(*Geometry, fit), mapdraw::fitMargin(vp.size));
    Fitted[size_t(Current)] = true;
    Moved[size_t(Current)] = false;
    FitKind[size_t(Current)] = fit;
    update();
    emit viewportChanged();
}

int TMapCanvas::fittedIndex() const {
    if (!Fitted[size_t(Current)] || Moved[size_t(Current)]) return -1;
    return int(FitKind[size_t(Current)]);
}

void TMapCanvas::SetHighlighted(int32_t actor) {
    if (actor == HighlightedActor) return;
    HighlightedActor = actor;
    update();
}

void TMapCanvas::BringIntoView(int32_t actor) {
    if (Geometry == nullptr || actor < 0 || size_t(actor) >= Geometry->actors.size()) return;
    const geometry::Actor &a = Geometry->actors[size_t(actor)];
    if (a.bounds.empty()) return;
    mapdraw::Viewport &vp = viewport();
    vp.size = size();
    const geometry::Rect2 r = geometry::project(Current, a.bounds);
    const geometry::Rect2 seen = vp.visible();
    const double pad = 24 / vp.scale;
    if (r.left - pad >= seen.left && r.right + pad <= seen.right && r.top - pad >= seen.top &&
        r.bottom + pad <= seen.bottom)
        return;
    if (r.width() + 2 * pad > seen.width() || r.height() + 2 * pad > seen.height()) {
        vp.fit(a.bounds, mapdraw::fitMargin(vp.size)); // too big at this zoom: fit it
    } else {
        vp.center = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    Moved[size_t(Current)] = true;
    update();
    emit viewportChanged();
}

const geometry::PickIndex &TMapCanvas::index() const {
    auto &slot = Indexes[size_t(Current)];
    if (!slot) slot = std::make_unique<geometry::PickIndex>(*Geometry, Current);
    return *slot;
}

int32_t TMapCanvas::ActorAt(QPointF pixel) const {
    if (Geometry == nullptr || Geometry->empty()) return -1;
    const mapdraw::Viewport &vp = Viewport();
    return index().nearest(vp.toPlane(pixel), kPickPixels / vp.scale).actor;
}

void TMapCanvas::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    mapdraw::Viewport &vp = viewport();
    vp.size = size();
    if (Geometry == nullptr || Geometry->empty()) {
        painter.fillRect(rect(), mapdraw::backgroundColor());
        painter.setPen(QColor(0xB0, 0xB4, 0xBC));
        const QString text = HasDocument ? QStringLiteral("This document has no brushes and no actors.")
                                         : QStringLiteral("No document open.\nOpen a T3D file in the host to see its map.");
        painter.drawText(rect(), Qt::AlignCenter, text);
        return;
    }
    mapdraw::DrawOptions options;
    options.labels = true;
    options.highlighted = HighlightedActor;
    const mapdraw::DrawStats stats = mapdraw::drawMap(painter, *Geometry, vp, options, Outlines, kFrameBudgetMs);
    // The rest of the outlines come on the next turns of the event loop.
    if (!stats.complete) QTimer::singleShot(0, this, qOverload<>(&QWidget::update));
}

void TMapCanvas::resizeEvent(QResizeEvent *) {
    // The centre stays where it is; the first real size fits the map.
    for (auto &vp : Viewports) vp.size = size();
    if (Geometry != nullptr && (!Fitted[size_t(Current)] || !Moved[size_t(Current)])) Fit(FitKind[size_t(Current)]);
}

void TMapCanvas::wheelEvent(QWheelEvent *event) {
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0) return;
    viewport().size = size();
    viewport().zoomAround(event->position(), std::pow(kZoomStep, notches));
    Moved[size_t(Current)] = true;
    update();
    emit viewportChanged();
    event->accept();
}

void TMapCanvas::mousePressEvent(QMouseEvent *event) {
    setFocus(Qt::MouseFocusReason);
    Pressing = true;
    Panning = event->button() != Qt::LeftButton; // other buttons only pan
    PressAt = LastAt = event->position();
}

void TMapCanvas::mouseMoveEvent(QMouseEvent *event) {
    const QPointF at = event->position();
    if (Pressing && !Panning &&
        (std::abs(at.x() - PressAt.x()) > kClickSlop || std::abs(at.y() - PressAt.y()) > kClickSlop))
        Panning = true;
    if (Pressing && Panning) {
        // The map moves with the mouse: the point under it stays there.
        mapdraw::Viewport &vp = viewport();
        vp.center.x -= (at.x() - LastAt.x()) / vp.scale;
        vp.center.y -= (at.y() - LastAt.y()) / vp.scale;
        LastAt = at;
        Moved[size_t(Current)] = true;
        update();
        emit viewportChanged();
    }
    emit cursorMoved(Viewport().toPlane(at), true);
}

void TMapCanvas::mouseReleaseEvent(QMouseEvent *event) {
    if (!Pressing) return;
    const bool click = !Panning && event->button() == Qt::LeftButton;
    Pressing = Panning = false;
    if (click) emit picked(ActorAt(event->position()));
}

void TMapCanvas::keyPressEvent(QKeyEvent *event) {
    // Alt+F is the host's File menu, not the front view: a view key acts
    // alone. Shift is let through for + and -, which need it on many layouts.
    const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
    const bool zoomKey =
        event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal || event->key() == Qt::Key_Minus;
    if (held != Qt::NoModifier && !(zoomKey && held == Qt::ShiftModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Home: FitLevel(); break;
    case Qt::Key_End: FitEverything(); break;
    case Qt::Key_1:
    case Qt::Key_T: emit viewRequested(geometry::View::Top); break;
    case Qt::Key_2:
    case Qt::Key_F: emit viewRequested(geometry::View::Front); break;
    case Qt::Key_3:
    case Qt::Key_S: emit viewRequested(geometry::View::Side); break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_Minus: {
        viewport().size = size();
        const double factor = event->key() == Qt::Key_Minus ? 1 / kZoomStep : kZoomStep;
        viewport().zoomAround(QPointF(width() / 2.0, height() / 2.0), factor);
        Moved[size_t(Current)] = true;
        update();
        emit viewportChanged();
        break;
    }
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void TMapCanvas::leaveEvent(QEvent *) { emit cursorMoved({}, false); }
