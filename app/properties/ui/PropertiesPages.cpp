// The Properties dialog's controls: the pages of its tabs that are no objects of their own, the
// Select Item list and the buttons, each named as the dialog's code and its tests know it.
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
#include "app/properties/ui/Properties.h"
#include "controls/texteditor/txtCtrl.h"

namespace klv {

namespace {

// The box is made without a parent: each builder fills it first and hands it to pages_->addPage()
// as its last step. The caption is only the frame's title; TabStrip1_Click() finds a page by the
// tab:: key given to addPage().
QGroupBox* page(const char* name, const char* caption) {
    return Named(new QGroupBox(QString::fromLatin1(caption)), name);
}

// A box that shows a value the user does not edit.
QLineEdit* shownBox(QWidget* parent, const char* name, const char* tip = "") {
    QLineEdit* box = Named(new QLineEdit(parent), name, tip);
    // Read-only and not disabled, so the text can still be selected and copied.
    box->setReadOnly(true);
    return box;
}

QLabel* caption(QWidget* parent, const char* text) { return new QLabel(QString::fromLatin1(text), parent); }

// Makes a flat list whose last header stands for the hidden ObjectID column, so headers must not
// be empty. Four headers hide column 3, which is kAssocId; two hide column 1, which is kRefId and
// kSelectId. A hidden column keeps its text, and the commands read the id back from there.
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

// The grid has four columns, caption and field twice over; rows that need the full width, such as
// the check boxes in row 4, span all four. Row 6, the description, takes the spare height.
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
    // The sample has two digits in day, month, hour, minute and second. The width of "MM" is added
    // because the text's advance leaves out the box's own frame and margins.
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
    // The user cannot set these three, but code still changes them: cmdAMDelete_Click() clears
    // Archived or Migrated when a kind has no version left, and TabStrip1_Click() opens the Status
    // page only while one of those two is checked.
    for (QCheckBox* box : {Published, Archived, Migrated}) box->setEnabled(false);
    flags->addStretch(1);
    grid->addLayout(flags, 4, 0, 1, 4);

    auto* keywordsFrame = new QGroupBox(QStringLiteral("Keywords"), Details);
    auto* keywordsLayout = new QVBoxLayout(keywordsFrame);
    Keywords = Named(new QLineEdit(keywordsFrame), "Keywords");
    Keywords->setMaxLength(255);
    keywordsLayout->addWidget(Keywords);
    grid->addWidget(keywordsFrame, 5, 0, 1, 4);

    // The frame's title is more than text: isNoteShown() compares it with "Note" to decide whether
    // the body is in RichTextBox1 or in Description. Under the title set here the plain box is the
    // one in use.
    Frame3 = Named(new QGroupBox(QStringLiteral("Description"), Details), "Frame3");
    auto* body = new QVBoxLayout(Frame3);
    Description = Named(new QPlainTextEdit(Frame3), "Description");
    RichTextBox1 = Named(new QTextEdit(Frame3), "RichTextBox1");
    RichTextBox1->setAcceptRichText(true);
    // A hidden widget takes no room in the layout, so the plain box fills the frame as long as
    // this one stays hidden.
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
    // The table copies the pointers, so it has to come after the last box is made. Its order is
    // the order on the page.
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
    // After the ten rows above r is 10, so the button stands in row 10 and the empty row 11 takes
    // the spare height.
    form->addWidget(Browse, r, 1, Qt::AlignLeft);
    form->setRowStretch(r + 1, 1);
    pages_->addPage(QString::fromLatin1(tab::ElectronicFiles), EFiles);
}

void Properties::buildAssociations() {
    // The order is tied to showAssociations(), which fills the cells in the same sequence, and to
    // kAssocDescription = 2 and kAssocId = 3.
    const QStringList headers{QStringLiteral("Name"), QStringLiteral("Association"),
                              QStringLiteral("Description"), QStringLiteral("ID")};
    // Describes one of the two mirrored pages. It holds the addresses of the dialog's pointers
    // because the loop below is what assigns them.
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
    // Entries are matched by position and many share a type, so a swapped name or button would
    // still compile and put the wrong command on a button.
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

// Both lists share one set of headers, but RefDelete_Click() takes its row from RefList alone.
void Properties::buildReferences() {
    Reference = page("Reference", "Reference");
    auto* layout = new QVBoxLayout(Reference);
    const QStringList headers{QStringLiteral("Location"), QStringLiteral("ID")};
    RefListM = listView(Reference, "RefListM", headers);
    RefList = listView(Reference, "RefList", headers);
    // The upper list stays at most 70 pixels high; the lower one has the stretch factor and takes
    // the rest.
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
    // Neither option is checked here. While that holds, loadEditor() binds the editor to no field
    // and SyncEditorText() writes nothing back.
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

// This frame is no tab page: it is not given to pages_, but left without a parent in selectFrame_
// for the dialog to place.
void Properties::buildSelectList() {
    selectFrame_ = Named(new QGroupBox(QStringLiteral("Select Item")), "SelectItem");
    auto* layout = new QVBoxLayout(selectFrame_);
    List1 = listView(selectFrame_, "List1", {QStringLiteral("Name"), QString()});
    // Several items can be selected together, yet cmdDelete_Click() works on the current row only.
    List1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List1->setIconSize(QSize(16, 16));
    layout->addWidget(List1);
    selectFrame_->setFixedWidth(200);
}

}  // namespace klv
