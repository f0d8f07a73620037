#include "plugin_swatchery_form.h"

#include "browser_text.h"
#include "button_icons.h"
#include "command_scopes.h"
#include "draw_grid.h"
#include "package_list.h"
#include "modal_seam.h"
#include "plugin_channel.h"
#include "plugin_swatchery_formfileformat.h"
#include "plugin_swatchery_formprefs.h"
#include "plugin_swatchery_formselector.h"
#include "sounds_page.h"
#include "texture_preview.h"
#include "package_scan.h"
#include "texture_facts.h"
#include "thumbnail_painter.h"

#include "regular_file.h"

#include "bitmap.h"
#include "image_input.h"
#include "include_utpackage_utx.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSlider>
#include <QTreeView>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QSettings>
#include <QSplitter>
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
constexpr int kScrollBarRoom = 16;
constexpr QRgb kFontColour = 0xEEEEEE;

QFont WindowFont(const QFont &base) {
    QFont font(base);
    font.setPixelSize(11);
    return font;
}

} // namespace

// ---------------------------------------------------------------------------
// TForm_Swatchery: creation and lifecycle

TForm_Swatchery::TForm_Swatchery(QMdiArea *area)
    : corvane::PluginSubWindow(area, "Form_Swatchery", QStringLiteral("Package Browser"), &corvane::plugin::requestRelease),
      Exports({this,
               [this] { return TForm_SwatcheryFileformat::formatOfResult(Form_SwatcheryFileformat->Execute()); },
               [this] { return Form_SwatcheryPrefs->Edit_ExportPath->text(); },
               [this] { return Form_SwatcheryPrefs->TrackBar->value(); }}) {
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
    // Room for typical package names ("CTF-Coret-FlagRun.unr"), or where the user
    // left the splitter last time.
    Splitter->setSizes({PackageListWidth(), 600});
    const QByteArray remembered = corvane::plugin::settings().value(QStringLiteral("splitter")).toByteArray();
    if (!remembered.isEmpty()) SplitterPlaced_ = Splitter->restoreState(remembered);
    connect(Splitter, &QSplitter::splitterMoved, this, &TForm_Swatchery::onMovedSplitter);

    auto *layout = new QHBoxLayout(Body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter);
    setWidget(Body);

    // The cells show the selected rows' textures: any change of the rows or
    // of their selection repaints every cell, also when the counts stay.
    QAbstractItemModel *rows = ListBox_Packages->model();
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(rows, signal, DrawGrid_Thumbnails, &TDrawGrid::InvalidateCells);
    connect(rows, &QAbstractItemModel::modelReset, DrawGrid_Thumbnails, &TDrawGrid::InvalidateCells);
    connect(ListBox_Packages->selectionModel(), &QItemSelectionModel::selectionChanged, DrawGrid_Thumbnails,
            &TDrawGrid::InvalidateCells);

    // The window's questions: its children, so they go with it.
    Form_SwatcheryFileformat = new TForm_SwatcheryFileformat(this);
    Form_SwatcheryPrefs = new TForm_SwatcheryPrefs(this);
    Form_OpenPackagesDialog = new TForm_OpenPackagesDialog(this);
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
        {&TForm_Swatchery::Action_NewPackage, "Action_NewPackage", "&New package", "New texture package (Ctrl+N)",
         &TForm_Swatchery::onExecuteAction_NewPackage},
        {&TForm_Swatchery::Action_ImportImages, "Action_ImportImages", "&Import images...",
         "Add pictures as textures to the selected package, or to a new one (Ctrl+I)",
         &TForm_Swatchery::onExecuteAction_ImportImages},
        {&TForm_Swatchery::Action_SavePackage, "Action_SavePackage", "&Save package", "Save the selected package (Ctrl+S)",
         &TForm_Swatchery::onExecuteAction_SavePackage},
        {&TForm_Swatchery::Action_SavePackageAs, "Action_SavePackageAs", "Save package &as...",
         "Save the selected package under another name (Ctrl+Shift+S)", &TForm_Swatchery::onExecuteAction_SavePackageAs},
        {&TForm_Swatchery::Action_RemoveTexture, "Action_RemoveTexture", "&Remove", "Remove the texture from its package",
         &TForm_Swatchery::onExecuteAction_RemoveTexture},
        {&TForm_Swatchery::Action_RenameTexture, "Action_RenameTexture", "Re&name...", "Give the texture another name",
         &TForm_Swatchery::onExecuteAction_RenameTexture},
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
    // The package commands are also keys of the whole window.
    const std::pair<QAction *, QKeySequence> keys[] = {
        {Action_NewPackage, QKeySequence(Qt::CTRL | Qt::Key_N)},
        {Action_ImportImages, QKeySequence(Qt::CTRL | Qt::Key_I)},
        {Action_SavePackage, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {Action_SavePackageAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
    };
    for (const auto &[action, key] : keys) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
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
        action->setIcon(buttonIcon(icon));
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
    connect(ListBox_Packages, &QListWidget::itemSelectionChanged, this, &TForm_Swatchery::onClick_ListBox_Packages);
    connect(ListBox_Packages, &TListBoxPackages::MouseDown, this, &TForm_Swatchery::onMouseDown_ListBox_Packages);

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
    DrawGrid_Thumbnails->SetCellToolTipHandler([this](int col, int row) { return CellToolTip(col, row); });
    connect(DrawGrid_Thumbnails, &TDrawGrid::MouseDown, this, &TForm_Swatchery::onMouseDownDrawGrid_Thumbnails);
    connect(DrawGrid_Thumbnails, &TDrawGrid::CellActivated, this,
            &TForm_Swatchery::onCellActivated_DrawGrid_Thumbnails);
    connect(DrawGrid_Thumbnails, &TDrawGrid::Resized, this, &TForm_Swatchery::onResize);
    auto *texturesLayout = new QVBoxLayout(TabSheet_Textures);
    texturesLayout->setContentsMargins(0, 0, 0, 0);
    texturesLayout->addWidget(DrawGrid_Thumbnails);

    TabSheet_Sounds = new QWidget;
    TabSheet_Sounds->setObjectName(QStringLiteral("TabSheet_Sounds"));
    SoundsPageHooks hooks;
    hooks.runCommand = [this](const std::function<void()> &command) { RunCommand(command); };
    hooks.chooseExportDirectory = [this](QString &directory) {
        return Exports.ChooseDirectory(QStringLiteral("Sounds"), directory);
    };
    Sounds = new SoundsPage(TabSheet_Sounds, ListBox_Packages, std::move(hooks));
    ListView = Sounds->ListView;

    PageControl->addTab(TabSheet_Textures, QStringLiteral("Textures"));
    PageControl->addTab(TabSheet_Sounds, QStringLiteral("Sounds"));
    // Textures is what a loaded package shows: first, and in front.
    PageControl->setCurrentWidget(TabSheet_Textures);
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
    PopupMenu_Packages->addSeparator();
    PopupMenu_Packages->addActions({Action_NewPackage, Action_ImportImages, Action_SavePackage, Action_SavePackageAs});
    connect(PopupMenu_Packages, &QMenu::aboutToShow, this, &TForm_Swatchery::onPopupPopupMenu_Packages);

    PopupMenu_Thumbnails = new QMenu(this);
    PopupMenu_Thumbnails->setObjectName(QStringLiteral("PopupMenu_Thumbnails"));
    addItem(PopupMenu_Thumbnails, MenuItem_ExportTexture, "MenuItem_ExportTexture", Action_ExportTexture);
    addItem(PopupMenu_Thumbnails, MenuItem_ExportTextures, "MenuItem_ExportTextures", Action_ExportTextures);
    PopupMenu_Thumbnails->addSeparator();
    PopupMenu_Thumbnails->addActions({Action_RenameTexture, Action_RemoveTexture});
}

void TForm_Swatchery::onCreate() {
    TextureTotal_ = 0;
    DrawGrid_Thumbnails->SetDefaultColWidth(kColumnWidth);
    DrawGrid_Thumbnails->SetFontColor(QColor(kFontColour));
    RebuildGrid(true);
    UpdateEditActions();
    // Dropped files: accepted in the constructor (setAcceptDrops).
}

void TForm_Swatchery::ShowAsChildOf(QMdiArea *area) {
    // Sized as every plug-in's window: most of the area.
    const QSize size = corvane::childWindowSize(area, QSize(760, 540));
    if (area) area->addSubWindow(this);
    resize(size);
    show();
    if (area) area->setActiveSubWindow(this);
}

void TForm_Swatchery::RunCommand(const std::function<void()> &command) {
    try {
        command();
    } catch (const std::exception &error) {
        // Qt does not carry exceptions through its event dispatch, so the
        // line the host writes for errors nothing caught is sent from here.
        corvane::plugin::log(std::string("(Exception) ") + error.what());
    }
}

// ---------------------------------------------------------------------------
// Package list

pkg::TPackageUTX *TForm_Swatchery::FindPackage(const QString &path) const {
    for (int row = 0; row < ListBox_Packages->count(); ++row) {
        if (ListBox_Packages->PathAt(row) == path) return ListBox_Packages->PackageAt(row);
    }
    return nullptr;
}

bool TForm_Swatchery::LoadPackage(const QString &path, bool select) {
    if (FindPackage(path)) return true;
    auto package = std::make_unique<pkg::TPackageUTX>(corvane::fileNameBytes(path));
    if (!package->Load_Header()) {
        corvane::plugin::warning("failed to load package " + package->FileName + " (" +
                           ReasonOr(package->ErrorText, "not a package file") + ")");
        return false;
    }
    // Listing reads the file again; until then it need not stay open.
    package->Stream_Close();
    const QString fileName = PathText(package->FileName);
    // Quiet: a row placed above selected ones moves them, which is no
    // change of the user's selection.
    const QSignalBlocker quiet(ListBox_Packages);
    QListWidgetItem *row = ListBox_Packages->AddPackage(std::move(package), path, fileName);
    if (select) row->setSelected(true);
    return true;
}

void TForm_Swatchery::ScanDirectory() {
    RunCommand([this] {
        CurrentDirectory_ = Form_OpenPackagesDialog->Directory();
        // The list is read afresh: packages edited and not saved are settled first.
        if (!SettleUnsavedPackages()) return;
        QDir::setCurrent(CurrentDirectory_);
        {
            const QSignalBlocker quiet(ListBox_Packages);
            ListBox_Packages->clear(); // rows own their packages: files close here
        }

        const QStringList paths = packageFilesIn(CurrentDirectory_, Form_OpenPackagesDialog->PackagePatterns(),
                                                 Form_OpenPackagesDialog->Subdirectories());

        const bool show = Form_SwatcheryPrefs->CheckBox_PackDirectoryShow->isChecked();
        {
            TProgressScope progress("Scanning " + corvane::fileNameBytes(CurrentDirectory_));
            for (int i = 0; i < paths.size(); ++i) {
                progress.Step("Loading", i + 1, static_cast<int>(paths.size()));
                // Folders, pipes and devices whose names match are passed by
                // without being opened: a named pipe would block the open.
                if (!corvane::isRegularFile(corvane::fileNameBytes(paths[i]))) {
                    corvane::plugin::warning("failed to load package " + corvane::fileNameBytes(QFileInfo(paths[i]).fileName()) +
                                       " (not a regular file)");
                    continue;
                }
                LoadPackage(paths[i], show);
            }
            if (Form_OpenPackagesDialog->PreloadData()) {
                const int count = ListBox_Packages->count();
                TWaitCursor wait;
                for (int row = 0; row < count; ++row) {
                    progress.Step("Listing", row + 1, count);
                    ListPackage(row);
                }
            }
        }
        if (Form_OpenPackagesDialog->PreloadData()) RemoveEmptyPackages();
        FitPackageList();
        if (show) onClick_ListBox_Packages();
    });
}

void TForm_Swatchery::FitPackageList() {
    // Only while the user has not placed the splitter, and never past 40%
    // of the window: longer names lose their middle (see the list's rows).
    if (SplitterPlaced_ || ListBox_Packages->count() == 0) return;
    const QFontMetrics metrics(ListBox_Packages->font());
    int widest = 0;
    for (int row = 0; row < ListBox_Packages->count(); ++row)
        widest = std::max(widest, metrics.horizontalAdvance(ListBox_Packages->item(row)->text()));
    const QList<int> sizes = Splitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    const int wanted = std::min(widest + 28, total * 2 / 5);
    if (wanted <= sizes.value(0)) return;
    Splitter->setSizes({wanted, total - wanted});
    RebuildGrid(false);
}

bool TForm_Swatchery::ListPackage(int row) {
    if (ListBox_Packages->IsFailed(row)) return false;
    pkg::TPackageUTX &package = *ListBox_Packages->PackageAt(row);
    // Each stage runs once per package; later calls cost nothing.
    if (package.Load_Tables() && package.List_Textures() && package.List_Palettes()) return true;
    // Unusable from now on: said once, deselected, not read again.
    const std::string reason = ReasonOr(package.ErrorText, "its tables do not read");
    corvane::plugin::warning("cannot read package " + package.FileName + " (" + reason + ")");
    const QSignalBlocker quiet(ListBox_Packages);
    ListBox_Packages->MarkFailed(row, corvane::screenText(reason));
    return false;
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
            ++handled;
            bool listed = false;
            {
                TWaitCursor wait;
                listed = ListPackage(row);
            }
            if (listed) TextureTotal_ += ListBox_Packages->PackageAt(row)->TextureCount;
        }
    }
    RemoveEmptyPackages();
}

void TForm_Swatchery::RemoveEmptyPackages() {
    if (!Form_SwatcheryPrefs || !Form_SwatcheryPrefs->CheckBox_PackAutoRemove->isChecked()) return;
    // Only packages whose textures were listed are known to have none. The
    // rows the user selected stay selected, whatever moves up.
    const QSignalBlocker quiet(ListBox_Packages);
    const QList<QListWidgetItem *> chosen = ListBox_Packages->selectedItems();
    std::vector<std::string> removed;
    for (int row = ListBox_Packages->count() - 1; row >= 0; --row) {
        pkg::TPackageUTX *package = ListBox_Packages->PackageAt(row);
        if (!package->TexturesListed || package->TextureCount != 0) continue;
        if (ListBox_Packages->EditAt(row)) continue; // being made or edited
        if (SoundsPage::HoldsSounds(*package)) continue; // shown on the Sounds page
        removed.insert(removed.begin(), package->FileName);
        delete ListBox_Packages->takeItem(row);
    }
    if (removed.empty()) return;
    ListBox_Packages->clearSelection();
    for (int row = 0; row < ListBox_Packages->count(); ++row)
        if (chosen.contains(ListBox_Packages->item(row))) ListBox_Packages->item(row)->setSelected(true);
    if (CurrentPackage_ >= ListBox_Packages->count()) CurrentPackage_ = -1;
    std::string names;
    for (const std::string &name : removed) {
        corvane::plugin::log("Package Browser: removed " + name + " from the list: it holds no textures");
        names += (names.empty() ? "" : ", ") + name;
    }
    corvane::plugin::status("Removed " + std::to_string(removed.size()) +
                          (removed.size() == 1 ? " package" : " packages") + " without textures: " + names);
}

void TForm_Swatchery::onClick_ListBox_Packages() {
    RunCommand([this] {
        ListTextures();
        RebuildGrid(true);
        Sounds->Refresh();
        UpdateEditActions();
    });
}

void TForm_Swatchery::SelectRows(const std::function<bool(int row)> &selected) {
    {
        const QSignalBlocker quiet(ListBox_Packages);
        for (int row = 0; row < ListBox_Packages->count(); ++row)
            ListBox_Packages->item(row)->setSelected(selected(row));
    }
    ListBox_Packages->viewport()->update();
    onClick_ListBox_Packages();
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

void TForm_Swatchery::onMouseDown_ListBox_Packages(Qt::MouseButton button, const QPoint &point) {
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
    UpdateEditActions();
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

void TForm_Swatchery::onDropFiles(const QStringList &dropped) {
    // Pictures become textures of the selected package (or a new one); the
    // other files are opened as packages.
    QStringList pictures, paths;
    for (const QString &path : dropped)
        (pkg::hasImageEnding(corvane::fileNameBytes(path)) ? pictures : paths) << path;
    if (!pictures.isEmpty()) AddImages(pictures);
    if (paths.isEmpty()) return;
    RunCommand([this, &paths] {
        const bool show = Form_SwatcheryPrefs->CheckBox_PackDragDropShow->isChecked();
        {
            TProgressScope progress("Opening dropped packages");
            for (int i = 0; i < paths.size(); ++i) {
                progress.Step("Loading", i + 1, static_cast<int>(paths.size()));
                LoadPackage(paths[i], show);
            }
        }
        FitPackageList();
        if (show) onClick_ListBox_Packages();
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

void TForm_Swatchery::onMovedSplitter() {
    SplitterPlaced_ = true;
    corvane::plugin::settings().setValue(QStringLiteral("splitter"), Splitter->saveState());
    RebuildGrid(false);
}

int TForm_Swatchery::PackageListWidth() const {
    return QFontMetrics(Body->font()).horizontalAdvance(QStringLiteral("CTF-Coret-FlagRun.unr")) + 28;
}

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

bool TForm_Swatchery::CellInSelection(int col, int row) const { return DrawGrid_Thumbnails->IsCellSelected(col, row); }

bool TForm_Swatchery::SelectionHasSeveralCells() const { return DrawGrid_Thumbnails->SelectedCellCount() > 1; }

bool TForm_Swatchery::CellAtPoint(int x, int y, int &col, int &row) const {
    DrawGrid_Thumbnails->MouseToCell(QPoint(x, y), col, row);
    return col >= 0 && row >= 0 && row * DrawGrid_Thumbnails->ColCount() + col < TextureTotal_;
}

void TForm_Swatchery::onDrawCellDrawGrid_Thumbnails(QPainter &painter, int col, int row, const QRect &cell) {
    int index = 0, local = 0;
    pkg::TPackageUTX *package = nullptr;
    if (TextureIndexOfCell(col, row, index)) package = PackageOfTexture(index, local);
    if (!package) {
        paintEmptyCell(painter, cell);
        return;
    }
    pkg::TBitmap bitmap;
    const TThumbnail thumbnail = thumbnailOf(*package, local, index, CellInSelection(col, row), bitmap);
    TThumbnailStyle style;
    style.Font = DrawGrid_Thumbnails->font();
    style.Background = DrawGrid_Thumbnails->Color();
    style.Ink = DrawGrid_Thumbnails->FontColor();
    paintThumbnail(painter, cell, thumbnail, style);
}

QString TForm_Swatchery::CellToolTip(int col, int row) const {
    int index = 0, local = 0;
    if (!TextureIndexOfCell(col, row, index)) return QString();
    pkg::TPackageUTX *package = PackageOfTexture(index, local);
    if (!package) return QString();
    return factsToolTip(textureFacts(*package, local));
}

void TForm_Swatchery::onCellActivated_DrawGrid_Thumbnails(int col, int row) {
    RunCommand([this, col, row] {
        int index = 0, local = 0;
        pkg::TPackageUTX *package = TextureIndexOfCell(col, row, index) ? PackageOfTexture(index, local) : nullptr;
        if (!package) return;
        const QStringList facts = textureFacts(*package, local);
        pkg::TBitmap bitmap;
        QImage picture;
        {
            TWaitCursor wait;
            if (package->Texture_Decode(local, bitmap)) picture = imageOfBitmap(bitmap);
        }
        if (picture.isNull()) {
            corvane::plugin::status(package->Texture_Caption(local) + " in " + package->FileName +
                                  " cannot be shown: it does not decode");
            return;
        }
        if (!Form_TexturePreview) Form_TexturePreview = new TTexturePreview(this);
        Form_TexturePreview->ShowTexture(picture, facts.front(), facts.mid(1).join(QStringLiteral("   \u00b7   ")));
    });
}

void TForm_Swatchery::onMouseDownDrawGrid_Thumbnails(Qt::MouseButton button, const QPoint &point) {
    if (button != Qt::RightButton) return;
    int col, row;
    if (!CellAtPoint(point.x(), point.y(), col, row)) return;
    int index = 0, local = 0;
    TextureIndexOfCell(col, row, index);
    // A cell counts only while a selected package holds its texture: after
    // a scan that selected nothing the grid keeps its size but no texture.
    if (!PackageOfTexture(index, local)) return;
    // A texture outside the selection becomes the selection, so the menu's
    // "Export this texture" is there for it at once.
    if (!CellInSelection(col, row)) DrawGrid_Thumbnails->SelectCell(col, row);
    MenuItem_ExportTexture->setEnabled(CellInSelection(col, row));
    MenuItem_ExportTextures->setEnabled(SelectionHasSeveralCells() && !SelectedTextures().empty());
    CurrentTexture_ = index;
    UpdateEditActions();
    PopupMenu_Thumbnails->popup(DrawGrid_Thumbnails->viewport()->mapToGlobal(point));
}

void TForm_Swatchery::onExecuteAction_ShowPrefs() { Form_SwatcheryPrefs->Execute(); }

// ---------------------------------------------------------------------------
// Texture export (export_commands.h)

std::vector<TextureRef> TForm_Swatchery::SelectedTextures() const {
    return TexturesInSelection(*DrawGrid_Thumbnails, TextureTotal_,
                               [this](int index, int &local) { return PackageOfTexture(index, local); });
}

void TForm_Swatchery::onExecuteAction_ExportTexture() {
    RunCommand([this] {
        int local = 0;
        pkg::TPackageUTX *package = PackageOfTexture(CurrentTexture_, local);
        Exports.Export(package ? std::vector<TextureRef>{{package, local}} : std::vector<TextureRef>{},
                       "that cell holds no texture");
    });
}

void TForm_Swatchery::onExecuteAction_ExportTextures() {
    RunCommand([this] { Exports.Export(SelectedTextures(), "no texture is selected"); });
}

void TForm_Swatchery::onExecuteAction_ExportPackage() {
    RunCommand([this] {
        if (CurrentPackage_ < 0 || CurrentPackage_ >= ListBox_Packages->count()) return;
        {
            TWaitCursor wait;
            ListPackage(CurrentPackage_); // a row never selected has not been listed yet
        }
        pkg::TPackageUTX *package = ListBox_Packages->PackageAt(CurrentPackage_);
        Exports.Export(TexturesOf({package}), package->FileName + " holds no textures");
    });
}

void TForm_Swatchery::onExecuteAction_ExportPackages() {
    RunCommand([this] {
        std::vector<pkg::TPackageUTX *> packages;
        for (int row = 0; row < ListBox_Packages->count(); ++row)
            if (ListBox_Packages->item(row)->isSelected()) packages.push_back(ListBox_Packages->PackageAt(row));
        Exports.Export(TexturesOf(packages), "the selected packages hold no textures");
    });
}
