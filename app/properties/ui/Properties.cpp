/*
 * Runs the dialog that edits the items listed in List1: it loads the selected one into the pages,
 * gathers the edits and writes them. With one row selected edits go through ApplyChanges; with
 * several, the marked fields go through ApplyToAllSelected to the whole group. pending_ records
 * what is unsaved and handledSelection_ the selection it belongs to. Before a single item is left,
 * a group shrinks to one row or the dialog closes, settlePending has to succeed; otherwise the old
 * selection comes back or the dialog stays open.
 */
#include "app/properties/ui/Properties.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/common/ui/PagedDialog.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/keywords/ui/KeywordPage.h"
#include "app/properties/SelectItemList.h"
#include "app/properties/ui/AnnotationPage.h"
#include "app/properties/ui/LinkPage.h"
#include "app/properties/ui/StatusPage.h"
#include "app/registration/ui/MemoPage.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

// The dialog now alive, not owned: the constructor sets it, the destructor clears it, and
// ShowProperties uses it to refuse a second one.
Properties* g_current = nullptr;

const QString kCrLf = QStringLiteral("\r\n");
// Holds the list id as text. The master id is a different number, kept in column 0 under
// Qt::UserRole.
constexpr int kIdColumn = 1;

}  // namespace

Properties* Properties::current() { return g_current; }

Properties::Properties(const QList<qint32>& selectedObjectIds, QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("Properties"));
    setWindowTitle(QStringLiteral("Properties"));
    g_current = this;
    readOnly_ = dbstate().DbReadOnly;
    pending_.setReadOnly(readOnly_);

    pages_ = new PagedFrame(this);
    pages_->setTabGap(0);
    TabStrip1 = pages_->tabBar();
    TabStrip1->setExpanding(false);
    TabStrip1->setUsesScrollButtons(true);
    buildDetails();
    buildFiles();
    memoPage_ = new MemoPage(MemoPage::Host::Properties, this);
    pages_->addPage(QString::fromLatin1(tab::Memo), memoPage_);
    linkPage_ = new LinkPage(this);
    pages_->addPage(QString::fromLatin1(tab::InternetLinks), linkPage_);
    statusPage_ = new StatusPage(this);
    pages_->addPage(QString::fromLatin1(tab::Status), statusPage_);
    keywordTab_ = new KeywordPage(Keywords, QString(), this);
    keywordTab_->setObjectName(QStringLiteral("KeywordPage"));
    pages_->addPage(QString::fromLatin1(tab::Keyword), keywordTab_);
    annotationPage_ = new AnnotationPage(this);
    pages_->addPage(QString::fromLatin1(tab::Annotation), annotationPage_);
    buildAssociations();
    buildReferences();
    buildEditor();
    buildSelectList();

    Apply = new QPushButton(QStringLiteral("&Apply"), this);
    Apply->setObjectName(QStringLiteral("Apply"));
    Apply->setToolTip(QStringLiteral("Press to apply property changes."));
    ApplyToAll = new QPushButton(QStringLiteral("Apply to All"), this);
    ApplyToAll->setObjectName(QStringLiteral("ApplyToAll"));
    ApplyToAll->setToolTip(QStringLiteral("Press to change description, keywords and quicklinks for all."));
    chkAppDescription = new QCheckBox(QStringLiteral("Description"), this);
    chkAppDescription->setObjectName(QStringLiteral("chkAppDescription"));
    chkAppKeywords = new QCheckBox(QStringLiteral("Keywords"), this);
    chkAppKeywords->setObjectName(QStringLiteral("chkAppKeywords"));
    Cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    cmdDelete = CommandButton(this, "cmdDelete", "Delete Item",
                              "Press to delete the current item from the database.");
    // The outside note editor is never offered, as on the Annotation page.
    cmdEditor = CommandButton(this, "cmdEditor", "Notes Editor");
    cmdEditor->setEnabled(false);
    cmdEditor->hide();
    // Push buttons in a dialog are auto-default, so Enter in a field could press one of these;
    // that is turned off here.
    for (QPushButton* b : {Apply, ApplyToAll, Cancel}) b->setAutoDefault(false);
    ApplyToAll->hide();
    chkAppDescription->hide();
    chkAppKeywords->hide();

    auto* top = new QHBoxLayout;
    top->addWidget(pages_, 1);
    top->addWidget(selectFrame_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkAppDescription);
    buttons->addWidget(chkAppKeywords);
    buttons->addStretch(1);
    buttons->addWidget(cmdEditor);
    buttons->addWidget(cmdDelete);
    // Apply and Apply to All take the same place: only one of them is shown.
    buttons->addWidget(Apply);
    buttons->addWidget(ApplyToAll);
    buttons->addWidget(Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    resize(800, 560);

    wireChanges();
    wireLinks();
    wireVersionCommands();

    // The load step.
    if (!OpenCurrentDatabase()) return;
    pages_->addTab(QString::fromLatin1(tab::Detail));
    for (const qint32 id : selectedObjectIds) AddItemToSelectList(id);
    // Set only once the database is open. LoadSelectedItem takes it back when there is no
    // database, and ShowProperties then does not run the dialog.
    loaded_ = true;
    if (QTreeWidgetItem* first = List1->topLevelItem(0)) selectOnly(first);
    // The starting selection counts as handled, so List1_Click does nothing when it is reported
    // again.
    handledSelection_ = selectedListIds();
    LoadSelectedItem();
    if (!loaded_) return;
    pages_->showPage(Details);
    applyFieldStates();
    refreshButtons();
}

Properties::~Properties() {
    // Clears the pointer only when it is this dialog's own.
    if (g_current == this) g_current = nullptr;
}

void Properties::AddItemToSelectList(qint32 objectId) {
    const std::optional<SelectItemRow> row = ReadSelectItemRow(objectId, &ImageList1);
    // Rows are unique by master id, not by the id passed in: two ids that lead to the same master
    // give one row. An id without a readable row is skipped.
    if (!row || rowOfMaster(row->masterId)) return;
    auto* item = new QTreeWidgetItem(List1, {row->name, QString::number(row->listId)});
    item->setData(0, Qt::UserRole, row->masterId);
    item->setIcon(0, ImageList1.icon(row->iconKey));
}

QTreeWidgetItem* Properties::rowOfMaster(qint32 masterId) const {
    for (int i = 0; i < List1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = List1->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toInt() == masterId) return item;
    }
    return nullptr;
}

// Walks the rows from top to bottom, so the same selection gives the same list in whatever order
// it was clicked, and lists can be compared with ==.
QList<qint32> Properties::selectedListIds() const {
    QList<qint32> ids;
    for (int i = 0; i < List1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = List1->topLevelItem(i);
        if (item->isSelected()) ids << item->text(kIdColumn).toInt();
    }
    return ids;
}

void Properties::selectOnly(QTreeWidgetItem* row) {
    // List1_Click returns at once while this is set; otherwise the cleared list and the new row
    // could be taken for the user's choice.
    selecting_ = true;
    List1->clearSelection();
    if (row) {
        List1->setCurrentItem(row);
        row->setSelected(true);
    }
    selecting_ = false;
}

void Properties::LoadSelectedItem() {
    // Reset before loading, so an item that cannot be loaded does not leave the previous id
    // behind; with 0 the annotation commands are off.
    CurrentObjectID = 0;
    statusPage_->forgetCurrent();
    QTreeWidgetItem* row = List1->currentItem();
    if (row && row->isSelected()) {
        const LoadResult result =
            LoadPropertiesItem(row->text(kIdColumn).toInt(), promptedMedia_, &ImageList1);
        if (result.outcome == LoadOutcome::NoDatabase) {
            loaded_ = false;
            // done closes the dialog without passing through reject, so no question about pending
            // edits comes up. In the constructor the dialog is not visible yet and the flag alone
            // tells the caller.
            if (isVisible()) done(QDialog::Rejected);
            return;
        }
        if (result.outcome == LoadOutcome::Loaded) showItem(result.item);
    }
    // Comes after showItem, so whatever filling the fields marked as changed is forgotten.
    // refreshButtons has to follow to show the cleared state.
    pending_.Clear();
    refreshButtons();
    // For the first item FormActivated is still false and Form_Activate gives the message, once
    // the dialog is on screen.
    if (browseArmed_ && FormActivated) showMovedMessage();
    if (AnnotateOnly) EnterAnnotateOnly();
}

void Properties::List1_Click() {
    if (selecting_) return;
    const QList<qint32> now = selectedListIds();
    // An empty selection is ignored and the item shown stays. The comparison also ends calls that
    // follow a restored selection.
    if (now.isEmpty() || now == handledSelection_) return;
    const bool wasMultiple = pending_.multiple();
    // Puts the rows back as they were when the user may not leave them; pending_ and
    // handledSelection_ still match those rows.
    const auto restore = [&] {
        selecting_ = true;
        List1->clearSelection();
        for (int i = 0; i < List1->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = List1->topLevelItem(i);
            if (handledSelection_.contains(item->text(kIdColumn).toInt())) item->setSelected(true);
        }
        selecting_ = false;
    };
    if (now.size() == 1) {
        // What is pending belongs to the selection being left: several items, or the item shown.
        if (!settlePending(!wasMultiple, handledSelection_)) {
            restore();
            return;
        }
        showOneItem();
    } else {
        // Only the step from one item to several settles edits. Going from rows 3 and 5 to 3, 5
        // and 7 keeps the marked fields pending, and a later write goes to the three.
        if (!wasMultiple) {
            if (!settlePending(true, handledSelection_)) {
                restore();
                return;
            }
            pending_.setMultiple(true);
        }
        Apply->hide();
        chkAppDescription->show();
        chkAppKeywords->show();
        ApplyToAll->show();
        handledSelection_ = now;
        SetItemFieldsEnabled(true);
    }
    refreshButtons();
}

void Properties::showOneItem() {
    Apply->show();
    ApplyToAll->hide();
    chkAppDescription->hide();
    chkAppKeywords->hide();
    // Has to precede LoadSelectedItem, whose refreshButtons call passes this state on to the
    // annotation page.
    pending_.setMultiple(false);
    handledSelection_ = selectedListIds();
    LoadSelectedItem();
    SetItemFieldsEnabled(false);
}

void Properties::Form_Activate() {
    // ShowProperties sets the mode after the constructor has loaded the first item, so it is
    // entered here; later loads enter it again, which also renews the name in the title.
    if (AnnotateOnly) EnterAnnotateOnly();
    if (browseArmed_) showMovedMessage();
    FormActivated = true;
}

void Properties::showEvent(QShowEvent* event) {
    // The zero timer lets the show event finish first, so a message box does not open in the
    // middle of it. FormActivated keeps later show events from starting this again.
    QDialog::showEvent(event);
    // The first activation: once the dialog is on screen.
    if (!FormActivated)
        QTimer::singleShot(
            0, this, [this] { RunGuarded(QStringLiteral("Properties.Activate"), [&] { Form_Activate(); }); });
}

void Properties::EnterAnnotateOnly() {
    // Counts down, so a tab that leaves the strip does not shift the ones still to be visited.
    for (int i = TabStrip1->count() - 1; i >= 0; --i) {
        const QString key = pages_->tabKey(i);
        if (key != QLatin1String(tab::Annotation)) pages_->hidePage(key);
    }
    setWindowTitle(QStringLiteral("Annotate:- ") + ObjectName->text());
    selectTab(QString::fromLatin1(tab::Annotation));
}

void Properties::showMovedMessage() {
    MsgBox(
        FilePath->text() +
            QStringLiteral(" has either been moved or deleted. There is no restorable version of this file. "
                           "You can register another file with this entry by selecting another file in the "
                           "'Electronic files' Tab."),
        MsgButtons::OK, MsgIcon::Information, QString(), this);
    Browse->show();
}

// Returns whether the selection may be left. toAllIds are the items the group edits were made for,
// which on a click are no longer the rows selected.
bool Properties::settlePending(bool prompt, const QList<qint32>& toAllIds) {
    // Held-back edits go this way too, although Apply is off for them, so that the user is told
    // why or can discard them.
    if ((pending_.applyEnabled() || pending_.heldBack()) && !ApplyChanges(prompt)) return false;
    if (pending_.applyToAllEnabled() && !ApplyToAllSelected(toAllIds)) return false;
    // Annotation text has its own flag: declining the question in ApplyChanges clears pending_
    // only, and save asks separately for text that is still waiting.
    return !annotationPage_->pending() || annotationPage_->save(prompt);
}

bool Properties::ApplyChanges(bool prompt) {
    // Asked before the date check, because Cancel is the way to discard edits whose dates are out
    // of order. Declining returns true: the caller may go on.
    if (prompt && MsgBox(QStringLiteral("Some properties have been modified.") + kCrLf +
                             QStringLiteral("Press \"OK\" to apply changes."),
                         MsgButtons::OKCancel, MsgIcon::Information, QString(), this) != MsgResult::OK) {
        pending_.Clear();
        refreshButtons();
        return true;
    }
    if (pending_.heldBack()) {
        // Nothing is written while the dates are out of order; the edits stay for the user to
        // put the dates right, or to drop with Cancel.
        MsgBox(QStringLiteral("The changes cannot be applied: ") + dateOrderText() + kCrLf +
                   QStringLiteral("Correct the dates, or answer \"Cancel\" to discard the changes."),
               MsgButtons::OK, MsgIcon::Exclamation, QString(), this);
        return false;
    }
    SyncEditorText();
    // The klv:: is needed, since inside the class the plain name means this member function and
    // not the one that writes.
    const ApplyResult result = klv::ApplyChanges(gatherEdits());
    afterApply(result);
    switch (result.outcome) {
        // Gone and ReadOnly also return true, so the user is not kept on an item that cannot be
        // written. Other outcomes keep the caller where it is.
        case ApplyOutcome::Applied:
        case ApplyOutcome::Gone:
        case ApplyOutcome::ReadOnly:
            return true;
        default:
            return false;
    }
}

bool Properties::ApplyToAllSelected(const QList<qint32>& ids) {
    SyncEditorText();
    // Read after SyncEditorText, so a field marked by that call is included.
    const ApplyToAllFields fields = pending_.toAll();
    ApplyToAllEdits edits;
    edits.listIds = ids;
    // Only marked fields are filled in. With just keywords marked, edits.keywords is set and the
    // description, quick link and template values are left unset. A description goes into one of
    // two members, depending on whether a note is shown.
    if (fields.description) {
        if (isNoteShown())
            edits.noteBody = richText(RichTextBox1);
        else
            edits.plainBody = Description->toPlainText();
    }
    if (fields.keywords) edits.keywords = Keywords->text();
    if (fields.quickLink) edits.quickLink = QuickLink->isChecked();
    if (fields.asTemplate) edits.asTemplate = AsTemplate->isChecked();
    const ApplyToAllResult result = klv::ApplyToAllSelected(edits);
    // A failure leaves pending_ as it is, so the same fields can be applied again.
    if (!result.ok) return false;
    pending_.Clear();
    refreshButtons();
    return true;
}

void Properties::Apply_Click() { ApplyChanges(false); }

void Properties::ApplyToAll_Click() {
    if (!ApplyToAll->isHidden()) ApplyToAllSelected(selectedListIds());
}

QString Properties::dateOrderText() const {
    // Both captions are filled in by one arg call, so a caption that itself contains "%2" is not
    // replaced a second time. With captions Start and End it reads: "Start" must come before
    // "End".
    return QStringLiteral("\"%1\" must come before \"%2\".")
        .arg(memoPage_->dateCaption(1, QStringLiteral("Start")),
             memoPage_->dateCaption(2, QStringLiteral("End")));
}

void Properties::refreshButtons() {
    Apply->setEnabled(pending_.applyEnabled());
    // Dates out of order hold the edits back: say so beside the dates and on Apply.
    const QString why = pending_.heldBack() ? dateOrderText() : QString();
    memoPage_->showDateOrder(why);
    Apply->setToolTip(why.isEmpty() ? QStringLiteral("Press to apply property changes.") : why);
    ApplyToAll->setEnabled(pending_.applyToAllEnabled());
    // The boxes are set from pending_ here; blocked signals keep that from looking like the user's
    // own click.
    const QSignalBlocker d(chkAppDescription);
    const QSignalBlocker k(chkAppKeywords);
    chkAppDescription->setChecked(pending_.toAll().description);
    chkAppKeywords->setChecked(pending_.toAll().keywords);
    annotationPage_->refreshButtons(CurrentObjectID, pending_.multiple());
}

bool Properties::settleForClose() {
    // Closing by the window frame comes here twice, since QDialog::closeEvent calls reject on a
    // visible dialog. The flag keeps the second pass from asking again.
    if (closeSettled_) return true;
    if (!settlePending(true, selectedListIds())) return false;
    closeSettled_ = true;
    if (QWidget* owner = parentWidget(); owner && owner->isVisible()) {
        owner->raise();
        owner->activateWindow();
    }
    return true;
}

void Properties::reject() {
    // Starts as false, so the dialog closes only when settleForClose ran to its end and agreed.
    bool settled = false;
    RunGuarded(QStringLiteral("Properties.Unload"), [&] { settled = settleForClose(); });
    if (settled) QDialog::reject();
}

void Properties::closeEvent(QCloseEvent* event) {
    bool settled = false;
    RunGuarded(QStringLiteral("Properties.Unload"), [&] { settled = settleForClose(); });
    // An ignored event keeps the window open with its edits.
    if (!settled) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ShowProperties(const QList<qint32>& objectIds, bool annotateOnly, QWidget* owner) {
    // A second call while a dialog exists does nothing; the open one keeps its items.
    if (Properties::current()) return;
    Properties dialog(objectIds, owner);
    if (!dialog.loaded()) return;
    // Has to come before exec, because the first activation reads the mode.
    dialog.setAnnotateOnly(annotateOnly);
    dialog.exec();
}

}  // namespace klv
