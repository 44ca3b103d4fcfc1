#include "app/shell/ui/frmTip.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>


namespace klv {

namespace {
QPointer<frmTip>& openTips() {
    static QPointer<frmTip> window;
    return window;
}
}  // namespace

frmTip::frmTip(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmTip"));
    setWindowTitle(QStringLiteral("KLV Tips"));
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint & ~Qt::WindowContextHelpButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);

    auto* picture = new QFrame(this);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setAutoFillBackground(true);
    QPalette white = picture->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    picture->setPalette(white);
    picture->setFrameShape(QFrame::StyledPanel);
    auto* heading = new QLabel(QStringLiteral("Did you know..."), picture);
    heading->setObjectName(QStringLiteral("lblDidYouKnow"));
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    heading->setFont(bold);
    lblTipText = new QLabel(picture);
    lblTipText->setObjectName(QStringLiteral("lblTipText"));
    lblTipText->setWordWrap(true);
    lblTipText->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    lblTipText->setMinimumSize(360, 110);
    auto* inner = new QVBoxLayout(picture);
    inner->addWidget(heading);
    inner->addWidget(lblTipText, 1);

    chkLoadTipsAtStartup = new QCheckBox(QStringLiteral("&Show Tips at Startup"), this);
    chkLoadTipsAtStartup->setObjectName(QStringLiteral("chkLoadTipsAtStartup"));
    cmdNextTip = new QPushButton(QStringLiteral("&Next Tip"), this);
    cmdNextTip->setObjectName(QStringLiteral("cmdNextTip"));
    cmdNextTip->setAutoDefault(false);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkLoadTipsAtStartup);
    buttons->addStretch(1);
    buttons->addWidget(cmdNextTip);
    buttons->addWidget(cmdOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture, 1);
    layout->addLayout(buttons);

    // The box shows the stored choice; only the user's click changes it.
    chkLoadTipsAtStartup->setChecked(ShowTipsAtStartupWanted());
    connect(chkLoadTipsAtStartup, &QCheckBox::clicked, this, [](bool checked) { SetShowTipsAtStartup(checked); });
    connect(cmdNextTip, &QPushButton::clicked, this, &frmTip::ShowNextTip);
    // OK is also the cancel button: Esc presses it, which rejects the dialog and closes it.
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::close);

    if (tips_.LoadTips(TipsOfDay::TipsFilePath()))
        DisplayCurrentTip();
    else
        lblTipText->setText(TipsOfDay::MissingFileText());
}

frmTip::~frmTip() { tips_.save(); }

void frmTip::DisplayCurrentTip() {
    if (tips_.hasTips()) lblTipText->setText(tips_.currentTip());
}

void frmTip::ShowNextTip() {
    tips_.ShowNextTip();
    DisplayCurrentTip();
}

void ShowTipsAtStartup(bool atStartup) {
    if (atStartup && !ShowTipsAtStartupWanted()) return;
    // Not owned by the main window: the tips stay open when it closes.
    if (!openTips()) openTips() = new frmTip;
    openTips()->show();
    openTips()->raise();
    openTips()->activateWindow();
}

}  // namespace klv
