// The Register dialog's internet-link page.
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/common/ui/PagedDialog.h"
#include "app/database/settings/LocaleObj.h"
#include "app/registration/RegisterItems.h"
#include "app/registration/ui/AddCancelRow.h"
#include "app/registration/ui/Register.h"
#include "controls/texteditor/txtCtrl.h"
#include "platform/clock/Clock.h"
#include "platform/prompt/Prompt.h"

namespace klv {

// Creates the boxes as members because enterLinks, Ifiles_clearVal and Command13_Click fill and
// read them later. Text26 is read-only and Text19 disabled, so the user changes the location
// through Select Folder and cannot edit the date.
QGroupBox* Register::buildLinkPage() {
    auto* page = Named(new QGroupBox(QStringLiteral("Internet Links"), this), "Frame9");
    auto* grid = new QGridLayout(page);
    auto* intro = Named(new QLabel(QStringLiteral("Register a link to any Web Page."), page), "Label31");
    intro->setAlignment(Qt::AlignCenter);
    ILinkName = Named(new QLineEdit(page), "ILinkName");
    ILinkName->setMaxLength(255);
    Text20 = Named(new QLineEdit(page), "Text20", QStringLiteral("URL of the web link or resource."));
    Text19 = Named(new QLineEdit(page), "Text19", QStringLiteral("Registration date."));
    Text19->setEnabled(false);
    Text26 = Named(new QLineEdit(page), "Text26", QStringLiteral("Parent cabinet/folder to register in."));
    Text26->setReadOnly(true);
    Command17 = Named(new QPushButton(QStringLiteral("&Select Folder..."), page), "Command17",
                      QStringLiteral("Press to select parent cabinet/folder to register in."));
    Check1 = Named(new QCheckBox(QStringLiteral("Add to QuickLinks:"), page), "Check1",
                   QStringLiteral("Set to add to Quicklinks list."));
    Check1->setLayoutDirection(Qt::RightToLeft);
    Text18 = Named(new QLineEdit(page), "Text18", QStringLiteral("Enter keywords to be assigned."));
    Text18->setMaxLength(255);
    Text17 =
        Named(new QPlainTextEdit(page), "Text17", QStringLiteral("Enter description/title to be assigned."));
    Text17->setTabChangesFocus(true);
    const OkCancelRow buttons =
        MakeOkCancelRow(page, AddCancelButtons("Command13", "Command14", "Press to register."));
    Command13 = buttons.ok;
    Command14 = buttons.cancel;
    Command13->setEnabled(false);

    // The counter moves on with the last widget of a grid row, so a label and its box share a
    // number. The intro takes row 0, the name 1, the URL 2, date and check box 3, location and
    // button 4, keywords 5 and the description 6. The counter then stands at 7: row - 1 gives the
    // stretch to the description, and the buttons go into row 7.
    int row = 0;
    grid->addWidget(intro, row++, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Link Name"), page), row, 0);
    grid->addWidget(ILinkName, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Internet Link:"), page), row, 0);
    grid->addWidget(Text20, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Registered On:"), page), row, 0);
    grid->addWidget(Text19, row, 1);
    grid->addWidget(Check1, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Location:"), page), row, 0);
    grid->addWidget(Text26, row, 1);
    grid->addWidget(Command17, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Keywords:"), page), row, 0);
    grid->addWidget(Text18, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Description:"), page), row, 0, Qt::AlignTop);
    grid->addWidget(Text17, row++, 1, 1, 2);
    grid->setRowStretch(row - 1, 1);
    grid->addLayout(buttons.layout, row, 0, 1, 3);

    // The two boxes that decide whether Add is possible. A read-only box still emits textChanged
    // when code sets its text, so a location filled in by the program is noticed too.
    for (QLineEdit* box : {Text20, Text26})
        connect(box, &QLineEdit::textChanged, this, [this] { EnableLinkRegisterAdd(); });
    connect(Command17, &QPushButton::clicked, this,
            [this] { RunGuarded(QStringLiteral("Command17_Click"), [&] { SelectLocation(); }); });
    connect(Command13, &QPushButton::clicked, this,
            [this] { RunGuarded(QStringLiteral("Command13_Click"), [&] { Command13_Click(); }); });
    connect(Command14, &QPushButton::clicked, this, [this] {
        Ifiles_clearVal();
        close();
    });
    return page;
}

// With fresh set, the page starts over with the default location and a new registration moment;
// otherwise what was typed stays. Keywords are carried over from curKeywordControl in both cases.
void Register::enterLinks(bool fresh) {
    if (fresh) {
        Ifiles_clearVal();
        Command13->setEnabled(false);
        Text26->setText(DefaultLocation);
        // The full moment is kept beside its formatted text, because Command13_Click stores
        // linkMoment_ and does not parse Text19.
        linkMoment_ = Clock::now();
        Text19->setText(FormatGeneralDate(linkMoment_));
    }
    Text18->setText(curKeywordControl->text());
    // Must run before showPage below: afterwards the shown page is Frame9 and the test for leaving
    // the editor would fail. Resetting EditorTouched keeps a later entry from overwriting a
    // description edited here since.
    if (EditorTouched || frames_->shownPage() == gEditor) {
        Text17->setPlainText(txtCtrl1->Text());
        EditorTouched = false;
    }
    frames_->showPage(Frame9);
    CurrentTypeTab = keyOf(Page::Links);
    setHelp(1300);
}

// Leaves location, date and linkMoment_ alone, so after an Add another link can go to the same
// folder.
void Register::Ifiles_clearVal() {
    for (QLineEdit* box : {ILinkName, Text20, Text18}) box->clear();
    Text17->clear();
    Check1->setChecked(false);
}

// Link name, keywords and description may be empty; a URL and a location are required. Spaces
// count as text, since nothing is trimmed.
void Register::EnableLinkRegisterAdd() {
    Command13->setEnabled(!Text20->text().isEmpty() && !Text26->text().isEmpty());
}

// Hands the entry to AddInternetLink and acts on its answer. The page is emptied after Added; the
// other results return early and leave what was typed for another try.
void Register::Command13_Click() {
    NewLink link;
    link.name = ILinkName->text();
    link.url = Text20->text();
    link.location = Text26->text();
    link.keywords = Text18->text();
    link.description = Text17->toPlainText();
    // The current time stands in when enterLinks has not yet set a valid moment.
    link.registeredOn = linkMoment_.isValid() ? linkMoment_ : Clock::now();
    link.favourite = Check1->isChecked();
    const ItemAdded added = AddInternetLink(link);
    switch (added.result) {
        case ItemAdded::NoDatabase:
            return;
        case ItemAdded::Duplicate:
            MsgBox(added.text, MsgButtons::OK, MsgIcon::Information, QString(), this);
            Text20->setFocus();
            return;
        case ItemAdded::Refused:
            MsgBox(added.text, MsgButtons::OK, MsgIcon::Exclamation, QString(), this);
            return;
        case ItemAdded::Added:
            break;
    }
    // A warning accompanies a link that was added, so the page is still cleared after the message.
    if (!added.warning.isEmpty())
        MsgBox(added.warning, MsgButtons::OK, MsgIcon::Information, QString(), this);
    // The explorer's list follows the news of the new row.
    Command13->setEnabled(false);
    Ifiles_clearVal();
}

}  // namespace klv
