#include "plugin_swatchery_formselector.h"

#include "plugin_swatchery.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

QCheckBox *NewCheckBox(QWidget *parent, const char *name, const char *caption, bool checked) {
    auto *box = new QCheckBox(QString::fromLatin1(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(checked);
    return box;
}

} // namespace

TForm_OpenPackagesDialog::TForm_OpenPackagesDialog(QWidget *owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("Form_OpenPackagesDialog"));
    setWindowTitle(QStringLiteral("Select an input directory..."));
    setFixedSize(298, 321);
    // Laid out for the classic 11-pixel dialog font.
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);

    DriveComboBox = new QComboBox(this);
    DriveComboBox->setObjectName(QStringLiteral("DriveComboBox"));
    DriveComboBox->setGeometry(0, 8, 185, 22);

    Model_ = new QFileSystemModel(this);
    Model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    Model_->setReadOnly(true);
    Model_->setRootPath(QDir::rootPath());
    DirectoryListBox = new QTreeView(this);
    DirectoryListBox->setObjectName(QStringLiteral("DirectoryListBox"));
    DirectoryListBox->setGeometry(0, 32, 185, 289);
    DirectoryListBox->setModel(Model_);
    DirectoryListBox->setHeaderHidden(true);
    for (int column = 1; column < Model_->columnCount(); ++column) DirectoryListBox->hideColumn(column);
    DirectoryListBox->setUniformRowHeights(true);
    DirectoryListBox->setStyleSheet(QStringLiteral("QTreeView::item { height: 16px; }"));
    connect(DirectoryListBox->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TForm_OpenPackagesDialog::onCurrentChangedDirectoryListBox);

    GroupBox_Packages = new QGroupBox(QStringLiteral(" Package types "), this);
    GroupBox_Packages->setObjectName(QStringLiteral("GroupBox_Packages"));
    GroupBox_Packages->setGeometry(190, 8, 107, 153);
    CheckBox_PackU = NewCheckBox(GroupBox_Packages, "CheckBox_PackU", ".u", true);
    CheckBox_PackUAX = NewCheckBox(GroupBox_Packages, "CheckBox_PackUAX", ".uax", false);
    CheckBox_PackUMX = NewCheckBox(GroupBox_Packages, "CheckBox_PackUMX", ".umx", false);
    CheckBox_PackUNR = NewCheckBox(GroupBox_Packages, "CheckBox_PackUNR", ".unr", true);
    CheckBox_PackUTX = NewCheckBox(GroupBox_Packages, "CheckBox_PackUTX", ".utx", true);
    auto *types = new QVBoxLayout(GroupBox_Packages);
    types->setContentsMargins(6, 4, 2, 4);
    for (QCheckBox *box : {CheckBox_PackU, CheckBox_PackUAX, CheckBox_PackUMX, CheckBox_PackUNR, CheckBox_PackUTX})
        types->addWidget(box);

    GroupBox_Options = new QGroupBox(QStringLiteral(" Options "), this);
    GroupBox_Options->setObjectName(QStringLiteral("GroupBox_Options"));
    GroupBox_Options->setGeometry(192, 168, 105, 81);
    CheckBox_OptPreload = NewCheckBox(GroupBox_Options, "CheckBox_OptPreload", "Preload data", false);
    CheckBox_OptSubdirs = NewCheckBox(GroupBox_Options, "CheckBox_OptSubdirs", "Subdirectories", false);
    auto *options = new QVBoxLayout(GroupBox_Options);
    options->setContentsMargins(3, 4, 0, 4);
    options->addWidget(CheckBox_OptPreload);
    options->addWidget(CheckBox_OptSubdirs);

    Button_Ok = new QPushButton(QStringLiteral("Ok"), this);
    Button_Ok->setObjectName(QStringLiteral("Button_Ok"));
    Button_Ok->setGeometry(200, 260, 89, 25);
    Button_Ok->setDefault(true);
    connect(Button_Ok, &QPushButton::clicked, this, &TForm_OpenPackagesDialog::onClickButton_Ok);
    Button_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
    Button_Cancel->setGeometry(200, 292, 89, 25);
    connect(Button_Cancel, &QPushButton::clicked, this, &TForm_OpenPackagesDialog::onClickButton_Cancel);

    // The list opens on the directory that was current when the windows
    // were created; the drive box starts on the volume holding it.
    FillDrives();
    const QString start = QDir::currentPath();
    LastDrive_ = QStorageInfo(start).rootPath();
    const int startIndex = DriveComboBox->findData(LastDrive_);
    if (startIndex >= 0) DriveComboBox->setCurrentIndex(startIndex);
    connect(DriveComboBox, &QComboBox::currentIndexChanged, this, &TForm_OpenPackagesDialog::onChangeDriveComboBox);
    DirectoryListBox->setRootIndex(Model_->index(LastDrive_));
    SetDirectory(start);
}

void TForm_OpenPackagesDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    DirectoryListBox->scrollTo(DirectoryListBox->currentIndex(), QAbstractItemView::PositionAtCenter);
}

void TForm_OpenPackagesDialog::FillDrives() {
    QStringList roots;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid()) roots << volume.rootPath();
    }
    roots.removeDuplicates();
    roots.sort();
    for (const QString &root : roots) DriveComboBox->addItem(QDir::toNativeSeparators(root), root);
}

int TForm_OpenPackagesDialog::Execute(std::function<void()> completion) {
    Completion_ = std::move(completion);
    return swatchery::ShowModal(*this);
}

void TForm_OpenPackagesDialog::SetDirectory(const QString &path) {
    Directory_ = QDir::cleanPath(QDir(path).absolutePath());
    const QModelIndex index = Model_->index(Directory_);
    if (!index.isValid()) return;
    const QSignalBlocker quiet(DirectoryListBox->selectionModel());
    DirectoryListBox->setCurrentIndex(index);
    DirectoryListBox->scrollTo(index);
}

void TForm_OpenPackagesDialog::onCurrentChangedDirectoryListBox() {
    const QModelIndex index = DirectoryListBox->currentIndex();
    if (index.isValid()) Directory_ = Model_->filePath(index);
}

QStringList TForm_OpenPackagesDialog::PackagePatterns() const {
    // The three classic types first and in their old order, so the default
    // boxes scan exactly as before; sound and music packages after them.
    QStringList patterns;
    if (CheckBox_PackUTX->isChecked()) patterns << QStringLiteral("*.utx");
    if (CheckBox_PackUNR->isChecked()) patterns << QStringLiteral("*.unr");
    if (CheckBox_PackU->isChecked()) patterns << QStringLiteral("*.u");
    if (CheckBox_PackUAX->isChecked()) patterns << QStringLiteral("*.uax");
    if (CheckBox_PackUMX->isChecked()) patterns << QStringLiteral("*.umx");
    return patterns;
}

bool TForm_OpenPackagesDialog::PreloadData() const { return CheckBox_OptPreload->isChecked(); }

bool TForm_OpenPackagesDialog::Subdirectories() const { return CheckBox_OptSubdirs->isChecked(); }

bool TForm_OpenPackagesDialog::Tool_DiskInDrive(const QString &root) {
    // A mount point without a medium (or one that went away) reports no
    // valid, ready file system.
    QStorageInfo volume(root);
    return volume.isValid() && volume.isReady() && QDir(root).exists();
}

void TForm_OpenPackagesDialog::ShowDrive(const QString &root) {
    DirectoryListBox->setRootIndex(Model_->index(root));
    SetDirectory(root);
}

void TForm_OpenPackagesDialog::onChangeDriveComboBox(int index) {
    if (index < 0) return;
    const QString root = DriveComboBox->itemData(index).toString();
    if (Tool_DiskInDrive(root)) {
        ShowDrive(root);
        LastDrive_ = root;
        return;
    }
    QMessageBox sorry(QMessageBox::NoIcon, QStringLiteral("Sorry..."),
                      QStringLiteral("no data media (CDROM/FloppyDisc/RemovableDisc) found in drive ") +
                          DriveComboBox->itemText(index) + QLatin1Char(':'),
                      QMessageBox::Ok, this);
    sorry.setObjectName(QStringLiteral("MessageBox_NoMedium"));
    swatchery::ShowModal(sorry);
    const QSignalBlocker quiet(DriveComboBox);
    DriveComboBox->setCurrentIndex(DriveComboBox->findData(LastDrive_));
}

void TForm_OpenPackagesDialog::onClickButton_Ok() {
    hide();
    if (Completion_) Completion_();
    done(QDialog::Accepted);
}

void TForm_OpenPackagesDialog::onClickButton_Cancel() { done(QDialog::Rejected); }
