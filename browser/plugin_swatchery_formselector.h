// The open-packages dialog: picks the directory a scan reads (from the
// tree, or typed or pasted into the path box), the package types it takes
// and whether it descends into subdirectories. It is resizable; the tree
// takes the room. What Ok confirms is kept in the browser's settings and
// comes back at the next start.
#ifndef CORVANE_BROWSER_PLUGIN_SWATCHERY_FORMSELECTOR_H
#define CORVANE_BROWSER_PLUGIN_SWATCHERY_FORMSELECTOR_H

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTreeView;

class TForm_OpenPackagesDialog : public QDialog {
    Q_OBJECT
    // The directory the list has open; what a scan reads.
    Q_PROPERTY(QString Directory READ Directory WRITE SetDirectory)
    Q_PROPERTY(QString LastDrive READ LastDrive)
public:
    explicit TForm_OpenPackagesDialog(QWidget *owner);

    // Stores the completion routine and shows the dialog modally; the result code.
    int Execute(std::function<void()> completion);

    QString Directory() const { return Directory_; }
    void SetDirectory(const QString &path);
    QString LastDrive() const { return LastDrive_; }

    // File patterns of the checked package types, in scan order.
    QStringList PackagePatterns() const;
    bool PreloadData() const;
    bool Subdirectories() const;

    // True when the volume mounted at root holds a readable medium.
    static bool Tool_DiskInDrive(const QString &root);

    QLineEdit *Edit_Path = nullptr;
    QPushButton *Button_Go = nullptr;
    QComboBox *DriveComboBox = nullptr;
    QTreeView *DirectoryListBox = nullptr;
    QGroupBox *GroupBox_Packages = nullptr;
    QCheckBox *CheckBox_PackU = nullptr;
    QCheckBox *CheckBox_PackUAX = nullptr;
    QCheckBox *CheckBox_PackUMX = nullptr;
    QCheckBox *CheckBox_PackUNR = nullptr;
    QCheckBox *CheckBox_PackUTX = nullptr;
    QGroupBox *GroupBox_Options = nullptr;
    QCheckBox *CheckBox_OptPreload = nullptr;
    QCheckBox *CheckBox_OptSubdirs = nullptr;
    QPushButton *Button_Ok = nullptr;
    QPushButton *Button_Cancel = nullptr;

public slots:
    void onChangeDriveComboBox(int index);
    void onClickButton_Ok();
    void onClickButton_Cancel();
    // Opens the folder typed into Edit_Path (Enter in the box does the same);
    // false, with a message and nothing changed, when it is not a folder.
    bool onClickButton_Go();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FillDrives();
    void ShowDrive(const QString &root);
    // Shows the volume holding path in the drive box and the tree.
    void ShowDriveOf(const QString &path);
    void onCurrentChangedDirectoryListBox();
    // The boxes kept in the settings with the folder when Ok starts a scan.
    QList<QCheckBox *> StoredBoxes() const;
    void Store() const;

    std::function<void()> Completion_;
    QFileSystemModel *Model_ = nullptr;
    QString Directory_;
    QString LastDrive_;
};

#endif
