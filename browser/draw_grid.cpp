#include "draw_grid.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

namespace {
constexpr QRgb kGridLine = 0x303030;
} // namespace


TDrawGrid::TDrawGrid(QWidget *parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, true);
}

// Every size and count of the layout: negative values count as 0, and the
// scroll range and the picture follow the change.
void TDrawGrid::SetLayoutValue(int &field, int value) {
    field = std::max(0, value);
    UpdateScrollBar();
    viewport()->update();
}

void TDrawGrid::SetColCount(int count) { SetLayoutValue(ColCount_, count); }

void TDrawGrid::SetRowCount(int count) { SetLayoutValue(RowCount_, count); }

void TDrawGrid::SetDefaultColWidth(int width) { SetLayoutValue(ColWidth_, width); }

void TDrawGrid::SetDefaultRowHeight(int height) { SetLayoutValue(RowHeight_, height); }

void TDrawGrid::SetGridLineWidth(int width) { SetLayoutValue(LineWidth_, width); }

void TDrawGrid::SetSelection(const TGridRect &selection) {
    Selected_.clear();
    for (int row = std::max(0, selection.Top); row <= selection.Bottom; ++row)
        for (int col = std::max(0, selection.Left); col <= selection.Right; ++col) Selected_.emplace(row, col);
    UpdateBounds();
    AnchorCol_ = selection.Left;
    AnchorRow_ = selection.Top;
    CurrentCol_ = selection.Right;
    CurrentRow_ = selection.Bottom;
    viewport()->update();
}

void TDrawGrid::SelectCell(int col, int row) { SetSelection({col, row, col, row}); }

bool TDrawGrid::IsCellSelected(int col, int row) const { return Selected_.count({row, col}) != 0; }

void TDrawGrid::UpdateBounds() {
    Selection_ = TGridRect{};
    for (const auto &[row, col] : Selected_) {
        const bool first = Selection_.Left < 0;
        Selection_.Left = first ? col : std::min(Selection_.Left, col);
        Selection_.Right = first ? col : std::max(Selection_.Right, col);
        Selection_.Top = first ? row : std::min(Selection_.Top, row);
        Selection_.Bottom = first ? row : std::max(Selection_.Bottom, row);
    }
}

void TDrawGrid::ToggleCell(int col, int row) {
    if (!Selected_.erase({row, col})) Selected_.emplace(row, col);
    UpdateBounds();
    AnchorCol_ = CurrentCol_ = col;
    AnchorRow_ = CurrentRow_ = row;
    viewport()->update();
}

QRect TDrawGrid::SelectionRect() const {
    return QRect(QPoint(Selection_.Left, Selection_.Top), QPoint(Selection_.Right, Selection_.Bottom));
}

void TDrawGrid::SetSelectionRect(const QRect &rect) {
    SetSelection({rect.left(), rect.top(), rect.right(), rect.bottom()});
}

int TDrawGrid::LayoutWidth() const { return contentsRect().width(); }

void TDrawGrid::InvalidateCells() { viewport()->update(); }

QRect TDrawGrid::CellRect(int col, int row) const {
    const int top = row * RowPitch() - verticalScrollBar()->value();
    return QRect(col * ColPitch(), top, ColWidth_, RowHeight_);
}

bool TDrawGrid::MouseToCell(const QPoint &point, int &col, int &row) const {
    col = row = -1;
    if (ColPitch() <= 0 || RowPitch() <= 0 || point.x() < 0 || point.y() < 0) return false;
    const int y = point.y() + verticalScrollBar()->value();
    const int c = point.x() / ColPitch();
    const int r = y / RowPitch();
    if (c >= ColCount_ || r >= RowCount_) return false;
    col = c;
    row = r;
    return true;
}

void TDrawGrid::ScrollToCell(int, int row) {
    if (row < 0 || RowPitch() <= 0) return;
    const int top = row * RowPitch();
    const int bottom = top + RowHeight_;
    QScrollBar *bar = verticalScrollBar();
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + viewport()->height())
        bar->setValue(bottom - viewport()->height());
}

void TDrawGrid::UpdateScrollBar() {
    const int content = RowCount_ * RowPitch();
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, std::max(0, content - viewport()->height()));
    bar->setPageStep(std::max(1, viewport()->height()));
    bar->setSingleStep(std::max(1, RowPitch() / 4));
}

void TDrawGrid::paintEvent(QPaintEvent *event) {
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    painter.fillRect(dirty, Color());
    if (ColCount_ <= 0 || RowCount_ <= 0 || ColPitch() <= 0 || RowPitch() <= 0) return;

    const int scroll = verticalScrollBar()->value();
    const int firstRow = std::max(0, (dirty.top() + scroll) / RowPitch());
    const int lastRow = std::min(RowCount_ - 1, (dirty.bottom() + scroll) / RowPitch());
    const int firstCol = std::max(0, dirty.left() / ColPitch());
    const int lastCol = std::min(ColCount_ - 1, dirty.right() / ColPitch());
    if (LineWidth_ > 0) {
        // Lines to the right of and below every cell.
        const QColor line(kGridLine);
        for (int col = firstCol; col <= lastCol; ++col) {
            const QRect cell = CellRect(col, 0);
            painter.fillRect(QRect(cell.right() + 1, dirty.top(), LineWidth_, dirty.height()), line);
        }
        const int right = std::min(dirty.right() + 1, ColCount_ * ColPitch());
        for (int row = firstRow; row <= lastRow; ++row) {
            const QRect cell = CellRect(0, row);
            painter.fillRect(QRect(dirty.left(), cell.bottom() + 1, right - dirty.left(), LineWidth_), line);
        }
    }
    if (!DrawCell_) return;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int col = firstCol; col <= lastCol; ++col) {
            const QRect cell = CellRect(col, row);
            if (!cell.intersects(dirty)) continue;
            painter.save();
            painter.setClipRect(cell);
            DrawCell_(painter, col, row, cell);
            painter.restore();
        }
    }
}

void TDrawGrid::SelectRange(int anchorCol, int anchorRow, int col, int row) {
    Selected_.clear();
    for (int r = std::min(anchorRow, row); r <= std::max(anchorRow, row); ++r)
        for (int c = std::min(anchorCol, col); c <= std::max(anchorCol, col); ++c) Selected_.emplace(r, c);
    UpdateBounds();
    CurrentCol_ = col;
    CurrentRow_ = row;
    viewport()->update();
}

void TDrawGrid::SelectFromAnchor(int col, int row, bool extend) {
    if (extend && AnchorCol_ >= 0) {
        SelectRange(AnchorCol_, AnchorRow_, col, row);
        return;
    }
    AnchorCol_ = col;
    AnchorRow_ = row;
    SelectRange(col, row, col, row);
}

void TDrawGrid::mousePressEvent(QMouseEvent *event) {
    const QPoint point = event->position().toPoint();
    emit MouseDown(event->button(), point);
    if (event->button() != Qt::LeftButton) return;
    int col, row;
    if (!MouseToCell(point, col, row)) return;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers.testFlag(Qt::ControlModifier) && !modifiers.testFlag(Qt::ShiftModifier)) {
        ToggleCell(col, row);
        return; // no drag: a drag would replace what Ctrl gathered
    }
    SelectFromAnchor(col, row, modifiers.testFlag(Qt::ShiftModifier));
    Dragging_ = true;
}

void TDrawGrid::mouseMoveEvent(QMouseEvent *event) {
    if (!Dragging_ || !(event->buttons() & Qt::LeftButton) || AnchorCol_ < 0) return;
    QPoint point = event->position().toPoint();
    // Past the edges the range stops at the last cell in that direction.
    const int scroll = verticalScrollBar()->value();
    int col = std::clamp(point.x() / std::max(1, ColPitch()), 0, std::max(0, ColCount_ - 1));
    int row = std::clamp((std::max(0, point.y()) + scroll) / std::max(1, RowPitch()), 0, std::max(0, RowCount_ - 1));
    if (point.y() < 0 || point.y() >= viewport()->height()) ScrollToCell(col, row);
    if (col != CurrentCol_ || row != CurrentRow_) SelectRange(AnchorCol_, AnchorRow_, col, row);
}

void TDrawGrid::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) Dragging_ = false;
}

void TDrawGrid::mouseDoubleClickEvent(QMouseEvent *event) {
    int col, row;
    if (event->button() != Qt::LeftButton || !MouseToCell(event->position().toPoint(), col, row)) return;
    // The activated cell becomes the selection, as its first click made it.
    AnchorCol_ = col;
    AnchorRow_ = row;
    SelectRange(col, row, col, row);
    emit CellActivated(col, row);
}

void TDrawGrid::keyPressEvent(QKeyEvent *event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && CurrentCol_ >= 0 && CurrentRow_ >= 0) {
        emit CellActivated(CurrentCol_, CurrentRow_);
        return;
    }
    if (ColCount_ <= 0 || RowCount_ <= 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    int col = std::max(0, CurrentCol_);
    int row = std::max(0, CurrentRow_);
    const int pageRows = std::max(1, viewport()->height() / std::max(1, RowPitch()));
    switch (event->key()) {
    case Qt::Key_Left: col = std::max(0, col - 1); break;
    case Qt::Key_Right: col = std::min(ColCount_ - 1, col + 1); break;
    case Qt::Key_Up: row = std::max(0, row - 1); break;
    case Qt::Key_Down: row = std::min(RowCount_ - 1, row + 1); break;
    case Qt::Key_PageUp: row = std::max(0, row - pageRows); break;
    case Qt::Key_PageDown: row = std::min(RowCount_ - 1, row + pageRows); break;
    case Qt::Key_Home:
        col = 0;
        if (event->modifiers() & Qt::ControlModifier) row = 0;
        break;
    case Qt::Key_End:
        col = ColCount_ - 1;
        if (event->modifiers() & Qt::ControlModifier) row = RowCount_ - 1;
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    SelectFromAnchor(col, row, event->modifiers().testFlag(Qt::ShiftModifier));
    ScrollToCell(col, row);
}

void TDrawGrid::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBar();
    // The viewport's resizes arrive here too (the scroll bar coming and
    // going); only the grid's own size is a layout change.
    if (size() == LastSize_) return;
    LastSize_ = size();
    emit Resized();
}

void TDrawGrid::scrollContentsBy(int, int dy) {
    // Blit what stays visible; only the uncovered band is painted again.
    viewport()->scroll(0, dy);
}


bool TDrawGrid::viewportEvent(QEvent *event) {
    if (event->type() != QEvent::ToolTip) return QAbstractScrollArea::viewportEvent(event);
    auto *help = static_cast<QHelpEvent *>(event);
    int col, row;
    const QString text = CellToolTip_ && MouseToCell(help->pos(), col, row) ? CellToolTip_(col, row) : QString();
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // Stays while the pointer is inside the cell.
    QToolTip::showText(help->globalPos(), text, viewport(), CellRect(col, row));
    return true;
}
