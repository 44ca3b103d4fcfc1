// The memo page of the item dialogs: the Register dialog's "Memo" tab, where a new memo is
// written, and the Properties dialog's "Memo" tab, which shows a memo and takes its edits. One
// widget for both: the two dates, the place or status box, the six schedule options and the
// sticky-note box are the same controls, built from the same tables, read the same way.
#pragma once

// Each host names the controls as its own code and tests know them (the Register dialog's
// `PlacedAt` is the Properties dialog's `cbPlacedAt`) and lays them out its way; the Register
// dialog adds the subtype options, name, location, keywords, body and its Add and Cancel, the
// Properties dialog the two additional-information boxes. A schedule option is known by its
// repeat code on both.
//
// Register: the page chooses the subtype's captions and dates, enables "&Add" while the entry is
// complete and the dates are in order, and writes the memo through AddMemo; the dialog around it
// picks the folder and closes.
// Properties: the page shows what the logic loaded (showMemo, quiet: no change is signalled),
// fills its part of the edits (collect) and signals every edit the user makes: changed() for the
// place, the schedule, the sticky note and the two boxes, datesChanged() for the pickers, so the
// dialog can check the order and bring a reminder's status up to date.

#include <QDateTime>
#include <QString>
#include <optional>

#include "app/common/ui/PagedDialog.h"
#include "app/registration/MemoFields.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;
class QTimeEdit;

namespace klv {

class MemoPage : public DialogPage {
    Q_OBJECT
public:
    enum class Host { Register, Properties };
    explicit MemoPage(Host host, QWidget* parent = nullptr);

    Host host() const { return host_; }

    // Both hosts.
    // The date and time of a pair (1 or 2); invalid when the picker shows "no date".
    QDateTime dateTime(int pair) const;
    // The repeat code of the chosen schedule option; nothing when none is chosen.
    std::optional<int> repeatCode() const;
    // Chooses the schedule option of a repeat code; "One Time" for a code no option names.
    void setRepeatCode(int code);
    QString placeText() const;
    // The sticky-note box is offered and ticked.
    bool stickyNote() const;

    // Register.
    QString subtype() const;
    // Clicks the subtype's option, as the user would.
    void chooseSubtype(const QString& subtype);
    // The look and the dates of a subtype, as a click on its option gives them.
    void applySubtype(const QString& subtype);
    // The help topic of the chosen subtype.
    int subtypeHelp() const;
    QLineEdit* keywordsBox() const { return Text9; }
    QPushButton* addButton() const { return Command7; }
    QPushButton* cancelButton() const { return Command8; }
    void setLocation(const QString& location);
    void focusName();
    // Empties the name, keywords, description and note; the sticky-note box stays with reminders
    // and to-dos.
    void clearEntry();
    // Enables "&Add" while the name and location are given and the dates are in order.
    void validate();
    // The repeat code a new reminder or to-do gets: 0 when no option is chosen.
    int rescheduleValue() const { return repeatCode().value_or(0); }
    bool isNote() const;
    QString noteRtf() const;
    QString descriptionText() const;
    // Text from the Editor page: a note takes the rich text, the others the plain text.
    void takeEditorText(const QString& rtf, const QString& plainText);
    // Text dropped on the explorer: the note's body (rich text when rtf reads as such, else the
    // plain text). Throws NumberedError 461, the body left empty, when rtf does not read and no
    // plain text came with it.
    void setDroppedText(const QString& rtf, const std::optional<QString>& plainText);

    // Properties.
    // Shows a memo as loaded; nothing is signalled and nothing counts as edited.
    void showMemo(const MemoDetailsView& memo);
    // A new item is shown: nothing of the page counts as edited.
    void forgetEdits();
    // The page's part of the edits of the item shown.
    void collect(MemoEdits& edits) const;
    // The dates and status as stored after an apply; quiet.
    void showStored(const QDateTime& date1, const QDateTime& date2, const QString& status,
                    bool scheduleKnown);
    // Puts a status into the box as the user would: signalled as an edit.
    void setPlaceText(const QString& text);
    void setCaption(const QString& caption);
    // The caption of a date row without its colon; fallback when it has none.
    QString dateCaption(int pair, const QString& fallback) const;
    // Why the edits wait, beside the dates; empty hides it.
    void showDateOrder(const QString& why);
    // One item shown (several lock the page's fields) on a database that may be written.
    void applyStates(bool oneItem, bool editable);

    void setReadOnly(bool readOnly) override;
    bool isModified() const override { return modified_; }

signals:
    // Properties: a picker was changed by the user; timePicker for a time picker.
    void datesChanged(bool timePicker);
    // Register: "&Select Folder..." was pressed.
    void folderRequested();
    // Register: "&Cancel" emptied the page; the dialog is to close.
    void cancelled();

private:
    void buildShared(QWidget* frame);
    void buildRegister();
    void buildProperties();
    void edited();
    void pickersChanged(bool timePicker);
    void pickerLeft();
    void fillPlacedAt(const QString& subtype);
    void setPickers(int pair, const QDateTime& when);
    void add();

    Host host_;
    bool quiet_ = false;  // the page fills itself: nothing is the user's
    bool modified_ = false;
    bool scheduleKnown_ = true;
    bool scheduleTouched_ = false;
    bool oneItem_ = true;
    bool editable_ = true;
    QDateTime FirstDateTime;
    QDateTime SecondDateTime;

    QGroupBox* frame_ = nullptr;   // Register: Frame5; Properties: Miscellaneous
    QLabel* dateLabel1 = nullptr;  // lbMiscOrigDate / lbObjDate1
    QLabel* dateLabel2 = nullptr;  // lbMiscRecDate / lbObjDate2
    QDateEdit* DTPicker1Date = nullptr;
    QTimeEdit* DTPicker1Time = nullptr;
    QDateEdit* DTPicker2Date = nullptr;
    QTimeEdit* DTPicker2Time = nullptr;
    QLabel* placeLabel = nullptr;   // lbMiscPlacedAt / lbStoredAT
    QComboBox* placeBox = nullptr;  // PlacedAt / cbPlacedAt
    QGroupBox* Reschedule = nullptr;
    QButtonGroup* schedule_ = nullptr;
    QCheckBox* chkStickyNote = nullptr;

    // Register.
    QButtonGroup* subtypes_ = nullptr;
    QRadioButton* Notes = nullptr;
    QRadioButton* ToDo = nullptr;
    QRadioButton* Reminder = nullptr;
    QRadioButton* PaperDoc = nullptr;
    QRadioButton* MiscItems = nullptr;
    QLineEdit* txtMiscName = nullptr;
    QLineEdit* txtMiscLocation = nullptr;
    QPushButton* Command5 = nullptr;
    QLineEdit* Text9 = nullptr;
    QLabel* Label19 = nullptr;
    QPlainTextEdit* Text8 = nullptr;
    QTextEdit* RichTextBox1 = nullptr;
    QPushButton* Command7 = nullptr;
    QPushButton* Command8 = nullptr;

    // Properties.
    QLabel* lbDateOrder = nullptr;
    QPlainTextEdit* AddressedBy = nullptr;
    QPlainTextEdit* AddressTo = nullptr;
};

}  // namespace klv
