// The browser window: package list, thumbnail grid and the export commands.
#ifndef CORVANE_BROWSER_PLUGIN_SWATCHERY_FORM_H
#define CORVANE_BROWSER_PLUGIN_SWATCHERY_FORM_H

#include <QAbstractScrollArea>
#include <QColor>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QFrame;
class QListView;
class QMdiArea;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class TForm_OpenPackagesDialog;
class TForm_SwatcheryFileformat;
class TForm_SwatcheryPrefs;
namespace pkg {
class TPackageUTX;
}

// A rectangle of grid cells; -1 at both corners is no selection.
struct TGridRect {
    int Left = -1;
    int Top = -1;
    int Right = -1;
    int Bottom = -1;
};

// A grid of equal owner-drawn cells with a vertical scroll bar and a
// rectangular cell selection (click, drag, Shift with the arrow keys).
class TDrawGrid : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(int ColCount READ ColCount)
    Q_PROPERTY(int RowCount READ RowCount)
    Q_PROPERTY(int DefaultColWidth READ DefaultColWidth)
    Q_PROPERTY(int DefaultRowHeight READ DefaultRowHeight)
    Q_PROPERTY(int GridLineWidth READ GridLineWidth)
    // Left, Top, Right, Bottom as corners of a QRect (both inclusive).
    Q_PROPERTY(QRect Selection READ SelectionRect WRITE SetSelectionRect)
public:
    using DrawCellHandler = std::function<void(QPainter &, int col, int row, const QRect &cell)>;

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

    TGridRect Selection() const { return Selection_; }
    void SetSelection(const TGridRect &selection);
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

    void SetDrawCellHandler(DrawCellHandler handler) { DrawCell_ = std::move(handler); }

signals:
    void MouseDown(Qt::MouseButton button, const QPoint &point);
    void Resized();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int ColPitch() const { return ColWidth_ + LineWidth_; }
    int RowPitch() const { return RowHeight_ + LineWidth_; }
    void UpdateScrollBar();
    void SelectRange(int anchorCol, int anchorRow, int col, int row);

    int ColCount_ = 0;
    int RowCount_ = 0;
    int ColWidth_ = 64;
    int RowHeight_ = 160;
    int LineWidth_ = 1;
    QColor FontColor_ = Qt::white;
    TGridRect Selection_;
    int AnchorCol_ = -1, AnchorRow_ = -1; // fixed corner of a drag or Shift range
    int CurrentCol_ = -1, CurrentRow_ = -1;
    bool Dragging_ = false;
    QSize LastSize_;
    DrawCellHandler DrawCell_;
};

// The package list: one owner-drawn row per package, several rows selected
// at once, a click toggles a row. Each row owns its package.
class TListBoxPackages : public QListWidget {
    Q_OBJECT
public:
    explicit TListBoxPackages(QWidget *parent = nullptr);

    pkg::TPackageUTX *PackageAt(int row) const;
    // Appends a row that takes ownership of package.
    void AddPackage(std::unique_ptr<pkg::TPackageUTX> package, const QString &fullPath, const QString &fileName);
    int SelCount() const;

signals:
    // Any press; the handler checks the button itself.
    void MouseDown(Qt::MouseButton button, const QPoint &point);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

class TForm_Swatchery : public QMdiSubWindow {
    Q_OBJECT
    Q_PROPERTY(int TextureTotal READ TextureTotal)
    Q_PROPERTY(QString CurrentDirectory READ CurrentDirectory)
    Q_PROPERTY(int CurrentPackage READ CurrentPackage WRITE SetCurrentPackage)
    Q_PROPERTY(int CurrentTexture READ CurrentTexture WRITE SetCurrentTexture)
    Q_PROPERTY(QString ExportDirectory READ ExportDirectory WRITE SetExportDirectory)
public:
    explicit TForm_Swatchery(QMdiArea *area);
    ~TForm_Swatchery() override;

    void SetCompanions(TForm_SwatcheryFileformat *fileFormat, TForm_SwatcheryPrefs *prefs,
                       TForm_OpenPackagesDialog *openPackages);
    // Joins the host's MDI area (or stands alone without one) and shows.
    void ShowAsChildOf(QMdiArea *area);

    int TextureTotal() const { return TextureTotal_; }
    QString CurrentDirectory() const { return CurrentDirectory_; }
    int CurrentPackage() const { return CurrentPackage_; }
    void SetCurrentPackage(int row) { CurrentPackage_ = row; }
    int CurrentTexture() const { return CurrentTexture_; }
    void SetCurrentTexture(int index) { CurrentTexture_ = index; }
    QString ExportDirectory() const { return ExportDirectory_; }
    void SetExportDirectory(const QString &directory) { ExportDirectory_ = directory; }

    // Package list.
    bool LoadPackage(const QString &path, bool select);
    pkg::TPackageUTX *FindPackage(const QString &path) const;
    void ScanDirectory();
    void ListTextures();

    // Thumbnail grid.
    void RebuildGrid(bool force);
    bool TextureIndexOfCell(int col, int row, int &index) const;
    pkg::TPackageUTX *PackageOfTexture(int index, int &localIndex) const;
    bool CellInSelection(int col, int row) const;
    bool SelectionHasSeveralCells() const;
    bool CellAtPoint(int x, int y, int &col, int &row) const;

    // Export: format code and confirmed ExportDirectory, or false.
    bool ChooseExportTarget(uint8_t &format);

    // Components, named as their Qt objects.
    QWidget *Body = nullptr;
    QFrame *Panel_Packages = nullptr;
    QToolBar *ToolBar_Packages = nullptr;
    QToolButton *ToolButton_UpdateDirectory = nullptr;
    QToolButton *ToolButton_SelectAll = nullptr;
    QToolButton *ToolButton_DeselectAll = nullptr;
    QToolButton *ToolButton_ShowPrefs = nullptr;
    TListBoxPackages *ListBox_Packages = nullptr;
    QSplitter *Splitter = nullptr;
    QTabWidget *PageControl = nullptr;
    QWidget *TabSheet_Textures = nullptr;
    QWidget *TabSheet_Sounds = nullptr;
    TDrawGrid *DrawGrid_Thumbnails = nullptr;
    QListView *ListView = nullptr;
    QMenu *PopupMenu_Packages = nullptr;
    QMenu *PopupMenu_Thumbnails = nullptr;
    QAction *MenuItem_ExportPackage = nullptr;
    QAction *MenuItem_ExportSelected = nullptr;
    QAction *MenuItem_DeselectOthers = nullptr;
    QAction *MenuItem_ExportTexture = nullptr;
    QAction *MenuItem_ExportTextures = nullptr;
    QAction *Action_UpdatePackageList = nullptr;
    QAction *Action_SelectAll = nullptr;
    QAction *Action_DeselectAll = nullptr;
    QAction *Action_ShowPrefs = nullptr;
    QAction *Action_ExportPackage = nullptr;
    QAction *Action_ExportPackages = nullptr;
    QAction *Action_DeselectOthers = nullptr;
    QAction *Action_ExportTexture = nullptr;
    QAction *Action_ExportTextures = nullptr;

public slots:
    void onClick_ListBoxPackages();
    void onMouseDown_ListBoxPackages(Qt::MouseButton button, const QPoint &point);
    void onPopupPopupMenu_Packages();
    void onMouseDownDrawGrid_Thumbnails(Qt::MouseButton button, const QPoint &point);
    void onMovedSplitter();
    void onResize();
    void onDropFiles(const QStringList &paths);
    void onExecuteAction_UpdatePackageList();
    void onExecuteAction_SelectAll();
    void onExecuteAction_DeselectAll();
    void onExecuteAction_DeselectOthers();
    void onExecuteAction_ShowPrefs();
    void onExecuteAction_ExportTexture();
    void onExecuteAction_ExportTextures();
    void onExecuteAction_ExportPackage();
    void onExecuteAction_ExportPackages();

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void onCreate();
    void createActions();
    void createPanel();
    void createPages();
    void createPopups();
    void onDrawCellDrawGrid_Thumbnails(QPainter &painter, int col, int row, const QRect &cell);
    // Runs a command; an error raised inside ends it and is logged the way the
    // host logs errors nothing caught.
    void RunCommand(const std::function<void()> &command);
    void ListPackage(pkg::TPackageUTX &package);
    void RemoveEmptyPackages();
    void SelectRows(const std::function<bool(int row)> &selected);
    void ExportTextureAt(int index, uint8_t format, int &done, int total);
    void ExportOne(pkg::TPackageUTX &package, int32_t index);
    void ApplyExportSettings(pkg::TPackageUTX &package, uint8_t format) const;

    int TextureTotal_ = 0;
    QString CurrentDirectory_;
    int CurrentPackage_ = 0;
    int CurrentTexture_ = 0;
    QString ExportDirectory_;
    QPointer<TForm_SwatcheryFileformat> Form_SwatcheryFileformat;
    QPointer<TForm_SwatcheryPrefs> Form_SwatcheryPrefs;
    QPointer<TForm_OpenPackagesDialog> Form_OpenPackagesDialog;
};

#endif
