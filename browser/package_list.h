// The package list: one row per package, several rows selected at once, a
// click toggles a row. Each row owns its package and shows its file name
// (with as much of its folder as tells it from rows of the same name); rows
// are sorted by file name without regard to case.
#ifndef CORVANE_BROWSER_PACKAGE_LIST_H
#define CORVANE_BROWSER_PACKAGE_LIST_H

#include <QListWidget>
#include <QString>

#include <memory>

struct EditedPackage;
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
    // The row showing package, or -1.
    int RowOf(const pkg::TPackageUTX *package) const;

    // A row being edited owns its edit (edited_package.h) beside the reader
    // the grid draws from; null for a row that was never edited.
    EditedPackage *EditAt(int row) const;
    void SetEdit(int row, std::unique_ptr<EditedPackage> edit);
    // Puts a new reader in the row (the old one goes).
    void ReplacePackage(int row, std::unique_ptr<pkg::TPackageUTX> package);
    // Shows whether the row's edit has unsaved changes: " *" after its name.
    void ShowChanged(int row);
    // The row saved under another name: its path and name change and it moves
    // to its place in name order; its new row.
    int Relocate(int row, const QString &fullPath, const QString &fileName);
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
