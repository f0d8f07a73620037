#include "map_painter.h"

#include "huge_buffer.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <QRegion>
#include <QVarLengthArray>

#include <array>
#include <cmath>
#include <vector>

namespace mapdraw {

using geometry::ActorFamily;
using geometry::BrushKind;

QColor colorOf(BrushKind kind) {
    switch (kind) {
    case BrushKind::Builder: return QColor(0xFF, 0x38, 0x38);
    case BrushKind::Add: return QColor(0x4C, 0x8D, 0xFF);
    case BrushKind::Subtract: return QColor(0xFF, 0xB3, 0x1F);
    case BrushKind::SemiSolid: return QColor(0xFF, 0x85, 0xC8);
    case BrushKind::NonSolid: return QColor(0x9A, 0x9A, 0x9A);
    case BrushKind::Mover: return QColor(0xB4, 0x6C, 0xFF);
    }
    return Qt::white;
}

QColor colorOf(ActorFamily family) {
    switch (family) {
    case ActorFamily::Light: return QColor(0xFF, 0xE6, 0x3C);
    case ActorFamily::PlayerStart: return QColor(0x3C, 0xE6, 0x50);
    case ActorFamily::Pickup: return QColor(0x3C, 0xD2, 0xFF);
    case ActorFamily::Mesh: return QColor(0x46, 0xC8, 0xA0);
    case ActorFamily::Other: return QColor(0xD8, 0xD8, 0xD8);
    }
    return Qt::white;
}

QColor backgroundColor() { return QColor(0x1C, 0x1E, 0x22); }

double gridStep(double scale) {
    double step = 1;
    while (step * scale < kMinGridPixels && step < 1 << 20) step *= 2;
    return step;
}

double fitMargin(QSize size) { return std::max(8.0, std::min(size.width(), size.height()) * 0.04); }

namespace {

// Brushes are drawn in this order, so the ones mappers look at most stay on top.
constexpr std::array<BrushKind, geometry::kBrushKindCount> kDrawOrder = {
    BrushKind::NonSolid, BrushKind::SemiSolid, BrushKind::Add, BrushKind::Subtract, BrushKind::Mover,
    BrushKind::Builder};

void DrawGrid(QPainter &painter, const Viewport &vp) {
    const double step = gridStep(vp.scale);
    const geometry::Rect2 r = vp.visible();
    const QColor minor(0x2A, 0x2D, 0x33), major(0x3A, 0x3E, 0x46), axis(0x55, 0x5B, 0x66);
    QVarLengthArray<QLineF, 256> minorLines, majorLines, axisLines;
    const double w = vp.size.width(), h = vp.size.height();
    // Lines are counted, not stepped to: far from the origin a step can be
    // smaller than the gap between neighbouring doubles, and x += step would
    // never arrive. A picture has at most one line per pixel.
    auto lines = [&](double from, double to, double pixels, auto &&add) {
        const double first = std::floor(from / step);
        const double count = std::floor(to / step) - first;
        if (!(count >= 0) || count > pixels + 2) return; // not a number, or more lines than pixels
        for (int i = 0; i <= int(count); ++i) {
            const double at = (first + i) * step;
            add(at, at == 0 ? axisLines : std::fmod(std::abs(at), step * 8) == 0 ? majorLines : minorLines);
        }
    };
    lines(r.left, r.right, w, [&](double x, auto &list) {
        const double sx = std::round(vp.toScreen({x, 0}).x()) + 0.5;
        list.append(QLineF(sx, 0, sx, h));
    });
    lines(r.top, r.bottom, h, [&](double y, auto &list) {
        const double sy = std::round(vp.toScreen({0, y}).y()) + 0.5;
        list.append(QLineF(0, sy, w, sy));
    });
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(minor, 0));
    painter.drawLines(minorLines.data(), int(minorLines.size()));
    painter.setPen(QPen(major, 0));
    painter.drawLines(majorLines.data(), int(majorLines.size()));
    painter.setPen(QPen(axis, 0));
    painter.drawLines(axisLines.data(), int(axisLines.size()));
}

// Marks grow a little as one zooms in, within a few pixels.
double MarkRadius(double scale) { return std::clamp(12.0 * scale, 2.5, 6.0); }

} // namespace

namespace {

geometry::Rect2 PaddedVisible(const Viewport &vp) {
    const geometry::Rect2 visible = vp.visible();
    // A little beyond the edges, so that marks and line ends at the border show.
    const double pad = 8 / vp.scale;
    return {visible.left - pad, visible.top - pad, visible.right + pad, visible.bottom + pad};
}

// Draws the outlines of brushes[from...] of one kind until the clock passes
// deadline (checked between batches); answers where it stopped.
// Only brushes inside within are drawn (the whole picture when it is null).
size_t DrawOutlines(QPainter &painter, const geometry::MapGeometry &map, const Viewport &vp, BrushKind kind,
                    const std::vector<uint32_t> &brushes, size_t from, const QElapsedTimer &clock, double budgetMs,
                    DrawStats &stats, const geometry::Rect2 *within = nullptr) {
    const geometry::Rect2 visible = within != nullptr ? *within : PaddedVisible(vp);
    const geometry::ViewOutlines &outlines = map.outlines[size_t(vp.view)];
    const double s = vp.scale;
    QPen pen(colorOf(kind), 1.0);
    pen.setCosmetic(true);
    painter.setPen(pen);
    std::vector<QLineF> lines;
    QPolygonF points;
    constexpr size_t kBatch = 1024;
    auto flush = [&] {
        if (!lines.empty()) painter.drawLines(lines.data(), int(lines.size()));
        if (!points.isEmpty()) painter.drawPoints(points);
        stats.edges += int(lines.size());
        lines.clear();
        points.clear();
    };
    size_t at = from;
    for (; at < brushes.size(); ++at) {
        if (lines.size() >= kBatch) {
            flush();
            if (budgetMs > 0 && double(clock.nsecsElapsed()) / 1e6 >= budgetMs) return at;
        }
        const uint32_t b = brushes[at];
        const geometry::Rect2 &r = outlines.bounds[b];
        if (!r.intersects(visible)) continue;
        if (r.width() * s < 1.5 && r.height() * s < 1.5) {
            points.append(vp.toScreen({(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
            ++stats.brushPoints;
            continue;
        }
        ++stats.brushes;
        for (uint32_t i = outlines.begin(b); i < outlines.end(b); ++i) {
            // Segments wholly outside the picture, or shorter than a twentieth of a pixel, add nothing.
            const geometry::Vec2 a2 = outlines.segments[i].a, b2 = outlines.segments[i].b;
            const geometry::Rect2 er{std::min(a2.x, b2.x), std::min(a2.y, b2.y), std::max(a2.x, b2.x), std::max(a2.y, b2.y)};
            if (!er.intersects(visible)) continue;
            if (er.width() * s < 0.05 && er.height() * s < 0.05) continue;
            lines.emplace_back(vp.toScreen(a2), vp.toScreen(b2));
        }
    }
    flush();
    return at;
}

void Background(QPainter &painter, const Viewport &vp) {
    painter.fillRect(QRect(QPoint(0, 0), vp.size), backgroundColor());
    DrawGrid(painter, vp);
}

DrawStats DrawOverlay(QPainter &painter, const geometry::MapGeometry &map, const Viewport &vp,
                      const DrawOptions &options, DrawStats stats);

} // namespace

bool OutlineLayer::pan(const geometry::MapGeometry &map, const Viewport &vp, DrawStats &stats) {
    // Where the old picture's pixels go: whole pixels, or no shift at all
    // (a fraction of a pixel would draw every line a little elsewhere).
    const QPointF moved = vp.toScreen(Key.center) - Key.toScreen(Key.center);
    const double dx = std::round(moved.x()), dy = std::round(moved.y());
    constexpr double kWholePixel = 1e-3;
    if (std::abs(moved.x() - dx) > kWholePixel || std::abs(moved.y() - dy) > kWholePixel) return false;
    const QRect picture(QPoint(0, 0), vp.size);
    const QRect kept = picture.translated(int(dx), int(dy)).intersected(picture);
    if (kept.isEmpty()) return false;

    if (Spare.size() != Image.size() || Spare.format() != Image.format()) Spare = QImage(Image.size(), Image.format());
    Spare.fill(Qt::transparent);
    {
        QPainter copy(&Spare);
        copy.setCompositionMode(QPainter::CompositionMode_Source);
        copy.drawImage(kept.topLeft(), Image, kept.translated(-int(dx), -int(dy)));
    }
    std::swap(Image, Spare);
    Key = vp;

    // What came into view: at most a strip along one side and one along the other.
    QElapsedTimer clock;
    clock.start();
    QPainter painter(&Image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const QRect &strip : QRegion(picture).subtracted(QRegion(kept))) {
        painter.setClipRect(strip);
        // The strip in the plane, with room for marks and line ends at its border.
        const double pad = 8 / vp.scale;
        const geometry::Vec2 a = vp.toPlane(strip.topLeft()), b = vp.toPlane(strip.bottomRight() + QPoint(1, 1));
        const geometry::Rect2 within{std::min(a.x, b.x) - pad, std::min(a.y, b.y) - pad, std::max(a.x, b.x) + pad,
                                     std::max(a.y, b.y) + pad};
        // Outlines drawn so far; those still to come are drawn in the whole picture later.
        for (size_t k = 0; k < kDrawOrder.size() && k <= KindAt; ++k) {
            const std::vector<uint32_t> &list = ByKind[size_t(kDrawOrder[k])];
            if (k < KindAt) {
                DrawOutlines(painter, map, vp, kDrawOrder[k], list, 0, clock, 0, stats, &within);
            } else {
                const std::vector<uint32_t> drawn(list.begin(), list.begin() + long(BrushAt));
                DrawOutlines(painter, map, vp, kDrawOrder[k], drawn, 0, clock, 0, stats, &within);
            }
        }
    }
    return true;
}

bool OutlineLayer::advance(const geometry::MapGeometry &map, const Viewport &vp, double budgetMs, DrawStats &stats) {
    const bool sameScale =
        Map == &map && Key.view == vp.view && Key.scale == vp.scale && Key.size == vp.size && Image.size() == vp.size;
    if (sameScale && Key.center != vp.center && pan(map, vp, stats) && Complete) return true;
    const bool same = sameScale && Key.center == vp.center;
    if (!same) {
        Map = &map;
        Key = vp;
        if (Image.size() != vp.size) Image = QImage(vp.size, QImage::Format_ARGB32_Premultiplied);
        Image.fill(Qt::transparent);
        for (auto &list : ByKind) list.clear();
        for (uint32_t b = 0; b < map.brushes.size(); ++b) ByKind[size_t(map.brushes[b].kind)].push_back(b);
        KindAt = BrushAt = 0;
        Complete = false;
    }
    if (Complete) return true;
    QElapsedTimer clock;
    clock.start();
    QPainter painter(&Image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    while (KindAt < kDrawOrder.size()) {
        const std::vector<uint32_t> &list = ByKind[size_t(kDrawOrder[KindAt])];
        BrushAt = DrawOutlines(painter, map, vp, kDrawOrder[KindAt], list, BrushAt, clock, budgetMs, stats);
        if (BrushAt < list.size()) return false;
        ++KindAt;
        BrushAt = 0;
    }
    Complete = true;
    return true;
}

DrawStats drawMap(QPainter &painter, const geometry::MapGeometry &map, const Viewport &vp, const DrawOptions &options) {
    DrawStats stats;
    painter.save();
    Background(painter, vp);
    painter.setRenderHint(QPainter::Antialiasing, true);
    std::array<std::vector<uint32_t>, geometry::kBrushKindCount> byKind;
    for (uint32_t b = 0; b < map.brushes.size(); ++b) byKind[size_t(map.brushes[b].kind)].push_back(b);
    QElapsedTimer clock;
    clock.start();
    for (BrushKind kind : kDrawOrder) DrawOutlines(painter, map, vp, kind, byKind[size_t(kind)], 0, clock, 0, stats);
    stats = DrawOverlay(painter, map, vp, options, stats);
    painter.restore();
    return stats;
}

DrawStats drawMap(QPainter &painter, const geometry::MapGeometry &map, const Viewport &vp, const DrawOptions &options,
                  OutlineLayer &layer, double budgetMs) {
    DrawStats stats;
    painter.save();
    Background(painter, vp);
    stats.complete = layer.advance(map, vp, budgetMs, stats);
    painter.drawImage(QPointF(0, 0), layer.image());
    painter.setRenderHint(QPainter::Antialiasing, true);
    stats = DrawOverlay(painter, map, vp, options, stats);
    painter.restore();
    return stats;
}

namespace {

QString labelText(const std::string &name, const QFontMetricsF &metrics, int width) {
    return metrics.elidedText(QString::fromLatin1(name.data(), qsizetype(name.size())), Qt::ElideRight, width);
}

// Marks, the picked actor and names: cheap, drawn on every frame.
DrawStats DrawOverlay(QPainter &painter, const geometry::MapGeometry &map, const Viewport &vp,
                      const DrawOptions &options, DrawStats stats) {
    const geometry::View view = vp.view;
    const geometry::Rect2 visible = PaddedVisible(vp);
    const double s = vp.scale;

    // Actor marks: brush actors are their outlines; the rest are dots, each
    // family's dot drawn once into a sprite and stamped.
    const double radius = MarkRadius(s);
    const int side = int(std::ceil(radius * 2 + 3));
    std::array<QImage, geometry::kActorFamilyCount> sprites;
    std::vector<int32_t> shown;
    for (size_t i = 0; i < map.actors.size(); ++i) {
        const geometry::Actor &actor = map.actors[i];
        if (!actor.hasLocation || actor.brush >= 0) continue;
        const geometry::Vec2 q = geometry::project(view, actor.location);
        if (!visible.contains(q)) continue;
        QImage &sprite = sprites[size_t(actor.family)];
        if (sprite.isNull()) {
            sprite = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
            sprite.fill(Qt::transparent);
            QPainter dot(&sprite);
            dot.setRenderHint(QPainter::Antialiasing, true);
            const QColor c = colorOf(actor.family);
            dot.setPen(QPen(c.darker(250), 1.0));
            dot.setBrush(c);
            dot.drawEllipse(QPointF(side / 2.0, side / 2.0), radius, radius);
        }
        const QPointF at = vp.toScreen(q);
        painter.drawImage(QPointF(std::round(at.x() - side / 2.0), std::round(at.y() - side / 2.0)), sprite);
        shown.push_back(int32_t(i));
        ++stats.actors;
    }

    // The picked actor: its outline thick and white, or a ring round its mark.
    const geometry::Actor *picked = options.highlighted >= 0 && size_t(options.highlighted) < map.actors.size()
                                        ? &map.actors[size_t(options.highlighted)]
                                        : nullptr;
    if (picked != nullptr) {
        if (picked->brush >= 0) {
            const geometry::ViewOutlines &outlines = map.outlines[size_t(view)];
            std::vector<QLineF> outline;
            for (uint32_t i = outlines.begin(size_t(picked->brush)); i < outlines.end(size_t(picked->brush)); ++i)
                outline.emplace_back(vp.toScreen(outlines.segments[i].a), vp.toScreen(outlines.segments[i].b));
            painter.setPen(QPen(QColor(255, 255, 255, 90), 5.0, Qt::SolidLine, Qt::RoundCap));
            painter.drawLines(outline.data(), int(outline.size()));
            painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
            painter.drawLines(outline.data(), int(outline.size()));
        } else if (picked->hasLocation) {
            const QPointF at = vp.toScreen(geometry::project(view, picked->location));
            painter.setPen(QPen(Qt::white, 2.0));
            painter.drawEllipse(at, radius + 4, radius + 4);
        }
    }

    // Names, when zoomed in so far that they no longer pile up.
    if (options.labels && (s >= kLabelScale || picked != nullptr)) {
        QFont font = painter.font();
        font.setPointSizeF(8);
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        constexpr int kMaxLabels = 400;
        auto label = [&](const geometry::Actor &actor, QColor color) {
            if (actor.name.empty()) return;
            // Beside the brush's upper right corner or the mark; on the other
            // side where that runs out of the picture, and never beyond it.
            QRectF beside;
            if (actor.brush >= 0) {
                const geometry::Rect2 r = geometry::project(view, actor.bounds);
                beside = QRectF(vp.toScreen({r.left, r.top}), vp.toScreen({r.right, r.top})).adjusted(-3, -3, 3, -3);
            } else {
                const QPointF at = vp.toScreen(geometry::project(view, actor.location));
                beside = QRectF(at.x() - radius - 3, at.y() - radius - 1, 2 * radius + 6, 0);
            }
            const QString text = labelText(actor.name, metrics, vp.size.width());
            const QRectF place = labelPlace(beside, metrics.horizontalAdvance(text), metrics, vp.size);
            painter.setPen(color);
            painter.drawText(place.bottomLeft() - QPointF(0, metrics.descent()), text);
            ++stats.labels;
        };
        if (s >= kLabelScale)
            for (int32_t i : shown) {
                if (stats.labels >= kMaxLabels) break;
                if (map.actors[size_t(i)].block != (picked ? picked->block : nullptr))
                    label(map.actors[size_t(i)], QColor(0xC8, 0xC8, 0xC8));
            }
        if (picked != nullptr) label(*picked, Qt::white);
    }
    return stats;
}

} // namespace

const geometry::Box3 &fitBox(const geometry::MapGeometry &map, FitTo fit) {
    return fit == FitTo::Level ? map.bulk : map.bounds;
}

QRectF labelPlace(const QRectF &beside, double width, const QFontMetricsF &metrics, QSize picture) {
    const double height = metrics.height();
    double left = beside.right();
    if (left + width > picture.width()) left = beside.left() - width;
    left = std::clamp(left, 0.0, std::max(0.0, picture.width() - width));
    const double top = std::clamp(beside.top() - height, 0.0, std::max(0.0, picture.height() - height));
    return {left, top, width, height};
}

QImage renderMap(const geometry::MapGeometry &map, geometry::View view, int size, FitTo fit) {
    // Opaque: the background covers it all. Its pixels ask for huge pages:
    // a picture of megabytes faulted in 4 KiB at a time costs more than
    // drawing it.
    auto *pixels = new corvane::HugeBuffer(size_t(size) * size_t(size) * 4);
    QImage image(pixels->Data(), size, size, qsizetype(size) * 4, QImage::Format_RGB32,
                 [](void *buffer) { delete static_cast<corvane::HugeBuffer *>(buffer); }, pixels);
    renderMapInto(image, map, view, fit);
    return image;
}

void renderMapInto(QImage &image, const geometry::MapGeometry &map, geometry::View view, FitTo fit) {
    Viewport vp;
    vp.view = view;
    vp.size = image.size();
    vp.fit(fitBox(map, fit), fitMargin(vp.size));
    QPainter painter(&image);
    drawMap(painter, map, vp);
    painter.end();
}

} // namespace mapdraw
