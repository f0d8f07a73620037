#include "plugin_swatchery_formselector.h"

#include "modal_seam.h"
#include "plugin_channel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QCheckBox *NewCheckBox(QWidget *parent, const char *name, const char *caption, bool checked) {
    auto *box = new QCheckBox(QString::fromLatin1(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(checked);
    return box;
}

// The settings group of the dialog and the key of its folder; the boxes are
// kept under their object names.
const QString kGroup = QStringLiteral("Scan");
const QString kDirectory = QStringLiteral("Directory");

} // namespace

TForm_OpenPackagesDialog::TForm_OpenPackagesDialog(QWidget *owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("Form_OpenPackagesDialog"));
    setWindowTitle(QStringLiteral("Select an input directory..."));
    setSizeGripEnabled(true);

    // The path of the chosen folder; a path typed or pasted here is opened
    // with Enter or "Go".
    Edit_Path = new QLineEdit(this);
    Edit_Path->setObjectName(QStringLiteral("Edit_Path"));
    Edit_Path->setClearButtonEnabled(true);
    Edit_Path->setToolTip(QStringLiteral("Type or paste a folder and press Enter"));
    Edit_Path->installEventFilter(this);
    Button_Go = new QPushButton(QStringLiteral("&Go"), this);
    Button_Go->setObjectName(QStringLiteral("Button_Go"));
    Button_Go->setAutoDefault(false);
    connect(Button_Go, &QPushButton::clicked, this, &TForm_OpenPackagesDialog::onClickButton_Go);

    DriveComboBox = new QComboBox(this);
    DriveComboBox->setObjectName(QStringLiteral("DriveComboBox"));
    DriveComboBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    DriveComboBox->setMinimumContentsLength(12);

    Model_ = new QFileSystemModel(this);
    Model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    Model_->setReadOnly(true);
    Model_->setRootPath(QDir::rootPath());
    DirectoryListBox = new QTreeView(this);
    DirectoryListBox->setObjectName(QStringLiteral("DirectoryListBox"));
    DirectoryListBox->setModel(Model_);
    DirectoryListBox->setHeaderHidden(true);
    for (int column = 1; column < Model_->columnCount(); ++column) DirectoryListBox->hideColumn(column);
    DirectoryListBox->setUniformRowHeights(true);
    DirectoryListBox->setMinimumSize(200, 160);
    connect(DirectoryListBox->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TForm_OpenPackagesDialog::onCurrentChangedDirectoryListBox);

    GroupBox_Packages = new QGroupBox(QStringLiteral(" Package types "), this);
    GroupBox_Packages->setObjectName(QStringLiteral("GroupBox_Packages"));
    CheckBox_PackU = NewCheckBox(GroupBox_Packages, "CheckBox_PackU", ".u", true);
    CheckBox_PackUAX = NewCheckBox(GroupBox_Packages, "CheckBox_PackUAX", ".uax", false);
    CheckBox_PackUMX = NewCheckBox(GroupBox_Packages, "CheckBox_PackUMX", ".umx", false);
    CheckBox_PackUNR = NewCheckBox(GroupBox_Packages, "CheckBox_PackUNR", ".unr", true);
    CheckBox_PackUTX = NewCheckBox(GroupBox_Packages, "CheckBox_PackUTX", ".utx", true);
    auto *types = new QVBoxLayout(GroupBox_Packages);
    for (QCheckBox *box : {CheckBox_PackU, CheckBox_PackUAX, CheckBox_PackUMX, CheckBox_PackUNR, CheckBox_PackUTX})
        types->addWidget(box);

    GroupBox_Options = new QGroupBox(QStringLiteral(" Options "), this);
    GroupBox_Options->setObjectName(QStringLiteral("GroupBox_Options"));
    CheckBox_OptPreload = NewCheckBox(GroupBox_Options, "CheckBox_OptPreload", "Preload data", false);
    CheckBox_OptSubdirs = NewCheckBox(GroupBox_Options, "CheckBox_OptSubdirs", "Subdirectories", false);
    auto *options = new QVBoxLayout(GroupBox_Options);
    options->addWidget(CheckBox_OptPreload);
    options->addWidget(CheckBox_OptSubdirs);

    Button_Ok = new QPushButton(QStringLiteral("Ok"), this);
    Button_Ok->setObjectName(QStringLiteral("Button_Ok"));
    Button_Ok->setDefault(true);
    connect(Button_Ok, &QPushButton::clicked, this, &TForm_OpenPackagesDialog::onClickButton_Ok);
    Button_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
    connect(Button_Cancel, &QPushButton::clicked, this, &TForm_OpenPackagesDialog::onClickButton_Cancel);

    // Path box across the top; the drive box and the tree on the left,
    // taking every extra pixel; the boxes and buttons on the right.
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(Edit_Path, 1);
    pathRow->addWidget(Button_Go);
    auto *left = new QVBoxLayout;
    left->addWidget(DriveComboBox);
    left->addWidget(DirectoryListBox, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(GroupBox_Packages);
    right->addWidget(GroupBox_Options);
    right->addStretch(1);
    right->addWidget(Button_Ok);
    right->addWidget(Button_Cancel);
    auto *body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addLayout(right, 0);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(pathRow);
    layout->addLayout(body, 1);
    layout->setSizeConstraint(QLayout::SetDefaultConstraint);
    setMinimumSize(layout->minimumSize());
    resize(std::max(420, minimumWidth()), std::max(400, minimumHeight()));

    // The list opens on the directory the last confirmed scan read, else
    // the one that was current when the windows were created; the drive box
    // starts on the volume holding it. The boxes are as Ok left them.
    FillDrives();
    QSettings settings = corvane::plugin::settings();
    settings.beginGroup(kGroup);
    for (QCheckBox *box : StoredBoxes())
        box->setChecked(settings.value(box->objectName(), box->isChecked()).toBool());
    const QString remembered = settings.value(kDirectory).toString();
    const QString start = !remembered.isEmpty() && QFileInfo(remembered).isDir() ? remembered : QDir::currentPath();
    LastDrive_ = QStorageInfo(start).rootPath();
    const int startIndex = DriveComboBox->findData(LastDrive_);
    if (startIndex >= 0) DriveComboBox->setCurrentIndex(startIndex);
    connect(DriveComboBox, &QComboBox::currentIndexChanged, this, &TForm_OpenPackagesDialog::onChangeDriveComboBox);
    DirectoryListBox->setRootIndex(Model_->index(LastDrive_));
    SetDirectory(start);
}

bool TForm_OpenPackagesDialog::eventFilter(QObject *watched, QEvent *event) {
    // Enter in the path box opens the typed folder; it does not press Ok.
    if (watched == Edit_Path && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            onClickButton_Go();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TForm_OpenPackagesDialog::onClickButton_Go() {
    QString typed = Edit_Path->text().trimmed();
    if (typed.startsWith(QStringLiteral("~/")) || typed == QStringLiteral("~"))
        typed = QDir::homePath() + typed.mid(1);
    const QFileInfo folder(typed);
    if (!typed.isEmpty() && folder.isDir()) {
        ShowDriveOf(folder.absoluteFilePath());
        SetDirectory(folder.absoluteFilePath());
        return true;
    }
    QMessageBox refuse(QMessageBox::Warning, QStringLiteral("Select an input directory"),
                       typed.isEmpty() ? QStringLiteral("Type the path of a folder.")
                                       : QStringLiteral("%1 is not a folder.").arg(QDir::toNativeSeparators(typed)),
                       QMessageBox::Ok, this);
    refuse.setObjectName(QStringLiteral("MessageBox_NotAFolder"));
    swatchery::ShowModal(refuse);
    Edit_Path->setFocus();
    return false;
}

void TForm_OpenPackagesDialog::ShowDriveOf(const QString &path) {
    // The longest mount point that holds path.
    QString root;
    for (int i = 0; i < DriveComboBox->count(); ++i) {
        const QString candidate = DriveComboBox->itemData(i).toString();
        const QString prefix = candidate.endsWith(QLatin1Char('/')) ? candidate : candidate + QLatin1Char('/');
        if ((path == candidate || path.startsWith(prefix)) && candidate.size() > root.size()) root = candidate;
    }
    if (root.isEmpty() || root == LastDrive_) return;
    const QSignalBlocker quiet(DriveComboBox);
    DriveComboBox->setCurrentIndex(DriveComboBox->findData(root));
    DirectoryListBox->setRootIndex(Model_->index(root));
    LastDrive_ = root;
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
    setResult(QDialog::Rejected); // as a modal run starts: no answer yet
    return swatchery::ShowModal(*this);
}

void TForm_OpenPackagesDialog::SetDirectory(const QString &path) {
    Directory_ = QDir::cleanPath(QDir(path).absolutePath());
    Edit_Path->setText(QDir::toNativeSeparators(Directory_));
    const QModelIndex index = Model_->index(Directory_);
    if (!index.isValid()) return;
    const QSignalBlocker quiet(DirectoryListBox->selectionModel());
    DirectoryListBox->setCurrentIndex(index);
    DirectoryListBox->scrollTo(index);
}

void TForm_OpenPackagesDialog::onCurrentChangedDirectoryListBox() {
    const QModelIndex index = DirectoryListBox->currentIndex();
    if (!index.isValid()) return;
    Directory_ = Model_->filePath(index);
    Edit_Path->setText(QDir::toNativeSeparators(Directory_));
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
    // A path typed but not yet opened is what the user means.
    if (QDir::cleanPath(QDir::fromNativeSeparators(Edit_Path->text().trimmed())) != Directory_ && !onClickButton_Go())
        return;
    Store();
    hide();
    if (Completion_) Completion_();
    done(QDialog::Accepted);
}

QList<QCheckBox *> TForm_OpenPackagesDialog::StoredBoxes() const {
    return {CheckBox_PackU, CheckBox_PackUAX, CheckBox_PackUMX, CheckBox_PackUNR, CheckBox_PackUTX,
            CheckBox_OptPreload, CheckBox_OptSubdirs};
}

void TForm_OpenPackagesDialog::Store() const {
    QSettings settings = corvane::plugin::settings();
    settings.beginGroup(kGroup);
    for (const QCheckBox *box : StoredBoxes()) settings.setValue(box->objectName(), box->isChecked());
    settings.setValue(kDirectory, Directory_);
}

void TForm_OpenPackagesDialog::onClickButton_Cancel() { done(QDialog::Rejected); }
