/*
 * Builds the dialogs that gather one search criterion each and turns their controls into criterion
 * values. A derived constructor fills the body layout of the base and ends with setBox(), which
 * adds the OK and Cancel row beneath and notes which control gets the focus at each showing. The
 * name, date and word dialogs keep no copy of their entries: their getters read the controls at
 * the moment of the call. The status dialog differs, as it holds a committed copy that accept()
 * writes and reject() puts back into the controls.
 */
#include "app/search/ui/frmS_Dialogs.h"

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
#include <QTimeEdit>
#include <QVBoxLayout>

#include "app/common/ui/DialogKit.h"
#include "app/database/ObjectTypes.h"
#include "app/search/QuickSearch.h"
#include "app/search/SearchText.h"
#include "app/search/ui/frmGetS_Keywords.h"
#include "platform/clock/Clock.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

// The types a name criterion may ask for: a blank and "All" for any, then every kind and memo
// subtype.
const char* const kTypes[] = {" ",
                              kAllTypes,
                              objtype::ElectronicFiles,
                              memotype::Notes,
                              memotype::Reminder,
                              memotype::ToDo,
                              memotype::PaperDocs,
                              memotype::MiscItems,
                              objtype::InternetLinks,
                              objtype::Folder,
                              objtype::Cabinet};

// Captions, tips, check boxes and operator lists share one index: entry i here labels row i of the
// StatusCriterion. Changing the order of one array alone would make a tick count for a different
// status than its caption says.
const char* const kStatusCaptions[] = {"Migrated", "Archived", "Restored", "Publish"};
const char* const kStatusTips[] = {"Set for migrated files.", "Set for archived files.",
                                   "Set for restored files.", "Set for published files."};

// A box of words with a hidden, disabled "Exact Match" that stays unticked.
QPlainTextEdit* wordsBox(QWidget* parent, QVBoxLayout* body, const QString& label, const QString& tip,
                         const char* exactName) {
    body->addWidget(Named(new QLabel(label, parent), "Label1"));
    QPlainTextEdit* box = Named(LimitedTextBox(parent, 255), "Text1", tip);
    body->addWidget(box);
    // This box never enters the body layout. As a child of the dialog it would still appear with
    // it, unplaced in the top left corner, were it not hidden explicitly.
    auto* exact = Named(new QCheckBox(QStringLiteral("Exact Match"), parent), exactName,
                        QStringLiteral("Set for an exact match."));
    exact->setVisible(false);
    exact->setEnabled(false);
    return box;
}

}  // namespace

// The body layout goes into the outer layout first and still empty, so whatever a derived
// constructor adds to it later stays above the button row. The OK tip is stored because that row
// is not made until buttons() is called.
CriteriaDialog::CriteriaDialog(QWidget* owner, const char* name, const QString& caption, const QString& okTip)
    : QDialog(owner), okTip_(okTip) {
    setObjectName(QLatin1String(name));
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    body_ = new QVBoxLayout;
    layout_ = new QVBoxLayout(this);
    layout_->addLayout(body_);
}

// The ok pointer doubles as the mark that the row exists: the first call makes it and puts it
// below the body, later calls return the same row. The keyword dialog relies on this, asking for
// the row to add its own button before setBox() asks again.
const OkCancelRow& CriteriaDialog::buttons() {
    if (buttons_.ok) return buttons_;
    buttons_ = MakeOkCancelRow(this, {.okName = "Command1",
                                      .okCaption = QStringLiteral("&OK"),
                                      .okTip = okTip_,
                                      .cancelName = "Command2",
                                      .cancelCaption = QStringLiteral("&Cancel"),
                                      .cancelTip = QStringLiteral("Press to cancel and exit."),
                                      .okDefault = false});
    layout_->addLayout(buttons_.layout);
    return buttons_;
}

// Calling buttons() here gives a dialog its OK and Cancel even if its constructor never mentions
// them. Controls made after this call would come behind the buttons in the Tab order.
void CriteriaDialog::setBox(QWidget* box) {
    box_ = box;
    buttons();
}

// The focus is set at each showing, not once in the constructor, because a reused dialog would
// otherwise open with the focus where the user last left it.
void CriteriaDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (box_) box_->setFocus();
}

frmS_name::frmS_name(QWidget* owner)
    : CriteriaDialog(owner, "frmS_name", QStringLiteral("Name, Type, Location")) {
    auto* grid = new QGridLayout;
    grid->addWidget(Named(new QLabel(QStringLiteral("Name:"), this), "Label1"), 0, 0);
    txt_name = Named(new QLineEdit(this), "txt_name",
                     QStringLiteral("Enter text in name. Use \"*\" for wild character search."));
    grid->addWidget(txt_name, 0, 1);
    grid->addWidget(Named(new QLabel(QStringLiteral("Type:"), this), "Label3"), 1, 0);
    cbType = Named(new QComboBox(this), "cbType", QStringLiteral("Choose type to search for."));
    for (const char* t : kTypes) cbType->addItem(QLatin1String(t));
    // Filling an empty list selects its first entry by itself, so this has to follow the loop.
    // With nothing selected currentText() is an empty string, which is neither the blank entry nor
    // "All".
    cbType->setCurrentIndex(-1);
    grid->addWidget(cbType, 1, 1);
    txt_name->setMinimumWidth(260);
    body()->addLayout(grid);
    // Enter in the name box is OK; elsewhere it does nothing special.
    connect(txt_name, &QLineEdit::returnPressed, this, &QDialog::accept);
    setBox(txt_name);
}

// Both values are taken from the controls as they stand; the name passes through
// OneLineSearchText, the type goes out exactly as listed.
NameCriterion frmS_name::criterion() const {
    return NameCriterion{OneLineSearchText(txt_name->text()), cbType->currentText()};
}

frmS_Date::frmS_Date(QWidget* owner) : CriteriaDialog(owner, "frmS_Date", QStringLiteral("Date")) {
    auto* note = Named(
        new QLabel(QStringLiteral("Note: Specify the start and end dates. This will search for all items "
                                  "which have a date between the start and end dates."),
                   this),
        "Label5");
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    auto* modified = Named(new QRadioButton(QStringLiteral("Modified"), this), "OpBnModified",
                           QStringLiteral("Set to earch by modified dates."));
    OpBnRegisteredOn = Named(new QRadioButton(QStringLiteral("RegisteredOn"), this), "OpBnRegisteredOn",
                             QStringLiteral("Set to search when registered."));
    OpBnLastAccessed = Named(new QRadioButton(QStringLiteral("LastAccessed"), this), "OpBnLastAccessed",
                             QStringLiteral("Set to search when last accessed."));
    // Ticked before the toggled handlers below are connected: they write to Frame1, which is still
    // null here. The frame therefore gets its first title, "Modified", from its own constructor.
    modified->setChecked(true);
    Frame1 = Named(new QGroupBox(QStringLiteral("Modified"), this), "Frame1",
                   QStringLiteral("Set date and time range for search."));
    auto* options = new QHBoxLayout;
    for (QRadioButton* b : {modified, OpBnRegisteredOn, OpBnLastAccessed}) {
        options->addWidget(b);
        // A change of choice signals twice, once for the button going off and once for the one
        // going on. The test lets just the newly chosen one name the frame.
        connect(b, &QRadioButton::toggled, this, [this, b](bool on) {
            if (on) Frame1->setTitle(b->text());
        });
    }
    // Made in the order Tab takes them: each date, then its time.
    const QDateTime now = Clock::now();
    // All four boxes start from the one clock reading above, so they cannot disagree around
    // midnight. The range runs from today to tomorrow: opened on 31 January, it offers 31 January
    // to 1 February.
    DTPickerStartDate = Named(new QDateEdit(now.date(), this), "DTPickerStartDate");
    auto* startTime = Named(new QTimeEdit(now.time(), this), "DTPickerStartTime");
    DTPickerEndDate = Named(new QDateEdit(now.date().addDays(1), this), "DTPickerEndDate");
    auto* endTime = Named(new QTimeEdit(now.time(), this), "DTPickerEndTime");
    for (QDateEdit* e : {DTPickerStartDate, DTPickerEndDate}) e->setCalendarPopup(true);
    // The pickers were created as children of the dialog; adding them to this layout moves them
    // into Frame1.
    auto* grid = new QGridLayout(Frame1);
    grid->addWidget(Named(new QLabel(QStringLiteral("Between    (Start Date)"), Frame1), "Label1"), 0, 0);
    grid->addWidget(DTPickerStartDate, 0, 1);
    grid->addWidget(startTime, 0, 2);
    grid->addWidget(Named(new QLabel(QStringLiteral("And            (End Date)"), Frame1), "Label2"), 1, 0);
    grid->addWidget(DTPickerEndDate, 1, 1);
    grid->addWidget(endTime, 1, 2);
    body()->addWidget(note);
    body()->addLayout(options);
    body()->addWidget(Frame1);
    setBox(DTPickerStartDate);
}

// The radio buttons exclude each other, so at most one of the tests applies. Modified is what
// remains when neither holds, which is why its button needs no member.
DateCriterion frmS_Date::criterion() const {
    DateColumn column = DateColumn::Modified;
    if (OpBnRegisteredOn->isChecked()) column = DateColumn::RegisteredOn;
    if (OpBnLastAccessed->isChecked()) column = DateColumn::LastAccessed;
    return DateCriterion{column, DTPickerStartDate->date(), DTPickerEndDate->date()};
}

// Days alone are compared. Equal days pass and give a one-day range; a start of 5 March with an
// end of 4 March is refused.
void frmS_Date::accept() {
    // A range that ends before it starts finds nothing: say so rather than search for nothing.
    if (DTPickerEndDate->date() < DTPickerStartDate->date()) {
        MsgBox(QStringLiteral("The end date is before the start date."), MsgButtons::OK,
               MsgIcon::Exclamation);
        // Leaving without the base accept() keeps the dialog open with its entries, so the user
        // can correct the dates.
        return;
    }
    QDialog::accept();
}

frmS_comments::frmS_comments(QWidget* owner)
    : CriteriaDialog(owner, "frmS_comments", QStringLiteral("Description")) {
    Text1 = wordsBox(this, body(), QStringLiteral("Description"),
                     QStringLiteral("Enter text in title/description. Use \"*\" for wild character search."),
                     "ChkExactComment");
    resize(360, 200);
    setBox(Text1);
}

// A line break in the words separates them, as a blank does.
QString frmS_comments::text() const { return OneLineSearchText(Text1->toPlainText()).trimmed(); }

frmS_Keywords::frmS_Keywords(QWidget* owner)
    : CriteriaDialog(owner, "frmS_Keywords", QStringLiteral("Keywords")) {
    // The default picker. It can be replaced after construction, because the click handler below
    // looks the member up at each click.
    chooseKeywords = [](QWidget* o) { return frmGetS_Keywords::Choose(o); };
    Text1 = wordsBox(
        this, body(), QStringLiteral("Keywords"),
        QStringLiteral("Set keywords to search for.  Use \"*\" to include wild card character search."),
        "ChkExactKeyword");
    QPushButton* select = CommandButton(this, "Command3", QStringLiteral("Select Keywords"),
                                        QStringLiteral("Press to select keywords from global keyword list."));
    // Chosen keywords replace the whole text of the box rather than being added to it.
    connect(select, &QPushButton::clicked, this, [this] {
        if (const std::optional<QString> chosen = chooseKeywords(this)) Text1->setPlainText(*chosen);
    });
    // This call makes OK and Cancel, after the select button exists, so Tab reaches that one
    // first. Position 0 puts it to the left of them.
    buttons().layout->insertWidget(0, select);
    resize(400, 200);
    setBox(Text1);
}

QString frmS_Keywords::text() const { return OneLineSearchText(Text1->toPlainText()).trimmed(); }

frmS_status::frmS_status(QWidget* owner)
    : CriteriaDialog(owner, "frmS_status", QStringLiteral("Status"),
                     QStringLiteral("Press to accept and set status search criteria.")) {
    auto* grid = new QGridLayout;
    for (int i = 0; i < 4; ++i) {
        // The lists are named from 1 and the check boxes from 0: row 0 holds Combo1 and
        // Checkstatus(0). The temporary byte array behind constData() lives until the whole
        // statement ends, long enough for Named() to read it.
        Combo[i] = Named(new QComboBox(this), QStringLiteral("Combo%1").arg(i + 1).toLatin1().constData(),
                         QStringLiteral("Set boolean search criteria."));
        for (const char* op : {" ", "AND", "OR", "NOT", "OR NOT"}) Combo[i]->addItem(QLatin1String(op));
        // The selection is cleared before the signals are connected. summarize() reads all four
        // rows and writes txtStatus, which do not all exist yet, so nothing may trigger it while
        // the loop runs.
        Combo[i]->setCurrentIndex(-1);
        Checkstatus[i] = Named(new QCheckBox(QLatin1String(kStatusCaptions[i]), this),
                               QStringLiteral("Checkstatus(%1)").arg(i).toLatin1().constData(),
                               QLatin1String(kStatusTips[i]));
        grid->addWidget(Combo[i], i, 0);
        grid->addWidget(Checkstatus[i], i, 1);
        connect(Checkstatus[i], &QCheckBox::toggled, this, [this] { summarize(); });
        connect(Combo[i], &QComboBox::currentIndexChanged, this, [this] { summarize(); });
    }
    txtStatus = Named(new QLineEdit(this), "txtStatus");
    txtStatus->setReadOnly(true);
    txtStatus->setFrame(false);
    txtStatus->setAlignment(Qt::AlignCenter);
    body()->addLayout(grid);
    body()->addWidget(txtStatus);
    setMinimumWidth(300);
    setBox(Checkstatus[0]);
}

// Reads the rows as the user sees them now, committed or not. The summary line uses it as a
// preview and accept() as the value to keep.
StatusCriterion frmS_status::shown() const {
    StatusCriterion rows;
    for (int i = 0; i < 4; ++i)
        rows[i] = StatusRow{Checkstatus[i]->isChecked(), OperatorFromText(Combo[i]->currentText())};
    return rows;
}

void frmS_status::showRows(const StatusCriterion& rows) {
    for (int i = 0; i < 4; ++i) {
        Checkstatus[i]->setChecked(rows[i].ticked);
        // None, like a text not found, gives -1. Say the last OK left None: a list now on "OR"
        // (index 2) goes back to -1, while one on the blank (index 0) or on nothing is left alone.
        // If the last OK left AND, the list returns to index 1.
        const int at = rows[i].op == SearchOperator::None ? -1 : Combo[i]->findText(OperatorText(rows[i].op));
        // An operator never chosen stays unchosen; a chosen blank stays the blank.
        if (at >= 0 || Combo[i]->currentIndex() > 0) Combo[i]->setCurrentIndex(at);
    }
    // The setters signal just when a value changes, so the line is renewed here even if none did.
    summarize();
}

void frmS_status::summarize() { txtStatus->setText(StatusSummary(shown())); }

// The copy is stored before the base call, since that one emits accepted() and a handler of it may
// already read committed().
void frmS_status::accept() {
    committed_ = shown();
    QDialog::accept();
}

// Esc and the title bar's close button end here too, so they also undo the edits. Before the first
// OK the rows go back to a default StatusCriterion.
void frmS_status::reject() {
    showRows(committed_);
    QDialog::reject();
}

}  // namespace klv
