#include "icons.h"

#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>


namespace {

using Drawing = void (*)(QPainter &);

// Draws on a 16 x 16 grid, scaled to whatever size is asked for, and only
// when asked: rendering every size up front would cost start-up time.
class TDrawnIconEngine : public QIconEngine {
public:
    explicit TDrawnIconEngine(Drawing draw) : Draw(draw) {}
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (mode == QIcon::Disabled) painter->setOpacity(0.4);
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / 16.0, rect.height() / 16.0);
        Draw(*painter);
        painter->restore();
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap picture(size);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return picture;
    }
    QIconEngine *clone() const override { return new TDrawnIconEngine(Draw); }

private:
    Drawing Draw;
};

QIcon Drawn(Drawing draw) { return QIcon(new TDrawnIconEngine(draw)); }

const QColor kOutline(0x3a, 0x4a, 0x5c);
const QColor kTitle(0x2f, 0x6f, 0xc0);
const QColor kPaper(0xfb, 0xfc, 0xfe);

// A child window: frame, blue title bar, white client.
void DrawWindow(QPainter &p, QRectF r) {
    p.setPen(QPen(kOutline, 0.8));
    p.setBrush(kPaper);
    p.drawRect(r);
    p.setPen(Qt::NoPen);
    p.setBrush(kTitle);
    p.drawRect(QRectF(r.left() + 0.4, r.top() + 0.4, r.width() - 0.8, std::min(2.6, r.height() / 3)));
}

void DrawOpen(QPainter &p) {
    // Folder back with its tab.
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(6, 3.5);
    back.lineTo(7.5, 5);
    back.lineTo(13.5, 5);
    back.lineTo(13.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    p.setPen(QPen(QColor(0x9a, 0x6b, 0x12), 0.8));
    p.setBrush(QColor(0xe8, 0xb4, 0x3c));
    p.drawPath(back);
    // A sheet sticking out.
    p.setPen(QPen(kOutline, 0.6));
    p.setBrush(kPaper);
    p.drawRect(QRectF(3.5, 4.5, 8.5, 6));
    // The open front flap.
    QPainterPath front;
    front.moveTo(1.5, 13.5);
    front.lineTo(3.8, 7.5);
    front.lineTo(15.2, 7.5);
    front.lineTo(13.5, 13.5);
    front.closeSubpath();
    QLinearGradient fill(0, 7.5, 0, 13.5);
    fill.setColorAt(0, QColor(0xfb, 0xd7, 0x6a));
    fill.setColorAt(1, QColor(0xee, 0xb6, 0x3a));
    p.setPen(QPen(QColor(0x9a, 0x6b, 0x12), 0.8));
    p.setBrush(fill);
    p.drawPath(front);
}

void DrawSave(QPainter &p) {
    QPainterPath body;
    body.moveTo(1.5, 1.5);
    body.lineTo(12.5, 1.5);
    body.lineTo(14.5, 3.5);
    body.lineTo(14.5, 14.5);
    body.lineTo(1.5, 14.5);
    body.closeSubpath();
    QLinearGradient fill(0, 1.5, 0, 14.5);
    fill.setColorAt(0, QColor(0x4a, 0x86, 0xd4));
    fill.setColorAt(1, QColor(0x25, 0x5a, 0xa8));
    p.setPen(QPen(QColor(0x1b, 0x3f, 0x78), 0.8));
    p.setBrush(fill);
    p.drawPath(body);
    // Label.
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    p.drawRect(QRectF(3.5, 2, 9, 5));
    p.setPen(QPen(QColor(0x9c, 0xb4, 0xd8), 0.6));
    p.drawLine(QPointF(4.5, 4), QPointF(11.5, 4));
    p.drawLine(QPointF(4.5, 5.6), QPointF(11.5, 5.6));
    // Shutter.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xd0, 0xd6, 0xde));
    p.drawRect(QRectF(4.5, 9.5, 7, 5));
    p.setBrush(QColor(0x3a, 0x4a, 0x5c));
    p.drawRect(QRectF(9, 10.5, 1.6, 3));
}

void DrawTileHorizontally(QPainter &p) {
    DrawWindow(p, QRectF(1.5, 1.5, 13, 6));
    DrawWindow(p, QRectF(1.5, 8.5, 13, 6));
}

void DrawTileVertically(QPainter &p) {
    DrawWindow(p, QRectF(1.5, 1.5, 6, 13));
    DrawWindow(p, QRectF(8.5, 1.5, 6, 13));
}

void DrawCascade(QPainter &p) {
    DrawWindow(p, QRectF(1.5, 1.5, 9, 7.5));
    DrawWindow(p, QRectF(3.5, 4, 9, 7.5));
    DrawWindow(p, QRectF(5.5, 6.5, 9, 8));
}

void DrawApplication(QPainter &p) {
    QLinearGradient tile(0, 0, 0, 16);
    tile.setColorAt(0, QColor(0x3d, 0x7e, 0xd8));
    tile.setColorAt(1, QColor(0x1c, 0x3f, 0x8a));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    // An isometric wire cube: the shape a T3D brush most often has.
    const QPointF top(8, 3), left(3.6, 5.5), right(12.4, 5.5), centre(8, 8);
    const QPointF bottomLeft(3.6, 10.5), bottomRight(12.4, 10.5), bottom(8, 13);
    QPainterPath upper;
    upper.moveTo(top);
    upper.lineTo(right);
    upper.lineTo(centre);
    upper.lineTo(left);
    upper.closeSubpath();
    p.setBrush(QColor(255, 255, 255, 90));
    p.drawPath(upper);
    QPainterPath side;
    side.moveTo(centre);
    side.lineTo(right);
    side.lineTo(bottomRight);
    side.lineTo(bottom);
    side.closeSubpath();
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawPath(side);
    p.setPen(QPen(Qt::white, 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(QPolygonF({top, right, bottomRight, bottom, bottomLeft, left}));
    p.drawLine(left, centre);
    p.drawLine(right, centre);
    p.drawLine(centre, bottom);
    p.setBrush(QColor(0xff, 0xc8, 0x3c));
    p.setPen(Qt::NoPen);
    p.drawEllipse(centre, 1.1, 1.1);
}

} // namespace

QIcon ApplicationIcon() {
    return Drawn(DrawApplication);
}

QIcon ImageList_Buttons(int index) {
    switch (index) {
    case 7: return Drawn(DrawOpen);
    case 8: return Drawn(DrawSave);
    case 15: return Drawn(DrawTileHorizontally);
    case 16: return Drawn(DrawTileVertically);
    case 17: return Drawn(DrawCascade);
    default: return QIcon();
    }
}
