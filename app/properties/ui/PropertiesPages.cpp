// The Properties dialog's controls: the pages of its tabs, the Select Item list and the buttons,
// each named as the dialog's code and its tests know it.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/common/ui/DialogKit.h"
#include "app/common/ui/PagedDialog.h"
#include "app/database/keywords/ui/KeywordPage.h"
#include "app/database/settings/LocaleObj.h"
#include "app/properties/MemoDetailsPage.h"
#include "app/properties/ui/MemoPickers.h"
#include "app/properties/ui/Properties.h"
#include "app/shell/reminders/RepeatSteps.h"
#include "controls/texteditor/txtCtrl.h"

namespace klv {

namespace {

QGroupBox* page(const char* name, const char* caption) {
    return Named(new QGroupBox(QString::fromLatin1(caption)), name);
}

// A box that shows a value the user does not edit.
QLineEdit* shownBox(QWidget* parent, const char* name, const char* tip = "") {
    QLineEdit* box = Named(new QLineEdit(parent), name, tip);
    box->setReadOnly(true);
    return box;
}

QLabel* caption(QWidget* parent, const char* text) { return new QLabel(QString::fromLatin1(text), parent); }

QTreeWidget* listView(QWidget* parent, const char* name, const QStringList& headers, const char* tip = "") {
    QTreeWidget* list = Named(new QTreeWidget(parent), name, tip);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setHeaderLabels(headers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The "ID" column is the last and has no width.
    list->setColumnHidden(int(headers.size()) - 1, true);
    return list;
}

}  // namespace

void Properties::buildDetails() {
    Details = page("Details", "Details");
    auto* grid = new QGridLayout(Details);
    ObjectName = Named(new QLineEdit(Details), "ObjectName");
    ObjectName->setMaxLength(255);
    ObjectName->setEnabled(false);
    Location = Named(new QComboBox(Details), "Location");
    Location->setEditable(false);
    RegisteredOn = shownBox(Details, "RegisteredOn");
    LastAccessed = shownBox(Details, "LastAccessed");
    ModifiedOn = shownBox(Details, "ModifiedOn");
    // A date and time stay whole also at the dialog's smallest.
    const QString widest = FormatGeneralDate(QDateTime(QDate(2024, 12, 28), QTime(23, 58, 58)));
    for (QLineEdit* box : {RegisteredOn, LastAccessed, ModifiedOn})
        box->setMinimumWidth(box->fontMetrics().horizontalAdvance(widest + QStringLiteral("MM")));
    grid->addWidget(caption(Details, "Name:"), 0, 0);
    grid->addWidget(ObjectName, 0, 1, 1, 3);
    grid->addWidget(caption(Details, "Location:"), 1, 0);
    grid->addWidget(Location, 1, 1, 1, 3);
    grid->addWidget(caption(Details, "Registered On:"), 2, 0);
    grid->addWidget(RegisteredOn, 2, 1);
    grid->addWidget(caption(Details, "Last Accessed:"), 2, 2);
    grid->addWidget(LastAccessed, 2, 3);
    grid->addWidget(caption(Details, "Modified On:"), 3, 0);
    grid->addWidget(ModifiedOn, 3, 1);

    auto* flags = new QHBoxLayout;
    QuickLink = Named(new QCheckBox(QStringLiteral("QuickLink"), Details), "QuickLink");
    AsTemplate = Named(new QCheckBox(QStringLiteral("Use as prototype"), Details), "AsTemplate");
    Published = Named(new QCheckBox(QStringLiteral("Published"), Details), "Published");
    Archived = Named(new QCheckBox(QStringLiteral("Archived"), Details), "Archived");
    Migrated = Named(new QCheckBox(QStringLiteral("Migrated"), Details), "Migrated");
    for (QCheckBox* box : {QuickLink, AsTemplate, Published, Archived, Migrated}) flags->addWidget(box);
    for (QCheckBox* box : {Published, Archived, Migrated}) box->setEnabled(false);
    flags->addStretch(1);
    grid->addLayout(flags, 4, 0, 1, 4);

    auto* keywordsFrame = new QGroupBox(QStringLiteral("Keywords"), Details);
    auto* keywordsLayout = new QVBoxLayout(keywordsFrame);
    Keywords = Named(new QLineEdit(keywordsFrame), "Keywords");
    Keywords->setMaxLength(255);
    keywordsLayout->addWidget(Keywords);
    grid->addWidget(keywordsFrame, 5, 0, 1, 4);

    Frame3 = Named(new QGroupBox(QStringLiteral("Description"), Details), "Frame3");
    auto* body = new QVBoxLayout(Frame3);
    Description = Named(new QPlainTextEdit(Frame3), "Description");
    RichTextBox1 = Named(new QTextEdit(Frame3), "RichTextBox1");
    RichTextBox1->setAcceptRichText(true);
    RichTextBox1->hide();
    body->addWidget(Description);
    body->addWidget(RichTextBox1);
    grid->addWidget(Frame3, 6, 0, 1, 4);
    grid->setRowStretch(6, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    pages_->addPage(QString::fromLatin1(tab::Detail), Details);
}

void Properties::buildFiles() {
    EFiles = page("EFiles", "File Details");
    auto* form = new QGridLayout(EFiles);
    EFilesObjName = shownBox(EFiles, "EFilesObjName");
    FilePath = shownBox(EFiles, "FilePath");
    VolName = shownBox(EFiles, "VolName");
    Label = Named(new QLineEdit(EFiles), "Label");
    Label->setMaxLength(255);
    StoreType = shownBox(EFiles, "StoreType");
    Type = Named(new QLineEdit(EFiles), "Type");
    Type->setMaxLength(255);
    FileSize = shownBox(EFiles, "FileSize");
    FileModified = shownBox(EFiles, "FileModified");
    FileCreation = shownBox(EFiles, "FileCreation");
    FileLastAccessed = shownBox(EFiles, "FileLastAccessed");
    const std::pair<const char*, QLineEdit*> rows[] = {
        {"Name:", EFilesObjName},      {"Path:", FilePath},
        {"Volume Name:", VolName},     {"Label:", Label},
        {"Storage Media:", StoreType}, {"Type:", Type},
        {"Size:", FileSize},           {"Modified:", FileModified},
        {"Created:", FileCreation},    {"Last Accessed:", FileLastAccessed}};
    int r = 0;
    for (const auto& [text, box] : rows) {
        form->addWidget(caption(EFiles, text), r, 0);
        form->addWidget(box, r, 1);
        ++r;
    }
    Browse = CommandButton(EFiles, "Browse", "Select a File");
    Browse->hide();
    form->addWidget(Browse, r, 1, Qt::AlignLeft);
    form->setRowStretch(r + 1, 1);
    pages_->addPage(QString::fromLatin1(tab::ElectronicFiles), EFiles);
}

void Properties::buildMemo() {
    Miscellaneous = page("Miscellaneous", "Specific");
    auto* grid = new QGridLayout(Miscellaneous);
    lbStoredAT = Named(new QLabel(QStringLiteral("Status/Stored At:"), Miscellaneous), "lbStoredAT");
    cbPlacedAt = Named(new QComboBox(Miscellaneous), "cbPlacedAt", kPlacedAtTip);
    cbPlacedAt->setEditable(true);
    cbPlacedAt->setInsertPolicy(QComboBox::NoInsert);
    grid->addWidget(lbStoredAT, 0, 0);
    grid->addWidget(cbPlacedAt, 0, 1, 1, 2);

    lbObjDate1 = Named(new QLabel(Miscellaneous), "lbObjDate1");
    lbObjDate2 = Named(new QLabel(Miscellaneous), "lbObjDate2");
    auto* date1 = Named(new MemoDatePicker(Miscellaneous), "DTPicker1Date");
    auto* date2 = Named(new MemoDatePicker(Miscellaneous), "DTPicker2Date");
    DTPicker1Date = date1;
    DTPicker2Date = date2;
    DTPicker1Time = Named(new MemoTimePicker(date1, Miscellaneous), "DTPicker1Time");
    DTPicker2Time = Named(new MemoTimePicker(date2, Miscellaneous), "DTPicker2Time");
    grid->addWidget(lbObjDate1, 1, 0);
    grid->addWidget(DTPicker1Date, 1, 1);
    grid->addWidget(DTPicker1Time, 1, 2);
    grid->addWidget(lbObjDate2, 2, 0);
    grid->addWidget(DTPicker2Date, 2, 1);
    grid->addWidget(DTPicker2Time, 2, 2);
    // Why Apply waits, shown as soon as the dates are out of order.
    lbDateOrder = Named(new QLabel(Miscellaneous), "lbDateOrder");
    lbDateOrder->setTextFormat(Qt::PlainText);
    lbDateOrder->setWordWrap(true);
    lbDateOrder->hide();
    grid->addWidget(lbDateOrder, 3, 1, 1, 2);

    Reschedule = Named(new QGroupBox(QStringLiteral("Reschedule"), Miscellaneous), "Reschedule");
    auto* options = new QGridLayout(Reschedule);
    schedule_ = new QButtonGroup(this);
    // The options in the order of the one table; an option's id is its place there (ScheduleOption).
    QRadioButton** const members[] = {&ScheduleOnce,    &ScheduleDaily,     &ScheduleWeekly,
                                      &ScheduleMonthly, &ScheduleQuarterly, &ScheduleYearly};
    for (int i = 0; i < int(std::size(kScheduleChoices)); ++i) {
        const ScheduleChoice& choice = kScheduleChoices[i];
        *members[i] = Named(new QRadioButton(QString::fromLatin1(choice.caption), Reschedule), choice.name);
        schedule_->addButton(*members[i], i);
        options->addWidget(*members[i], i / 3, i % 3);
    }
    Reschedule->hide();
    grid->addWidget(Reschedule, 4, 0, 1, 3);
    chkStickyNote =
        Named(new QCheckBox(QStringLiteral("Display as a sticky note."), Miscellaneous), "chkStickyNote");
    chkStickyNote->hide();
    grid->addWidget(chkStickyNote, 5, 0, 1, 3);

    AddressedBy = Named(new QPlainTextEdit(Miscellaneous), "AddressedBy");
    AddressTo = Named(new QPlainTextEdit(Miscellaneous), "AddressTo");
    grid->addWidget(caption(Miscellaneous, "Additional Info 1."), 6, 0, Qt::AlignTop);
    grid->addWidget(AddressedBy, 6, 1, 1, 2);
    grid->addWidget(caption(Miscellaneous, "Additional Info 2."), 7, 0, Qt::AlignTop);
    grid->addWidget(AddressTo, 7, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    pages_->addPage(QString::fromLatin1(tab::Memo), Miscellaneous);
}

void Properties::buildLink() {
    ILinkDetail = page("ILinkDetail", "Internet Resource");
    auto* grid = new QGridLayout(ILinkDetail);
    ILinkURL = Named(new QLineEdit(ILinkDetail), "ILinkURL");
    grid->addWidget(caption(ILinkDetail, "URL:"), 0, 0);
    grid->addWidget(ILinkURL, 0, 1);
    grid->setRowStretch(1, 1);
    pages_->addPage(QString::fromLatin1(tab::InternetLinks), ILinkDetail);
}

void Properties::buildStatus() {
    Status = page("Status", "Status");
    Status->setToolTip(QStringLiteral("Archived and Migrated versions of documents and files."));
    auto* grid = new QGridLayout(Status);
    MA_ArchVer = Named(new QComboBox(Status), "MA_ArchVer", "List of archived versions.");
    MA_MigVer = Named(new QComboBox(Status), "MA_MigVer", "List of migrated versions.");
    MA_DateF = shownBox(Status, "MA_DateF", "Archive/Migrate dates for selected version.");
    MA_VolName = shownBox(Status, "MA_VolName",
                          "Volume name of media where selected version was archived/migrated to.");
    MA_StoreType = shownBox(Status, "MA_StoreType", "Type of media - fixed, removable, etc.");
    MA_Label = Named(new QLineEdit(Status), "MA_Label",
                     "Label on the media where selected version was archived/migrated to.");
    MA_Label->setMaxLength(100);
    grid->addWidget(caption(Status, "Archive Version"), 0, 0);
    grid->addWidget(MA_ArchVer, 0, 1);
    grid->addWidget(caption(Status, "Migrate Version"), 0, 2);
    grid->addWidget(MA_MigVer, 0, 3);
    grid->addWidget(caption(Status, "Date"), 1, 0);
    grid->addWidget(MA_DateF, 1, 1);
    grid->addWidget(caption(Status, "Volume Name"), 1, 2);
    grid->addWidget(MA_VolName, 1, 3);
    grid->addWidget(caption(Status, "Storage Media"), 2, 0);
    grid->addWidget(MA_StoreType, 2, 1);
    grid->addWidget(caption(Status, "Label"), 2, 2);
    grid->addWidget(MA_Label, 2, 3);
    auto* frame = new QGroupBox(QStringLiteral("Description"), Status);
    auto* frameLayout = new QVBoxLayout(frame);
    MA_Description = Named(new QPlainTextEdit(frame), "MA_Description",
                           "Description of the selected archived/migrated version");
    frameLayout->addWidget(MA_Description);
    grid->addWidget(frame, 3, 0, 1, 4);
    cmdAMDelete = CommandButton(Status, "cmdAMDelete", "Remove Version");
    grid->addWidget(cmdAMDelete, 4, 3, Qt::AlignRight);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    pages_->addPage(QString::fromLatin1(tab::Status), Status);
}

void Properties::buildAnnotation() {
    Annotation = page("Annotation", "Annotation list and details");
    auto* layout = new QVBoxLayout(Annotation);
    AnnotationList = listView(Annotation, "AnnotationList", {QStringLiteral("Annotation List"), QString()});
    AnnotationList->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(AnnotationList, 1);
    auto* info = Named(new QGroupBox(QStringLiteral("New or Selected Annotation Details"), Annotation),
                       "AnnotationInfo");
    auto* infoLayout = new QGridLayout(info);
    AnnoCreation = shownBox(info, "AnnoCreation");
    AnnoModification = shownBox(info, "AnnoModification");
    txtAnnotation = Named(new QTextEdit(info), "txtAnnotation", "Text of new or selected annotation.");
    txtAnnotation->setEnabled(false);
    infoLayout->addWidget(caption(info, "Created:"), 0, 0);
    infoLayout->addWidget(AnnoCreation, 0, 1);
    infoLayout->addWidget(caption(info, "Modified:"), 0, 2);
    infoLayout->addWidget(AnnoModification, 0, 3);
    infoLayout->addWidget(txtAnnotation, 1, 0, 1, 4);
    layout->addWidget(info, 1);
    auto* buttons = new QHBoxLayout;
    AnnotationNew = CommandButton(Annotation, "AnnotationNew", "&New", "Press to create a new annotation.");
    AnnotationUpdate =
        CommandButton(Annotation, "AnnotationUpdate", "&Update", "Press to update the selected annotation.");
    AnnotationUpdate->setEnabled(false);
    AnnotationDelete = CommandButton(Annotation, "AnnotationDelete", "&Delete Annotation",
                                     "Press to delete the annotation.");
    // The outside note editor is never offered: annotations are edited here or on the Editor page.
    AnnotationEdit = CommandButton(Annotation, "AnnotationEdit", "Editor");
    AnnotationEdit->setEnabled(false);
    AnnotationEdit->hide();
    buttons->addStretch(1);
    for (QPushButton* b : {AnnotationNew, AnnotationUpdate, AnnotationDelete, AnnotationEdit})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    pages_->addPage(QString::fromLatin1(tab::Annotation), Annotation);
}

void Properties::buildAssociations() {
    const QStringList headers{QStringLiteral("Name"), QStringLiteral("Association"),
                              QStringLiteral("Description"), QStringLiteral("ID")};
    struct Side {
        QGroupBox** frame;
        QTreeWidget** list;
        const char* frameName;
        const char* caption;
        const char* tab;
        const char* listName;
        const char* remove;
        const char* add;
        const char* open;
        QPushButton** removeButton;
        QPushButton** addButton;
        QPushButton** openButton;
    };
    const Side sides[] = {
        {&AssocWith, &AssocWithList, "AssocWith", "Associated With", tab::AssociatedWith, "AssocWithList",
         "AssocRemoveWith", "AssocAddWith", "AssocOpenWith", &AssocRemoveWith, &AssocAddWith, &AssocOpenWith},
        {&AssocTo, &AssocToList, "AssocTo", "Associated To", tab::AssociatedTo, "AssocToList",
         "AssocRemoveTo", "AssocAddTo", "AssocOpenTo", &AssocRemoveTo, &AssocAddTo, &AssocOpenTo}};
    for (const Side& s : sides) {
        *s.frame = page(s.frameName, s.caption);
        auto* layout = new QVBoxLayout(*s.frame);
        *s.list = listView(*s.frame, s.listName, headers, "Select item from list.");
        layout->addWidget(*s.list, 1);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        *s.removeButton = CommandButton(*s.frame, s.remove, "Disassociate", "Press to disassociate item.");
        *s.addButton =
            CommandButton(*s.frame, s.add, "Add to item list", "To view properties, add to item list");
        *s.openButton = CommandButton(*s.frame, s.open, "Open", "Press to open document or internet link.");
        for (QPushButton* b : {*s.removeButton, *s.addButton, *s.openButton}) buttons->addWidget(b);
        layout->addLayout(buttons);
        pages_->addPage(QString::fromLatin1(s.tab), *s.frame);
    }
}

void Properties::buildReferences() {
    Reference = page("Reference", "Reference");
    auto* layout = new QVBoxLayout(Reference);
    const QStringList headers{QStringLiteral("Location"), QStringLiteral("ID")};
    RefListM = listView(Reference, "RefListM", headers);
    RefList = listView(Reference, "RefList", headers);
    RefListM->setMaximumHeight(70);
    layout->addWidget(caption(Reference, "Referenced Item"));
    layout->addWidget(RefListM);
    layout->addWidget(caption(Reference, "References"));
    layout->addWidget(RefList, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    RefDelete =
        CommandButton(Reference, "RefDelete", "Delete Reference", "Press to delete reference from location.");
    buttons->addWidget(RefDelete);
    layout->addLayout(buttons);
    pages_->addPage(QString::fromLatin1(tab::References), Reference);
}

void Properties::buildEditor() {
    Editor = page("Editor", "Editor");
    auto* layout = new QVBoxLayout(Editor);
    auto* options = new QHBoxLayout;
    Option1 = Named(new QRadioButton(QStringLiteral("Edit Annotation"), Editor), "Option1");
    Option2 = Named(new QRadioButton(QStringLiteral("Edit Description"), Editor), "Option2");
    options->addWidget(Option1);
    options->addWidget(Option2);
    options->addStretch(1);
    layout->addLayout(options);
    txtCtrl1 = Named(new txtCtrl(Editor), "txtCtrl1");
    layout->addWidget(txtCtrl1, 1);
    pages_->addPage(QString::fromLatin1(tab::Editor), Editor);
}

void Properties::buildSelectList() {
    selectFrame_ = Named(new QGroupBox(QStringLiteral("Select Item")), "SelectItem");
    auto* layout = new QVBoxLayout(selectFrame_);
    List1 = listView(selectFrame_, "List1", {QStringLiteral("Name"), QString()});
    List1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List1->setIconSize(QSize(16, 16));
    layout->addWidget(List1);
    selectFrame_->setFixedWidth(200);
}

}  // namespace klv
