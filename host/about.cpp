#include "about.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "icons.h"
#include "version.h"

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent) {
    setObjectName("AboutBox");
    setWindowTitle("Info");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(298, 218);

    Panel = new QFrame(this);
    Panel->setObjectName("Panel");
    Panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    Panel->setAutoFillBackground(true);
    Panel->setBackgroundRole(QPalette::Base);

    ProgramIcon = new QLabel(Panel);
    ProgramIcon->setObjectName("ProgramIcon");
    ProgramIcon->setPixmap(ApplicationIcon().pixmap(48, 48));
    ProgramIcon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    ProductName = new QLabel("Corvane", Panel);
    ProductName->setObjectName("ProductName");
    QFont title = ProductName->font();
    title.setPointSizeF(title.pointSizeF() * 1.5);
    title.setBold(true);
    ProductName->setFont(title);

    Version = new QLabel(QStringLiteral("Version ") + QString::fromUtf8(corvane::versionText()), Panel);
    Version->setObjectName("Version");
    Copyright = new QLabel("\u00a9 The Corvane developers", Panel);
    Copyright->setObjectName("Copyright");
    Comments = new QLabel("A workbench for the T3D files of Unreal-engine-1 era games: "
                          "open, check and write maps, and add tools as plug-ins.",
                          Panel);
    Comments->setObjectName("Comments");
    Comments->setWordWrap(true);
    QPalette muted = Comments->palette();
    muted.setColor(QPalette::WindowText, muted.color(QPalette::PlaceholderText));
    Version->setPalette(muted);
    Copyright->setPalette(muted);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(ProductName);
    texts->addWidget(Version);
    texts->addWidget(Copyright);
    texts->addSpacing(6);
    texts->addWidget(Comments);
    texts->addStretch(1);
    auto *panelLayout = new QHBoxLayout(Panel);
    panelLayout->setContentsMargins(12, 12, 12, 10);
    panelLayout->setSpacing(12);
    panelLayout->addWidget(ProgramIcon, 0, Qt::AlignTop);
    panelLayout->addLayout(texts, 1);

    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(Panel, 1);
    layout->addLayout(buttons);
}

void TAboutBox::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    OKButton->setFocus();
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    }
}
