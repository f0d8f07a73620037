#include "plugin_swatchery_formprefs.h"

#include "plain_icon_provider.h"
#include "modal_seam.h"
#include "plugin_channel.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int kJpegQualityMin = 1;
constexpr int kJpegQualityMax = 100;
constexpr int kJpegQualityStart = 50;

QCheckBox *NewCheckBox(QWidget *parent, const char *name, const char *caption, bool checked) {
    auto *box = new QCheckBox(QString::fromLatin1(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(checked);
    return box;
}

// The settings group of the window and the keys of its boxes.
const QString kGroup = QStringLiteral("Preferences");
const QString kExportPath = QStringLiteral("ExportPath");
const QString kJpegQuality = QStringLiteral("JpegQuality");

QLabel *NewLabel(QWidget *parent, const char *name, const char *caption) {
    auto *label = new QLabel(QString::fromLatin1(caption), parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

TForm_SwatcheryPrefs::TForm_SwatcheryPrefs(QWidget *owner) : QDialog(owner, Qt::Tool) {
    setObjectName(QStringLiteral("Form_SwatcheryPrefs"));
    setWindowTitle(QStringLiteral("Preferences"));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);

    PageControl = new QTabWidget(Panel1);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setTabPosition(QTabWidget::West);
    PageControl->setFixedHeight(320);
    PageControl->addTab(CreatePackagesPage(), QStringLiteral("Packages"));
    PageControl->addTab(CreateExportPage(), QStringLiteral("Export"));
    PageControl->setCurrentIndex(0);

    Button1 = new QPushButton(QStringLiteral("&Ok"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("&Cancel"), Panel1);
    Button2->setObjectName(QStringLiteral("Button2"));
    // Enter presses Ok wherever the focus is but on Cancel, "Change..."
    // included (Space presses a focused button).
    Button1->setDefault(true);
    // Ok keeps the changes, Cancel puts them back (see Execute).
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button1);

    auto *panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(6, 6, 6, 6);
    panelLayout->addWidget(PageControl);
    panelLayout->addStretch(1);
    panelLayout->addLayout(buttons);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel1);
    resize(499, 359);

    onCreate();
}

QWidget *TForm_SwatcheryPrefs::CreatePackagesPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet_Packages"));

    auto *loading = new QGroupBox(QStringLiteral(" Loading "), page);
    loading->setObjectName(QStringLiteral("GroupBox_Loading"));
    CheckBox_PackParamShow = NewCheckBox(loading, "CheckBox_PackParamShow",
                                         "Immediately show textures of packages loaded on program startup", true);
    // Nothing is loaded at start-up here, so the choice has nothing to act on.
    CheckBox_PackParamShow->setEnabled(false);
    CheckBox_PackDirectoryShow = NewCheckBox(loading, "CheckBox_PackDirectoryShow",
                                             "Immediately show textures of loaded directories", false);
    CheckBox_PackDragDropShow = NewCheckBox(loading, "CheckBox_PackDragDropShow",
                                            "Immediately show textures of Drag&&Drop loaded packages", true);
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(CheckBox_PackParamShow);
    loadingLayout->addWidget(CheckBox_PackDirectoryShow);
    loadingLayout->addWidget(CheckBox_PackDragDropShow);

    auto *listing = new QGroupBox(QStringLiteral(" Listing "), page);
    listing->setObjectName(QStringLiteral("GroupBox_Listing"));
    CheckBox_PackAutoRemove = NewCheckBox(
        listing, "CheckBox_PackAutoRemove",
        "Automatically remove packages from list if they don't contain any textures", true);
    auto *listingLayout = new QVBoxLayout(listing);
    listingLayout->addWidget(CheckBox_PackAutoRemove);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(loading);
    layout->addWidget(listing);
    layout->addStretch(1);
    return page;
}

QWidget *TForm_SwatcheryPrefs::CreateExportPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet_Export"));

    auto *files = new QGroupBox(QStringLiteral(" Files && Directories "), page);
    files->setObjectName(QStringLiteral("GroupBox_Files"));
    Label_ExportPath = NewLabel(files, "Label_ExportPath", "Export textures to:");
    Edit_ExportPath = new QLineEdit(files);
    Edit_ExportPath->setObjectName(QStringLiteral("Edit_ExportPath"));
    Edit_ExportPath->setReadOnly(true);
    Button_ExportPathChange = new QPushButton(QStringLiteral("Change..."), files);
    Button_ExportPathChange->setObjectName(QStringLiteral("Button_ExportPathChange"));
    Button_ExportPathChange->setAutoDefault(false);
    connect(Button_ExportPathChange, &QPushButton::clicked, this,
            &TForm_SwatcheryPrefs::onClickButton_ExportPathChange);
    Label_ExportNoteX1 = NewLabel(
        files, "Label_ExportNoteX1",
        "(Corvane will create sub-directories for each package. Textures keep their original names)");
    Label_ExportNoteX1->setWordWrap(true);
    auto *filesLayout = new QGridLayout(files);
    filesLayout->addWidget(Label_ExportPath, 0, 0, 1, 2);
    filesLayout->addWidget(Edit_ExportPath, 1, 0);
    filesLayout->addWidget(Button_ExportPathChange, 1, 1);
    filesLayout->addWidget(Label_ExportNoteX1, 2, 0, 1, 2);

    auto *jpeg = new QGroupBox(QStringLiteral(" JPEG quality "), page);
    jpeg->setObjectName(QStringLiteral("GroupBox_JpegQuality"));
    TrackBar = new QSlider(Qt::Horizontal, jpeg);
    TrackBar->setObjectName(QStringLiteral("TrackBar"));
    TrackBar->setRange(kJpegQualityMin, kJpegQualityMax);
    TrackBar->setValue(kJpegQualityStart);
    TrackBar->setTickPosition(QSlider::TicksAbove);
    TrackBar->setTickInterval(3);
    connect(TrackBar, &QSlider::valueChanged, this, &TForm_SwatcheryPrefs::onChangeTrackBar);
    Edit_JpegQuality = new QLineEdit(QString::number(kJpegQualityStart), jpeg);
    Edit_JpegQuality->setObjectName(QStringLiteral("Edit_JpegQuality"));
    Edit_JpegQuality->setAlignment(Qt::AlignCenter);
    Edit_JpegQuality->setFixedWidth(40);
    // Only what the user types is checked; texts the program sets are not.
    connect(Edit_JpegQuality, &QLineEdit::textEdited, this, &TForm_SwatcheryPrefs::onChangeEdit_JpegQuality);

    auto *above = new QHBoxLayout;
    above->addWidget(NewLabel(jpeg, "Label_JpegQuality1", "1"));
    above->addStretch(1);
    above->addWidget(Edit_JpegQuality);
    above->addStretch(1);
    above->addWidget(NewLabel(jpeg, "Label_JpegQuality100", "100"));
    auto *jpegLayout = new QGridLayout(jpeg);
    jpegLayout->addLayout(above, 0, 1);
    jpegLayout->addWidget(NewLabel(jpeg, "Label_JpegQualityLow", "Smaller files"), 1, 0);
    jpegLayout->addWidget(TrackBar, 1, 1);
    jpegLayout->addWidget(NewLabel(jpeg, "Label_JpegQualityHigh", "Better quality"), 1, 2);
    jpegLayout->setColumnStretch(1, 1);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(files);
    layout->addWidget(jpeg);
    layout->addStretch(1);
    return page;
}

void TForm_SwatcheryPrefs::onCreate() {
    Restore();
    LastJpegQuality_ = TrackBar->value();
}

QList<QCheckBox *> TForm_SwatcheryPrefs::StoredBoxes() const {
    // The start-up box is left out: it cannot be changed.
    return {CheckBox_PackDirectoryShow, CheckBox_PackDragDropShow, CheckBox_PackAutoRemove};
}

void TForm_SwatcheryPrefs::Restore() {
    QSettings settings = corvane::plugin::settings();
    settings.beginGroup(kGroup);
    for (QCheckBox *box : StoredBoxes())
        box->setChecked(settings.value(box->objectName(), box->isChecked()).toBool());
    Edit_ExportPath->setText(settings.value(kExportPath, Edit_ExportPath->text()).toString());
    bool number = false;
    const int quality = settings.value(kJpegQuality).toInt(&number);
    if (number && quality >= TrackBar->minimum() && quality <= TrackBar->maximum()) TrackBar->setValue(quality);
}

void TForm_SwatcheryPrefs::Store() const {
    QSettings settings = corvane::plugin::settings();
    settings.beginGroup(kGroup);
    for (const QCheckBox *box : StoredBoxes()) settings.setValue(box->objectName(), box->isChecked());
    settings.setValue(kExportPath, Edit_ExportPath->text());
    settings.setValue(kJpegQuality, TrackBar->value());
}

int TForm_SwatcheryPrefs::Execute() {
    const QList<QCheckBox *> boxes = findChildren<QCheckBox *>();
    QList<bool> checked;
    for (const QCheckBox *box : boxes) checked << box->isChecked();
    const QString path = Edit_ExportPath->text();
    const int quality = TrackBar->value();
    const int result = swatchery::ShowModal(*this);
    if (result == QDialog::Accepted) {
        Store();
        return result;
    }
    for (qsizetype i = 0; i < boxes.size(); ++i) boxes[i]->setChecked(checked[i]);
    Edit_ExportPath->setText(path);
    TrackBar->setValue(quality);
    return result;
}

void TForm_SwatcheryPrefs::onChangeTrackBar(int position) {
    Edit_JpegQuality->setText(QString::number(position));
    LastJpegQuality_ = position;
}

void TForm_SwatcheryPrefs::onChangeEdit_JpegQuality(const QString &text) {
    if (text.isEmpty()) return;
    bool ok = false;
    int value = text.trimmed().toInt(&ok);
    if (!ok) value = 0;
    if (value >= kJpegQualityMin && value <= kJpegQualityMax) {
        TrackBar->setValue(value);
        return;
    }
    Edit_JpegQuality->setText(QString::number(LastJpegQuality_));
    swatchery::Beep();
}

void TForm_SwatcheryPrefs::onClickButton_ExportPathChange() {
    TPlainIconProvider icons; // outlives the dialog
    QFileDialog browser(this, QStringLiteral("Select A Folder:"), QDir::homePath());
    browser.setObjectName(QStringLiteral("FolderBrowser_ExportPath"));
    browser.setOption(QFileDialog::DontUseNativeDialog, true);
    browser.setIconProvider(&icons);
    browser.setFileMode(QFileDialog::Directory);
    browser.setOption(QFileDialog::ShowDirsOnly, true);
    browser.setAcceptMode(QFileDialog::AcceptOpen);
    // A cancelled choice keeps the path there was.
    if (swatchery::ShowModal(browser) == QDialog::Accepted && !browser.selectedFiles().isEmpty())
        Edit_ExportPath->setText(QDir::toNativeSeparators(browser.selectedFiles().first()));
}
