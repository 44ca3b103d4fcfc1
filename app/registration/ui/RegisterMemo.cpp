// The Register dialog's memo page: notes, reminders, to-dos, paper documents and miscellaneous
// items, their dates, repeat codes and sticky notes.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimeEdit>

#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/common/ui/PagedDialog.h"
#include "app/database/ObjectTypes.h"
#include "app/explorer/StoredAtPlaces.h"
#include "app/registration/RegisterItems.h"
#include "app/registration/ui/Register.h"
#include "app/shell/reminders/RepeatSteps.h"
#include "controls/texteditor/txtCtrl.h"
#include "platform/clock/Clock.h"
#include "platform/prompt/Prompt.h"
#include "platform/rtf/RtfReader.h"
#include "platform/rtf/RtfWriter.h"

namespace klv {

namespace {

struct SubtypeLook {
    const char* subtype;
    const char* firstLabel;
    const char* secondLabel;
    bool nextDay;  // the second date is tomorrow
    int help;
};

const SubtypeLook kLooks[] = {
    {memotype::Notes, "Creation Date", "Modification Date", false, 1500},
    {memotype::Reminder, "Start Reminding", "Stop Reminding", true, 1600},
    {memotype::ToDo, "Starting Date", "Completion Date", true, 1600},
    {memotype::PaperDocs, "Document dated", "Receiving Date", false, 1700},
    {memotype::MiscItems, "Purchase Date", "Disposal Date", false, 1800},
};

const SubtypeLook& lookOf(const QString& subtype) {
    for (const SubtypeLook& look : kLooks) {
        if (subtype == QLatin1String(look.subtype)) return look;
    }
    return kLooks[0];
}

}  // namespace

QGroupBox* Register::buildMemoPage() {
    auto* page = Named(new QGroupBox(QStringLiteral("Memo"), this), "Frame5",
                       QStringLiteral("Create a note, reminder, to-do etc."));
    auto* grid = new QGridLayout(page);
    subtypes_ = new QButtonGroup(page);
    auto* options = new QHBoxLayout;
    const std::pair<QRadioButton**, std::pair<const char*, const char*>> radios[] = {
        {&Notes, {memotype::Notes, "Note"}},
        {&ToDo, {memotype::ToDo, "To Do"}},
        {&Reminder, {memotype::Reminder, "Reminder"}},
        {&PaperDoc, {"PaperDoc", "Paper Docs."}},
        {&MiscItems, {memotype::MiscItems, "Misc. Items"}}};
    const char* const subtypeOf[] = {memotype::Notes, memotype::ToDo, memotype::Reminder, memotype::PaperDocs,
                                     memotype::MiscItems};
    int n = 0;
    for (const auto& [member, names] : radios) {
        *member = Named(new QRadioButton(QString::fromLatin1(names.second), page), names.first);
        (*member)->setProperty("subtype", QString::fromLatin1(subtypeOf[n++]));
        subtypes_->addButton(*member);
        options->addWidget(*member);
        QRadioButton* option = *member;
        connect(option, &QRadioButton::clicked, this, [this, option] {
            RunGuarded(QStringLiteral("Subtype_Click"),
                       [&] { applySubtype(option->property("subtype").toString()); });
        });
    }
    Notes->setChecked(true);
    txtMiscName = Named(new QLineEdit(page), "txtMiscName", QStringLiteral("Enter the name for the item."));
    txtMiscName->setMaxLength(255);
    txtMiscLocation =
        Named(new QLineEdit(page), "txtMiscLocation", QStringLiteral("Parent cabinet/folder for the item."));
    txtMiscLocation->setReadOnly(true);
    Command5 = Named(new QPushButton(QStringLiteral("&Select Folder..."), page), "Command5",
                     QStringLiteral("Press to select parent cabinet/folder."));
    lbMiscPlacedAt = Named(new QLabel(QStringLiteral("Status/Stored at:"), page), "lbMiscPlacedAt");
    PlacedAt =
        Named(new QComboBox(page), "PlacedAt",
              QStringLiteral("Enter offline storage location, e.g. for a paper document it could be the name "
                             "of a folder, etc."));
    PlacedAt->setEditable(true);
    PlacedAt->setInsertPolicy(QComboBox::NoInsert);
    Reschedule = Named(new QGroupBox(QStringLiteral("Reschedule"), page), "Reschedule",
                       QStringLiteral("Select the reschedule frequency for a reminder/to-do."));
    schedule_ = new QButtonGroup(Reschedule);
    auto* repeatLayout = new QGridLayout(Reschedule);
    for (int i = 0; i < int(std::size(kScheduleChoices)); ++i) {
        const ScheduleChoice& choice = kScheduleChoices[i];
        auto* option = Named(new QRadioButton(QString::fromLatin1(choice.caption), Reschedule), choice.name);
        schedule_->addButton(option, choice.code);
        repeatLayout->addWidget(option, i / 3, i % 3);
    }
    schedule_->button(0)->setChecked(true);
    chkStickyNote = Named(new QCheckBox(QStringLiteral("Display as sticky note."), page), "chkStickyNote",
                          QStringLiteral("Display Reminder/Todo as a Sticky Note."));
    lbMiscOrigDate = Named(new QLabel(page), "lbMiscOrigDate");
    lbMiscRecDate = Named(new QLabel(page), "lbMiscRecDate");
    DTPicker1Date = Named(new QDateEdit(page), "DTPicker1Date",
                          QStringLiteral("First date (start, registration, etc. depending on the type.)"));
    DTPicker2Date = Named(new QDateEdit(page), "DTPicker2Date",
                          QStringLiteral("Second date (end, modification, etc. depending on the type.)"));
    DTPicker1Time = Named(new QTimeEdit(page), "DTPicker1Time");
    DTPicker2Time = Named(new QTimeEdit(page), "DTPicker2Time");
    for (QDateEdit* date : {DTPicker1Date, DTPicker2Date}) date->setCalendarPopup(true);
    Text9 = Named(new QLineEdit(page), "Text9", QStringLiteral("Enter keywords to be assigned."));
    Text9->setMaxLength(255);
    Label19 = Named(new QLabel(QStringLiteral("Description:"), page), "Label19");
    Text8 =
        Named(new QPlainTextEdit(page), "Text8", QStringLiteral("Enter description/title to be assigned."));
    Text8->setTabChangesFocus(true);
    RichTextBox1 = Named(new QTextEdit(page), "RichTextBox1");
    RichTextBox1->setTabChangesFocus(true);
    RichTextBox1->hide();
    Command7 = Named(new QPushButton(QStringLiteral("&Add"), page), "Command7",
                     QStringLiteral("Press to register."));
    Command8 = Named(new QPushButton(QStringLiteral("&Cancel"), page), "Command8",
                     QStringLiteral("Press to cancel and exit."));
    Command7->setEnabled(false);

    int row = 0;
    grid->addLayout(options, row++, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Name:"), page), row, 0);
    grid->addWidget(txtMiscName, row++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Location:"), page), row, 0);
    grid->addWidget(txtMiscLocation, row, 1, 1, 2);
    grid->addWidget(Command5, row++, 3);
    grid->addWidget(lbMiscOrigDate, row, 0);
    grid->addWidget(DTPicker1Date, row, 1);
    grid->addWidget(DTPicker1Time, row++, 2);
    grid->addWidget(lbMiscRecDate, row, 0);
    grid->addWidget(DTPicker2Date, row, 1);
    grid->addWidget(DTPicker2Time, row++, 2);
    grid->addWidget(lbMiscPlacedAt, row, 0);
    grid->addWidget(PlacedAt, row++, 1, 1, 3);
    grid->addWidget(Reschedule, row, 0, 1, 3);
    grid->addWidget(chkStickyNote, row++, 3);
    grid->addWidget(new QLabel(QStringLiteral("Keywords:"), page), row, 0);
    grid->addWidget(Text9, row++, 1, 1, 3);
    grid->addWidget(Label19, row, 0, Qt::AlignTop);
    grid->addWidget(Text8, row, 1, 1, 3);
    grid->addWidget(RichTextBox1, row++, 1, 1, 3);
    grid->setRowStretch(row - 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command7);
    buttons->addWidget(Command8);
    grid->addLayout(buttons, row, 0, 1, 4);

    connect(DTPicker1Date, &QDateEdit::dateChanged, this, [this] { pickersChanged(); });
    connect(DTPicker2Date, &QDateEdit::dateChanged, this, [this] { pickersChanged(); });
    connect(DTPicker1Time, &QTimeEdit::timeChanged, this, [this] { pickersChanged(); });
    connect(DTPicker2Time, &QTimeEdit::timeChanged, this, [this] { pickersChanged(); });
    for (QWidget* picker : {static_cast<QWidget*>(DTPicker1Date), static_cast<QWidget*>(DTPicker1Time),
                            static_cast<QWidget*>(DTPicker2Date), static_cast<QWidget*>(DTPicker2Time)})
        OnFocusOut(picker, [this] { pickerLeft(); });
    connect(txtMiscName, &QLineEdit::textChanged, this, [this] { paper_validate(); });
    connect(txtMiscLocation, &QLineEdit::textChanged, this, [this] { paper_validate(); });
    connect(Command5, &QPushButton::clicked, this,
            [this] { RunGuarded(QStringLiteral("Command5_Click"), [&] { SelectLocation(); }); });
    connect(Command7, &QPushButton::clicked, this,
            [this] { RunGuarded(QStringLiteral("Command7_Click"), [&] { Command7_Click(); }); });
    connect(Command8, &QPushButton::clicked, this, [this] {
        Pfiles_clearVal();
        Command7->setEnabled(false);
        close();
    });
    applySubtype(QLatin1String(memotype::Notes));
    return page;
}

QString Register::chosenSubtype() const {
    const QAbstractButton* chosen = subtypes_->checkedButton();
    return chosen ? chosen->property("subtype").toString() : QLatin1String(memotype::Notes);
}

void Register::applySubtype(const QString& subtype) {
    const SubtypeLook& look = lookOf(subtype);
    const bool note = subtype == QLatin1String(memotype::Notes);
    const bool timed = IsTimedMemo(subtype);
    lbMiscOrigDate->setText(QString::fromLatin1(look.firstLabel));
    lbMiscRecDate->setText(QString::fromLatin1(look.secondLabel));
    const QDate today = Clock::today();
    const QTime now = Clock::now().time();
    DTPicker1Date->setDate(today);
    DTPicker2Date->setDate(look.nextDay ? today.addDays(1) : today);
    DTPicker1Time->setTime(now);
    DTPicker2Time->setTime(now);
    for (QWidget* picker : {static_cast<QWidget*>(DTPicker1Date), static_cast<QWidget*>(DTPicker1Time),
                            static_cast<QWidget*>(DTPicker2Date), static_cast<QWidget*>(DTPicker2Time)})
        picker->setEnabled(!note);
    lbMiscPlacedAt->setVisible(!timed);
    PlacedAt->setVisible(!timed);
    if (!timed) fillPlacedAt(subtype);
    Reschedule->setVisible(timed);
    chkStickyNote->setVisible(timed);
    Label19->setText(note ? QStringLiteral("Note:") : QStringLiteral("Description:"));
    Text8->setVisible(!note);
    Text8->setEnabled(!note);
    RichTextBox1->setVisible(note);
    RichTextBox1->setEnabled(note);
    pickersChanged();
}

void Register::fillPlacedAt(const QString& subtype) {
    PlacedAt->clear();
    PlacedAt->addItems(StoredAtPlaces(subtype));
    if (PlacedAt->count() > 0) PlacedAt->setCurrentIndex(0);
}

void Register::enterMemo(bool fresh) {
    if (fresh) {
        // A dialog opened for memos keeps what its caller put into it.
        if (AsType.isEmpty()) Pfiles_clearVal();
        Command7->setEnabled(false);
        txtMiscLocation->setText(DefaultLocation);
        // The subtype's own dates: a reminder entered again still ends tomorrow.
        const QString subtype = chosenSubtype();
        applySubtype(subtype);
        setHelp(lookOf(subtype).help);
    }
    Text9->setText(curKeywordControl->text());
    if (EditorTouched || frames_->shownPage() == gEditor) {
        if (chosenSubtype() == QLatin1String(memotype::Notes))
            setNoteRtf(txtCtrl1->RTFText());
        else
            RichTextBox1->setPlainText(txtCtrl1->Text());
        Text8->setPlainText(txtCtrl1->Text());
        EditorTouched = false;
    }
    frames_->showPage(Frame5);
    txtMiscName->setFocus();
    CurrentTypeTab = keyOf(Page::Memo);
}

void Register::Pfiles_clearVal() {
    txtMiscName->clear();
    Text9->clear();
    Text8->clear();
    RichTextBox1->clear();
    // The sticky-note box stays with reminders and to-dos, so the next one can ask for a note too.
    chkStickyNote->setVisible(IsTimedMemo(chosenSubtype()));
}

void Register::pickersChanged() {
    FirstDateTime = QDateTime(DTPicker1Date->date(), DTPicker1Time->time());
    SecondDateTime = QDateTime(DTPicker2Date->date(), DTPicker2Time->time());
    paper_validate();
}

void Register::pickerLeft() {
    if (FirstDateTime <= SecondDateTime) return;
    if (DTPicker1Date->date() > DTPicker2Date->date())
        DTPicker2Date->setFocus();
    else
        DTPicker2Time->setFocus();
}

void Register::paper_validate() {
    Command7->setEnabled(false);
    if (!txtMiscLocation->text().isEmpty() && !txtMiscName->text().isEmpty() &&
        FirstDateTime <= SecondDateTime)
        Command7->setEnabled(true);
}

int Register::GetRescheduleValue() const {
    const int code = schedule_->checkedId();
    return code < 0 ? 0 : code;
}

QString Register::noteText() const { return QString::fromLatin1(rtf::WriteRtf(*RichTextBox1->document())); }

void Register::setNoteRtf(const QString& rtf) {
    if (rtf.isEmpty()) {
        RichTextBox1->clear();
        return;
    }
    rtf::ReadRtf(rtf, *RichTextBox1->document());
}

void Register::Command7_Click() {
    const QString subtype = chosenSubtype();
    const bool note = subtype == QLatin1String(memotype::Notes);
    NewMemo memo;
    memo.subtype = subtype;
    memo.name = txtMiscName->text();
    memo.location = txtMiscLocation->text();
    memo.keywords = Text9->text();
    memo.description = note ? noteText() : Text8->toPlainText();
    memo.placedAt = PlacedAt->currentText();
    memo.first = FirstDateTime;
    memo.second = SecondDateTime;
    memo.reschedule = GetRescheduleValue();
    memo.stickyNote = !chkStickyNote->isHidden() && chkStickyNote->isChecked();
    memo.now = Clock::now();
    const ItemAdded added = AddMemo(memo);
    switch (added.result) {
        case ItemAdded::NoDatabase:
            return;
        case ItemAdded::Duplicate:
            MsgBox(added.text, MsgButtons::OK, MsgIcon::Information, QString(), this);
            txtMiscName->setFocus();
            return;
        case ItemAdded::Refused:
            MsgBox(added.text, MsgButtons::OK, MsgIcon::Exclamation, QString(), this);
            txtMiscName->setFocus();
            return;
        case ItemAdded::Added:
            break;
    }
    // The reminder and to-do lists and the explorer's list follow the news of the new row.
    if (IsTimedMemo(subtype))
        PlacedAt->clear();
    else
        fillPlacedAt(subtype);
    Command7->setEnabled(false);
    Pfiles_clearVal();
}

}  // namespace klv
