// The browser window: the package list on the left, the pages with the
// thumbnail grid on the right, and the commands between them. The texture
// export is export_commands.h.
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

#include "export_commands.h"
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
struct EditedPackage;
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
    QString ExportDirectory() const { return Exports.Directory; }
    void SetExportDirectory(const QString &directory) { Exports.Directory = directory; }

    // Package list.
    bool LoadPackage(const QString &path, bool select);
    pkg::TPackageUTX *FindPackage(const QString &path) const;
    void ScanDirectory();
    void ListTextures();

    // Thumbnail grid.
    void RebuildGrid(bool force);
    bool TextureIndexOfCell(int col, int row, int &index) const;
    pkg::TPackageUTX *PackageOfTexture(int index, int &localIndex) const;
    // The list row and object name of the current texture; false when there is none.
    bool CurrentTextureRow(int &row, std::string &name) const;
    bool CellInSelection(int col, int row) const;
    bool SelectionHasSeveralCells() const;
    bool CellAtPoint(int x, int y, int &col, int &row) const;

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
    // Package editing (package_commands.cpp): one action per command, in the
    // package list's and the thumbnails' menus and as window shortcuts.
    QAction *Action_NewPackage = nullptr;
    QAction *Action_ImportImages = nullptr;
    QAction *Action_SavePackage = nullptr;
    QAction *Action_SavePackageAs = nullptr;
    QAction *Action_RemoveTexture = nullptr;
    QAction *Action_RenameTexture = nullptr;

public slots:
    void onClick_ListBox_Packages();
    void onMouseDown_ListBox_Packages(Qt::MouseButton button, const QPoint &point);
    void onPopupPopupMenu_Packages();
    void onMouseDownDrawGrid_Thumbnails(Qt::MouseButton button, const QPoint &point);
    // Double-click or Enter on a thumbnail: the texture in the preview window.
    void onCellActivated_DrawGrid_Thumbnails(int col, int row);
    void onMovedSplitter();
    void onResize();
    void onDropFiles(const QStringList &dropped);
    void onExecuteAction_UpdatePackageList();
    void onExecuteAction_SelectAll();
    void onExecuteAction_DeselectAll();
    void onExecuteAction_DeselectOthers();
    void onExecuteAction_ShowPrefs();
    void onExecuteAction_ExportTexture();
    void onExecuteAction_ExportTextures();
    void onExecuteAction_ExportPackage();
    void onExecuteAction_ExportPackages();
    void onExecuteAction_NewPackage();
    void onExecuteAction_ImportImages();
    void onExecuteAction_SavePackage();
    void onExecuteAction_SavePackageAs();
    void onExecuteAction_RemoveTexture();
    void onExecuteAction_RenameTexture();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // With unsaved packages the close asks first, and Cancel keeps the window.
    void closeEvent(QCloseEvent *event) override;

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
    // The textures of the grid's selection, column by column from the left
    // and top to bottom within a column; cells without a texture left out.
    std::vector<TextureRef> SelectedTextures() const;

    // Package editing (package_commands.cpp).
    // The row the package commands act on: the only selected one, else -1.
    int EditTargetRow() const;
    // The row's edit, begun (the package read by the writer) on first use;
    // null, with the reason shown, for a package that cannot be edited.
    EditedPackage *EditOf(int row);
    // A new row for a package that was never saved; its row.
    int AddNewPackage(std::unique_ptr<EditedPackage> edit);
    // Adds picture files to the target row's package (a new one without a
    // target); all or none.
    void AddImages(const QStringList &files);
    // After a change or a save of the row's edit: the grid's reader, the
    // marks and the actions follow.
    void ShowEdit(int row);
    // Saves the row's edit where it was (asks where for a new package) or,
    // with askWhere, anywhere; false when it was not saved.
    bool SavePackageRow(int row, bool askWhere);
    // Asks Save / Discard / Cancel when packages have unsaved changes; false
    // for Cancel or a save that did not happen.
    bool SettleUnsavedPackages();
    void ShowEditProblem(const std::string &reason);
    // Enables the editing actions for the present selection and cell.
    void UpdateEditActions();
    void UpdateTitle();

    int TextureTotal_ = 0;
    QString CurrentDirectory_;
    int CurrentPackage_ = 0;
    int CurrentTexture_ = 0;
    TextureExports Exports;
    bool SplitterPlaced_ = false; // by the user, now or in an earlier run
    QPointer<TForm_SwatcheryFileformat> Form_SwatcheryFileformat;
    QPointer<TForm_SwatcheryPrefs> Form_SwatcheryPrefs;
    QPointer<TForm_OpenPackagesDialog> Form_OpenPackagesDialog;
    QPointer<TTexturePreview> Form_TexturePreview; // made at the first preview
};

#endif
