// The package list: one row per package, several rows selected at once, a
// click toggles a row. Each row owns its package and shows its file name
// (with as much of its folder as tells it from rows of the same name); rows
// are sorted by file name without regard to case.
#ifndef CORVANE_BROWSER_PACKAGE_LIST_H
#define CORVANE_BROWSER_PACKAGE_LIST_H

#include <QListWidget>
#include <QString>

#include <memory>

namespace pkg {
class TPackageUTX;
}

class TListBoxPackages : public QListWidget {
    Q_OBJECT
public:
    explicit TListBoxPackages(QWidget *parent = nullptr);

    pkg::TPackageUTX *PackageAt(int row) const;
    // The full path a row was loaded from.
    QString PathAt(int row) const;
    // Adds a row, in name order, that takes ownership of package; the row.
    QListWidgetItem *AddPackage(std::unique_ptr<pkg::TPackageUTX> package, const QString &fullPath, const QString &fileName);
    int SelCount() const;
    // A row whose package cannot be read: deselected, no longer selectable,
    // drawn greyed, its tooltip saying why. Listing passes it by.
    void MarkFailed(int row, const QString &reason);
    bool IsFailed(int row) const;

signals:
    // Any press; the handler checks the button itself.
    void MouseDown(Qt::MouseButton button, const QPoint &point);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    // Rows sharing fileName (without regard to case) show their folders.
    void ShowFolders(const QString &fileName);
};

#endif
