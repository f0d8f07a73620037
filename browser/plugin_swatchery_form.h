// The browser window: the package list on the left, the pages with the
// thumbnail grid on the right, and the commands between them. The export
// commands are defined in export_commands.cpp.
#ifndef CORVANE_BROWSER_PLUGIN_SWATCHERY_FORM_H
#define CORVANE_BROWSER_PLUGIN_SWATCHERY_FORM_H

#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "plugin_window.h"

class QAction;
class QPainter;
class TDrawGrid;
class TListBoxPackages;
class QFrame;
class QTreeView;
class SoundsPage;
class QMdiArea;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class TForm_OpenPackagesDialog;
class TForm_SwatcheryFileformat;
class TForm_SwatcheryPrefs;
class TTexturePreview;
namespace pkg {
class TPackageUTX;
}


// A close only asks the host for a release (corvane::PluginSubWindow).
class TForm_Swatchery : public corvane::PluginSubWindow {
    Q_OBJECT
    Q_PROPERTY(int TextureTotal READ TextureTotal)
    Q_PROPERTY(QString CurrentDirectory READ CurrentDirectory)
    Q_PROPERTY(int CurrentPackage READ CurrentPackage WRITE SetCurrentPackage)
    Q_PROPERTY(int CurrentTexture READ CurrentTexture WRITE SetCurrentTexture)
    Q_PROPERTY(QString ExportDirectory READ ExportDirectory WRITE SetExportDirectory)
public:
    explicit TForm_Swatchery(QMdiArea *area);
    ~TForm_Swatchery() override;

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
    // Export: the folder question alone (what: "Textures", "Sounds" for its
    // refusal); confirmed ExportDirectory, or false.
    bool ChooseExportDirectory(const QString &what);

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
    QTreeView *ListView = nullptr; // the Sounds page's details view
    SoundsPage *Sounds = nullptr;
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
    void onClick_ListBox_Packages();
    void onMouseDown_ListBox_Packages(Qt::MouseButton button, const QPoint &point);
    void onPopupPopupMenu_Packages();
    void onMouseDownDrawGrid_Thumbnails(Qt::MouseButton button, const QPoint &point);
    // Double-click or Enter on a thumbnail: the texture in the preview window.
    void onCellActivated_DrawGrid_Thumbnails(int col, int row);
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
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void onCreate();
    void createActions();
    void createPanel();
    void createPages();
    void createPopups();
    void onDrawCellDrawGrid_Thumbnails(QPainter &painter, int col, int row, const QRect &cell);
    // Name, package, size, format and mip count of the texture in a cell
    // (rich text), or empty for a cell without one.
    QString CellToolTip(int col, int row) const;
    // The facts of a texture as lines: its name first.
    QStringList TextureFacts(pkg::TPackageUTX &package, int local) const;
    // Runs a command; an error raised inside ends it and is logged the way the
    // host logs errors nothing caught.
    void RunCommand(const std::function<void()> &command);
    // Lists a row's package; false, with a warning and the row marked
    // unusable, when its tables cannot be read.
    bool ListPackage(int row);
    void RemoveEmptyPackages();
    // Widens the package list to its longest name, up to a share of the window.
    void FitPackageList();
    int PackageListWidth() const;
    void SelectRows(const std::function<bool(int row)> &selected);
    // One texture to export: a package and the texture's index in it.
    struct TExportItem {
        pkg::TPackageUTX *Package;
        int32_t Index;
    };
    // The textures of the grid's selection, column by column from the left
    // and top to bottom within a column; cells without a texture left out.
    std::vector<TExportItem> SelectedTextures() const;
    // Writes items in format into ExportDirectory as one export command (one
    // pkg::ExportPlan: a folder of its own per package) and reports the
    // outcome in the status panel, the log and, when anything failed, a box.
    void ExportItems(const std::vector<TExportItem> &items, uint8_t format);

    int TextureTotal_ = 0;
    QString CurrentDirectory_;
    int CurrentPackage_ = 0;
    int CurrentTexture_ = 0;
    QString ExportDirectory_;
    bool SplitterPlaced_ = false; // by the user, now or in an earlier run
    QPointer<TForm_SwatcheryFileformat> Form_SwatcheryFileformat;
    QPointer<TForm_SwatcheryPrefs> Form_SwatcheryPrefs;
    QPointer<TForm_OpenPackagesDialog> Form_OpenPackagesDialog;
    QPointer<TTexturePreview> Form_TexturePreview; // made at the first preview
};

#endif
