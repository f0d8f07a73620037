#include "package_list.h"

#include "edited_package.h"
#include "include_utpackage_utx.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

constexpr int kListItemHeight = 13;
constexpr int kFileNameRole = Qt::UserRole + 2; // the file name alone, without a folder

// The last count folders of path's folder, "a/b".
QString FolderTail(const QString &path, int count) {
    const QStringList parts = QFileInfo(path).path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.mid(std::max<qsizetype>(0, parts.size() - count)).join(QLatin1Char('/'));
}

// Paints a package row: its file name at the row's top-left corner.
class TPackageRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette &palette = option.palette;
        painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
        const bool enabled = index.flags() & Qt::ItemIsEnabled;
        painter->setPen(selected  ? palette.highlightedText().color()
                        : enabled ? palette.text().color()
                                  : palette.color(QPalette::Disabled, QPalette::Text));
        painter->setFont(option.font);
        // A name longer than the visible width loses its middle ("lgd_1HH…Large.unr"),
        // so its ending stays readable; the tooltip has it whole.
        QRect text = option.rect.adjusted(2, 0, 0, 0);
        if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
            text.setRight(std::min(text.right(), view->viewport()->rect().right() - 1));
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle,
                                                        text.width()));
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
        setData(kFileNameRole, fileName);
        setToolTip(fullPath); // the whole name, with its folder
    }
    std::unique_ptr<pkg::TPackageUTX> Package;
    std::unique_ptr<EditedPackage> Edit;
};

const QString kChangedMark = QStringLiteral(" *");

} // namespace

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

QString TListBoxPackages::PathAt(int row) const {
    const QListWidgetItem *entry = item(row);
    return entry ? entry->data(Qt::UserRole).toString() : QString();
}

QListWidgetItem *TListBoxPackages::AddPackage(std::unique_ptr<pkg::TPackageUTX> package, const QString &fullPath,
                                              const QString &fileName) {
    // After every row whose name sorts before or equal, without regard to
    // case: equal names keep the order they came in.
    int row = count();
    while (row > 0 && item(row - 1)->data(kFileNameRole).toString().compare(fileName, Qt::CaseInsensitive) > 0) --row;
    auto *entry = new TPackageItem(std::move(package), fullPath, fileName);
    insertItem(row, entry);
    ShowFolders(fileName);
    return entry;
}

void TListBoxPackages::ShowFolders(const QString &fileName) {
    QList<QListWidgetItem *> same;
    for (int row = 0; row < count(); ++row)
        if (item(row)->data(kFileNameRole).toString().compare(fileName, Qt::CaseInsensitive) == 0) same << item(row);
    if (same.size() < 2) return;
    // As many folders from the end of each path as it takes to tell them all apart.
    int depth = 1;
    for (; depth < 64; ++depth) {
        QStringList tails;
        for (const QListWidgetItem *entry : same) tails << FolderTail(entry->data(Qt::UserRole).toString(), depth);
        tails.removeDuplicates();
        if (tails.size() == same.size()) break;
    }
    for (QListWidgetItem *entry : same) {
        const QString path = entry->data(Qt::UserRole).toString();
        const QString tail = FolderTail(path, depth);
        entry->setText(entry->data(kFileNameRole).toString() + QStringLiteral(" (") +
                       (tail.isEmpty() ? QFileInfo(path).path() : tail) + QLatin1Char(')'));
    }
}

int TListBoxPackages::RowOf(const pkg::TPackageUTX *package) const {
    for (int row = 0; row < count(); ++row)
        if (PackageAt(row) == package) return row;
    return -1;
}

EditedPackage *TListBoxPackages::EditAt(int row) const {
    auto *entry = static_cast<TPackageItem *>(item(row));
    return entry ? entry->Edit.get() : nullptr;
}

void TListBoxPackages::SetEdit(int row, std::unique_ptr<EditedPackage> edit) {
    if (auto *entry = static_cast<TPackageItem *>(item(row))) entry->Edit = std::move(edit);
    ShowChanged(row);
}

void TListBoxPackages::ReplacePackage(int row, std::unique_ptr<pkg::TPackageUTX> package) {
    if (auto *entry = static_cast<TPackageItem *>(item(row))) entry->Package = std::move(package);
}

void TListBoxPackages::ShowChanged(int row) {
    auto *entry = static_cast<TPackageItem *>(item(row));
    if (!entry) return;
    QString text = entry->text();
    if (text.endsWith(kChangedMark)) text.chop(kChangedMark.size());
    if (entry->Edit && entry->Edit->Changed) text += kChangedMark;
    entry->setText(text);
}

int TListBoxPackages::Relocate(int row, const QString &fullPath, const QString &fileName) {
    const bool selected = item(row) && item(row)->isSelected();
    auto *entry = static_cast<TPackageItem *>(takeItem(row));
    if (!entry) return -1;
    entry->setData(Qt::UserRole, fullPath);
    entry->setData(kFileNameRole, fileName);
    entry->setToolTip(fullPath);
    entry->setText(fileName);
    int place = count();
    while (place > 0 && item(place - 1)->data(kFileNameRole).toString().compare(fileName, Qt::CaseInsensitive) > 0)
        --place;
    insertItem(place, entry);
    entry->setSelected(selected);
    ShowFolders(fileName);
    ShowChanged(place);
    return place;
}

int TListBoxPackages::SelCount() const { return static_cast<int>(selectedItems().size()); }

void TListBoxPackages::MarkFailed(int row, const QString &reason) {
    QListWidgetItem *entry = item(row);
    if (!entry) return;
    entry->setSelected(false);
    entry->setFlags(entry->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
    entry->setData(Qt::UserRole + 1, true);
    entry->setToolTip(PathAt(row) + QStringLiteral("\ncannot be read: ") + reason);
}

bool TListBoxPackages::IsFailed(int row) const {
    const QListWidgetItem *entry = item(row);
    return entry && entry->data(Qt::UserRole + 1).toBool();
}

void TListBoxPackages::mousePressEvent(QMouseEvent *event) {
    emit MouseDown(event->button(), event->position().toPoint());
    // The right button opens the package menu and leaves the selection alone.
    if (event->button() == Qt::RightButton) return;
    QListWidget::mousePressEvent(event);
}
