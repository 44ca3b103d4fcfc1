// The Properties dialog's fields: the loaded item put into the controls, the edits taken out of
// them for applying, and the change events that mark what is pending.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTextEdit>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/PagedDialog.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/keywords/ui/KeywordPage.h"
#include "app/database/settings/LocaleObj.h"
#include "app/properties/MemoDetailsPage.h"
#include "app/properties/SelectItemList.h"
#include "app/properties/ui/AnnotationPage.h"
#include "app/properties/ui/LinkPage.h"
#include "app/properties/ui/Properties.h"
#include "app/properties/ui/StatusPage.h"
#include "app/registration/ui/MemoPage.h"
#include "app/shell/reminders/Reminders.h"
#include "controls/texteditor/txtCtrl.h"
#include "platform/clock/Clock.h"
#include "platform/prompt/Prompt.h"
#include "platform/rtf/RtfReader.h"
#include "platform/rtf/RtfWriter.h"

namespace klv {

namespace {

// Replaces a list's rows; each row keeps its ObjectID in its last column.
template <typename Row, typename Texts>
void fillList(QTreeWidget* list, const QList<Row>& rows, const ImageList& images, Texts texts) {
    // Clearing a QTreeWidget deletes its old items, so no pointer to a former row may be used
    // after this.
    list->clear();
    for (const Row& r : rows) {
        // Passing the list as parent appends the new row and gives the list ownership of it. The
        // texts callback decides the columns and has to put the id last.
        auto* item = new QTreeWidgetItem(list, texts(r));
        item->setIcon(0, images.icon(r.iconKey));
    }
}

}  // namespace

// Latin-1 turns each byte of the RTF into exactly one character, so the markup enters the QString
// unchanged.
QString Properties::richText(const QTextEdit* box) {
    return QString::fromLatin1(rtf::WriteRtf(*box->document()));
}

// The box's own document is refilled in place, which can raise textChanged. showItem therefore
// calls this while loading_ is set, or the loaded note would count as an edit.
void Properties::setRichText(QTextEdit* box, const QString& text) { rtf::ReadRtf(text, *box->document()); }

// Replaces everything the dialog shows with one item. It discards the edit flags of the item
// before, so pending edits have to be settled by then.
void Properties::showItem(const PropertiesItem& item) {
    // Filling the controls raises the same signals as typing does. The handlers return early while
    // this is set, so it must be on before the first control is touched.
    loading_ = true;
    shown_ = item.master;
    const ObjectRecord& m = item.master;
    CurrentObjectID = m.ObjectID;
    currentListId_ = item.listId;
    // Reset here because showFile runs only for an item with file details. Otherwise the Browse
    // state of the previous item would carry over.
    browseArmed_ = false;
    if (item.detailsCaption) Details->setTitle(*item.detailsCaption);
    pages_->showTabs(item.tabs);
    Frame3->setTitle(item.isNote ? QStringLiteral("Note") : QStringLiteral("Description"));
    AsTemplate->setVisible(item.asTemplateShown);
    if (item.file) showFile(*item.file);
    if (item.memo) memoPage_->showMemo(*item.memo);
    linkPage_->showItem(item);
    selectTab(QString::fromLatin1(tab::Detail));
    CurrentTypeTab = m.ObjectType;

    ObjectName->setText(m.ObjectName);
    setWindowTitle(QStringLiteral("Properties:- ") + m.ObjectName);
    RegisteredOn->setText(item.registeredOn);
    LastAccessed->setText(item.lastAccessed);
    ModifiedOn->setText(item.modifiedOn);
    Keywords->setText(m.Keywords);
    keywordTab_->LoadItemKeywords(m.Keywords);
    keywordTab_->LoadGlobalKeywords();
    // The box of the other kind is emptied, so no left-over body can be written to an item.
    Description->setVisible(!item.isNote);
    RichTextBox1->setVisible(item.isNote);
    if (item.isNote) {
        Description->clear();
        setRichText(RichTextBox1, m.Description);
    } else {
        RichTextBox1->clear();
        Description->setPlainText(m.Description);
    }
    cmdEditor->hide();
    // The handlers of both options hang on clicked, which setChecked does not emit, so this sets
    // the editor back to the body without running them.
    Option1->setChecked(false);
    Option2->setChecked(true);
    Option2->setText(item.isNote ? QStringLiteral("Edit Note") : QStringLiteral("Edit Description"));
    editorDirty_ = false;

    // Migrated and Archived are also read back from their boxes by showVersion, so the boxes serve
    // as the state for versions chosen later.
    Migrated->setChecked(item.migrated);
    Archived->setChecked(item.archived);
    Published->setChecked(item.published);
    QuickLink->setChecked(item.quickLink);
    AsTemplate->setChecked(item.asTemplate);
    // addItems appends, so the paths of the item before have to go first. An index of -1 would
    // leave the box without a choice.
    Location->clear();
    Location->addItems(item.locations.paths);
    Location->setCurrentIndex(item.locations.selected);

    statusPage_->showItem(item);
    fillLists(item);
    // The edit flags are dropped once all boxes are filled and before change events count again.
    bodyEdited_ = false;
    memoPage_->forgetEdits();
    loading_ = false;
    // Comes last because the states are worked out from CurrentObjectID and browseArmed_, both set
    // above.
    applyFieldStates();
}

void Properties::showFile(const FileDetailsView& file) {
    EFiles->setTitle(file.EFilesObjName);
    EFilesObjName->setText(file.EFilesObjName);
    FilePath->setText(file.FilePath);
    VolName->setText(file.VolName);
    Label->setText(file.Label);
    StoreType->setText(file.StoreType);
    Type->setText(file.Type);
    FileSize->setText(file.FileSize);
    FileModified->setText(file.FileModified);
    FileCreation->setText(file.FileCreation);
    FileLastAccessed->setText(file.FileLastAccessed);
    // Only remembers that the command is wanted. The button itself is switched in
    // applyFieldStates, which also asks for one item and a writable database.
    browseArmed_ = file.Browse;
}

// The page is told true when either box is ticked: Migrated off and Archived on gives true. The
// field states are applied again afterwards, since the page has just been refilled.
void Properties::showVersion(const std::optional<VersionDetails>& details) {
    statusPage_->showVersion(details, Migrated->isChecked() || Archived->isChecked());
    applyFieldStates();
}

// ApplyChanges asks first and returns false only when the edits stay pending. In that case the
// choice is handed back to the page and the version shown stays.
void Properties::versionChosen(const QString& type, const QString& version) {
    // Edits of the version shown are settled before another one is shown.
    if (pending_.applyEnabled() && !ApplyChanges(true)) {
        statusPage_->choiceRefused(type);
        return;
    }
    statusPage_->choiceTaken(version);
    showVersionOf(type, version);
}

void Properties::fillLists(const PropertiesItem& item) {
    annotationPage_->showItem(item.master.ObjectID, item.annotations, item.annotation);
    showAssociations(AssocWithList, item.associatedWith);
    showAssociations(AssocToList, item.associatedTo);
    const auto reference = [](const ReferenceRow& r) {
        return QStringList{r.location, QString::number(r.id)};
    };
    // Both lists use the same two columns, location and then id, which keeps the id in the last
    // column.
    fillList(RefListM, item.references.master, ImageList1, reference);
    fillList(RefList, item.references.references, ImageList1, reference);
}

// Collects the edits without changing any control. The dialog fills in its own fields first, then
// each page adds its part to the same object.
ItemEdits Properties::gatherEdits() {
    ItemEdits e;
    e.objectId = CurrentObjectID;
    e.listId = currentListId_;
    // The box is disabled when several items are selected or none is loaded. The name is then not
    // filled in, so one item's name is not handed over for the others.
    if (ObjectName->isEnabled()) e.name = ObjectName->text();
    // An untouched body is not handed over, so a note is not rewritten through the RTF writer just
    // because another field changed.
    if (bodyEdited_) e.body = isNoteShown() ? richText(RichTextBox1) : Description->toPlainText();
    // Unlike name and body, these values are handed over whether or not they were edited.
    e.keywords = Keywords->text();
    e.quickLink = QuickLink->isChecked();
    e.asTemplate = AsTemplate->isChecked();
    e.fileLabel = Label->text();
    e.fileType = Type->text();
    linkPage_->collect(e);
    memoPage_->collect(e.memo);
    statusPage_->collect(e);
    annotationPage_->collect(e);
    return e;
}

// Brings the dialog in line with what the write achieved. The outcome decides whether the edits
// are cleared or stay pending, and the buttons follow in every case.
void Properties::afterApply(const ApplyResult& result) {
    switch (result.outcome) {
        case ApplyOutcome::Applied: {
            pending_.Clear();
            bodyEdited_ = false;
            if (result.annotation) annotationPage_->saved(*result.annotation);
            // The list row takes the text from the name box, even when no stored record came back.
            // An item without a row is passed over.
            if (QTreeWidgetItem* row = rowOfMaster(CurrentObjectID)) row->setText(0, ObjectName->text());
            if (!result.stored) break;
            // Setting the name below raises ObjectName_Change. Without the flag, the edits just
            // cleared would be marked as pending again.
            loading_ = true;
            shown_ = *result.stored;
            ObjectName->setText(shown_.ObjectName);
            setWindowTitle(QStringLiteral("Properties:- ") + shown_.ObjectName);
            // The pages that name the item follow a rename.
            if (shown_.ObjectType == QLatin1String(objtype::Memo))
                memoPage_->setCaption(MemoPageCaption(shown_));
            else if (shown_.ObjectType == QLatin1String(objtype::ElectronicFiles))
                EFiles->setTitle(shown_.ObjectName);
            ModifiedOn->setText(FormatGeneralDate(shown_.Modified));
            LastAccessed->setText(FormatGeneralDate(shown_.LastAccessed));
            if (HoldsRepeatCode(shown_.ObjectType, shown_.Type)) {
                // The states of the subtype were brought up to date: the dates and status as stored.
                memoPage_->showStored(shown_.ObjDate1, shown_.ObjDate2, shown_.FilePath,
                                      IsScheduleCode(shown_.Status, shown_.StatusIsNull));
            }
            loading_ = false;
            break;
        }
        case ApplyOutcome::RenameRefused:
            // The box goes back to the stored name, but nothing is cleared: the other edits made
            // along with the rename are still pending.
            ObjectName->setText(result.storedName);
            pending_.KeepApply();
            break;
        case ApplyOutcome::Gone:
        case ApplyOutcome::ReadOnly:
            // Nothing can be written to a vanished item or a read-only database, so the edits are
            // dropped and no longer wait to be settled.
            pending_.Clear();
            break;
        case ApplyOutcome::NoDatabase:
        case ApplyOutcome::Failed:
            // The edits stay pending and the controls keep their text, so the user can try again.
            break;
    }
    refreshButtons();
}

void Properties::Mark(EditedField field) {
    // This one test lets plain fields connect straight to Mark. A handler that sets a flag of its
    // own must test loading_ before doing so.
    if (loading_) return;
    pending_.Mark(field);
    refreshButtons();
}

void Properties::pickerChanged(bool timePicker) {
    if (loading_ || Apply->isHidden()) return;
    const QDateTime start = memoPage_->dateTime(1);
    const QDateTime end = memoPage_->dateTime(2);
    // The order of the dates is recorded before refreshButtons runs, because Apply waits while
    // they are out of order.
    pending_.DateOrder(StartEndInOrder(start, end, timePicker));
    refreshButtons();
    const std::optional<QString> status =
        UpdateReminderStatus(shown_, memoPage_->placeText(), start, end, Clock::now());
    // An empty status means there is nothing to change, and an equal text is not written again.
    if (status && *status != memoPage_->placeText()) memoPage_->setPlaceText(*status);
}

void Properties::SetItemFieldsEnabled(bool multiple) {
    // The annotation belongs to one item: the editor leaves it while several are selected.
    if (multiple && Option1->isChecked()) Option2_Click();
    // The parameter decides only about the editor. The enabling reads pending_.multiple(), so
    // pending_ must already be in the new mode when this is called.
    applyFieldStates();
}

// Works out every state afresh from the selection mode, the item, readOnly_ and browseArmed_, so
// it can be repeated after any of them changes. With two items on a writable database, ObjectName,
// Label and Type are disabled while Keywords stays editable.
void Properties::applyFieldStates() {
    const bool one = !pending_.multiple();
    const bool item = CurrentObjectID != 0;
    const bool edit = !readOnly_;
    // Text boxes stay readable on a read-only database; the rest is disabled.
    for (QLineEdit* box : {ObjectName, Keywords, Label, Type}) box->setReadOnly(!edit);
    Description->setReadOnly(!edit);
    RichTextBox1->setReadOnly(!edit);
    // Being enabled means more than appearance here: gatherEdits and the ObjectName change handler
    // both test it before they take the name.
    ObjectName->setEnabled(one && item);
    for (QWidget* w : std::initializer_list<QWidget*>{Label, Type}) w->setEnabled(one);
    memoPage_->applyStates(one, edit);
    linkPage_->applyStates(one, edit);
    statusPage_->applyStates(one, edit);
    // The file command writes to the one item shown.
    Browse->setEnabled(one && edit && browseArmed_);
    Option1->setEnabled(one);
    // These do not depend on one, so they stay usable while several items are selected.
    for (QCheckBox* box : {QuickLink, AsTemplate, chkAppDescription, chkAppKeywords}) box->setEnabled(edit);
    txtCtrl1->setEnabled(edit);
    keywordTab_->setReadOnly(!edit);
    // This page takes the opposite flag to the other pages: true means several items.
    annotationPage_->applyStates(CurrentObjectID, pending_.multiple(), edit);
}

// Every control and page must exist before this runs, since connect needs live objects at both
// ends.
void Properties::wireChanges() {
    const auto guard = [this](const char* source, auto handler) {
        // The slot outlives this function, so the handler is copied into it. Only the pointer to
        // source is kept, which is why string literals are passed.
        return [this, source, handler] { RunGuarded(QLatin1String(source), [&] { handler(); }); };
    };
    const auto mark = [this, guard](const char* source, EditedField field) {
        return guard(source, [this, field] { Mark(field); });
    };
    connect(ObjectName, &QLineEdit::textChanged, this, guard("ObjectName_Change", [this] {
                // textChanged also fires for text set by code in a disabled box, and that is no
                // rename.
                if (ObjectName->isEnabled()) Mark(EditedField::Name);
            }));
    connect(Description, &QPlainTextEdit::textChanged, this, guard("Description_Change", [this] {
                if (loading_) return;
                // gatherEdits takes the body only when this is set, so Mark alone would enable
                // Apply without handing the new text over.
                bodyEdited_ = true;
                Mark(EditedField::Description);
            }));
    connect(RichTextBox1, &QTextEdit::textChanged, this, guard("RichTextBox1_Change", [this] {
                if (loading_) return;
                bodyEdited_ = true;
                Mark(EditedField::Note);
            }));
    connect(Keywords, &QLineEdit::textChanged, this, mark("Keywords_Change", EditedField::Keywords));
    connect(QuickLink, &QCheckBox::toggled, this, mark("QuickLink_Click", EditedField::QuickLink));
    connect(AsTemplate, &QCheckBox::toggled, this, mark("AsTemplate_Click", EditedField::AsTemplate));
    connect(linkPage_, &DialogPage::changed, this, mark("ILinkURL_Change", EditedField::LinkUrl));
    // The memo's fields are one item's: each enables Apply alike.
    connect(memoPage_, &DialogPage::changed, this, mark("Memo_Change", EditedField::PlacedAt));
    connect(Label, &QLineEdit::textChanged, this, mark("Label_Change", EditedField::FileLabel));
    connect(Type, &QLineEdit::textChanged, this, mark("Type_Change", EditedField::FileType));
    connect(statusPage_, &DialogPage::changed, this, mark("MA_Label_Change", EditedField::VersionLabel));
    connect(memoPage_, &MemoPage::datesChanged, this, [this](bool timePicker) {
        RunGuarded(QStringLiteral("DTPicker_Change"), [&] { pickerChanged(timePicker); });
    });
    connect(txtCtrl1, &txtCtrl::Change, this, guard("txtCtrl1_Change", [this] {
                // The editor has a loading flag of its own. Either flag keeps text put in by code
                // from counting as an edit.
                if (editorLoading_ || loading_) return;
                editorDirty_ = true;
                Mark(EditedField::Editor);
            }));
    connect(Option1, &QRadioButton::clicked, this, guard("Option1_Click", [this] { Option1_Click(); }));
    connect(Option2, &QRadioButton::clicked, this, guard("Option2_Click", [this] { Option2_Click(); }));
    // The two boxes go straight to pending_ without Mark, so ticking one is not itself an edit of
    // the item.
    connect(chkAppDescription, &QCheckBox::toggled, this,
            [this](bool on) { pending_.SetToAllDescription(on); });
    connect(chkAppKeywords, &QCheckBox::toggled, this, [this](bool on) { pending_.SetToAllKeywords(on); });
    connect(statusPage_, &StatusPage::versionChosen, this, &Properties::versionChosen);
    connect(Apply, &QPushButton::clicked, this, guard("Apply_Click", [this] { Apply_Click(); }));
    connect(ApplyToAll, &QPushButton::clicked, this,
            guard("ApplyToAll_Click", [this] { ApplyToAll_Click(); }));
    // close() leads to closeEvent, so Cancel also settles pending edits and the dialog can stay
    // open.
    connect(Cancel, &QPushButton::clicked, this, [this] { close(); });
    connect(pages_, &PagedFrame::tabActivated, this, guard("TabStrip1_Click", [this] { TabStrip1_Click(); }));
    // After the view has finished its click: a question may come up while the selection settles.
    connect(List1, &QTreeWidget::itemSelectionChanged, this, [this] {
        // Tested when the signal arrives, not in the delayed call: by then the code that set the
        // selection may have reset the flag.
        if (selecting_) return;
        // With this as the timer's context, the call is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, this,
                           [this] { RunGuarded(QStringLiteral("List1_Click"), [&] { List1_Click(); }); });
    });
}

}  // namespace klv
