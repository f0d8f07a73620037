// The MDI workspace's window commands: cascade, the two tilings, closing the
// active child, the list of children at the end of the "Windows" menu, and
// what the host says about files dropped on it.
#pragma once

#include <QObject>

#include <string>

class QMdiArea;
class QMenu;
class QMimeData;

class Workspace : public QObject {
    Q_OBJECT

public:
    explicit Workspace(QMdiArea *area);

    void cascade();
    // Qt::Vertical stacks full-width windows from top to bottom; Qt::Horizontal
    // puts full-height windows side by side. Minimized windows stay put.
    void tile(Qt::Orientation stacking);
    void closeActive();
    bool hasActiveChild() const;
    // Replaces the child window items after the menu's own commands: one
    // checkable item per child, the active one checked.
    void listChildren(QMenu *menu);

    // The log line for a drop: how many files and the first one's name; empty
    // when nothing usable was dropped.
    static std::string droppedFilesLine(const QMimeData *dropped);

private:
    QMdiArea *Area;
};
