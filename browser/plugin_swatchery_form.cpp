#include "plugin_swatchery_form.h"

#include "plugin_swatchery.h"
#include "plugin_swatchery_formfileformat.h"
#include "plugin_swatchery_formprefs.h"
#include "plugin_swatchery_formselector.h"

#include "bitmap.h"
#include "include_utpackage_utx.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr int kColumnWidth = 128;
constexpr int kRowHeight = 160;
constexpr int kBandHeight = 16;
constexpr int kScrollBarRoom = 16;
constexpr int kListItemHeight = 13;
constexpr QRgb kFontColour = 0xEEEEEE;
constexpr QRgb kSelectedBand = 0x808080;
constexpr QRgb kEmptyHatch = 0x666666;
constexpr QRgb kGridLine = 0x303030;

// Texts cross into the reader and the host as 8-bit bytes; file names in the
// platform's encoding, names from inside packages as Latin-1.
std::string PathBytes(const QString &path) { return QFile::encodeName(path).toStdString(); }
QString PathText(const std::string &bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }
QString NameText(const std::string &bytes) { return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())); }

QFont WindowFont(const QFont &base) {
    QFont font(base);
    font.setPixelSize(11);
    return font;
}

// Status and progress texts in the host while long work runs; cleared at
// the end however the work ends.
class TProgressScope {
public:
    explicit TProgressScope(const std::string &status) { swatchery::SendStatus(status); }
    ~TProgressScope() {
        swatchery::SendProgress("");
        swatchery::SendStatus("");
    }
    TProgressScope(const TProgressScope &) = delete;
    TProgressScope &operator=(const TProgressScope &) = delete;
    void Step(const char *verb, int done, int total) {
        swatchery::SendProgress(std::string(verb) + " " + std::to_string(done) + " of " + std::to_string(total));
    }
};

class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

// Raised inside a command to end it; RunCommand logs it.
class TCommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A decoded bitmap as an image the painter can draw, without copying pixels
// where the layout allows. The bitmap must outlive the image.
QImage ImageOf(const pkg::TBitmap &bitmap) {
    const int width = static_cast<int>(bitmap.Width());
    const int height = static_cast<int>(bitmap.Height());
    const auto stride = static_cast<qsizetype>(bitmap.Stride());
    if (bitmap.IsRgba())
        return QImage(bitmap.Data(), width, height, stride, QImage::Format_RGBA8888);
    if (!bitmap.IsIndexed()) return {};
    QImage image(bitmap.Data(), width, height, stride, QImage::Format_Indexed8);
    QList<QRgb> table(256, qRgb(0, 0, 0));
    const auto &palette = bitmap.Palette();
    for (size_t i = 0; i < palette.size() && i < 256; ++i) {
        const pkg::TColorRGBA &c = palette[i];
        table[static_cast<qsizetype>(i)] = qRgba(c.R, c.G, c.B, c.A);
    }
    if (bitmap.TransparentIndex() >= 0) table[bitmap.TransparentIndex()] = qRgba(0, 0, 0, 0);
    image.setColorTable(table);
    return image;
}

// Tool button pictures, drawn rather than shipped.
QIcon ButtonIcon(int index) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor ink(0x30, 0x30, 0x30);
    switch (index) {
    case 0: { // open a directory: a folder
        p.setPen(QPen(QColor(0x8a, 0x6a, 0x1e), 1));
        p.setBrush(QColor(0xf0, 0xc8, 0x50));
        QPainterPath back;
        back.moveTo(1.5, 3.5);
        back.lineTo(6.5, 3.5);
        back.lineTo(8, 5);
        back.lineTo(14.5, 5);
        back.lineTo(14.5, 13.5);
        back.lineTo(1.5, 13.5);
        back.closeSubpath();
        p.drawPath(back);
        p.setBrush(QColor(0xf8, 0xdc, 0x80));
        QPainterPath front;
        front.moveTo(1.5, 13.5);
        front.lineTo(3.5, 7.5);
        front.lineTo(15.5, 7.5);
        front.lineTo(14.5, 13.5);
        front.closeSubpath();
        p.drawPath(front);
        break;
    }
    case 1: { // preferences: three sliders
        p.setPen(QPen(ink, 1.2));
        for (int i = 0; i < 3; ++i) p.drawLine(QPointF(2, 3.5 + 4.5 * i), QPointF(14, 3.5 + 4.5 * i));
        p.setBrush(QColor(0x3c, 0x78, 0xd8));
        p.setPen(QPen(QColor(0x1c, 0x48, 0x98), 1));
        const double knobs[] = {10, 5, 8};
        for (int i = 0; i < 3; ++i) p.drawRoundedRect(QRectF(knobs[i] - 1.5, 1.5 + 4.5 * i, 3.5, 4), 1, 1);
        break;
    }
    case 2:   // deselect all: empty rows
    case 3: { // select all: ticked rows
        for (int i = 0; i < 3; ++i) {
            const QRectF box(1.5, 1.5 + 4.8 * i, 3.5, 3.5);
            p.setPen(QPen(ink, 1));
            p.setBrush(index == 3 ? QColor(0x3c, 0x78, 0xd8) : QColor(Qt::white));
            p.drawRect(box);
            p.setPen(QPen(index == 3 ? QColor(0x3c, 0x78, 0xd8) : QColor(0xa0, 0xa0, 0xa0), 1.6));
            p.drawLine(QPointF(7, 3.3 + 4.8 * i), QPointF(14.5, 3.3 + 4.8 * i));
        }
        break;
    }
    default:
        break;
    }
    return QIcon(pixmap);
}

// Paints a package row: its file name at the row's top-left corner.
class TPackageRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette &palette = option.palette;
        painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
        painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
        painter->setFont(option.font);
        painter->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
        if (option.state & QStyle::State_HasFocus) {
            QPen pen(selected ? palette.highlightedText().color() : palette.text().color(), 1, Qt::DotLine);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kListItemHeight};
    }
};

// A list row that owns its package.
class TPackageItem : public QListWidgetItem {
public:
    TPackageItem(std::unique_ptr<pkg::TPackageUTX> package, const QString &fullPath, const QString &fileName)
        : QListWidgetItem(fileName), Package(std::move(package)) {
        setData(Qt::UserRole, fullPath);
        setToolTip(fullPath);
    }
    std::unique_ptr<pkg::TPackageUTX> Package;
};

// The export's directory chooser: a typed name that does not exist yet is
// accepted here and created by the caller after asking.
class TExportDirectoryDialog : public QFileDialog {
public:
    TExportDirectoryDialog(QWidget *parent, const QString &start)
        : QFileDialog(parent, QStringLiteral("Select export directory"), start) {
        setObjectName(QStringLiteral("ExportDirectoryDialog"));
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly, true);
        setAcceptMode(QFileDialog::AcceptOpen);
    }

    void accept() override {
        const QStringList chosen = selectedFiles();
        if (!chosen.isEmpty() && !QFileInfo::exists(chosen.first())) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

} // namespace

// ---------------------------------------------------------------------------
// TDrawGrid

TDrawGrid::TDrawGrid(QWidget *parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void TDrawGrid::SetColCount(int count) {
    ColCount_ = std::max(0, count);
    UpdateScrollBar();
    viewport()->update();
}

void TDrawGrid::SetRowCount(int count) {
    RowCount_ = std::max(0, count);
    UpdateScrollBar();
    viewport()->update();
}

void TDrawGrid::SetDefaultColWidth(int width) {
    ColWidth_ = std::max(0, width);
    UpdateScrollBar();
    viewport()->update();
}

void TDrawGrid::SetDefaultRowHeight(int height) {
    RowHeight_ = std::max(0, height);
    UpdateScrollBar();
    viewport()->update();
}

void TDrawGrid::SetGridLineWidth(int width) {
    LineWidth_ = std::max(0, width);
    UpdateScrollBar();
    viewport()->update();
}

void TDrawGrid::SetSelection(const TGridRect &selection) {
    Selection_ = selection;
    AnchorCol_ = selection.Left;
    AnchorRow_ = selection.Top;
    CurrentCol_ = selection.Right;
    CurrentRow_ = selection.Bottom;
    viewport()->update();
}

QRect TDrawGrid::SelectionRect() const {
    return QRect(QPoint(Selection_.Left, Selection_.Top), QPoint(Selection_.Right, Selection_.Bottom));
}

void TDrawGrid::SetSelectionRect(const QRect &rect) {
    SetSelection({rect.left(), rect.top(), rect.right(), rect.bottom()});
}

int TDrawGrid::LayoutWidth() const { return contentsRect().width(); }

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
    Selection_ = {std::min(anchorCol, col), std::min(anchorRow, row), std::max(anchorCol, col),
                  std::max(anchorRow, row)};
    CurrentCol_ = col;
    CurrentRow_ = row;
    viewport()->update();
}

void TDrawGrid::mousePressEvent(QMouseEvent *event) {
    const QPoint point = event->position().toPoint();
    emit MouseDown(event->button(), point);
    if (event->button() != Qt::LeftButton) return;
    int col, row;
    if (!MouseToCell(point, col, row)) return;
    if (event->modifiers() & Qt::ShiftModifier && AnchorCol_ >= 0) {
        SelectRange(AnchorCol_, AnchorRow_, col, row);
    } else {
        AnchorCol_ = col;
        AnchorRow_ = row;
        SelectRange(col, row, col, row);
    }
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

void TDrawGrid::keyPressEvent(QKeyEvent *event) {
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
    if (event->modifiers() & Qt::ShiftModifier && AnchorCol_ >= 0) {
        SelectRange(AnchorCol_, AnchorRow_, col, row);
    } else {
        AnchorCol_ = col;
        AnchorRow_ = row;
        SelectRange(col, row, col, row);
    }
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

// ---------------------------------------------------------------------------
// TListBoxPackages

TListBoxPackages::TListBoxPackages(QWidget *parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::MultiSelection);
    setUniformItemSizes(true);
    setItemDelegate(new TPackageRowDelegate(this));
    setMinimumWidth(112);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

pkg::TPackageUTX *TListBoxPackages::PackageAt(int row) const {
    auto *entry = static_cast<TPackageItem *>(item(row));
    return entry ? entry->Package.get() : nullptr;
}

void TListBoxPackages::AddPackage(std::unique_ptr<pkg::TPackageUTX> package, const QString &fullPath,
                                  const QString &fileName) {
    addItem(new TPackageItem(std::move(package), fullPath, fileName));
}

int TListBoxPackages::SelCount() const { return static_cast<int>(selectedItems().size()); }

void TListBoxPackages::mousePressEvent(QMouseEvent *event) {
    emit MouseDown(event->button(), event->position().toPoint());
    // The right button opens the package menu and leaves the selection alone.
    if (event->button() == Qt::RightButton) return;
    QListWidget::mousePressEvent(event);
}

// ---------------------------------------------------------------------------
// TForm_Swatchery: creation and lifecycle

TForm_Swatchery::TForm_Swatchery(QMdiArea *area) : QMdiSubWindow(area) {
    setObjectName(QStringLiteral("Form_Swatchery"));
    setWindowTitle(QStringLiteral("Package Browser"));
    setAcceptDrops(true);

    Body = new QWidget(this);
    Body->setObjectName(QStringLiteral("Body"));
    Body->setFont(WindowFont(Body->font()));
    Body->setAttribute(Qt::WA_AlwaysShowToolTips, true);
    createActions();
    createPanel();
    createPages();
    createPopups();

    Splitter = new QSplitter(Qt::Horizontal, Body);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setHandleWidth(3);
    Splitter->setChildrenCollapsible(false);
    Splitter->addWidget(Panel_Packages);
    Splitter->addWidget(PageControl);
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({114, 600});
    connect(Splitter, &QSplitter::splitterMoved, this, &TForm_Swatchery::onMovedSplitter);

    auto *layout = new QHBoxLayout(Body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter);
    setWidget(Body);

    onCreate();
}

TForm_Swatchery::~TForm_Swatchery() = default;

void TForm_Swatchery::createActions() {
    struct TActionText {
        QAction *TForm_Swatchery::*Field;
        const char *Name;
        const char *Caption;
        const char *Hint;
        void (TForm_Swatchery::*Handler)();
    };
    const TActionText actions[] = {
        {&TForm_Swatchery::Action_UpdatePackageList, "Action_UpdatePackageList", "&Update Package List",
         "Open directory...", &TForm_Swatchery::onExecuteAction_UpdatePackageList},
        {&TForm_Swatchery::Action_SelectAll, "Action_SelectAll", "Select &All", "Select all packages",
         &TForm_Swatchery::onExecuteAction_SelectAll},
        {&TForm_Swatchery::Action_DeselectAll, "Action_DeselectAll", "&Deselect all packages",
         "Deselect all packages", &TForm_Swatchery::onExecuteAction_DeselectAll},
        {&TForm_Swatchery::Action_ShowPrefs, "Action_ShowPrefs", "&Preferences...", "Preferences...",
         &TForm_Swatchery::onExecuteAction_ShowPrefs},
        {&TForm_Swatchery::Action_ExportPackage, "Action_ExportPackage", "Export this &package...", nullptr,
         &TForm_Swatchery::onExecuteAction_ExportPackage},
        {&TForm_Swatchery::Action_ExportPackages, "Action_ExportPackages", "&Export selected packages...", nullptr,
         &TForm_Swatchery::onExecuteAction_ExportPackages},
        {&TForm_Swatchery::Action_DeselectOthers, "Action_DeselectOthers", "Deselect all others",
         "Deselect all packages", &TForm_Swatchery::onExecuteAction_DeselectOthers},
        {&TForm_Swatchery::Action_ExportTexture, "Action_ExportTexture", "Export this texture...", nullptr,
         &TForm_Swatchery::onExecuteAction_ExportTexture},
        {&TForm_Swatchery::Action_ExportTextures, "Action_ExportTextures", "&Export selected textures...", nullptr,
         &TForm_Swatchery::onExecuteAction_ExportTextures},
    };
    for (const TActionText &text : actions) {
        auto *action = new QAction(QString::fromLatin1(text.Caption), this);
        action->setObjectName(QString::fromLatin1(text.Name));
        if (text.Hint) {
            action->setToolTip(QString::fromLatin1(text.Hint));
            action->setStatusTip(QString::fromLatin1(text.Hint));
        }
        connect(action, &QAction::triggered, this, text.Handler);
        this->*text.Field = action;
    }
}

void TForm_Swatchery::createPanel() {
    Panel_Packages = new QFrame(Body);
    Panel_Packages->setObjectName(QStringLiteral("Panel_Packages"));
    Panel_Packages->setFrameShape(QFrame::Panel);
    Panel_Packages->setFrameShadow(QFrame::Sunken);
    Panel_Packages->setMinimumWidth(114);

    ToolBar_Packages = new QToolBar(Panel_Packages);
    ToolBar_Packages->setObjectName(QStringLiteral("ToolBar_Packages"));
    ToolBar_Packages->setFixedHeight(26);
    ToolBar_Packages->setIconSize(QSize(16, 16));
    ToolBar_Packages->setMovable(false);
    ToolBar_Packages->setContentsMargins(2, 0, 0, 0);
    ToolBar_Packages->setStyleSheet(QStringLiteral("QToolBar { border: 0px; spacing: 0px; padding: 0px; }"));
    auto addButton = [this](QToolButton *&button, const char *name, QAction *action, int icon) {
        action->setIcon(ButtonIcon(icon));
        button = new QToolButton(ToolBar_Packages);
        button->setObjectName(QString::fromLatin1(name));
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        button->setFixedSize(23, 22);
        ToolBar_Packages->addWidget(button);
    };
    auto addSeparator = [this] {
        auto *gap = new QWidget(ToolBar_Packages);
        gap->setFixedWidth(8);
        ToolBar_Packages->addWidget(gap);
    };
    addButton(ToolButton_UpdateDirectory, "ToolButton_UpdateDirectory", Action_UpdatePackageList, 0);
    addSeparator();
    addButton(ToolButton_SelectAll, "ToolButton_SelectAll", Action_SelectAll, 3);
    addButton(ToolButton_DeselectAll, "ToolButton_DeselectAll", Action_DeselectAll, 2);
    addSeparator();
    addButton(ToolButton_ShowPrefs, "ToolButton_ShowPrefs", Action_ShowPrefs, 1);

    ListBox_Packages = new TListBoxPackages(Panel_Packages);
    ListBox_Packages->setObjectName(QStringLiteral("ListBox_Packages"));
    connect(ListBox_Packages, &QListWidget::itemSelectionChanged, this, &TForm_Swatchery::onClick_ListBoxPackages);
    connect(ListBox_Packages, &TListBoxPackages::MouseDown, this, &TForm_Swatchery::onMouseDown_ListBoxPackages);

    auto *layout = new QVBoxLayout(Panel_Packages);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(ToolBar_Packages);
    layout->addWidget(ListBox_Packages);
}

void TForm_Swatchery::createPages() {
    PageControl = new QTabWidget(Body);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setTabPosition(QTabWidget::East);

    TabSheet_Textures = new QWidget;
    TabSheet_Textures->setObjectName(QStringLiteral("TabSheet_Textures"));
    DrawGrid_Thumbnails = new TDrawGrid(TabSheet_Textures);
    DrawGrid_Thumbnails->setObjectName(QStringLiteral("DrawGrid_Thumbnails"));
    DrawGrid_Thumbnails->setMinimumSize(160, 144);
    DrawGrid_Thumbnails->SetDefaultColWidth(kColumnWidth);
    DrawGrid_Thumbnails->SetFontColor(Qt::white);
    DrawGrid_Thumbnails->SetDrawCellHandler([this](QPainter &painter, int col, int row, const QRect &cell) {
        onDrawCellDrawGrid_Thumbnails(painter, col, row, cell);
    });
    connect(DrawGrid_Thumbnails, &TDrawGrid::MouseDown, this, &TForm_Swatchery::onMouseDownDrawGrid_Thumbnails);
    connect(DrawGrid_Thumbnails, &TDrawGrid::Resized, this, &TForm_Swatchery::onResize);
    auto *texturesLayout = new QVBoxLayout(TabSheet_Textures);
    texturesLayout->setContentsMargins(0, 0, 0, 0);
    texturesLayout->addWidget(DrawGrid_Thumbnails);

    TabSheet_Sounds = new QWidget;
    TabSheet_Sounds->setObjectName(QStringLiteral("TabSheet_Sounds"));
    ListView = new QListView(TabSheet_Sounds);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setIconSize(QSize(32, 32));
    auto *soundsLayout = new QVBoxLayout(TabSheet_Sounds);
    soundsLayout->setContentsMargins(0, 0, 0, 0);
    soundsLayout->addWidget(ListView);

    PageControl->addTab(TabSheet_Textures, QStringLiteral("Textures"));
    PageControl->addTab(TabSheet_Sounds, QStringLiteral("Sounds"));
    PageControl->setCurrentWidget(TabSheet_Sounds);
}

void TForm_Swatchery::createPopups() {
    auto addItem = [this](QMenu *menu, QAction *&item, const char *name, QAction *action) {
        item = menu->addAction(action->text());
        item->setObjectName(QString::fromLatin1(name));
        connect(item, &QAction::triggered, action, &QAction::trigger);
    };
    PopupMenu_Packages = new QMenu(this);
    PopupMenu_Packages->setObjectName(QStringLiteral("PopupMenu_Packages"));
    addItem(PopupMenu_Packages, MenuItem_ExportPackage, "MenuItem_ExportPackage", Action_ExportPackage);
    addItem(PopupMenu_Packages, MenuItem_ExportSelected, "MenuItem_ExportSelected", Action_ExportPackages);
    addItem(PopupMenu_Packages, MenuItem_DeselectOthers, "MenuItem_DeselectOthers", Action_DeselectOthers);
    connect(PopupMenu_Packages, &QMenu::aboutToShow, this, &TForm_Swatchery::onPopupPopupMenu_Packages);

    PopupMenu_Thumbnails = new QMenu(this);
    PopupMenu_Thumbnails->setObjectName(QStringLiteral("PopupMenu_Thumbnails"));
    addItem(PopupMenu_Thumbnails, MenuItem_ExportTexture, "MenuItem_ExportTexture", Action_ExportTexture);
    addItem(PopupMenu_Thumbnails, MenuItem_ExportTextures, "MenuItem_ExportTextures", Action_ExportTextures);
}

void TForm_Swatchery::onCreate() {
    TextureTotal_ = 0;
    DrawGrid_Thumbnails->SetDefaultColWidth(kColumnWidth);
    DrawGrid_Thumbnails->SetFontColor(QColor(kFontColour));
    RebuildGrid(true);
    // Dropped files: accepted in the constructor (setAcceptDrops).
}

void TForm_Swatchery::SetCompanions(TForm_SwatcheryFileformat *fileFormat, TForm_SwatcheryPrefs *prefs,
                                    TForm_OpenPackagesDialog *openPackages) {
    Form_SwatcheryFileformat = fileFormat;
    Form_SwatcheryPrefs = prefs;
    Form_OpenPackagesDialog = openPackages;
}

void TForm_Swatchery::ShowAsChildOf(QMdiArea *area) {
    // Sized like a new MDI child the system places: most of the area.
    QSize size(760, 540);
    if (area) {
        const QSize room = area->viewport()->size();
        if (room.width() > 200 && room.height() > 150)
            size = QSize(std::max(room.width() * 3 / 4, 480), std::max(room.height() * 3 / 4, 360))
                       .boundedTo(room);
        area->addSubWindow(this);
    }
    resize(size);
    show();
    if (area) area->setActiveSubWindow(this);
}

void TForm_Swatchery::closeEvent(QCloseEvent *event) {
    // Closing only asks the host for a release; the windows go when the
    // host's amRelease arrives on its next tick.
    TPluginInfo *info = swatchery::PluginInfo();
    if (info && info->Callback) {
        info->PluginMessage->Kind = amRelease;
        info->Callback(info);
    }
    event->ignore();
}

void TForm_Swatchery::RunCommand(const std::function<void()> &command) {
    try {
        command();
    } catch (const std::exception &error) {
        // Qt does not carry exceptions through its event dispatch, so the
        // line the host writes for errors nothing caught is sent from here.
        swatchery::LogLine(std::string("(Exception) ") + error.what());
    }
}

// ---------------------------------------------------------------------------
// Package list

pkg::TPackageUTX *TForm_Swatchery::FindPackage(const QString &path) const {
    for (int row = 0; row < ListBox_Packages->count(); ++row) {
        if (ListBox_Packages->item(row)->data(Qt::UserRole).toString() == path) return ListBox_Packages->PackageAt(row);
    }
    return nullptr;
}

bool TForm_Swatchery::LoadPackage(const QString &path, bool select) {
    if (FindPackage(path)) return true;
    auto package = std::make_unique<pkg::TPackageUTX>(PathBytes(path));
    if (!package->Load_Header()) {
        swatchery::Warning("failed to load package " + package->FileName + " (" + package->ErrorText + ")");
        return false;
    }
    // Listing reads the file again; until then it need not stay open.
    package->Stream_Close();
    const QString fileName = PathText(package->FileName);
    ListBox_Packages->AddPackage(std::move(package), path, fileName);
    if (select) {
        const QSignalBlocker quiet(ListBox_Packages);
        ListBox_Packages->item(ListBox_Packages->count() - 1)->setSelected(true);
    }
    return true;
}

void TForm_Swatchery::ScanDirectory() {
    RunCommand([this] {
        CurrentDirectory_ = Form_OpenPackagesDialog->Directory();
        QDir::setCurrent(CurrentDirectory_);
        {
            const QSignalBlocker quiet(ListBox_Packages);
            ListBox_Packages->clear(); // rows own their packages: files close here
        }

        // The scanned folder first, then (when asked) its subfolders, depth
        // first by name; within a folder the patterns in order, the entries
        // in the order the file system gives them.
        const QStringList patterns = Form_OpenPackagesDialog->PackagePatterns();
        const bool descend = Form_OpenPackagesDialog->Subdirectories();
        QStringList paths;
        std::function<void(const QString &)> collect = [&](const QString &folder) {
            const QDir dir(folder);
            for (const QString &pattern : patterns) {
                const QStringList names = dir.entryList(QStringList{pattern},
                                                        QDir::AllEntries | QDir::Hidden | QDir::System |
                                                            QDir::NoDotAndDotDot,
                                                        QDir::Unsorted);
                for (const QString &name : names) paths << dir.filePath(name);
            }
            if (!descend) return;
            const QStringList subfolders =
                dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
            for (const QString &name : subfolders) collect(dir.filePath(name));
        };
        collect(CurrentDirectory_);

        const bool show = Form_SwatcheryPrefs->CheckBox_PackDirectoryShow->isChecked();
        {
            TProgressScope progress("Scanning " + PathBytes(CurrentDirectory_));
            for (int i = 0; i < paths.size(); ++i) {
                progress.Step("Loading", i + 1, static_cast<int>(paths.size()));
                LoadPackage(paths[i], show);
            }
            if (Form_OpenPackagesDialog->PreloadData()) {
                const int count = ListBox_Packages->count();
                TWaitCursor wait;
                for (int row = 0; row < count; ++row) {
                    progress.Step("Listing", row + 1, count);
                    ListPackage(*ListBox_Packages->PackageAt(row));
                }
                RemoveEmptyPackages();
            }
        }
        if (show) onClick_ListBoxPackages();
    });
}

void TForm_Swatchery::ListPackage(pkg::TPackageUTX &package) {
    // Each stage runs once per package; later calls cost nothing.
    package.Load_Tables();
    package.List_Textures();
    package.List_Palettes();
}

void TForm_Swatchery::ListTextures() {
    TextureTotal_ = 0;
    const int selected = ListBox_Packages->SelCount();
    if (selected > 0) {
        TProgressScope progress("Listing textures");
        int handled = 0;
        for (int row = 0; row < ListBox_Packages->count() && handled < selected; ++row) {
            if (!ListBox_Packages->item(row)->isSelected()) continue;
            progress.Step("Listing", handled + 1, selected);
            pkg::TPackageUTX &package = *ListBox_Packages->PackageAt(row);
            {
                TWaitCursor wait;
                ListPackage(package);
            }
            TextureTotal_ += package.TextureCount;
            ++handled;
        }
    }
    RemoveEmptyPackages();
}

void TForm_Swatchery::RemoveEmptyPackages() {
    if (!Form_SwatcheryPrefs || !Form_SwatcheryPrefs->CheckBox_PackAutoRemove->isChecked()) return;
    // Only packages whose textures were listed are known to have none.
    const QSignalBlocker quiet(ListBox_Packages);
    for (int row = ListBox_Packages->count() - 1; row >= 0; --row) {
        const pkg::TPackageUTX *package = ListBox_Packages->PackageAt(row);
        if (package->TexturesListed && package->TextureCount == 0) delete ListBox_Packages->takeItem(row);
    }
    if (CurrentPackage_ >= ListBox_Packages->count()) CurrentPackage_ = -1;
}

void TForm_Swatchery::onClick_ListBoxPackages() {
    RunCommand([this] {
        ListTextures();
        RebuildGrid(true);
    });
}

void TForm_Swatchery::SelectRows(const std::function<bool(int row)> &selected) {
    {
        const QSignalBlocker quiet(ListBox_Packages);
        for (int row = 0; row < ListBox_Packages->count(); ++row)
            ListBox_Packages->item(row)->setSelected(selected(row));
    }
    ListBox_Packages->viewport()->update();
    onClick_ListBoxPackages();
}

void TForm_Swatchery::onExecuteAction_SelectAll() {
    SelectRows([](int) { return true; });
}

void TForm_Swatchery::onExecuteAction_DeselectAll() {
    SelectRows([](int) { return false; });
}

void TForm_Swatchery::onExecuteAction_DeselectOthers() {
    const int keep = CurrentPackage_;
    SelectRows([keep](int row) { return row == keep; });
}

void TForm_Swatchery::onExecuteAction_UpdatePackageList() {
    Form_OpenPackagesDialog->Execute([this] { ScanDirectory(); });
}

void TForm_Swatchery::onMouseDown_ListBoxPackages(Qt::MouseButton button, const QPoint &point) {
    if (button != Qt::RightButton) return;
    const QModelIndex index = ListBox_Packages->indexAt(point);
    CurrentPackage_ = index.isValid() ? index.row() : -1;
    PopupMenu_Packages->popup(ListBox_Packages->viewport()->mapToGlobal(point));
}

void TForm_Swatchery::onPopupPopupMenu_Packages() {
    const bool one = CurrentPackage_ >= 0;
    const bool several = ListBox_Packages->SelCount() > 1;
    MenuItem_ExportPackage->setEnabled(one);
    MenuItem_ExportSelected->setEnabled(several);
    MenuItem_DeselectOthers->setEnabled(one && several);
}

void TForm_Swatchery::dragEnterEvent(QDragEnterEvent *event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm_Swatchery::dropEvent(QDropEvent *event) {
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile()) paths << url.toLocalFile();
    }
    event->acceptProposedAction();
    onDropFiles(paths);
}

void TForm_Swatchery::onDropFiles(const QStringList &paths) {
    RunCommand([this, &paths] {
        const bool show = Form_SwatcheryPrefs->CheckBox_PackDragDropShow->isChecked();
        {
            TProgressScope progress("Opening dropped packages");
            for (int i = 0; i < paths.size(); ++i) {
                progress.Step("Loading", i + 1, static_cast<int>(paths.size()));
                LoadPackage(paths[i], show);
            }
        }
        if (show) onClick_ListBoxPackages();
    });
}

// ---------------------------------------------------------------------------
// Thumbnail grid

void TForm_Swatchery::RebuildGrid(bool force) {
    TDrawGrid *grid = DrawGrid_Thumbnails;
    grid->SetSelection(TGridRect{});
    const int cols = std::max(1, (grid->LayoutWidth() - kScrollBarRoom) / grid->DefaultColWidth());
    const int rows = (TextureTotal_ + cols - 1) / cols;
    if (!force && cols == grid->ColCount() && rows == grid->RowCount()) return;
    grid->SetGridLineWidth(rows == 0 ? 0 : 1);
    grid->SetDefaultRowHeight(rows == 0 ? 0 : kRowHeight);
    grid->setUpdatesEnabled(false);
    grid->SetColCount(cols);
    grid->SetRowCount(rows);
    grid->setUpdatesEnabled(true);
    grid->viewport()->update();
}

void TForm_Swatchery::onResize() { RebuildGrid(false); }

void TForm_Swatchery::onMovedSplitter() { RebuildGrid(false); }

bool TForm_Swatchery::TextureIndexOfCell(int col, int row, int &index) const {
    index = row * DrawGrid_Thumbnails->ColCount() + col;
    return index < TextureTotal_;
}

pkg::TPackageUTX *TForm_Swatchery::PackageOfTexture(int index, int &localIndex) const {
    localIndex = -1;
    if (index < 0) return nullptr;
    for (int row = 0; row < ListBox_Packages->count(); ++row) {
        if (!ListBox_Packages->item(row)->isSelected()) continue;
        pkg::TPackageUTX *package = ListBox_Packages->PackageAt(row);
        if (index < package->TextureCount) {
            localIndex = index;
            return package;
        }
        index -= package->TextureCount;
    }
    return nullptr;
}

bool TForm_Swatchery::CellInSelection(int col, int row) const {
    const TGridRect s = DrawGrid_Thumbnails->Selection();
    return s.Left <= col && col <= s.Right && s.Top <= row && row <= s.Bottom;
}

bool TForm_Swatchery::SelectionHasSeveralCells() const {
    const TGridRect s = DrawGrid_Thumbnails->Selection();
    return s.Right - s.Left > 0 || s.Bottom - s.Top > 0;
}

bool TForm_Swatchery::CellAtPoint(int x, int y, int &col, int &row) const {
    DrawGrid_Thumbnails->MouseToCell(QPoint(x, y), col, row);
    return col >= 0 && row >= 0 && row * DrawGrid_Thumbnails->ColCount() + col < TextureTotal_;
}

void TForm_Swatchery::onDrawCellDrawGrid_Thumbnails(QPainter &painter, int col, int row, const QRect &cell) {
    const int left = cell.left(), top = cell.top();
    const int right = cell.right() + 1, bottom = cell.bottom() + 1;
    int index = 0, local = 0;
    pkg::TPackageUTX *package = nullptr;
    if (TextureIndexOfCell(col, row, index)) package = PackageOfTexture(index, local);
    if (!package) {
        painter.fillRect(cell, QBrush(QColor(kEmptyHatch), Qt::DiagCrossPattern));
        return;
    }

    pkg::TBitmap bitmap;
    std::string caption;
    try {
        if (!package->Texture_Decode(local, bitmap)) return;
        caption = package->Texture_Caption(local);
    } catch (const std::exception &) {
        return; // an undecodable texture leaves its cell undrawn
    }
    const QImage picture = ImageOf(bitmap);
    if (picture.isNull()) return;

    const bool selected = CellInSelection(col, row);
    const QColor band = selected ? QColor(kSelectedBand) : DrawGrid_Thumbnails->Color();
    const QColor ink = selected ? DrawGrid_Thumbnails->Color() : DrawGrid_Thumbnails->FontColor();
    painter.setFont(DrawGrid_Thumbnails->font());
    painter.setPen(ink);

    const QRect header(left, top, right - left, kBandHeight);
    painter.fillRect(header, band);
    painter.drawText(QRect(left + 4, top + 1, right - left - 4, kBandHeight - 1), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("[%1]  %2").arg(index).arg(PathText(package->FileName)));

    const QRect area(left, top + kBandHeight, right - left, bottom - top - 2 * kBandHeight);
    painter.fillRect(area, DrawGrid_Thumbnails->Color());
    // Small textures grow with crisp texels. Large ones shrink by averaging
    // every texel under a pixel, in premultiplied colour so that transparent
    // texels add nothing: filtered sampling reads only 2 x 2 of them and
    // aliases (a 512 texture would show a quarter of its texels).
    const bool shrinking = picture.width() > area.width() || picture.height() > area.height();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (shrinking)
        painter.drawImage(area.topLeft(), picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                              .scaled(area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    else
        painter.drawImage(area, picture);

    const QRect footer(left, bottom - kBandHeight, right - left, kBandHeight);
    painter.fillRect(footer, band);
    painter.drawText(QRect(left + 4, bottom - 15, right - left - 4, kBandHeight - 1), Qt::AlignLeft | Qt::AlignTop,
                     NameText(caption));
}

void TForm_Swatchery::onMouseDownDrawGrid_Thumbnails(Qt::MouseButton button, const QPoint &point) {
    if (button != Qt::RightButton) return;
    int col, row;
    if (!CellAtPoint(point.x(), point.y(), col, row)) return;
    MenuItem_ExportTexture->setEnabled(CellInSelection(col, row));
    MenuItem_ExportTextures->setEnabled(SelectionHasSeveralCells());
    int index = 0;
    TextureIndexOfCell(col, row, index);
    CurrentTexture_ = index;
    PopupMenu_Thumbnails->popup(DrawGrid_Thumbnails->viewport()->mapToGlobal(point));
}

// ---------------------------------------------------------------------------
// Export commands and preferences

bool TForm_Swatchery::ChooseExportTarget(uint8_t &format) {
    switch (swatchery::ShowModal(*Form_SwatcheryFileformat)) {
    case ffcBmp: format = pkg::efBmp; break;
    case ffcPcx: format = pkg::efPcx; break;
    case ffcJpeg: format = pkg::efJpeg; break;
    case ffcPng: format = pkg::efPng; break;
    default: return false;
    }

    if (!ExportDirectory_.isEmpty() && !QFileInfo(ExportDirectory_).isDir()) ExportDirectory_.clear();
    QString start = ExportDirectory_;
    if (start.isEmpty()) {
        const QString preferred = Form_SwatcheryPrefs->Edit_ExportPath->text();
        if (!preferred.isEmpty() && QFileInfo(preferred).isDir()) start = preferred;
    }
    TExportDirectoryDialog chooser(this, start);
    if (swatchery::ShowModal(chooser) != QDialog::Accepted) return false;
    const QStringList chosen = chooser.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty()) return false;
    const QString directory = QDir::cleanPath(chosen.first());

    if (!QFileInfo(directory).isDir()) {
        QMessageBox ask(QMessageBox::Question, QStringLiteral("Confirm"),
                        QStringLiteral("The directory %1 does not exist. Create it?")
                            .arg(QDir::toNativeSeparators(directory)),
                        QMessageBox::Yes | QMessageBox::No, this);
        ask.setObjectName(QStringLiteral("MessageBox_CreateDirectory"));
        if (swatchery::ShowModal(ask) != QMessageBox::Yes) return false;
        if (!QDir().mkpath(directory))
            throw TCommandError("could not create directory " + PathBytes(directory));
    }
    ExportDirectory_ = directory;
    return true;
}

void TForm_Swatchery::ApplyExportSettings(pkg::TPackageUTX &package, uint8_t format) const {
    package.ExportFormat = format;
    package.JpegQuality = Form_SwatcheryPrefs->TrackBar->value();
}

void TForm_Swatchery::ExportOne(pkg::TPackageUTX &package, int32_t index) {
    if (package.Export_Texture(PathBytes(ExportDirectory_), index)) return;
    // A texture that does not decode is skipped; anything else was the
    // writing, and that ends the command.
    pkg::TBitmap probe;
    if (!package.Texture_Decode(index, probe)) return;
    throw TCommandError(package.ExportError.empty() ? "could not export texture " + package.Texture_Caption(index)
                                                    : package.ExportError);
}

void TForm_Swatchery::ExportTextureAt(int index, uint8_t format, int &done, int total) {
    int local = 0;
    pkg::TPackageUTX *package = PackageOfTexture(index, local);
    if (!package) return;
    ApplyExportSettings(*package, format);
    swatchery::SendProgress("Exporting " + std::to_string(++done) + " of " + std::to_string(total));
    ExportOne(*package, local);
}

void TForm_Swatchery::onExecuteAction_ExportTexture() {
    RunCommand([this] {
        uint8_t format = 0;
        if (!ChooseExportTarget(format)) return;
        TProgressScope progress("Exporting textures");
        int done = 0;
        ExportTextureAt(CurrentTexture_, format, done, 1);
    });
}

void TForm_Swatchery::onExecuteAction_ExportTextures() {
    RunCommand([this] {
        uint8_t format = 0;
        if (!ChooseExportTarget(format)) return;
        // Column by column from the left, top to bottom within a column.
        const TGridRect s = DrawGrid_Thumbnails->Selection();
        const int cols = DrawGrid_Thumbnails->ColCount();
        std::vector<int> indexes;
        for (int col = s.Left; col <= s.Right; ++col) {
            for (int row = s.Top; row <= s.Bottom; ++row) {
                const int index = row * cols + col;
                if (index >= 0 && index < TextureTotal_) indexes.push_back(index);
            }
        }
        TProgressScope progress("Exporting textures");
        int done = 0;
        for (int index : indexes) ExportTextureAt(index, format, done, static_cast<int>(indexes.size()));
    });
}

void TForm_Swatchery::onExecuteAction_ExportPackage() {
    RunCommand([this] {
        if (CurrentPackage_ < 0 || CurrentPackage_ >= ListBox_Packages->count()) return;
        uint8_t format = 0;
        if (!ChooseExportTarget(format)) return;
        pkg::TPackageUTX &package = *ListBox_Packages->PackageAt(CurrentPackage_);
        {
            TWaitCursor wait;
            ListPackage(package); // a row never selected has not been listed yet
        }
        TProgressScope progress("Exporting textures");
        int done = 0;
        ApplyExportSettings(package, format);
        for (int32_t i = 0; i < package.TextureCount; ++i) {
            progress.Step("Exporting", ++done, package.TextureCount);
            ExportOne(package, i);
        }
    });
}

void TForm_Swatchery::onExecuteAction_ExportPackages() {
    RunCommand([this] {
        uint8_t format = 0;
        if (!ChooseExportTarget(format)) return;
        std::vector<pkg::TPackageUTX *> packages;
        int total = 0;
        for (int row = 0; row < ListBox_Packages->count(); ++row) {
            if (!ListBox_Packages->item(row)->isSelected()) continue;
            packages.push_back(ListBox_Packages->PackageAt(row));
            total += packages.back()->TextureCount;
        }
        TProgressScope progress("Exporting textures");
        int done = 0;
        for (pkg::TPackageUTX *package : packages) {
            ApplyExportSettings(*package, format);
            for (int32_t i = 0; i < package->TextureCount; ++i) {
                progress.Step("Exporting", ++done, total);
                ExportOne(*package, i);
            }
        }
    });
}

void TForm_Swatchery::onExecuteAction_ShowPrefs() { swatchery::ShowModal(*Form_SwatcheryPrefs); }
