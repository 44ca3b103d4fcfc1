#include "app/search/ui/frmGetS_Keywords.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/database/keywords/ClsKeyword.h"
#include "app/database/keywords/ui/ClsKeywordCtrls.h"
#include "app/search/WebSearch.h"

namespace klv {

namespace {
const char* kTextTip = "Set keywords to search for.  Use \"*\" to include wild card character search.";
}

frmGetS_Keywords::frmGetS_Keywords(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmGetS_Keywords"));
    setWindowTitle(QStringLiteral("Select Search Keywords"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    auto* label1 = new QLabel(QStringLiteral("Keywords"), this);
    Text1 = Named(new QLineEdit(this), "Text1", QString::fromLatin1(kTextTip));
    Text1->setMaxLength(255);
    label1->setBuddy(Text1);
    auto* label2 = new QLabel(QStringLiteral("Global Keyword List"), this);
    lstGlobalKeywords = Named(new QListWidget(this), "lstGlobalKeywords",
                              QStringLiteral("Select keywords from list to assign to an item."));
    lstGlobalKeywords->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstGlobalKeywords->setMinimumHeight(180);
    cmdAddAndKeyword = CommandButton(this, "cmdAddAndKeyword", QStringLiteral("<= AND"),
                                     QStringLiteral("Press to add selected keywords to the other list."));
    cmdAddOrKeyword = CommandButton(this, "cmdAddOrKeyword", QStringLiteral("<= OR"));
    Command1 = Named(new QPushButton(QStringLiteral("&OK"), this), "Command1",
                     QStringLiteral("Press to accept and set search criteria."));
    Command1->setDefault(true);
    Command2 = CommandButton(this, "Command2", QStringLiteral("&Cancel"),
                             QStringLiteral("Press to cancel and exit."));

    auto* grid = new QGridLayout(this);
    grid->addWidget(label1, 0, 0);
    grid->addWidget(label2, 0, 2);
    grid->addWidget(Text1, 1, 0, Qt::AlignTop);
    auto* middle = new QVBoxLayout;
    middle->addWidget(cmdAddAndKeyword);
    middle->addWidget(cmdAddOrKeyword);
    middle->addStretch();
    grid->addLayout(middle, 1, 1);
    grid->addWidget(lstGlobalKeywords, 1, 2);
    grid->setColumnMinimumWidth(0, 220);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    grid->addLayout(buttons, 2, 0, 1, 3);

    connect(cmdAddAndKeyword, &QPushButton::clicked, this, [this] {
        RunGuarded(QStringLiteral("cmdAddAndKeyword_Click"), [this] {
            ClsKeywordCtrls().AddGlobalKeywordsToATextBoxCtrl(lstGlobalKeywords, Text1,
                                                              QStringLiteral("AND"));
        });
    });
    connect(cmdAddOrKeyword, &QPushButton::clicked, this, [this] {
        RunGuarded(QStringLiteral("cmdAddOrKeyword_Click"), [this] {
            ClsKeywordCtrls().AddGlobalKeywordsToATextBoxCtrl(lstGlobalKeywords, Text1, QStringLiteral("OR"));
        });
    });
    connect(Command1, &QPushButton::clicked, this, [this] {
        SelectKeywordString = SanitizeKeywordText(Text1->text());
        accept();
    });
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<QString> frmGetS_Keywords::Choose(QWidget* owner) {
    frmGetS_Keywords dialog(owner);
    dialog.exec();
    return dialog.SelectKeywordString;
}

void frmGetS_Keywords::loadKeywords() {
    // Keywords added elsewhere meanwhile join the list each time the picker is activated.
    const QString path = dbstate().CurrentDbPath;
    ClsKeywordCtrls().InitKeywordList(lstGlobalKeywords, ClsKeyword().GetGKeywordList(path, QString()));
}

void frmGetS_Keywords::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    loadKeywords();
}

void frmGetS_Keywords::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) loadKeywords();
}

}  // namespace klv
