// What a screenshot test asserts about the picture it saves: every widget a
// user sees has a size and lies inside its parent, no label or button shows
// its text cut, and the regions that should show something are not blank.
// Header only, for the host's tests and the plug-ins' alike.
#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QMdiSubWindow>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <string>

namespace picture_checks {

inline QString Describe(const QWidget *w) {
    const QString name = w->objectName().isEmpty() ? QStringLiteral("(unnamed)") : w->objectName();
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(w->metaObject()->className()), name);
}

// Whether w sits in a scrolling area's viewport, where content may reach
// past the edge on purpose (MDI child windows excepted: they must not).
inline bool ScrolledContent(const QWidget *w) {
    const QWidget *parent = w->parentWidget();
    const auto *area = parent != nullptr ? qobject_cast<const QAbstractScrollArea *>(parent->parentWidget()) : nullptr;
    return area != nullptr && area->viewport() == parent && qobject_cast<const QMdiSubWindow *>(w) == nullptr;
}

// Whether a label or button shows less than its whole text.
inline bool TextCut(const QWidget *w) {
    if (w->property("shownText").isValid()) return false; // elides on purpose, whole text in its tooltip
    if (const auto *label = qobject_cast<const QLabel *>(w)) {
        if (label->text().isEmpty() || label->wordWrap() || label->textFormat() == Qt::RichText) return false;
        // A plain one-line label needs its text's width inside its margins.
        const int needed = label->fontMetrics().horizontalAdvance(label->text().split('\n').first());
        return label->text().indexOf('\n') < 0 && needed > label->contentsRect().width() + 1;
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(w)) {
        if (button->text().isEmpty()) return false;
        return button->width() + 1 < button->minimumSizeHint().width();
    }
    return false;
}

// Every problem with where the visible widgets under window sit, one line each.
inline QStringList LayoutProblems(const QWidget *window) {
    QStringList problems;
    const QList<QWidget *> all = window->findChildren<QWidget *>();
    for (const QWidget *w : all) {
        if (!w->isVisibleTo(window) || w->isWindow()) continue;
        if (w->width() <= 0 || w->height() <= 0) {
            problems << Describe(w) + QStringLiteral(" has no size");
            continue;
        }
        const QWidget *parent = w->parentWidget();
        if (parent != nullptr && !ScrolledContent(w) && !parent->rect().contains(w->geometry()))
            problems << QStringLiteral("%1 at (%2,%3 %4x%5) reaches outside %6 (%7x%8)")
                            .arg(Describe(w))
                            .arg(w->x())
                            .arg(w->y())
                            .arg(w->width())
                            .arg(w->height())
                            .arg(Describe(parent))
                            .arg(parent->width())
                            .arg(parent->height());
        if (TextCut(w)) problems << Describe(w) + QStringLiteral(" cuts its text: ") + w->property("text").toString();
    }
    return problems;
}

// Whether region of image shows something: more than one colour in at least
// minShare of its pixels (a blank region is one colour, bar a few pixels).
inline bool ShowsSomething(const QImage &image, const QRect &region, double minShare = 0.002) {
    const QRect r = region.intersected(image.rect());
    if (r.isEmpty()) return false;
    QHash<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
    int most = 0;
    for (int n : counts) most = std::max(most, n);
    const double area = double(r.width()) * r.height();
    return (area - most) / area >= minShare;
}

// The widgets named under window (by object name) that are missing, hidden
// or blank in window's picture.
inline QStringList BlankParts(const QWidget *window, const QImage &picture, const QStringList &names) {
    QStringList problems;
    for (const QString &name : names) {
        const QWidget *part = window->findChild<QWidget *>(name);
        if (part == nullptr || !part->isVisibleTo(window)) {
            problems << name + QStringLiteral(" is not shown");
            continue;
        }
        const QRect place(part->mapTo(window, QPoint(0, 0)), part->size());
        if (!ShowsSomething(picture, place)) problems << name + QStringLiteral(" is blank");
    }
    return problems;
}

// Everything wrong with window's picture as a user would see it now: the
// layout problems and the parts named in mustShow that are missing or blank,
// one line each; "" when all is well.
inline std::string Problems(const QWidget *window, const QStringList &mustShow = {}) {
    const QImage picture = const_cast<QWidget *>(window)->grab().toImage();
    QStringList problems = LayoutProblems(window);
    if (picture.isNull()) problems << QStringLiteral("no picture");
    else if (!ShowsSomething(picture, picture.rect())) problems << QStringLiteral("the whole picture is blank");
    problems << BlankParts(window, picture, mustShow);
    return problems.join('\n').toStdString();
}

} // namespace picture_checks
