#include "app/shell/ui/AboutLg.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/shell/ui/ShellIcons.h"

#ifndef KLV_VERSION
#define KLV_VERSION "0.1.0"
#endif

namespace klv {

QString AboutLg::VersionText() {
    const QStringList parts = QString::fromLatin1(KLV_VERSION).split(QLatin1Char('.'));
    auto part = [&](int i) { return QString::number(parts.value(i).toInt()); };
    return QStringLiteral("Ledgerly") + QStringLiteral(" Ver.") + part(0) + QLatin1Char('.') + part(1) +
           QLatin1Char('.') + part(2);
}

AboutLg::AboutLg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutLg"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinMaxButtonsHint);
    setWindowTitle(QStringLiteral("About - ") + VersionText());

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setPixmap(ProgramIcon().pixmap(64, 64));
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setText(VersionText() + QStringLiteral(" - ") + QStringLiteral("Velmora Ledgerly") +
                    QStringLiteral("\r\n") + QStringLiteral("For Linux desktops"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    Label2->setText(QStringLiteral("This program is provided as is, without warranty of any kind. Keep copies of "
                                   "your catalogues and documents."));
    Command1 = new QPushButton(QStringLiteral("&OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, &QDialog::accept);

    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addWidget(Label1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(line);
    layout->addWidget(Label2);
    layout->addLayout(buttons);
    setMinimumWidth(420);
}

}  // namespace klv
