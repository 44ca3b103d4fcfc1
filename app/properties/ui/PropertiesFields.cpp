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
#include "app/database/OpenKlvDatabase.h"
#include "app/database/keywords/ui/KeywordPage.h"
#include "app/database/settings/LocaleObj.h"
#include "app/properties/SelectItemList.h"
#include "app/properties/ui/Properties.h"
#include "app/shell/reminders/Reminders.h"
#include "controls/texteditor/txtCtrl.h"
#include "platform/clock/Clock.h"
#include "platform/prompt/Prompt.h"
#include "platform/rtf/RtfReader.h"
#include "platform/rtf/RtfWriter.h"

namespace klv {

namespace {

constexpr int kIdColumn = 1;

// Replaces a list's rows; each row keeps its ObjectID in its last column.
template <typename Row, typename Texts>
void fillList(QTreeWidget* list, const QList<Row>& rows, const ImageList& images, Texts texts) {
    list->clear();
    for (const Row& r : rows) {
        auto* item = new QTreeWidgetItem(list, texts(r));
        item->setIcon(0, images.icon(r.iconKey));
    }
}

}  // namespace

QString Properties::richText(const QTextEdit* box) {
    return QString::fromLatin1(rtf::WriteRtf(*box->document()));
}

void Properties::setRichText(QTextEdit* box, const QString& text) { rtf::ReadRtf(text, *box->document()); }

void Properties::showItem(const PropertiesItem& item) {
    loading_ = true;
    shown_ = item.master;
    const ObjectRecord& m = item.master;
    CurrentObjectID = m.ObjectID;
    currentListId_ = item.listId;
    browseArmed_ = false;
    if (item.detailsCaption) Details->setTitle(*item.detailsCaption);
    pages_->showTabs(item.tabs);
    Frame3->setTitle(item.isNote ? QStringLiteral("Note") : QStringLiteral("Description"));
    AsTemplate->setVisible(item.asTemplateShown);
    if (item.file) showFile(*item.file);
    if (item.memo) showMemo(*item.memo);
    if (item.linkUrl) ILinkURL->setText(*item.linkUrl);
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
    AnnotationEdit->hide();
    Option1->setChecked(false);
    Option2->setChecked(true);
    Option2->setText(item.isNote ? QStringLiteral("Edit Note") : QStringLiteral("Edit Description"));
    editorDirty_ = false;

    Migrated->setChecked(item.migrated);
    Archived->setChecked(item.archived);
    Published->setChecked(item.published);
    QuickLink->setChecked(item.quickLink);
    AsTemplate->setChecked(item.asTemplate);
    Location->clear();
    Location->addItems(item.locations.paths);
    Location->setCurrentIndex(item.locations.selected);

    MA_ArchVer->clear();
    MA_MigVer->clear();
    if (item.migrated || item.archived) {
        MA_ArchVer->addItems(item.versions.archived);
        MA_MigVer->addItems(item.versions.migrated);
        MA_ArchVer->setEnabled(!item.versions.archived.isEmpty());
        MA_MigVer->setEnabled(!item.versions.migrated.isEmpty());
        if (item.version) {
            QComboBox* box = item.version->type == QLatin1String("A") ? MA_ArchVer : MA_MigVer;
            box->setCurrentText(item.version->version);
            ShownVersionText = item.version->version;
        }
        showVersion(item.version);
    } else {
        showVersion(std::nullopt);
    }
    fillLists(item);
    bodyEdited_ = false;
    scheduleTouched_ = false;
    annotationPending_ = false;
    loading_ = false;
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
    browseArmed_ = file.Browse;
}

void Properties::showMemo(const MemoDetailsView& memo) {
    cbPlacedAt->clear();
    cbPlacedAt->addItems(memo.placedAtItems);
    const int at = cbPlacedAt->findText(memo.placedAtText, Qt::MatchExactly);
    cbPlacedAt->setCurrentIndex(at);
    cbPlacedAt->setEditText(memo.placedAtText);
    cbPlacedAt->setToolTip(memo.placedAtToolTip);
    if (!memo.storedAtCaption.isEmpty()) lbStoredAT->setText(memo.storedAtCaption);
    if (!memo.date1Caption.isEmpty()) lbObjDate1->setText(memo.date1Caption);
    if (!memo.date2Caption.isEmpty()) lbObjDate2->setText(memo.date2Caption);
    setPickerValue(1, memo.date1);
    setPickerValue(2, memo.date2);
    Reschedule->setVisible(memo.rescheduleShown);
    QRadioButton* const options[] = {ScheduleOnce,    ScheduleDaily,     ScheduleWeekly,
                                     ScheduleMonthly, ScheduleQuarterly, ScheduleYearly};
    options[int(memo.schedule)]->setChecked(true);
    scheduleKnown_ = memo.scheduleKnown;
    chkStickyNote->setVisible(memo.stickyShown);
    chkStickyNote->setChecked(memo.stickyTicked);
    AddressedBy->setPlainText(memo.AddressedBy);
    AddressTo->setPlainText(memo.AddressTo);
    Miscellaneous->setTitle(memo.caption);
}

QDateTime Properties::pickerValue(int pair) const {
    const QDateEdit* date = pair == 1 ? DTPicker1Date : DTPicker2Date;
    const QTimeEdit* time = pair == 1 ? DTPicker1Time : DTPicker2Time;
    if (date->date() == date->minimumDate()) return QDateTime();
    return QDateTime(date->date(), time->time());
}

void Properties::setPickerValue(int pair, const QDateTime& when) {
    QDateEdit* date = pair == 1 ? DTPicker1Date : DTPicker2Date;
    QTimeEdit* time = pair == 1 ? DTPicker1Time : DTPicker2Time;
    if (!when.isValid()) {
        date->setDate(date->minimumDate());
        time->setTime(QTime(0, 0));
        return;
    }
    date->setDate(when.date());
    time->setTime(when.time());
}

void Properties::showVersion(const std::optional<VersionDetails>& details) {
    for (QLineEdit* box : {MA_VolName, MA_Label, MA_StoreType, MA_DateF}) box->clear();
    MA_Description->clear();
    versionShown_ = details.has_value();
    if (!details) {
        CurrentVersion.clear();
        CurrentVersionType.clear();
        if (!(Migrated->isChecked() || Archived->isChecked())) {
            MA_ArchVer->clear();
            MA_MigVer->clear();
            MA_ArchVer->setEnabled(false);
            MA_MigVer->setEnabled(false);
        }
        applyFieldStates();
        return;
    }
    CurrentVersion = details->version;
    CurrentVersionType = details->type;
    MA_VolName->setText(details->volName);
    MA_Label->setText(details->label);
    MA_StoreType->setText(details->storeType);
    MA_DateF->setText(details->date);
    MA_Description->setPlainText(details->comment);
    applyFieldStates();
}

void Properties::versionPicked(QComboBox* box, const QString& type) {
    const QString version = box->currentText();
    if (version == CurrentVersion && type == CurrentVersionType) return;
    // Edits of the version shown are settled before another one is shown.
    if (pending_.applyEnabled() && !ApplyChanges(true)) {
        const QSignalBlocker block(box);
        box->setCurrentText(ShownVersionText);
        return;
    }
    ShownVersionText = version;
    showVersionOf(type, version);
}

void Properties::ShowAnnotation(const std::optional<AnnotationText>& annotation) {
    txtAnnotation->clear();
    AnnoCreation->clear();
    AnnoModification->clear();
    annotationShown_ = annotation.has_value();
    annoEditingId_ = annotation ? annotation->annoId : 0;
    annoCreated_ = annotation ? annotation->created : QDateTime();
    if (annotation) {
        setRichText(txtAnnotation, annotation->text);
        AnnoCreation->setText(FormatGeneralDate(annotation->created));
        AnnoModification->setText(FormatGeneralDate(annotation->modified));
    }
    applyFieldStates();
}

void Properties::annotationSaved(const AnnotationText& stored) {
    // Someone else deleted the annotation being edited: the text went into a new one.
    const bool readded = annoEditingId_ != 0 && stored.annoId != annoEditingId_;
    if (readded) delete annotationRow(annoEditingId_);
    annoEditingId_ = stored.annoId;
    annoCreated_ = stored.created;
    annotationShown_ = true;
    AnnoCreation->setText(FormatGeneralDate(stored.created));
    AnnoModification->setText(FormatGeneralDate(stored.modified));
    const QString summary = AnnotationSummary(stored.text);
    for (int i = 0; i < AnnotationList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = AnnotationList->topLevelItem(i);
        if (row->text(kIdColumn).toInt() == stored.annoId) {
            row->setText(0, summary);
            return;
        }
    }
    auto* row = new QTreeWidgetItem(AnnotationList, {summary, QString::number(stored.annoId)});
    AnnotationList->clearSelection();
    AnnotationList->setCurrentItem(row);
    applyFieldStates();
    if (readded)
        MsgBox(QStringLiteral("The annotation was deleted by another user while you were editing it. "
                              "Your text has been saved as a new annotation."),
               MsgButtons::OK, MsgIcon::Information, QString(), this);
}

void Properties::fillLists(const PropertiesItem& item) {
    AnnotationList->clear();
    for (const AnnotationRow& a : item.annotations)
        new QTreeWidgetItem(AnnotationList, {a.summary, QString::number(a.annoId)});
    if (QTreeWidgetItem* first = AnnotationList->topLevelItem(0)) AnnotationList->setCurrentItem(first);
    ShowAnnotation(item.annotation);
    showAssociations(AssocWithList, item.associatedWith);
    showAssociations(AssocToList, item.associatedTo);
    const auto reference = [](const ReferenceRow& r) {
        return QStringList{r.location, QString::number(r.id)};
    };
    fillList(RefListM, item.references.master, ImageList1, reference);
    fillList(RefList, item.references.references, ImageList1, reference);
}

ItemEdits Properties::gatherEdits() {
    ItemEdits e;
    e.objectId = CurrentObjectID;
    e.listId = currentListId_;
    if (ObjectName->isEnabled()) e.name = ObjectName->text();
    if (bodyEdited_) e.body = isNoteShown() ? richText(RichTextBox1) : Description->toPlainText();
    e.keywords = Keywords->text();
    e.quickLink = QuickLink->isChecked();
    e.asTemplate = AsTemplate->isChecked();
    e.fileLabel = Label->text();
    e.fileType = Type->text();
    e.url = ILinkURL->text();
    e.memo.date1 = pickerValue(1);
    e.memo.date2 = pickerValue(2);
    e.memo.placedAt = cbPlacedAt->currentText();
    e.memo.addressedBy = AddressedBy->toPlainText();
    e.memo.addressTo = AddressTo->toPlainText();
    // A repeat code the options do not name is kept until the user picks an option.
    if ((scheduleKnown_ || scheduleTouched_) && schedule_->checkedId() >= 0)
        e.memo.repeatCode = RepeatCodeOf(ScheduleOption(schedule_->checkedId()));
    e.memo.stickyShown = !chkStickyNote->isHidden();
    e.memo.stickyTicked = chkStickyNote->isChecked();
    if (!CurrentVersionType.isEmpty())
        e.version =
            VersionEdits{CurrentVersionType, CurrentVersion, MA_Label->text(), MA_Description->toPlainText()};
    if (annotationPending_)
        e.annotation =
            PendingAnnotation{annoEditingId_, CurrentObjectID, annoCreated_, richText(txtAnnotation)};
    return e;
}

void Properties::afterApply(const ApplyResult& result) {
    switch (result.outcome) {
        case ApplyOutcome::Applied: {
            pending_.Clear();
            bodyEdited_ = false;
            if (result.annotation) {
                annotationPending_ = false;
                annotationSaved(*result.annotation);
            }
            if (QTreeWidgetItem* row = rowOfMaster(CurrentObjectID)) row->setText(0, ObjectName->text());
            if (!result.stored) break;
            loading_ = true;
            shown_ = *result.stored;
            ObjectName->setText(shown_.ObjectName);
            setWindowTitle(QStringLiteral("Properties:- ") + shown_.ObjectName);
            // The pages that name the item follow a rename.
            if (shown_.ObjectType == QLatin1String(objtype::Memo))
                Miscellaneous->setTitle(MemoPageCaption(shown_));
            else if (shown_.ObjectType == QLatin1String(objtype::ElectronicFiles))
                EFiles->setTitle(shown_.ObjectName);
            ModifiedOn->setText(FormatGeneralDate(shown_.Modified));
            LastAccessed->setText(FormatGeneralDate(shown_.LastAccessed));
            if (shown_.ObjectType == QLatin1String(objtype::Memo) &&
                (shown_.Type == QLatin1String(memotype::Reminder) ||
                 shown_.Type == QLatin1String(memotype::ToDo))) {
                // The states of the subtype were brought up to date: the dates and status as stored.
                setPickerValue(1, shown_.ObjDate1);
                setPickerValue(2, shown_.ObjDate2);
                cbPlacedAt->setEditText(shown_.FilePath);
                scheduleKnown_ = IsScheduleCode(shown_.Status, shown_.StatusIsNull);
            }
            loading_ = false;
            break;
        }
        case ApplyOutcome::RenameRefused:
            ObjectName->setText(result.storedName);
            pending_.KeepApply();
            break;
        case ApplyOutcome::Gone:
        case ApplyOutcome::ReadOnly:
            pending_.Clear();
            break;
        case ApplyOutcome::NoDatabase:
        case ApplyOutcome::Failed:
            break;
    }
    refreshButtons();
}

void Properties::Mark(EditedField field) {
    if (loading_) return;
    pending_.Mark(field);
    refreshButtons();
}

void Properties::pickerChanged(bool timePicker) {
    if (loading_ || Apply->isHidden()) return;
    const QDateTime start = pickerValue(1);
    const QDateTime end = pickerValue(2);
    pending_.DateOrder(StartEndInOrder(start, end, timePicker));
    refreshButtons();
    const std::optional<QString> status =
        UpdateReminderStatus(shown_, cbPlacedAt->currentText(), start, end, Clock::now());
    if (status && *status != cbPlacedAt->currentText()) cbPlacedAt->setEditText(*status);
}

void Properties::SetItemFieldsEnabled(bool multiple) {
    // The annotation belongs to one item: the editor leaves it while several are selected.
    if (multiple && Option1->isChecked()) Option2_Click();
    applyFieldStates();
}

void Properties::applyFieldStates() {
    const bool one = !pending_.multiple();
    const bool item = CurrentObjectID != 0;
    const bool edit = !readOnly_;
    // Text boxes stay readable on a read-only database; the rest is disabled.
    for (QLineEdit* box : {ObjectName, Keywords, Label, Type, ILinkURL, MA_Label}) box->setReadOnly(!edit);
    for (QPlainTextEdit* box : {Description, AddressedBy, AddressTo, MA_Description}) box->setReadOnly(!edit);
    for (QTextEdit* box : {RichTextBox1, txtAnnotation}) box->setReadOnly(!edit);
    ObjectName->setEnabled(one && item);
    for (QWidget* w : std::initializer_list<QWidget*>{AddressedBy, AddressTo, ILinkURL, Label, Type})
        w->setEnabled(one);
    for (QWidget* w : std::initializer_list<QWidget*>{cbPlacedAt, DTPicker1Date, DTPicker1Time, DTPicker2Date,
                                                      DTPicker2Time, Reschedule, chkStickyNote})
        w->setEnabled(one && edit);
    MA_Label->setEnabled(one && versionShown_);
    MA_Description->setEnabled(one && versionShown_);
    // The version and file commands write to the one item shown.
    cmdAMDelete->setEnabled(one && edit && versionShown_);
    Browse->setEnabled(one && edit && browseArmed_);
    txtAnnotation->setEnabled(one && annotationShown_);
    Option1->setEnabled(one);
    for (QCheckBox* box : {QuickLink, AsTemplate, chkAppDescription, chkAppKeywords}) box->setEnabled(edit);
    txtCtrl1->setEnabled(edit);
    keywordTab_->setReadOnly(!edit);
    refreshAnnotationButtons();
}

void Properties::wireChanges() {
    const auto guard = [this](const char* source, auto handler) {
        return [this, source, handler] { RunGuarded(QLatin1String(source), [&] { handler(); }); };
    };
    const auto mark = [this, guard](const char* source, EditedField field) {
        return guard(source, [this, field] { Mark(field); });
    };
    connect(ObjectName, &QLineEdit::textChanged, this, guard("ObjectName_Change", [this] {
                if (ObjectName->isEnabled()) Mark(EditedField::Name);
            }));
    connect(Description, &QPlainTextEdit::textChanged, this, guard("Description_Change", [this] {
                if (loading_) return;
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
    connect(ILinkURL, &QLineEdit::textChanged, this, mark("ILinkURL_Change", EditedField::LinkUrl));
    connect(AddressedBy, &QPlainTextEdit::textChanged, this,
            mark("AddressedBy_Change", EditedField::AddressedBy));
    connect(AddressTo, &QPlainTextEdit::textChanged, this, mark("AddressTo_Change", EditedField::AddressTo));
    connect(cbPlacedAt, &QComboBox::editTextChanged, this, mark("cbPlacedAt_Change", EditedField::PlacedAt));
    connect(cbPlacedAt, &QComboBox::activated, this, mark("cbPlacedAt_Click", EditedField::PlacedAt));
    connect(chkStickyNote, &QCheckBox::toggled, this, mark("chkStickyNote_Click", EditedField::StickyNote));
    connect(schedule_, &QButtonGroup::idClicked, this, guard("Schedule_Click", [this] {
                scheduleTouched_ = true;
                Mark(EditedField::Schedule);
            }));
    connect(Label, &QLineEdit::textChanged, this, mark("Label_Change", EditedField::FileLabel));
    connect(Type, &QLineEdit::textChanged, this, mark("Type_Change", EditedField::FileType));
    connect(MA_Label, &QLineEdit::textChanged, this, mark("MA_Label_Change", EditedField::VersionLabel));
    connect(MA_Description, &QPlainTextEdit::textChanged, this,
            mark("MA_Description_KeyPress", EditedField::VersionComment));
    for (QDateEdit* d : {DTPicker1Date, DTPicker2Date})
        connect(d, &QDateEdit::dateChanged, this, guard("DTPicker_Change", [this] { pickerChanged(false); }));
    for (QTimeEdit* t : {DTPicker1Time, DTPicker2Time})
        connect(t, &QTimeEdit::timeChanged, this, guard("DTPicker_Change", [this] { pickerChanged(true); }));
    connect(txtCtrl1, &txtCtrl::Change, this, guard("txtCtrl1_Change", [this] {
                if (editorLoading_ || loading_) return;
                editorDirty_ = true;
                Mark(EditedField::Editor);
            }));
    connect(Option1, &QRadioButton::clicked, this, guard("Option1_Click", [this] { Option1_Click(); }));
    connect(Option2, &QRadioButton::clicked, this, guard("Option2_Click", [this] { Option2_Click(); }));
    connect(chkAppDescription, &QCheckBox::toggled, this,
            [this](bool on) { pending_.SetToAllDescription(on); });
    connect(chkAppKeywords, &QCheckBox::toggled, this, [this](bool on) { pending_.SetToAllKeywords(on); });
    connect(MA_ArchVer, &QComboBox::activated, this,
            guard("MA_ArchVer_Click", [this] { versionPicked(MA_ArchVer, QStringLiteral("A")); }));
    connect(MA_MigVer, &QComboBox::activated, this,
            guard("MA_MigVer_Click", [this] { versionPicked(MA_MigVer, QStringLiteral("M")); }));
    connect(Apply, &QPushButton::clicked, this, guard("Apply_Click", [this] { Apply_Click(); }));
    connect(ApplyToAll, &QPushButton::clicked, this,
            guard("ApplyToAll_Click", [this] { ApplyToAll_Click(); }));
    connect(Cancel, &QPushButton::clicked, this, [this] { close(); });
    connect(pages_, &PagedFrame::tabActivated, this, guard("TabStrip1_Click", [this] { TabStrip1_Click(); }));
    // After the view has finished its click: a question may come up while the selection settles.
    connect(List1, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (selecting_) return;
        QTimer::singleShot(0, this,
                           [this] { RunGuarded(QStringLiteral("List1_Click"), [&] { List1_Click(); }); });
    });
}

}  // namespace klv
