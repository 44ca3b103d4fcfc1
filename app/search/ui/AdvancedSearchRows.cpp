/*
 * Implements the rows through which the user sets, sees and drops the criteria of an advanced
 * search. Each row is built, then wired; after that the button runs edit(), which fills the value
 * box, and the box's change signal sets the tick. Unticking runs the other way, through untick(),
 * and in text rows empties the box and the stored value. applyTo() copies a row's state into the
 * shared AdvancedCriteria, except for the extra catalogues, which live in the host's SearchDbList.
 */
#include "app/search/ui/AdvancedSearchRows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "app/common/BusyPointer.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/database/frmdlgconnectDB.h"
#include "app/search/MultiDatabaseSearch.h"
#include "app/search/ui/frmS_Dialogs.h"

namespace klv {

// Must run before wire(), clear() or edit(), which use the controls and host_ without a check. It
// can't be part of the constructor because makeBox() is virtual and needs the derived row. The
// window is the controls' parent and deletes them; the row holds plain pointers.
void CriterionRow::build(const CriteriaRowHost& host, QGridLayout* grid, int row) {
    host_ = host;
    QWidget* window = host.window;
    tick_ = Named(new QCheckBox(window), spec_.tick);
    button_ = CommandButton(window, spec_.button, QString::fromLatin1(spec_.caption),
                            QString::fromLatin1(spec_.tip));
    box_ = Named(makeBox(window), spec_.box);
    grid->addWidget(tick_, row, 0);
    grid->addWidget(button_, row, 1);
    grid->addWidget(box_, row, 2);
    // With an empty name op_ stays null, which clear() and op() test for.
    if (*spec_.op) {
        op_ = Named(new QComboBox(window), spec_.op, QStringLiteral("Set boolean search criteria."));
        for (const char* op : {"", "AND", "OR", "NOT", "OR NOT"}) op_->addItem(QLatin1String(op));
        // Adding the first item to an empty combo box selects it, so the selection is taken back
        // here to start as clear() leaves it.
        op_->setCurrentIndex(-1);
        grid->addWidget(op_, row, 3);
    }
}

// The connections use box_ as their context and end with it, but the lambdas hold the row itself,
// so the row must stay alive as long as its controls can send signals.
void CriterionRow::wire() {
    QObject::connect(button_, &QPushButton::clicked, box_,
                     [this] { RunGuarded(host_.window->objectName(), [this] { edit(); }); });
    // toggled also fires when code changes the tick, so a box that becomes empty reaches untick()
    // just as a click does. Setting the tick to the state it already has sends nothing, which
    // keeps the box and the tick from calling each other endlessly.
    QObject::connect(tick_, &QCheckBox::toggled, box_, [this](bool on) {
        if (!on) untick();
    });
    wireBox();
}

void CriterionRow::clear() {
    tick_->setChecked(false);
    if (op_) op_->setCurrentIndex(-1);
}

SearchOperator CriterionRow::op() const {
    return op_ ? OperatorFromText(op_->currentText()) : SearchOperator::None;
}

namespace {

// A row whose value shows in a read-only box; unticking empties it and drops the value.
class TextRow : public CriterionRow {
protected:
    using CriterionRow::CriterionRow;
    QLineEdit* text() const { return static_cast<QLineEdit*>(box()); }
    QWidget* makeBox(QWidget* parent) override {
        auto* b = new QLineEdit(parent);
        b->setReadOnly(true);
        b->setAlignment(Qt::AlignCenter);
        return b;
    }
    void wireBox() override {
        // Text of blanks alone counts as empty: it takes the tick off, and if the row was ticked,
        // untick() then removes the blanks too.
        QObject::connect(text(), &QLineEdit::textChanged, text(),
                         [this](const QString& t) { tick()->setChecked(!t.trimmed().isEmpty()); });
    }
    void untick() override {
        // Clearing sends textChanged, which unticks a row that is already unticked, so the chain
        // ends here.
        text()->clear();
        drop();
    }
    void clear() override {
        text()->clear();
        // Called directly because the base's clear() reaches untick() only if the tick is still
        // set at that point.
        drop();
        CriterionRow::clear();
    }
    // The value the box shows goes.
    virtual void drop() {}
};

// A text row set through a criteria dialog of its own, made at its first opening.
template <class Dialog>
class DialogRow : public TextRow {
protected:
    using TextRow::TextRow;
    Dialog* dialog() {
        // The dialog is kept between openings, so it is made again only after clear() or a
        // cancelled date entry has deleted it; the QPointer is null from then on.
        if (!dialog_) dialog_ = new Dialog(host_.window);
        return dialog_;
    }
    void clear() override {
        TextRow::clear();
        delete dialog_;
    }
    QPointer<Dialog> dialog_;
};

class NameRow : public DialogRow<frmS_name> {
public:
    using DialogRow::DialogRow;
    void edit() override {
        if (dialog()->exec() != QDialog::Accepted) return;
        const NameCriterion c = dialog_->criterion();
        const QString summary = NameSummary(c);
        // Stored before the text is set, because setText runs the tick logic at once. An empty
        // summary means no criterion: the value is reset, and a ticked row is unticked by the
        // emptied box. Cancel returns earlier and leaves the value and text as they were.
        value_ = summary.isEmpty() ? std::nullopt : std::optional<NameCriterion>(c);
        text()->setText(summary);
    }
    void applyTo(AdvancedCriteria& c) const override {
        if (!text()->text().isEmpty()) c.name = value_;
        // The operator is handed over even when the row has no value; the date, words and label
        // rows do the same.
        c.nameOp = op();
    }

private:
    void drop() override { value_.reset(); }
    std::optional<NameCriterion> value_;
};

class DateRow : public DialogRow<frmS_Date> {
public:
    using DialogRow::DialogRow;
    void edit() override {
        if (dialog()->exec() == QDialog::Accepted) {
            // The value comes first here as well, since setText may lead straight into drop().
            // Cancel deletes only the dialog; a value accepted earlier stays in force.
            value_ = dialog_->criterion();
            text()->setText(DateSummary(*value_));
        } else {
            // Cancel starts the dialog afresh next time.
            delete dialog_;
        }
    }
    void applyTo(AdvancedCriteria& c) const override {
        if (!text()->text().trimmed().isEmpty()) c.date = value_;
        c.dateOp = op();
    }

private:
    void drop() override { value_.reset(); }
    std::optional<DateCriterion> value_;
};

// Words of the keywords or the description, typed in a box of their dialog.
template <class Dialog>
class WordsRow : public DialogRow<Dialog> {
public:
    // The member pointers say which text and operator of AdvancedCriteria this row fills, so one
    // class serves both the keywords and the description.
    WordsRow(const CriterionRow::Spec& spec, QString AdvancedCriteria::*field,
             SearchOperator AdvancedCriteria::*op)
        : DialogRow<Dialog>(spec), field_(field), op_(op) {}
    void edit() override {
        if (this->dialog()->exec() != QDialog::Accepted) return;
        value_ = this->dialog_->text();
        this->text()->setText(value_);
        // setText sends no signal when the box already shows the same text, so the tick is also
        // set from the value itself.
        this->tick()->setChecked(!value_.isEmpty());
    }
    void applyTo(AdvancedCriteria& c) const override {
        if (this->tick()->isChecked()) c.*field_ = value_;
        c.*op_ = this->op();
    }

private:
    void drop() override { value_.clear(); }
    QString AdvancedCriteria::*field_;
    SearchOperator AdvancedCriteria::*op_;
    QString value_;
};

// The status dialog's rows of the last OK; the dialog keeps them until the search is cleared.
class StatusDialogRow : public DialogRow<frmS_status> {
public:
    using DialogRow::DialogRow;
    void edit() override {
        if (dialog()->exec() == QDialog::Accepted) text()->setText(StatusSummary(dialog_->committed()));
    }
    void applyTo(AdvancedCriteria& c) const override {
        // The row keeps no copy of the status rows and reads them from the dialog. The user can
        // tick the box by hand before the dialog was ever opened, hence the test for a null
        // dialog_.
        if (tick()->isChecked() && dialog_) c.status = dialog_->committed();
    }
};

// A medium's label or volume name: picked from the values every catalogue of the search
// records, or typed. Unticked it keeps its text, left out of the search.
class MediaRow : public CriterionRow {
public:
    MediaRow(const Spec& spec, MediaList which, std::optional<QString> AdvancedCriteria::*field,
             SearchOperator AdvancedCriteria::*op)
        : CriterionRow(spec), which_(which), field_(field), opField_(op) {}
    void edit() override {
        // This also empties the edit field, so typed text is lost and the row unticked. If the
        // catalogues then yield no values, it stays that way; otherwise the first value is put in
        // and ticks the row again.
        combo()->clear();
        // The lambda limits the life of the BusyPointer to the query, so it is gone before the
        // list is filled.
        const QStringList values = [&] {
            BusyPointer busy;
            return SearchMediaValues(*host_.databases, which_);
        }();
        combo()->addItems(values);
        if (!values.isEmpty()) combo()->setEditText(values.first());
    }
    void applyTo(AdvancedCriteria& c) const override {
        if (tick()->isChecked() && !combo()->currentText().isEmpty()) c.*field_ = combo()->currentText();
        // opField_ is null for the volume name row, which has no operator box either; the two must
        // be left out together.
        if (opField_) c.*opField_ = op();
    }
    void clear() override {
        combo()->clear();
        combo()->setEditText(QString());
        CriterionRow::clear();
    }

protected:
    QWidget* makeBox(QWidget* parent) override {
        auto* b = new QComboBox(parent);
        b->setEditable(true);
        // Text typed and confirmed with Enter stays in the edit field and isn't added to the list
        // of recorded values.
        b->setInsertPolicy(QComboBox::NoInsert);
        return b;
    }
    void wireBox() override {
        // Nothing is trimmed here, unlike in the text rows: a single blank ticks the row and is
        // passed on as the value.
        QObject::connect(combo(), &QComboBox::editTextChanged, combo(),
                         [this](const QString& t) { tick()->setChecked(!t.isEmpty()); });
    }

private:
    QComboBox* combo() const { return static_cast<QComboBox*>(box()); }
    MediaList which_;
    std::optional<QString> AdvancedCriteria::*field_;
    SearchOperator AdvancedCriteria::*opField_;
};

// Further catalogues searched beside the current one: added by the button and by the comma key
// in the box, which lists their paths. Unticked, they leave the search.
class DatabasesRow : public TextRow {
public:
    using TextRow::TextRow;
    void edit() override {
        if (AdvancedSearchRunning()) return;
        // An empty box means a fresh start, so the list is emptied to match. With paths already
        // shown, the new one is added to them: "a" and then "b" shows "a,b". Any outcome other
        // than Added leaves the box untouched.
        if (text()->text().isEmpty()) host_.databases->clear();
        const QString chosen = ShowFileDialog(QStringLiteral("Open Database"), host_.window);
        AddOutcome outcome;
        {
            BusyPointer busy;
            outcome = host_.databases->add(chosen);
        }
        if (outcome == AddOutcome::Added) text()->setText(host_.databases->addedPaths().join(u','));
    }
    // Empty because the row's catalogues are not part of the criteria: edit() and drop() change
    // the host's shared list directly.
    void applyTo(AdvancedCriteria&) const override {}

protected:
    QWidget* makeBox(QWidget* parent) override {
        auto* b = static_cast<QLineEdit*>(TextRow::makeBox(parent));
        b->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The key runs the same guarded edit() as the button, so the check for a running search
        // covers both.
        OnKey(b, {Qt::Key_Comma}, [this] { RunGuarded(host_.window->objectName(), [this] { edit(); }); });
        return b;
    }

private:
    void drop() override { host_.databases->clear(); }
};

}  // namespace

// The order here is the order on screen; the numbers in the control names don't follow it, as
// "Command7" sits on the fifth row and "Command5" on the seventh. The rows come back without
// controls, so the caller still has to build and wire each one.
std::vector<std::unique_ptr<CriterionRow>> MakeCriteriaRows() {
    using Spec = CriterionRow::Spec;
    std::vector<std::unique_ptr<CriterionRow>> rows;
    rows.push_back(
        std::make_unique<NameRow>(Spec{"Check1", "Command1", "&Name and Type",
                                       "Press to set name/type search criteria.", "txt_Name", "Combo1"}));
    rows.push_back(std::make_unique<DateRow>(
        Spec{"Check2", "Command2", "&Date", "Press to set date search criteria.", "txt_Date", "Combo2"}));
    rows.push_back(std::make_unique<WordsRow<frmS_Keywords>>(
        Spec{"Check3", "Command3", "&Keywords", "Press to set keyword search criteria.", "txt_Keywords",
             "Combo3"},
        &AdvancedCriteria::keywords, &AdvancedCriteria::keywordsOp));
    rows.push_back(std::make_unique<WordsRow<frmS_comments>>(
        Spec{"Check4", "Command4", "Descripti&on", "Press to set title/description search criteria.",
             "txt_Comments", "Combo4"},
        &AdvancedCriteria::description, &AdvancedCriteria::descriptionOp));
    rows.push_back(
        std::make_unique<MediaRow>(Spec{"Check5", "Command7", "Media &Label",
                                        "Press to set media label search criteria.", "VolLabels", "Combo5"},
                                   MediaList::Labels, &AdvancedCriteria::label, &AdvancedCriteria::labelOp));
    rows.push_back(
        std::make_unique<MediaRow>(Spec{"Check6", "Command6", "&Volume Name",
                                        "Press to set media volume name search criteria.", "VolNames", ""},
                                   MediaList::VolumeNames, &AdvancedCriteria::volName, nullptr));
    rows.push_back(std::make_unique<StatusDialogRow>(
        Spec{"Check7", "Command5", "S&tatus", "Press to set document/file status search criteria.",
             "txt_status", ""}));
    rows.push_back(
        std::make_unique<DatabasesRow>(Spec{"Check8", "Command8", "&Multiple Databases",
                                            "Press to select databases to search in.", "txtExDB", ""}));
    return rows;
}

}  // namespace klv
