/*
 * Builds the annotation page and carries one annotation at a time through showing, editing, saving
 * and deleting. annoEditingId_, annoCreated_ and objectId_ say where the text in the box belongs,
 * and annotationPending_ says that it still has to be written; save and collect build the same
 * record from them. Typing sets that flag unless quiet_ marks the change as the page's own.
 * Showing another annotation overwrites this state, so the list and New handlers call save first.
 * applyStates and refreshButtons derive from the flags what is enabled.
 */
#include "app/properties/ui/AnnotationPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/database/settings/LocaleObj.h"
#include "app/properties/ApplyChanges.h"
#include "platform/clock/Clock.h"
#include "platform/prompt/Prompt.h"
#include "platform/rtf/RtfReader.h"
#include "platform/rtf/RtfWriter.h"

namespace klv {

namespace {

// Column 0 shows the summary and this one carries the AnnoID as text, so a row leads back to its
// record without a separate map.
constexpr int kAnnoIdColumn = 1;
const QString kCrLf = QStringLiteral("\r\n");

// The AnnoID a row keeps in its hidden column; 0 when it holds no number.
qint32 rowAnnoId(const QTreeWidgetItem* row) {
    // A null row, text that is no number and a number below 1 give 0: "17" gives 17, "-3" gives 0.
    // Callers can pass the result of selectedRow() unchecked.
    bool ok = false;
    const qint32 id = row ? row->text(kAnnoIdColumn).toInt(&ok) : 0;
    return ok && id > 0 ? id : 0;
}

// Read-only rather than disabled, so a date can still be selected and copied.
QLineEdit* shownBox(QWidget* parent, const char* name) {
    QLineEdit* box = Named(new QLineEdit(parent), name);
    box->setReadOnly(true);
    return box;
}

QLabel* caption(QWidget* parent, const char* text) { return new QLabel(QString::fromLatin1(text), parent); }

}  // namespace

AnnotationPage::AnnotationPage(QWidget* parent) : DialogPage(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Annotation = Named(new QGroupBox(QStringLiteral("Annotation list and details"), this), "Annotation");
    outer->addWidget(Annotation);
    auto* layout = new QVBoxLayout(Annotation);
    AnnotationList = Named(new QTreeWidget(Annotation), "AnnotationList");
    AnnotationList->setRootIsDecorated(false);
    AnnotationList->setUniformRowHeights(true);
    AnnotationList->setHeaderLabels({QStringLiteral("Annotation List"), QString()});
    AnnotationList->setSelectionBehavior(QAbstractItemView::SelectRows);
    AnnotationList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The "ID" column is the last and has no width.
    AnnotationList->setColumnHidden(kAnnoIdColumn, true);
    AnnotationList->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(AnnotationList, 1);
    auto* info = Named(new QGroupBox(QStringLiteral("New or Selected Annotation Details"), Annotation),
                       "AnnotationInfo");
    auto* infoLayout = new QGridLayout(info);
    AnnoCreation = shownBox(info, "AnnoCreation");
    AnnoModification = shownBox(info, "AnnoModification");
    txtAnnotation =
        Named(new QTextEdit(info), "txtAnnotation", QStringLiteral("Text of new or selected annotation."));
    // No annotation is shown yet; applyStates enables the box once annotationShown_ is set.
    txtAnnotation->setEnabled(false);
    infoLayout->addWidget(caption(info, "Created:"), 0, 0);
    infoLayout->addWidget(AnnoCreation, 0, 1);
    infoLayout->addWidget(caption(info, "Modified:"), 0, 2);
    infoLayout->addWidget(AnnoModification, 0, 3);
    infoLayout->addWidget(txtAnnotation, 1, 0, 1, 4);
    layout->addWidget(info, 1);
    auto* buttons = new QHBoxLayout;
    AnnotationNew = CommandButton(Annotation, "AnnotationNew", QStringLiteral("&New"),
                                  QStringLiteral("Press to create a new annotation."));
    AnnotationUpdate = CommandButton(Annotation, "AnnotationUpdate", QStringLiteral("&Update"),
                                     QStringLiteral("Press to update the selected annotation."));
    AnnotationUpdate->setEnabled(false);
    AnnotationDelete = CommandButton(Annotation, "AnnotationDelete", QStringLiteral("&Delete Annotation"),
                                     QStringLiteral("Press to delete the annotation."));
    // The outside note editor is never offered: annotations are edited here or on the Editor page.
    AnnotationEdit = CommandButton(Annotation, "AnnotationEdit", QStringLiteral("Editor"));
    AnnotationEdit->setEnabled(false);
    AnnotationEdit->hide();
    buttons->addStretch(1);
    for (QPushButton* b : {AnnotationNew, AnnotationUpdate, AnnotationDelete, AnnotationEdit})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    // Wraps a member handler in RunGuarded under a name. The inner lambda keeps only the pointer
    // to the name, so source has to outlive the page, as a string literal does.
    const auto guard = [this](const char* source, void (AnnotationPage::*handler)()) {
        return [this, source, handler] { RunGuarded(QLatin1String(source), [&] { (this->*handler)(); }); };
    };
    connect(txtAnnotation, &QTextEdit::textChanged, this, [this] {
        RunGuarded(QStringLiteral("txtAnnotation_Change"), [&] {
            // Text put in by ShowAnnotation raises textChanged too; without this check it would
            // count as an edit.
            if (quiet_) return;
            // Worked out anew at each change, not just set: typing "a" makes the text pending, and
            // removing it again turns the flag and Update off.
            annotationPending_ = editable_ && !txtAnnotation->toPlainText().isEmpty();
            refreshButtons();
            emit changed();
        });
    });
    // After the view has finished its click: the question about a pending edit may come up.
    connect(AnnotationList, &QTreeWidget::itemSelectionChanged, this, [this, guard] {
        // The page is the timer's context, so a call still queued when the page is destroyed is
        // dropped. listClicked reads the selection anew when it runs.
        QTimer::singleShot(0, this, guard("AnnotationList_Click", &AnnotationPage::listClicked));
    });
    connect(AnnotationNew, &QPushButton::clicked, this,
            guard("AnnotationNew_Click", &AnnotationPage::newClicked));
    connect(AnnotationUpdate, &QPushButton::clicked, this,
            guard("AnnotationUpdate_Click", &AnnotationPage::updateClicked));
    connect(AnnotationDelete, &QPushButton::clicked, this,
            guard("AnnotationDelete_Click", &AnnotationPage::deleteClicked));
}

// The RTF bytes are read as Latin-1, so each byte becomes exactly one character and none is lost.
QString AnnotationPage::text() const {
    return QString::fromLatin1(rtf::WriteRtf(*txtAnnotation->document()));
}

// Pending text must be settled or dropped before this call: the flag is cleared here without a
// question.
void AnnotationPage::showItem(qint32 objectId, const QList<AnnotationRow>& rows,
                              const std::optional<AnnotationText>& first) {
    objectId_ = objectId;
    AnnotationEdit->hide();
    quiet_ = true;
    AnnotationList->clear();
    for (const AnnotationRow& a : rows)
        new QTreeWidgetItem(AnnotationList, {a.summary, QString::number(a.annoId)});
    // Selecting the row still queues listClicked in spite of quiet_. When first belongs to this
    // row, that call finds its AnnoID in annoEditingId_ and only refreshes the buttons.
    if (QTreeWidgetItem* row = AnnotationList->topLevelItem(0)) AnnotationList->setCurrentItem(row);
    quiet_ = false;
    ShowAnnotation(first);
    annotationPending_ = false;
}

// Replaces the id and creation date along with the text, so text that matters must be saved
// before. annotationPending_ is left to the callers. Without an annotation the id becomes 0 and
// the box is disabled.
void AnnotationPage::ShowAnnotation(const std::optional<AnnotationText>& annotation) {
    quiet_ = true;
    txtAnnotation->clear();
    AnnoCreation->clear();
    AnnoModification->clear();
    annotationShown_ = annotation.has_value();
    annoEditingId_ = annotation ? annotation->annoId : 0;
    annoCreated_ = annotation ? annotation->created : QDateTime();
    if (annotation) {
        rtf::ReadRtf(annotation->text, *txtAnnotation->document());
        AnnoCreation->setText(FormatGeneralDate(annotation->created));
        AnnoModification->setText(FormatGeneralDate(annotation->modified));
    }
    quiet_ = false;
    applyStates();
}

// The result says whether the caller may move on, not whether something was written. After a
// declined question the flag is still set, and the caller has to replace the text or clear the
// flag.
bool AnnotationPage::save(bool prompt) {
    if (!annotationPending_) return true;
    if (prompt && MsgBox(QStringLiteral("Annotation has been modified.") + kCrLf +
                             QStringLiteral("Press \"OK\" to save changes."),
                         MsgButtons::OKCancel, MsgIcon::Information, QString(), window()) != MsgResult::OK)
        return true;
    const SaveAnnotationResult result =
        SaveAnnotation(PendingAnnotation{annoEditingId_, objectId_, annoCreated_, text()});
    // The text and the flag stay, so Update can be pressed again.
    if (result.outcome == SaveOutcome::Failed) return false;
    annotationPending_ = false;
    if (result.stored) saved(*result.stored);
    return true;
}

// Writes nothing and keeps the flag; saved clears it once the text is stored.
void AnnotationPage::collect(ItemEdits& edits) const {
    if (annotationPending_)
        edits.annotation = PendingAnnotation{annoEditingId_, objectId_, annoCreated_, text()};
}

void AnnotationPage::saved(const AnnotationText& stored) {
    annotationPending_ = false;
    // Someone else deleted the annotation being edited: the text went into a new one.
    const bool readded = annoEditingId_ != 0 && stored.annoId != annoEditingId_;
    // Has to run while annoEditingId_ still holds the old id. Editing 5 and getting 9 back removes
    // row 5 and adds row 9 below.
    if (readded) delete rowOf(annoEditingId_);
    annoEditingId_ = stored.annoId;
    annoCreated_ = stored.created;
    annotationShown_ = true;
    AnnoCreation->setText(FormatGeneralDate(stored.created));
    AnnoModification->setText(FormatGeneralDate(stored.modified));
    const QString summary = AnnotationSummary(stored.text);
    for (int i = 0; i < AnnotationList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = AnnotationList->topLevelItem(i);
        if (rowAnnoId(row) == stored.annoId) {
            row->setText(0, summary);
            return;
        }
    }
    auto* row = new QTreeWidgetItem(AnnotationList, {summary, QString::number(stored.annoId)});
    AnnotationList->clearSelection();
    // This queues listClicked. If the row is still selected then, its id equals annoEditingId_ and
    // the text is not loaded again.
    AnnotationList->setCurrentItem(row);
    applyStates();
    // The message comes last, so events handled while it is open find the list and the fields
    // already in step.
    if (readded)
        MsgBox(QStringLiteral("The annotation was deleted by another user while you were editing it. "
                              "Your text has been saved as a new annotation."),
               MsgButtons::OK, MsgIcon::Information, QString(), window());
}

QString AnnotationPage::editorText() const { return annotationShown_ ? text() : QString(); }

void AnnotationPage::takeEditorText(const QString& rtf) {
    if (!annotationShown_) {
        // A new annotation, dated now.
        annotationShown_ = true;
        // With id 0 the next save or apply writes a new annotation instead of changing an existing
        // one.
        annoEditingId_ = 0;
        annoCreated_ = QDateTime();
        const QString now = FormatGeneralDate(Clock::now());
        AnnoCreation->setText(now);
        AnnoModification->setText(now);
        applyStates();
    }
    // quiet_ is not set, so the text counts as typed: non-empty text becomes pending when the page
    // is editable.
    rtf::ReadRtf(rtf, *txtAnnotation->document());
}

// objectId_ is also the item a pending text is saved for, so it must not change before that text
// is settled.
void AnnotationPage::applyStates(qint32 objectId, bool multiple, bool editable) {
    objectId_ = objectId;
    multiple_ = multiple;
    editable_ = editable;
    applyStates();
}

void AnnotationPage::applyStates() {
    txtAnnotation->setReadOnly(!editable_);
    // Read-only text can still be scrolled and copied; disabling is kept for several items or no
    // annotation shown.
    txtAnnotation->setEnabled(!multiple_ && annotationShown_);
    refreshButtons();
}

void AnnotationPage::refreshButtons(qint32 objectId, bool multiple) {
    objectId_ = objectId;
    multiple_ = multiple;
    refreshButtons();
}

void AnnotationPage::refreshButtons() {
    // The page is one item's: several items selected leave it alone.
    const bool one = !multiple_ && objectId_ != 0;
    // Item 12 alone, writable, a row selected and no edit: New and Delete are on, Update is off.
    // With objectId_ 0 the three are off.
    const bool write = one && editable_;
    AnnotationNew->setEnabled(write);
    AnnotationUpdate->setEnabled(write && annotationPending_);
    AnnotationDelete->setEnabled(write && selectedRow() != nullptr);
}

void AnnotationPage::setReadOnly(bool readOnly) {
    editable_ = !readOnly;
    applyStates();
}

// Single selection gives one entry at most. The current item would not do instead, as it can
// remain after clearSelection.
QTreeWidgetItem* AnnotationPage::selectedRow() const {
    const QList<QTreeWidgetItem*> rows = AnnotationList->selectedItems();
    return rows.isEmpty() ? nullptr : rows.first();
}

QTreeWidgetItem* AnnotationPage::rowOf(qint32 annoId) const {
    // 0 means a new annotation, but rowAnnoId also gives 0 for a row without a number; such a row
    // must not match.
    if (annoId == 0) return nullptr;
    for (int i = 0; i < AnnotationList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = AnnotationList->topLevelItem(i);
        if (rowAnnoId(row) == annoId) return row;
    }
    return nullptr;
}

void AnnotationPage::selectRow(QTreeWidgetItem* row) {
    if (!row) {
        AnnotationList->clearSelection();
        return;
    }
    AnnotationList->setCurrentItem(row);
    row->setSelected(true);
}

void AnnotationPage::showById(qint32 annoId) {
    // A freshly shown annotation counts as unchanged.
    ShowAnnotation(LoadAnnotation(annoId));
    annotationPending_ = false;
    refreshButtons();
}

void AnnotationPage::listClicked() {
    QTreeWidgetItem* clicked = selectedRow();
    // Kept as an id because save can delete rows through saved, after which the clicked pointer
    // may no longer be valid.
    const qint32 target = rowAnnoId(clicked);
    if (!clicked) {
        // A click beside the rows leaves the annotation shown as the chosen one.
        selectRow(rowOf(annoEditingId_));
        refreshButtons();
        return;
    }
    // Loading the same annotation again would throw away unsaved text. Calls queued by the page's
    // own selections end here too.
    if (annotationShown_ && target == annoEditingId_) {
        refreshButtons();
        return;
    }
    // The pending text is the annotation's shown until now, never the clicked one's.
    if (!save(true)) {
        selectRow(rowOf(annoEditingId_));
        return;
    }
    // Saving a new annotation selects its new row: the clicked one is chosen again.
    selectRow(rowOf(target));
    // Text the user declined to save is dropped here, as showById replaces it and clears the flag.
    showById(target);
}

void AnnotationPage::newClicked() {
    if (!save(true)) return;
    selectRow(nullptr);
    ShowAnnotation(std::nullopt);
    // Dated now; the first save adds it for the item shown.
    const QDateTime now = Clock::now();
    annoCreated_ = now;
    annotationShown_ = true;
    AnnoCreation->setText(FormatGeneralDate(now));
    AnnoModification->setText(FormatGeneralDate(now));
    // An untouched new annotation is not pending, so leaving it writes nothing.
    annotationPending_ = false;
    applyStates();
    if (!isHidden()) txtAnnotation->setFocus();
}

// The result is not needed: after a failure the flag is still set and Update stays on.
void AnnotationPage::updateClicked() {
    save(false);
    refreshButtons();
}

void AnnotationPage::deleteClicked() {
    QTreeWidgetItem* row = selectedRow();
    const qint32 annoId = rowAnnoId(row);
    if (annoId == 0 || !editable_) return;
    if (MsgBox(QStringLiteral("Do you wish to delete the annotation?"), MsgButtons::OKCancel,
               MsgIcon::Question, QString(), window()) != MsgResult::OK)
        return;
    // Read before the row is destroyed, since its index cannot be found afterwards.
    const int position = AnnotationList->indexOfTopLevelItem(row);
    // Gone is handled like Deleted: the row has to leave the list. The other outcomes change
    // neither list nor text.
    switch (DeleteAnnotation(annoId)) {
        case DeleteOutcome::NothingDone:
        case DeleteOutcome::Failed:
            return;
        case DeleteOutcome::Deleted:
        case DeleteOutcome::Gone:
            break;
    }
    // An unsaved edit of it goes with it (the next one shown is unchanged).
    delete row;
    // The row before the deleted one takes its place; the first when the first went.
    QTreeWidgetItem* next = AnnotationList->topLevelItem(qMax(0, position - 1));
    // With rows A, B, C, deleting C (position 2) selects index 1, B; deleting A (position 0)
    // selects index 0, now B. With no row left next is null: the selection is cleared and showById
    // gets 0.
    selectRow(next);
    showById(rowAnnoId(next));
}

}  // namespace klv
