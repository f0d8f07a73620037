#include "sounds_page.h"

#include "browser_text.h"
#include "qt_text.h"
#include "command_scopes.h"
#include "module_render.h"
#include "package_list.h"
#include "sound_icons.h"
#include "sound_player.h"
#include "sound_export_commands.h"
#include "modal_seam.h"
#include "plugin_channel.h"

#include "include_utpackage_utx.h"
#include "mp3_duration.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

enum Column { ColName, ColPackage, ColType, ColDuration, ColSize, ColumnCount };

// Roles of the name column's item: which listing and which item a row shows.
constexpr int kSortRole = Qt::UserRole;
constexpr int kListingRole = Qt::UserRole + 1;
constexpr int kItemRole = Qt::UserRole + 2;

QString SizeText(uint64_t bytes) {
    const QLocale c = QLocale::c();
    if (bytes < 1024) return QStringLiteral("%1 bytes").arg(bytes);
    if (bytes < 1024 * 1024) return c.toString(double(bytes) / 1024, 'f', 1) + QStringLiteral(" KB");
    return c.toString(double(bytes) / (1024 * 1024), 'f', 1) + QStringLiteral(" MB");
}

// "0:02.4", "3:07.0"; empty when unknown.
QString DurationText(double seconds) {
    if (seconds < 0) return QString();
    const int tenths = int(seconds * 10 + 0.5);
    return QStringLiteral("%1:%2.%3")
        .arg(tenths / 600)
        .arg((tenths / 10) % 60, 2, 10, QLatin1Char('0'))
        .arg(tenths % 10);
}

// The large icons' items: every one the size of the view's grid, whatever
// the length of the first name; the icon on top and the name below it on up
// to two lines, broken anywhere, losing its middle only beyond them.
class GridItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kLines = 2;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override {
        const auto *view = qobject_cast<const QListView *>(option.widget);
        return view != nullptr ? view->gridSize() - QSize(4, 4) : QSize(108, 72);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        painter->save();
        const QRect icon(item.rect.center().x() - item.decorationSize.width() / 2, item.rect.top() + 2,
                         item.decorationSize.width(), item.decorationSize.height());
        item.icon.paint(painter, icon, Qt::AlignCenter,
                        item.state & QStyle::State_Enabled ? QIcon::Normal : QIcon::Disabled);
        const QStringList lines = NameLines(item.text, item.fontMetrics, item.rect.width() - 4);
        const int lineHeight = item.fontMetrics.height();
        const QRect text(item.rect.left() + 2, icon.bottom() + 3, item.rect.width() - 4,
                         lineHeight * int(lines.size()));
        const bool selected = item.state & QStyle::State_Selected;
        if (selected) painter->fillRect(text, item.palette.highlight());
        painter->setFont(item.font);
        painter->setPen(selected ? item.palette.highlightedText().color() : item.palette.text().color());
        for (qsizetype k = 0; k < lines.size(); ++k)
            painter->drawText(QRect(text.left(), text.top() + int(k) * lineHeight, text.width(), lineHeight),
                              Qt::AlignHCenter | Qt::AlignVCenter, lines[k]);
        if (item.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(item.palette.text().color(), 1, Qt::DotLine));
            painter->drawRect(text.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }

private:
    // name broken into lines of at most width pixels, at most kLines of
    // them; what does not fit leaves the middle of the last line.
    static QStringList NameLines(const QString &name, const QFontMetrics &metrics, int width) {
        QStringList lines;
        QString rest = name;
        while (!rest.isEmpty() && lines.size() < kLines - 1 && metrics.horizontalAdvance(rest) > width) {
            qsizetype fit = 1;
            while (fit < rest.size() && metrics.horizontalAdvance(rest.left(fit + 1)) <= width) ++fit;
            lines << rest.left(fit);
            rest = rest.mid(fit);
        }
        if (!rest.isEmpty() || lines.isEmpty()) lines << metrics.elidedText(rest, Qt::ElideMiddle, width);
        return lines;
    }
};

// Seconds of an embedded file that its bytes tell (modules, MP3); -1 when unknown.
double SecondsOfBytes(const pkg::SoundItem &item, std::span<const uint8_t> bytes) {
    if (item.kind == pkg::SoundKind::Music) return moduleSeconds(bytes);
    return pkg::mpegAudioSeconds(bytes).value_or(-1.0);
}

bool IsMp3(const pkg::SoundItem &item) { return QString::fromStdString(item.type).compare(QStringLiteral("mp3"), Qt::CaseInsensitive) == 0; }

QStandardItem *Cell(const QString &text, const QVariant &sortKey) {
    auto *cell = new QStandardItem(text);
    cell->setData(sortKey, kSortRole);
    cell->setEditable(false);
    return cell;
}

} // namespace

SoundsPage::SoundsPage(QWidget *sheet, TListBoxPackages *packages, SoundsPageHooks hooks)
    : QObject(sheet), Packages(packages), Hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("SoundsPage"));
    createActions();
    createViews(sheet);
    // A package row that goes away takes its package object with it: the
    // listings pointing at it are dropped before that happens. The window
    // quiets the list widget while it rebuilds, never its model.
    QAbstractItemModel *rows = Packages->model();
    connect(rows, &QAbstractItemModel::rowsAboutToBeRemoved, this, &SoundsPage::ForgetListings);
    connect(rows, &QAbstractItemModel::modelAboutToBeReset, this, &SoundsPage::ForgetListings);
}

SoundsPage::~SoundsPage() {
    if (Player && Playing_) Player->stop();
}

void SoundsPage::createActions() {
    struct ActionText {
        QAction *SoundsPage::*Field;
        const char *Name;
        const char *Caption;
        void (SoundsPage::*Handler)();
    };
    const ActionText actions[] = {
        {&SoundsPage::Action_PlaySound, "Action_PlaySound", "&Play", &SoundsPage::onExecuteAction_PlaySound},
        {&SoundsPage::Action_StopSound, "Action_StopSound", "&Stop", &SoundsPage::onExecuteAction_StopSound},
        {&SoundsPage::Action_ExportSounds, "Action_ExportSounds", "&Export selected sounds...",
         &SoundsPage::onExecuteAction_ExportSounds},
        {&SoundsPage::Action_ExportAllSounds, "Action_ExportAllSounds", "Export &all sounds of the selected packages...",
         &SoundsPage::onExecuteAction_ExportAllSounds},
        {&SoundsPage::Action_ViewDetails, "Action_ViewDetails", "&Details", &SoundsPage::onExecuteAction_ViewDetails},
        {&SoundsPage::Action_ViewLargeIcons, "Action_ViewLargeIcons", "&Large Icons",
         &SoundsPage::onExecuteAction_ViewLargeIcons},
    };
    for (const ActionText &text : actions) {
        auto *action = new QAction(QString::fromLatin1(text.Caption), this);
        action->setObjectName(QString::fromLatin1(text.Name));
        connect(action, &QAction::triggered, this, text.Handler);
        this->*text.Field = action;
    }
    auto *views = new QActionGroup(this);
    for (QAction *view : {Action_ViewDetails, Action_ViewLargeIcons}) {
        view->setCheckable(true);
        views->addAction(view);
    }
    Action_ViewDetails->setChecked(true);
    Action_StopSound->setToolTip(QStringLiteral("Stop playing (Space)"));
}

void SoundsPage::createViews(QWidget *sheet) {
    Model = new QStandardItemModel(0, ColumnCount, this);
    Model->setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Package"), QStringLiteral("Type"), QStringLiteral("Duration"),
         QStringLiteral("Size")});
    Model->setSortRole(kSortRole);

    ListView = new QTreeView(sheet);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setModel(Model);
    ListView->setRootIsDecorated(false);
    ListView->setUniformRowHeights(true);
    ListView->setItemsExpandable(false);
    ListView->setAllColumnsShowFocus(true);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setIconSize(QSize(16, 16));
    // Unsorted at first: package list order, then the package's own order.
    ListView->header()->setSortIndicator(-1, Qt::AscendingOrder);
    ListView->setSortingEnabled(true);
    ListView->header()->setSectionsMovable(false);
    ListView->header()->setStretchLastSection(false);
    ListView->header()->setSectionResizeMode(ColName, QHeaderView::Stretch);
    for (int column : {ColPackage, ColType, ColDuration, ColSize})
        ListView->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    ListView->header()->setMinimumSectionSize(48);

    ListView_LargeIcons = new QListView(sheet);
    ListView_LargeIcons->setObjectName(QStringLiteral("ListView_LargeIcons"));
    ListView_LargeIcons->setModel(Model);
    ListView_LargeIcons->setSelectionModel(ListView->selectionModel());
    ListView_LargeIcons->setViewMode(QListView::IconMode);
    ListView_LargeIcons->setIconSize(QSize(32, 32));
    ListView_LargeIcons->setGridSize(QSize(112, 76));
    ListView_LargeIcons->setItemDelegate(new GridItemDelegate(ListView_LargeIcons));
    ListView_LargeIcons->setWordWrap(true);
    ListView_LargeIcons->setResizeMode(QListView::Adjust);
    ListView_LargeIcons->setMovement(QListView::Static);
    ListView_LargeIcons->setUniformItemSizes(true);
    ListView_LargeIcons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView_LargeIcons->setSelectionMode(QAbstractItemView::ExtendedSelection);

    Stack_SoundViews = new QStackedWidget(sheet);
    Stack_SoundViews->setObjectName(QStringLiteral("Stack_SoundViews"));
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(ListView),
                                    static_cast<QAbstractItemView *>(ListView_LargeIcons)}) {
        Stack_SoundViews->addWidget(view);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        view->installEventFilter(this);
        connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
            Hooks.runCommand([this, index] { PlayItem(RefOfRow(index.row())); });
        });
        connect(view, &QWidget::customContextMenuRequested, this, &SoundsPage::onContextMenu_ListView);
    }

    ToolButton_StopSound = new QToolButton(sheet);
    ToolButton_StopSound->setObjectName(QStringLiteral("ToolButton_StopSound"));
    ToolButton_StopSound->setDefaultAction(Action_StopSound);
    ToolButton_StopSound->setToolButtonStyle(Qt::ToolButtonTextOnly);
    Label_SoundStatus = new QLabel(sheet);
    Label_SoundStatus->setObjectName(QStringLiteral("Label_SoundStatus"));
    // Long names must not widen the page: the text is cut at the edge.
    Label_SoundStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Label_SoundStatus->setText(QStringLiteral("Double-click or Enter plays; Space stops"));

    PopupMenu_Sounds = new QMenu(sheet);
    PopupMenu_Sounds->setObjectName(QStringLiteral("PopupMenu_Sounds"));
    PopupMenu_Sounds->addAction(Action_PlaySound);
    PopupMenu_Sounds->addAction(Action_StopSound);
    PopupMenu_Sounds->addSeparator();
    PopupMenu_Sounds->addAction(Action_ExportSounds);
    PopupMenu_Sounds->addAction(Action_ExportAllSounds);
    PopupMenu_Sounds->addSeparator();
    PopupMenu_Sounds->addAction(Action_ViewDetails);
    PopupMenu_Sounds->addAction(Action_ViewLargeIcons);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(2, 2, 2, 2);
    bar->addWidget(ToolButton_StopSound);
    bar->addWidget(Label_SoundStatus, 1);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Stack_SoundViews, 1);
    layout->addLayout(bar);
}

int SoundsPage::SoundTotal() const { return Model->rowCount(); }

bool SoundsPage::HoldsSounds(pkg::TPackageUT &package) {
    std::vector<pkg::SoundItem> items;
    bool any = false;
    try {
        any = pkg::listSounds(package, items) && !items.empty();
    } catch (const std::exception &) {
        any = false;
    }
    package.Stream_Close();
    return any;
}

void SoundsPage::ForgetListings() {
    Model->removeRows(0, Model->rowCount());
    Listings.clear();
    ScheduleRefresh();
}

void SoundsPage::ScheduleRefresh() {
    if (RefreshPending) return;
    RefreshPending = true;
    QTimer::singleShot(0, this, [this] {
        if (RefreshPending) Refresh();
    });
}

void SoundsPage::Refresh() {
    RefreshPending = false;
    std::map<int, Listed> previous;
    previous.swap(Listings);
    Model->removeRows(0, Model->rowCount());

    for (int row = 0; row < Packages->count(); ++row) {
        if (!Packages->item(row)->isSelected() || Packages->IsFailed(row)) continue;
        pkg::TPackageUTX *package = Packages->PackageAt(row);
        const QString path = Packages->PathAt(row);
        // A package listed before is not read again.
        int number = -1;
        for (auto &[n, listed] : previous)
            if (listed.Package == package && listed.Path == path) number = n;
        if (number >= 0) {
            Listings[number] = std::move(previous[number]);
        } else {
            Listed listed;
            listed.Package = package;
            listed.Path = path;
            try {
                if (!pkg::listSounds(*package, listed.Items)) listed.Items.clear();
                for (const pkg::SoundItem &item : listed.Items) {
                    double seconds = item.wav ? item.wav->seconds : -1.0;
                    if ((item.kind == pkg::SoundKind::Music || IsMp3(item)) && item.readable && item.size > 0) {
                        std::vector<uint8_t> bytes;
                        std::string error;
                        if (pkg::extractSound(*package, item, bytes, error)) seconds = SecondsOfBytes(item, bytes);
                    }
                    listed.Seconds.push_back(seconds);
                }
            } catch (const std::exception &) {
                listed.Items.clear();
                listed.Seconds.clear();
            }
            package->Stream_Close();
            number = NextListing++;
            Listings[number] = std::move(listed);
        }

        const Listed &listed = Listings[number];
        // As the package list shows it: with its folder beside a package of the same name.
        const QString packageName = Packages->item(row)->text();
        for (size_t k = 0; k < listed.Items.size(); ++k) {
            const pkg::SoundItem &item = listed.Items[k];
            const QString name = corvane::screenText(item.name);
            const bool usable = item.readable && item.size > 0;
            QStandardItem *nameCell = Cell(name, name.toLower());
            nameCell->setIcon(soundIcon(item.kind, usable));
            nameCell->setData(number, kListingRole);
            nameCell->setData(qulonglong(k), kItemRole);
            QString tip = item.group.empty() ? name : corvane::screenText(item.group) + QLatin1Char('.') + name;
            if (!item.readable)
                tip += QStringLiteral("\nCannot be read: ") + corvane::screenText(item.error);
            else if (item.size == 0)
                tip += QStringLiteral("\nNo data: a server install stripped it");
            nameCell->setToolTip(tip);
            // One case for every type, whatever case the package recorded.
            const QString type = corvane::screenText(item.type).toUpper();
            QList<QStandardItem *> cells = {
                nameCell,
                Cell(packageName, packageName.toLower()),
                Cell(type, type.toLower()),
                Cell(DurationText(listed.Seconds[k]), listed.Seconds[k]),
                Cell(SizeText(item.size), qulonglong(item.size)),
            };
            cells[ColDuration]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            cells[ColSize]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (!usable)
                for (QStandardItem *cell : cells) cell->setForeground(QPalette().color(QPalette::Disabled, QPalette::Text));
            Model->appendRow(cells);
        }
    }
    const int section = ListView->header()->sortIndicatorSection();
    if (section >= 0 && section < ColumnCount) Model->sort(section, ListView->header()->sortIndicatorOrder());
}

SoundsPage::Listed *SoundsPage::ListingOf(const ItemRef &ref) {
    auto found = Listings.find(ref.Listing);
    if (found == Listings.end() || ref.Item >= found->second.Items.size()) return nullptr;
    return &found->second;
}

bool SoundsPage::ReadItem(const Listed &listed, const pkg::SoundItem &item, std::vector<uint8_t> &bytes,
                          std::string &error) {
    const bool read = pkg::extractSound(*listed.Package, item, bytes, error);
    listed.Package->Stream_Close();
    return read;
}

SoundsPage::ItemRef SoundsPage::RefOfRow(int row) const {
    const QStandardItem *cell = Model->item(row, ColName);
    if (!cell) return {};
    return {cell->data(kListingRole).toInt(), size_t(cell->data(kItemRole).toULongLong())};
}

std::vector<SoundsPage::ItemRef> SoundsPage::ChosenItems() const {
    QModelIndexList rows = ListView->selectionModel()->selectedRows(ColName);
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    std::vector<ItemRef> items;
    for (const QModelIndex &index : rows) items.push_back(RefOfRow(index.row()));
    return items;
}

std::vector<SoundsPage::ItemRef> SoundsPage::AllItems() const {
    std::vector<ItemRef> items;
    for (int row = 0; row < Model->rowCount(); ++row) items.push_back(RefOfRow(row));
    return items;
}

void SoundsPage::SetStatus(const QString &text) {
    Label_SoundStatus->setText(text);
    Label_SoundStatus->setToolTip(text);
}

void SoundsPage::PlayItem(const ItemRef &ref) {
    Listed *listed = ListingOf(ref);
    if (!listed) return;
    const pkg::SoundItem &item = listed->Items[ref.Item];
    const QString label = corvane::screenText(item.name) + QStringLiteral(" (") + PathText(listed->Package->FileName) + QLatin1Char(')');
    if (!item.readable) {
        SetStatus(QStringLiteral("Cannot play %1: %2").arg(label, corvane::screenText(item.error)));
        return;
    }
    if (item.size == 0) {
        SetStatus(QStringLiteral("Nothing to play: %1 has no data (a server install stripped it)").arg(label));
        return;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadItem(*listed, item, bytes, error)) {
        SetStatus(QStringLiteral("Cannot play %1: %2").arg(label, corvane::screenText(error)));
        return;
    }
    QByteArray file;
    QString ending;
    if (item.kind == pkg::SoundKind::Music) {
        TWaitCursor wait;
        QString why;
        if (!renderModuleToWav(bytes, file, why)) {
            SetStatus(QStringLiteral("Cannot play %1: %2").arg(label, why));
            return;
        }
        ending = QStringLiteral(".wav");
    } else {
        file = QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
        ending = QString::fromStdString(pkg::soundFileEnding(item));
    }

    if (!Player) {
        Player = makeSoundPlayer();
        connect(Player.get(), &SoundPlayer::finished, this, &SoundsPage::onFinishedPlaying);
    }
    // One item at a time: starting stops what played.
    QString why;
    Playing_ = Player->play(corvane::screenText(item.name), file, ending, why);
    PlayingText = label;
    SetStatus(Playing_ ? QStringLiteral("Playing %1").arg(label) : QStringLiteral("Cannot play %1: %2").arg(label, why));
}

void SoundsPage::onFinishedPlaying(const QString &error) {
    Playing_ = false;
    SetStatus(error.isEmpty() ? QStringLiteral("Played %1").arg(PlayingText)
                              : QStringLiteral("%1 stopped: %2").arg(PlayingText, error));
}

void SoundsPage::onExecuteAction_PlaySound() {
    Hooks.runCommand([this] {
        QModelIndex current = ListView->currentIndex();
        if (!current.isValid() || !ListView->selectionModel()->isRowSelected(current.row(), QModelIndex())) {
            const std::vector<ItemRef> chosen = ChosenItems();
            if (chosen.empty()) return;
            PlayItem(chosen.front());
            return;
        }
        PlayItem(RefOfRow(current.row()));
    });
}

void SoundsPage::onExecuteAction_StopSound() {
    if (!Playing_) return;
    Player->stop();
    Playing_ = false;
    SetStatus(QStringLiteral("Stopped %1").arg(PlayingText));
}

void SoundsPage::onExecuteAction_ViewDetails() { Stack_SoundViews->setCurrentWidget(ListView); }

void SoundsPage::onExecuteAction_ViewLargeIcons() { Stack_SoundViews->setCurrentWidget(ListView_LargeIcons); }

void SoundsPage::onContextMenu_ListView(const QPoint &point) {
    auto *view = qobject_cast<QAbstractItemView *>(sender());
    if (!view) view = ListView;
    const bool chosen = ListView->selectionModel()->hasSelection();
    Action_PlaySound->setEnabled(chosen);
    Action_ExportSounds->setEnabled(chosen);
    Action_ExportAllSounds->setEnabled(Model->rowCount() > 0);
    PopupMenu_Sounds->popup(view->viewport()->mapToGlobal(point));
}

bool SoundsPage::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            onExecuteAction_PlaySound();
            return true;
        }
        if (key == Qt::Key_Space) {
            onExecuteAction_StopSound();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Export: every chosen item, or every item of the selected packages, as one
// export command (sound_export_commands.h).

void SoundsPage::onExecuteAction_ExportSounds() {
    Hooks.runCommand([this] { ExportItems(ChosenItems(), "no sound is selected"); });
}

void SoundsPage::onExecuteAction_ExportAllSounds() {
    Hooks.runCommand([this] { ExportItems(AllItems(), "the selected packages hold no sounds or music"); });
}

void SoundsPage::ExportItems(const std::vector<ItemRef> &items, const char *nothing) {
    if (items.empty()) {
        corvane::plugin::status(std::string("Nothing to export: ") + nothing);
        return;
    }
    QString folder;
    if (!Hooks.chooseExportDirectory(folder)) return;
    // The plan's packages: those the items come from, in the order they first appear.
    std::vector<std::string> paths;
    std::vector<Listed *> listings;
    std::map<int, size_t> planIndex; // listing -> package in the plan
    std::vector<pkg::ExportItem> planned;
    for (const ItemRef &ref : items) {
        Listed *listed = ListingOf(ref);
        if (!listed) continue;
        auto [at, added] = planIndex.emplace(ref.Listing, paths.size());
        if (added) {
            paths.push_back(corvane::fileNameBytes(listed->Path));
            listings.push_back(listed);
        }
        planned.push_back({at->second, int32_t(ref.Item)});
    }
    const pkg::SoundSource source{
        [&listings](size_t package) { return &listings[package]->Items; },
        [&listings](size_t package, const pkg::SoundItem &item, std::vector<uint8_t> &bytes, std::string &error) {
            return ReadItem(*listings[package], item, bytes, error);
        }};
    const std::string summary = swatchery::ExportSounds(ListView, corvane::fileNameBytes(folder), paths, planned, source);
    SetStatus(corvane::screenText(summary));
}
