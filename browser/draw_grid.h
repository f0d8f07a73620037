// A grid of equal owner-drawn cells with a vertical scroll bar and a cell
// selection: a rectangle (click, drag, Shift with a click or the arrow keys)
// and single cells added or taken out with Ctrl and a click. It
// knows nothing of what the cells show: its owner paints each cell through
// the draw-cell handler.
#ifndef CORVANE_BROWSER_DRAW_GRID_H
#define CORVANE_BROWSER_DRAW_GRID_H

#include <QAbstractScrollArea>
#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <set>
#include <utility>

class QPainter;

// A rectangle of grid cells; -1 at both corners is no selection.
struct TGridRect {
    int Left = -1;
    int Top = -1;
    int Right = -1;
    int Bottom = -1;
};

class TDrawGrid : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(int ColCount READ ColCount)
    Q_PROPERTY(int RowCount READ RowCount)
    Q_PROPERTY(int DefaultColWidth READ DefaultColWidth)
    Q_PROPERTY(int DefaultRowHeight READ DefaultRowHeight)
    Q_PROPERTY(int GridLineWidth READ GridLineWidth)
    // Left, Top, Right, Bottom as corners of a QRect (both inclusive): the
    // cells around the selection; written, that rectangle is selected.
    Q_PROPERTY(QRect Selection READ SelectionRect WRITE SetSelectionRect)
public:
    using DrawCellHandler = std::function<void(QPainter &, int col, int row, const QRect &cell)>;
    // The tooltip of a cell; an empty text shows none.
    using CellToolTipHandler = std::function<QString(int col, int row)>;

    explicit TDrawGrid(QWidget *parent = nullptr);

    int ColCount() const { return ColCount_; }
    int RowCount() const { return RowCount_; }
    void SetColCount(int count);
    void SetRowCount(int count);
    int DefaultColWidth() const { return ColWidth_; }
    void SetDefaultColWidth(int width);
    int DefaultRowHeight() const { return RowHeight_; }
    void SetDefaultRowHeight(int height);
    int GridLineWidth() const { return LineWidth_; }
    void SetGridLineWidth(int width);
    QColor FontColor() const { return FontColor_; }
    void SetFontColor(const QColor &colour) { FontColor_ = colour; }
    QColor Color() const { return Qt::black; }

    // The smallest rectangle around the selected cells.
    TGridRect Selection() const { return Selection_; }
    // Selects the rectangle (and nothing else); its top left anchors.
    void SetSelection(const TGridRect &selection);
    // Selects the cell alone and makes it the anchor.
    void SelectCell(int col, int row);
    bool IsCellSelected(int col, int row) const;
    int SelectedCellCount() const { return int(Selected_.size()); }
    QRect SelectionRect() const;
    void SetSelectionRect(const QRect &rect);

    // Cell rectangle in viewport coordinates (right and bottom exclusive).
    QRect CellRect(int col, int row) const;
    // The cell under a viewport point; false (and -1, -1) between or past cells.
    bool MouseToCell(const QPoint &point, int &col, int &row) const;
    // Brings a cell's rows into view.
    void ScrollToCell(int col, int row);
    // Width the layout is computed from: the grid's inside, scroll bar room included.
    int LayoutWidth() const;
    // What the cells show has changed: every cell is painted again.
    void InvalidateCells();

    void SetDrawCellHandler(DrawCellHandler handler) { DrawCell_ = std::move(handler); }
    void SetCellToolTipHandler(CellToolTipHandler handler) { CellToolTip_ = std::move(handler); }

signals:
    void MouseDown(Qt::MouseButton button, const QPoint &point);
    // Double-click, or Enter/Return, on the cell at col, row.
    void CellActivated(int col, int row);
    void Resized();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    int ColPitch() const { return ColWidth_ + LineWidth_; }
    int RowPitch() const { return RowHeight_ + LineWidth_; }
    void SetLayoutValue(int &field, int value);
    void UpdateScrollBar();
    void SelectRange(int anchorCol, int anchorRow, int col, int row);
    // A click or a move to a cell: with extend (Shift) the range from the
    // anchor grows to it, otherwise the cell alone is selected and anchors.
    void SelectFromAnchor(int col, int row, bool extend);
    // Ctrl and a click: the cell goes into the selection or out of it, and anchors.
    void ToggleCell(int col, int row);
    void UpdateBounds();

    int ColCount_ = 0;
    int RowCount_ = 0;
    int ColWidth_ = 64;
    int RowHeight_ = 160;
    int LineWidth_ = 1;
    QColor FontColor_ = Qt::white;
    TGridRect Selection_;                // bounds of Selected_
    std::set<std::pair<int, int>> Selected_; // (row, col)
    int AnchorCol_ = -1, AnchorRow_ = -1; // fixed corner of a drag or Shift range
    int CurrentCol_ = -1, CurrentRow_ = -1;
    bool Dragging_ = false;
    QSize LastSize_;
    DrawCellHandler DrawCell_;
    CellToolTipHandler CellToolTip_;
};

#endif
