#include "workspace.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include "qt_text.h"

namespace {

// A menu caption shows its text literally: a '&' in a window title is not an accelerator.
QString LiteralCaption(const QString &text) {
    QString caption = text;
    caption.replace(QLatin1Char('&'), QLatin1String("&&"));
    return caption;
}

const char kChildItem[] = "childWindowItem";

} // namespace

Workspace::Workspace(QMdiArea *area) : QObject(area), Area(area) { setObjectName("Workspace"); }

void Workspace::cascade() { Area->cascadeSubWindows(); }

void Workspace::tile(Qt::Orientation stacking) {
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *window : Area->subWindowList()) {
        if (window->isVisible() && !window->isMinimized()) windows.append(window);
    }
    if (windows.isEmpty()) return;
    const QRect area = Area->viewport()->rect();
    const int count = int(windows.size());
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow *window = windows[i];
        if (window->isMaximized()) window->showNormal();
        if (stacking == Qt::Vertical) {
            const int top = area.height() * i / count, bottom = area.height() * (i + 1) / count;
            window->setGeometry(0, top, area.width(), bottom - top);
        } else {
            const int left = area.width() * i / count, right = area.width() * (i + 1) / count;
            window->setGeometry(left, 0, right - left, area.height());
        }
    }
}

void Workspace::closeActive() {
    if (QMdiSubWindow *window = Area->currentSubWindow()) window->close();
}

bool Workspace::hasActiveChild() const { return Area->currentSubWindow() != nullptr; }

void Workspace::listChildren(QMenu *menu) {
    const QList<QAction *> items = menu->actions();
    for (QAction *item : items) {
        if (item->property(kChildItem).toBool()) delete item;
    }
    const QList<QMdiSubWindow *> windows = Area->subWindowList();
    for (int i = 0; i < windows.size(); ++i) {
        QMdiSubWindow *window = windows[i];
        QString caption = LiteralCaption(window->windowTitle());
        if (i < 9) caption = QString("&%1 %2").arg(i + 1).arg(caption);
        QAction *item = menu->addAction(caption);
        item->setProperty(kChildItem, true);
        item->setCheckable(true);
        item->setChecked(window == Area->currentSubWindow());
        connect(item, &QAction::triggered, this, [this, window] { Area->setActiveSubWindow(window); });
    }
}

std::string Workspace::droppedFilesLine(const QMimeData *dropped) {
    const QList<QUrl> urls = dropped != nullptr ? dropped->urls() : QList<QUrl>();
    if (urls.isEmpty()) return std::string();
    const QUrl &first = urls.first();
    // The name is read into a buffer of 253 characters.
    const QString name = (first.isLocalFile() ? first.toLocalFile() : first.toString()).left(253);
    return "you dropped " + std::to_string(urls.size()) + " files and the first file is " +
           corvane::fileNameBytes(name);
}
