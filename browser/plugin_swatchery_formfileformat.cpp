#include "plugin_swatchery_formfileformat.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "image_formats.h"
#include "modal_seam.h"

// The window's items and their results come from the one format table: item
// n (from 1) is pkg::imageFormats()[n - 1].
uint8_t TForm_SwatcheryFileformat::formatOfResult(int result) {
    const auto formats = pkg::imageFormats();
    if (result < 1 || size_t(result) > formats.size()) return 0;
    return formats[size_t(result) - 1].code;
}

TForm_SwatcheryFileformat::TForm_SwatcheryFileformat(QWidget *owner)
    : QDialog(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    setObjectName(QStringLiteral("Form_SwatcheryFileformat"));
    setWindowTitle(QStringLiteral("File format"));

    RadioGroup = new QGroupBox(this);
    RadioGroup->setObjectName(QStringLiteral("RadioGroup"));
    auto *itemsLayout = new QVBoxLayout(RadioGroup);
    itemsLayout->setContentsMargins(8, 6, 8, 6);
    itemsLayout->setSpacing(4);
    Items_ = new QButtonGroup(this);
    Items_->setExclusive(true);
    int result = 0;
    for (const pkg::ImageFormat &format : pkg::imageFormats()) {
        ++result;
        auto *button = new QRadioButton(QString::fromLatin1(format.caption), RadioGroup);
        button->setObjectName(QStringLiteral("RadioGroup_Item%1").arg(result));
        button->installEventFilter(this);
        Items_->addButton(button, result);
        itemsLayout->addWidget(button);
    }
    connect(Items_, &QButtonGroup::idClicked, this, &TForm_SwatcheryFileformat::onClickRadioGroup);

    auto *buttons = new QDialogButtonBox(this);
    Button_Ok = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    Button_Ok->setObjectName(QStringLiteral("Button_Ok"));
    Button_Ok->setDefault(true);
    Button_Cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
    connect(Button_Ok, &QPushButton::clicked, this, &TForm_SwatcheryFileformat::onClickButton_Ok);
    connect(Button_Cancel, &QPushButton::clicked, this, &TForm_SwatcheryFileformat::onClickButton_Cancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(RadioGroup);
    layout->addWidget(buttons);
    setMinimumSize(147, 93);
    adjustSize();
    ClearChoice();
}

int TForm_SwatcheryFileformat::Execute() {
    ClearChoice();
    setResult(NoChoice);
    const int result = swatchery::ShowModal(*this);
    ClearChoice();
    return result;
}

void TForm_SwatcheryFileformat::onClickRadioGroup(int item) {
    // The choice stands until Ok or Cancel; Ok takes it.
    setResult(item);
    Button_Ok->setEnabled(true);
}

void TForm_SwatcheryFileformat::onClickButton_Ok() {
    const int item = Items_->checkedId();
    if (item <= 0) return;
    // Cleared before closing, so the next showing starts without a choice.
    ClearChoice();
    done(item);
}

void TForm_SwatcheryFileformat::onClickButton_Cancel() {
    ClearChoice();
    done(NoChoice);
}

bool TForm_SwatcheryFileformat::eventFilter(QObject *watched, QEvent *event) {
    // A double-click on an item picks it at once.
    if (event->type() == QEvent::MouseButtonDblClick && Items_->buttons().contains(watched)) {
        static_cast<QAbstractButton *>(watched)->click();
        onClickButton_Ok();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TForm_SwatcheryFileformat::reject() {
    // Escape.
    onClickButton_Cancel();
}

void TForm_SwatcheryFileformat::closeEvent(QCloseEvent *event) {
    // Any other way out gives no choice.
    ClearChoice();
    setResult(NoChoice);
    QDialog::closeEvent(event);
}

void TForm_SwatcheryFileformat::showEvent(QShowEvent *event) {
    ClearChoice();
    setResult(NoChoice);
    QDialog::showEvent(event);
}

void TForm_SwatcheryFileformat::ClearChoice() {
    Items_->setExclusive(false);
    for (QAbstractButton *button : Items_->buttons()) button->setChecked(false);
    Items_->setExclusive(true);
    Button_Ok->setEnabled(false);
}
