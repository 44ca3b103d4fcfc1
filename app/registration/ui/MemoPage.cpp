/*
 * Runs the memo form in two shapes chosen by host_: Register creates a new item, Properties shows
 * and edits a stored one. In Register the chosen subtype sets labels, dates and visible fields,
 * picker changes refresh FirstDateTime and SecondDateTime, validate() switches the Add button, and
 * add() hands the entry to AddMemo. In Properties showMemo() fills the widgets, changes go out as
 * signals, and collect() reads the widgets back. quiet_ is set while the page itself fills them,
 * so that filling does not count as an edit.
 */
#include "app/registration/ui/MemoPage.h"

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
#include <QVBoxLayout>
#include <initializer_list>

#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/database/ObjectTypes.h"
#include "app/explorer/StoredAtPlaces.h"
#include "app/registration/RegisterItems.h"
#include "app/registration/ui/AddCancelRow.h"
#include "app/registration/ui/MemoPickers.h"
#include "platform/clock/Clock.h"
#include "platform/error/NumberedError.h"
#include "platform/prompt/Prompt.h"
#include "platform/rtf/RtfReader.h"
#include "platform/rtf/RtfWriter.h"

namespace klv {

namespace {

// What asking a drop for a format it does not hold fails with.
constexpr int kNoDataInFormat = 461;

// What the Register form changes from one subtype to the next; help is the number subtypeHelp()
// gives out.
struct SubtypeLook {
    const char* subtype;
    const char* firstLabel;
    const char* secondLabel;
    bool nextDay;  // the second date is tomorrow
    int help;
};

// Notes has to stay the first row, because lookOf() falls back to that row for a subtype the table
// does not name.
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

QLabel* caption(QWidget* parent, const char* text) { return new QLabel(QString::fromLatin1(text), parent); }

}  // namespace

// The host is fixed at construction and only its own widgets are built. Methods that can run under
// either host therefore test widgets of a single shape for null, as subtype(), collect() and
// showDateOrder() do. The builder must set frame_ before it is added to the layout.
MemoPage::MemoPage(Host host, QWidget* parent) : DialogPage(parent), host_(host) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (host_ == Host::Register)
        buildRegister();
    else
        buildProperties();
    outer->addWidget(frame_);
}

// The six options of the one table, each keyed by its repeat code, three to a row.
void MemoPage::buildShared(QWidget* frame) {
    Reschedule = Named(new QGroupBox(QStringLiteral("Reschedule"), frame), "Reschedule");
    schedule_ = new QButtonGroup(Reschedule);
    auto* options = new QGridLayout(Reschedule);
    for (int i = 0; i < int(std::size(kScheduleChoices)); ++i) {
        const ScheduleChoice& choice = kScheduleChoices[i];
        auto* option = Named(new QRadioButton(QString::fromLatin1(choice.caption), Reschedule), choice.name);
        // With the repeat code as button id, checkedId() gives the code directly, without a
        // lookup. For the grid, index 4 lands in row 1, column 1.
        schedule_->addButton(option, choice.code);
        options->addWidget(option, i / 3, i % 3);
    }
}

void MemoPage::buildRegister() {
    auto* page = Named(new QGroupBox(QStringLiteral("Memo"), this), "Frame5",
                       QStringLiteral("Create a note, reminder, to-do etc."));
    frame_ = page;
    auto* grid = new QGridLayout(page);
    subtypes_ = new QButtonGroup(page);
    auto* options = new QHBoxLayout;
    const std::pair<QRadioButton**, std::pair<const char*, const char*>> radios[] = {
        {&Notes, {memotype::Notes, "Note"}},
        {&ToDo, {memotype::ToDo, "To Do"}},
        {&Reminder, {memotype::Reminder, "Reminder"}},
        {&PaperDoc, {"PaperDoc", "Paper Docs."}},
        {&MiscItems, {memotype::MiscItems, "Misc. Items"}}};
    // Runs parallel to radios, so both lists must keep the same order. It is separate because the
    // object name is not always the subtype: the PaperDoc button carries memotype::PaperDocs.
    const char* const subtypeOf[] = {memotype::Notes, memotype::ToDo, memotype::Reminder, memotype::PaperDocs,
                                     memotype::MiscItems};
    int n = 0;
    for (const auto& [member, names] : radios) {
        *member = Named(new QRadioButton(QString::fromLatin1(names.second), page), names.first);
        (*member)->setProperty("subtype", QString::fromLatin1(subtypeOf[n++]));
        subtypes_->addButton(*member);
        options->addWidget(*member);
        QRadioButton* option = *member;
        // clicked is raised by the user and by click(), but not by setChecked(). Checking Notes
        // below therefore does not run applySubtype() while the widgets it needs are still
        // unbuilt.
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
    placeLabel = Named(new QLabel(QStringLiteral("Status/Stored at:"), page), "lbMiscPlacedAt");
    placeBox =
        Named(new QComboBox(page), "PlacedAt",
              QStringLiteral("Enter offline storage location, e.g. for a paper document it could be the name "
                             "of a folder, etc."));
    placeBox->setEditable(true);
    // A typed place serves as the text of this entry only and is not added to the list.
    placeBox->setInsertPolicy(QComboBox::NoInsert);
    buildShared(page);
    Reschedule->setToolTip(QStringLiteral("Select the reschedule frequency for a reminder/to-do."));
    schedule_->button(reschedule::OneTime)->setChecked(true);
    chkStickyNote = Named(new QCheckBox(QStringLiteral("Display as sticky note."), page), "chkStickyNote",
                          QStringLiteral("Display Reminder/Todo as a Sticky Note."));
    dateLabel1 = Named(new QLabel(page), "lbMiscOrigDate");
    dateLabel2 = Named(new QLabel(page), "lbMiscRecDate");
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
    const OkCancelRow buttons =
        MakeOkCancelRow(page, AddCancelButtons("Command7", "Command8", "Press to register."));
    Command7 = buttons.ok;
    Command8 = buttons.cancel;
    Command7->setEnabled(false);

    int row = 0;
    grid->addLayout(options, row++, 0, 1, 4);
    grid->addWidget(caption(page, "Name:"), row, 0);
    grid->addWidget(txtMiscName, row++, 1, 1, 3);
    grid->addWidget(caption(page, "Location:"), row, 0);
    grid->addWidget(txtMiscLocation, row, 1, 1, 2);
    grid->addWidget(Command5, row++, 3);
    grid->addWidget(dateLabel1, row, 0);
    grid->addWidget(DTPicker1Date, row, 1);
    grid->addWidget(DTPicker1Time, row++, 2);
    grid->addWidget(dateLabel2, row, 0);
    grid->addWidget(DTPicker2Date, row, 1);
    grid->addWidget(DTPicker2Time, row++, 2);
    grid->addWidget(placeLabel, row, 0);
    grid->addWidget(placeBox, row++, 1, 1, 3);
    grid->addWidget(Reschedule, row, 0, 1, 3);
    grid->addWidget(chkStickyNote, row++, 3);
    grid->addWidget(caption(page, "Keywords:"), row, 0);
    grid->addWidget(Text9, row++, 1, 1, 3);
    grid->addWidget(Label19, row, 0, Qt::AlignTop);
    // Text8 and RichTextBox1 share one grid cell; applySubtype() shows just one of them, the rich
    // box for notes.
    grid->addWidget(Text8, row, 1, 1, 3);
    grid->addWidget(RichTextBox1, row++, 1, 1, 3);
    // row has already moved on to the button row, so row - 1 is the row of the text boxes: they
    // are in row 8, the buttons in row 9. Only the text grows with the window.
    grid->setRowStretch(row - 1, 1);
    grid->addLayout(buttons.layout, row, 0, 1, 4);

    for (QDateEdit* date : {DTPicker1Date, DTPicker2Date})
        connect(date, &QDateEdit::dateChanged, this, [this] { pickersChanged(false); });
    for (QTimeEdit* time : {DTPicker1Time, DTPicker2Time})
        connect(time, &QTimeEdit::timeChanged, this, [this] { pickersChanged(true); });
    for (QWidget* picker :
         std::initializer_list<QWidget*>{DTPicker1Date, DTPicker1Time, DTPicker2Date, DTPicker2Time})
        OnFocusOut(picker, [this] { pickerLeft(); });
    connect(txtMiscName, &QLineEdit::textChanged, this, [this] { validate(); });
    connect(txtMiscLocation, &QLineEdit::textChanged, this, [this] { validate(); });
    // The page opens no picker itself. The signal asks for one, and setLocation() puts the answer
    // into the read-only box, whose textChanged then runs validate().
    connect(Command5, &QPushButton::clicked, this, [this] { emit folderRequested(); });
    connect(Command7, &QPushButton::clicked, this,
            [this] { RunGuarded(QStringLiteral("Command7_Click"), [&] { add(); }); });
    // Cancel empties the entry but keeps the location, the subtype and the dates, since
    // clearEntry() does not touch them.
    connect(Command8, &QPushButton::clicked, this, [this] {
        clearEntry();
        Command7->setEnabled(false);
        emit cancelled();
    });
    // Must come last: it needs every widget, and the connections above let its date changes reach
    // pickersChanged().
    applySubtype(QLatin1String(memotype::Notes));
}

void MemoPage::buildProperties() {
    auto* page = Named(new QGroupBox(QStringLiteral("Specific"), this), "Miscellaneous");
    frame_ = page;
    auto* grid = new QGridLayout(page);
    placeLabel = Named(new QLabel(QStringLiteral("Status/Stored At:"), page), "lbStoredAT");
    placeBox = Named(new QComboBox(page), "cbPlacedAt", QString::fromLatin1(kPlacedAtTip));
    placeBox->setEditable(true);
    placeBox->setInsertPolicy(QComboBox::NoInsert);
    grid->addWidget(placeLabel, 0, 0);
    grid->addWidget(placeBox, 0, 1, 1, 2);

    dateLabel1 = Named(new QLabel(page), "lbObjDate1");
    dateLabel2 = Named(new QLabel(page), "lbObjDate2");
    auto* date1 = Named(new MemoDatePicker(page), "DTPicker1Date");
    auto* date2 = Named(new MemoDatePicker(page), "DTPicker2Date");
    DTPicker1Date = date1;
    DTPicker2Date = date2;
    DTPicker1Time = Named(new MemoTimePicker(date1, page), "DTPicker1Time");
    DTPicker2Time = Named(new MemoTimePicker(date2, page), "DTPicker2Time");
    grid->addWidget(dateLabel1, 1, 0);
    grid->addWidget(DTPicker1Date, 1, 1);
    grid->addWidget(DTPicker1Time, 1, 2);
    grid->addWidget(dateLabel2, 2, 0);
    grid->addWidget(DTPicker2Date, 2, 1);
    grid->addWidget(DTPicker2Time, 2, 2);
    // Why Apply waits, shown as soon as the dates are out of order.
    lbDateOrder = Named(new QLabel(page), "lbDateOrder");
    lbDateOrder->setTextFormat(Qt::PlainText);
    lbDateOrder->setWordWrap(true);
    lbDateOrder->hide();
    grid->addWidget(lbDateOrder, 3, 1, 1, 2);

    buildShared(page);
    // Hidden until showMemo() decides, from the memo shown, whether the schedule and the
    // sticky-note box apply.
    Reschedule->hide();
    grid->addWidget(Reschedule, 4, 0, 1, 3);
    chkStickyNote = Named(new QCheckBox(QStringLiteral("Display as a sticky note."), page), "chkStickyNote");
    chkStickyNote->hide();
    grid->addWidget(chkStickyNote, 5, 0, 1, 3);

    AddressedBy = Named(new QPlainTextEdit(page), "AddressedBy");
    AddressTo = Named(new QPlainTextEdit(page), "AddressTo");
    grid->addWidget(caption(page, "Additional Info 1."), 6, 0, Qt::AlignTop);
    grid->addWidget(AddressedBy, 6, 1, 1, 2);
    grid->addWidget(caption(page, "Additional Info 2."), 7, 0, Qt::AlignTop);
    grid->addWidget(AddressTo, 7, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    for (QPlainTextEdit* box : {AddressedBy, AddressTo})
        connect(box, &QPlainTextEdit::textChanged, this, [this] { edited(); });
    // Typing raises editTextChanged. activated is connected too, as it also fires when the user
    // picks the entry that is already shown, which then counts as an edit.
    connect(placeBox, &QComboBox::editTextChanged, this, [this] { edited(); });
    connect(placeBox, &QComboBox::activated, this, [this] { edited(); });
    connect(chkStickyNote, &QCheckBox::toggled, this, [this] { edited(); });
    // idClicked comes from clicks, not from the setChecked() in setRepeatCode(). scheduleTouched_
    // therefore means that the user picked an option, which collect() depends on.
    connect(schedule_, &QButtonGroup::idClicked, this, [this] {
        scheduleTouched_ = true;
        edited();
    });
    // Date and time changes do not go through edited(): they raise datesChanged and leave
    // modified_ as it is.
    for (QDateEdit* date : {DTPicker1Date, DTPicker2Date})
        connect(date, &QDateEdit::dateChanged, this, [this] { pickersChanged(false); });
    for (QTimeEdit* time : {DTPicker1Time, DTPicker2Time})
        connect(time, &QTimeEdit::timeChanged, this, [this] { pickersChanged(true); });
}

// The single way by which a change of a text, place, sticky-note or schedule control marks the
// page modified. Changes made while quiet_ is set are dropped.
void MemoPage::edited() {
    if (quiet_) return;
    modified_ = true;
    emit changed();
}

// Reads pair 1 or, for any other number, pair 2. The picker's minimum date stands for "no date"
// and comes back as an invalid QDateTime whatever the time box holds; setPickers() writes the same
// mark.
QDateTime MemoPage::dateTime(int pair) const {
    const QDateEdit* date = pair == 1 ? DTPicker1Date : DTPicker2Date;
    const QTimeEdit* time = pair == 1 ? DTPicker1Time : DTPicker2Time;
    if (date->date() == date->minimumDate()) return QDateTime();
    return QDateTime(date->date(), time->time());
}

void MemoPage::setPickers(int pair, const QDateTime& when) {
    QDateEdit* date = pair == 1 ? DTPicker1Date : DTPicker2Date;
    QTimeEdit* time = pair == 1 ? DTPicker1Time : DTPicker2Time;
    // An invalid value is shown as the minimum date at 00:00, so that dateTime() reads it back as
    // no date.
    if (!when.isValid()) {
        date->setDate(date->minimumDate());
        time->setTime(QTime(0, 0));
        return;
    }
    date->setDate(when.date());
    time->setTime(when.time());
}

// checkedId() is -1 when no option is checked, which is returned as no code at all.
std::optional<int> MemoPage::repeatCode() const {
    const int code = schedule_->checkedId();
    if (code < 0) return std::nullopt;
    return code;
}

void MemoPage::setRepeatCode(int code) {
    QAbstractButton* option = schedule_->button(code);
    // A code without an option, or a negative one, falls back to OneTime, so one option is checked
    // after each call.
    if (!option || code < 0) option = schedule_->button(reschedule::OneTime);
    option->setChecked(true);
}

QString MemoPage::placeText() const { return placeBox->currentText(); }

// isHidden() tells whether the box itself was hidden. isVisible() would also be false while the
// page or its window is not on screen, and a ticked box would then be lost.
bool MemoPage::stickyNote() const { return !chkStickyNote->isHidden() && chkStickyNote->isChecked(); }

// Register joins both pairs anew on each change, whichever picker moved, then checks the entry;
// timePicker matters only to Properties, where it is passed on with the signal. There, changes
// made by the page itself stay silent through quiet_.
void MemoPage::pickersChanged(bool timePicker) {
    if (host_ == Host::Register) {
        FirstDateTime = QDateTime(DTPicker1Date->date(), DTPicker1Time->time());
        SecondDateTime = QDateTime(DTPicker2Date->date(), DTPicker2Time->time());
        validate();
        return;
    }
    if (!quiet_) emit datesChanged(timePicker);
}

// Register ------------------------------------------------------------------------------------

QString MemoPage::subtype() const {
    // The Properties shape has no subtype buttons, so the answer there is Notes.
    const QAbstractButton* chosen = subtypes_ ? subtypes_->checkedButton() : nullptr;
    return chosen ? chosen->property("subtype").toString() : QLatin1String(memotype::Notes);
}

// Uses click() rather than setChecked() so that the clicked handler runs applySubtype(). This
// happens even when the option is checked already, which sets the dates back to now. An unknown
// subtype changes nothing.
void MemoPage::chooseSubtype(const QString& subtype) {
    for (QRadioButton* option : {Notes, Reminder, ToDo, PaperDoc, MiscItems}) {
        if (option && option->property("subtype").toString() == subtype) option->click();
    }
}

int MemoPage::subtypeHelp() const { return lookOf(subtype()).help; }

// Shapes the Register form for a subtype and restarts its dates: both times become the present
// time and the second date is today or tomorrow, as the table says. On 10 May at 09:00 a reminder
// gets 10 May 09:00 and 11 May 09:00, while a note gets the same moment twice. Dates the user had
// typed are replaced.
void MemoPage::applySubtype(const QString& subtype) {
    const SubtypeLook& look = lookOf(subtype);
    const bool note = subtype == QLatin1String(memotype::Notes);
    const bool timed = HoldsRepeatCode(subtype);
    dateLabel1->setText(QString::fromLatin1(look.firstLabel));
    dateLabel2->setText(QString::fromLatin1(look.secondLabel));
    const QDate today = Clock::today();
    const QTime now = Clock::now().time();
    DTPicker1Date->setDate(today);
    DTPicker2Date->setDate(look.nextDay ? today.addDays(1) : today);
    DTPicker1Time->setTime(now);
    DTPicker2Time->setTime(now);
    // A note's dates are shown but cannot be changed by the user.
    for (QWidget* picker :
         std::initializer_list<QWidget*>{DTPicker1Date, DTPicker1Time, DTPicker2Date, DTPicker2Time})
        picker->setEnabled(!note);
    // The place box and the schedule controls exclude each other: subtypes that hold a repeat code
    // get the schedule and sticky-note box, the others get the place.
    placeLabel->setVisible(!timed);
    placeBox->setVisible(!timed);
    if (!timed) fillPlacedAt(subtype);
    Reschedule->setVisible(timed);
    chkStickyNote->setVisible(timed);
    Label19->setText(note ? QStringLiteral("Note:") : QStringLiteral("Description:"));
    Text8->setVisible(!note);
    Text8->setEnabled(!note);
    RichTextBox1->setVisible(note);
    RichTextBox1->setEnabled(note);
    // The pickers emit nothing when they are set to the value they already hold, so this call
    // makes sure FirstDateTime, SecondDateTime and the Add button match the form.
    pickersChanged(false);
}

// Replaces the list and any typed text by the subtype's places and offers the first one; with no
// places the box stays empty.
void MemoPage::fillPlacedAt(const QString& subtype) {
    placeBox->clear();
    placeBox->addItems(StoredAtPlaces(subtype));
    if (placeBox->count() > 0) placeBox->setCurrentIndex(0);
}

void MemoPage::setLocation(const QString& location) { txtMiscLocation->setText(location); }

void MemoPage::focusName() { txtMiscName->setFocus(); }

void MemoPage::clearEntry() {
    // Clearing a filled name raises textChanged, so validate() turns the Add button off as well.
    txtMiscName->clear();
    Text9->clear();
    Text8->clear();
    RichTextBox1->clear();
    // The sticky-note box stays with reminders and to-dos, so the next one can ask for a note too.
    chkStickyNote->setVisible(HoldsRepeatCode(subtype()));
}

// Called when a date or time picker loses the focus. Equal moments are in order. Otherwise the
// focus goes to the second value that has to move: with 12 May against 10 May that is the date
// box, with 10 May 09:00 against 10 May 08:00 the time box.
void MemoPage::pickerLeft() {
    if (FirstDateTime <= SecondDateTime) return;
    if (DTPicker1Date->date() > DTPicker2Date->date())
        DTPicker2Date->setFocus();
    else
        DTPicker2Time->setFocus();
}

// Add needs a location, a name and a first moment not later than the second. Equal moments must
// pass, because a note starts out with both the same.
void MemoPage::validate() {
    Command7->setEnabled(false);
    if (!txtMiscLocation->text().isEmpty() && !txtMiscName->text().isEmpty() &&
        FirstDateTime <= SecondDateTime)
        Command7->setEnabled(true);
}

bool MemoPage::isNote() const { return subtype() == QLatin1String(memotype::Notes); }

QString MemoPage::noteRtf() const { return QString::fromLatin1(rtf::WriteRtf(*RichTextBox1->document())); }

QString MemoPage::descriptionText() const { return Text8->toPlainText(); }

// Takes over text from an editor. A note reads the rich text, and an empty one clears the box even
// if plain text came along; other subtypes use the plain text. Both boxes are filled either way,
// so that the text is still there after a change of subtype.
void MemoPage::takeEditorText(const QString& rtf, const QString& plainText) {
    if (isNote()) {
        if (rtf.isEmpty())
            RichTextBox1->clear();
        else
            rtf::ReadRtf(rtf, *RichTextBox1->document());
    } else {
        RichTextBox1->setPlainText(plainText);
    }
    Text8->setPlainText(plainText);
}

// Tries the rich text first, then the plain text, and fails with error 461 when neither can be
// used. No plainText means the drop did not offer that format; an empty one is accepted and just
// empties the box. Only RichTextBox1 is written.
void MemoPage::setDroppedText(const QString& rtf, const std::optional<QString>& plainText) {
    // Rich text that does not read as such comes as the plain text offered with it.
    if (!rtf.isEmpty() && rtf::ReadRtf(rtf, *RichTextBox1->document()).rtf) return;
    if (!plainText) {
        // Emptied before the throw, so that a failed drop does not leave earlier text looking like
        // the dropped one.
        RichTextBox1->clear();
        throw NumberedError(kNoDataInFormat, QStringLiteral("Specified format doesn't match format of data"),
                            QStringLiteral("Register"));
    }
    RichTextBox1->setPlainText(*plainText);
}

// Gathers the form into a NewMemo and lets AddMemo decide. Without a database it returns silently;
// a duplicate or refused item is reported and the entry stays as typed, with the focus on the
// name. Only an added item empties the entry, while its location and dates stay for the next one.
void MemoPage::add() {
    const QString kind = subtype();
    NewMemo memo;
    memo.subtype = kind;
    memo.name = txtMiscName->text();
    memo.location = txtMiscLocation->text();
    memo.keywords = Text9->text();
    // A note is stored as RTF, every other subtype as plain text.
    memo.description = isNote() ? noteRtf() : Text8->toPlainText();
    memo.placedAt = placeBox->currentText();
    memo.first = FirstDateTime;
    memo.second = SecondDateTime;
    memo.reschedule = rescheduleValue();
    memo.stickyNote = stickyNote();
    memo.now = Clock::now();
    const ItemAdded added = AddMemo(memo);
    switch (added.result) {
        case ItemAdded::NoDatabase:
            return;
        case ItemAdded::Duplicate:
            MsgBox(added.text, MsgButtons::OK, MsgIcon::Information, QString(), window());
            txtMiscName->setFocus();
            return;
        case ItemAdded::Refused:
            MsgBox(added.text, MsgButtons::OK, MsgIcon::Exclamation, QString(), window());
            txtMiscName->setFocus();
            return;
        case ItemAdded::Added:
            break;
    }
    // The reminder and to-do lists and the explorer's list follow the news of the new row.
    if (HoldsRepeatCode(kind))
        placeBox->clear();
    else
        fillPlacedAt(kind);
    Command7->setEnabled(false);
    clearEntry();
}

// Properties ----------------------------------------------------------------------------------

void MemoPage::showMemo(const MemoDetailsView& memo) {
    // Keeps the many setters below from raising changed or datesChanged; it is lifted only once
    // all widgets are filled.
    quiet_ = true;
    placeBox->clear();
    placeBox->addItems(memo.placedAtItems);
    // A stored place need not be in the list. findText() then gives -1, which selects no entry,
    // and setEditText() still shows the stored text.
    const int at = placeBox->findText(memo.placedAtText, Qt::MatchExactly);
    placeBox->setCurrentIndex(at);
    placeBox->setEditText(memo.placedAtText);
    placeBox->setToolTip(memo.placedAtToolTip);
    // An empty caption leaves the label as it was.
    if (!memo.storedAtCaption.isEmpty()) placeLabel->setText(memo.storedAtCaption);
    if (!memo.date1Caption.isEmpty()) dateLabel1->setText(memo.date1Caption);
    if (!memo.date2Caption.isEmpty()) dateLabel2->setText(memo.date2Caption);
    setPickers(1, memo.date1);
    setPickers(2, memo.date2);
    Reschedule->setVisible(memo.rescheduleShown);
    const int option = int(memo.schedule);
    // The schedule is used as an index into the options, so it is checked against the table's size
    // first and anything outside shows OneTime. scheduleKnown_ lets collect() tell such a display
    // from a real choice.
    setRepeatCode(option >= 0 && option < int(std::size(kScheduleChoices)) ? kScheduleChoices[option].code
                                                                           : reschedule::OneTime);
    scheduleKnown_ = memo.scheduleKnown;
    chkStickyNote->setVisible(memo.stickyShown);
    chkStickyNote->setChecked(memo.stickyTicked);
    AddressedBy->setPlainText(memo.AddressedBy);
    AddressTo->setPlainText(memo.AddressTo);
    frame_->setTitle(memo.caption);
    quiet_ = false;
    modified_ = false;
}

// Marks the page as free of user edits. With scheduleTouched_ down, collect() again leaves out a
// repeat code the options do not name.
void MemoPage::forgetEdits() {
    scheduleTouched_ = false;
    modified_ = false;
}

// Reads the form without changing it. A date at the picker's minimum arrives as an invalid
// QDateTime, and repeatCode keeps its initial value when the schedule is neither known nor
// touched.
void MemoPage::collect(MemoEdits& edits) const {
    edits.date1 = dateTime(1);
    edits.date2 = dateTime(2);
    edits.placedAt = placeBox->currentText();
    edits.addressedBy = AddressedBy ? AddressedBy->toPlainText() : QString();
    edits.addressTo = AddressTo ? AddressTo->toPlainText() : QString();
    // A repeat code the options do not name is kept until the user picks an option.
    if (scheduleKnown_ || scheduleTouched_) edits.repeatCode = repeatCode();
    edits.stickyShown = !chkStickyNote->isHidden();
    edits.stickyTicked = chkStickyNote->isChecked();
}

// Puts stored values back into the pickers and the place box without raising signals. Unlike
// showMemo() it leaves modified_ and the checked schedule option alone.
void MemoPage::showStored(const QDateTime& date1, const QDateTime& date2, const QString& status,
                          bool scheduleKnown) {
    quiet_ = true;
    setPickers(1, date1);
    setPickers(2, date2);
    placeBox->setEditText(status);
    scheduleKnown_ = scheduleKnown;
    quiet_ = false;
}

// Not covered by quiet_ here, so in Properties a text that differs from the present one counts as
// an edit.
void MemoPage::setPlaceText(const QString& text) { placeBox->setEditText(text); }

void MemoPage::setCaption(const QString& caption) { frame_->setTitle(caption); }

// Gives the label's text for use in messages, without its closing colon: "Start Reminding:"
// becomes "Start Reminding". The fallback serves a label that is still empty.
QString MemoPage::dateCaption(int pair, const QString& fallback) const {
    QString text = (pair == 1 ? dateLabel1 : dateLabel2)->text().trimmed();
    if (text.endsWith(QLatin1Char(':'))) text.chop(1);
    return text.isEmpty() ? fallback : text;
}

// An empty reason hides the line; the Register shape has no such line and ignores the call.
void MemoPage::showDateOrder(const QString& why) {
    if (!lbDateOrder) return;
    lbDateOrder->setText(why);
    lbDateOrder->setVisible(!why.isEmpty());
}

// Both flags are stored before the host is checked, because setReadOnly() reuses oneItem_. With
// one item on a read-only database, AddressedBy and AddressTo can still be scrolled and copied
// from, while the pickers, the place and the schedule are greyed out.
void MemoPage::applyStates(bool oneItem, bool editable) {
    oneItem_ = oneItem;
    editable_ = editable;
    if (host_ != Host::Properties) return;
    // Text boxes stay readable on a read-only database; the rest is disabled.
    for (QPlainTextEdit* box : {AddressedBy, AddressTo}) {
        box->setReadOnly(!editable);
        box->setEnabled(oneItem);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{placeBox, DTPicker1Date, DTPicker1Time, DTPicker2Date,
                                                      DTPicker2Time, Reschedule, chkStickyNote})
        w->setEnabled(oneItem && editable);
}

// Changes only the editable half and keeps the last oneItem_ given to applyStates().
void MemoPage::setReadOnly(bool readOnly) { applyStates(oneItem_, !readOnly); }

}  // namespace klv
