// The Properties dialog: shows every field of one or more items and writes the user's edits
// back. The loading and the writing are logic (app/properties); this window puts the loaded
// values into its controls, keeps what is pending, and hands the edits to the logic.
#pragma once

// The dialog is made for the items of SelectedObjectIds and shown modally; it exists at most
// once and goes when it closes. Edits stay in the controls until they are settled: by Apply
// (one item) or Apply to All (several items), before another item is loaded or the selection
// turns from one item to several or back, and when the dialog closes. A close whose edits could
// not be written (a refused rename, a failing database, dates out of order) keeps the dialog
// open. On a read-only database every editing control is locked and nothing is written.
//
// The Memo (shared with the Register dialog), Internet Links, Status, Keyword and Annotation pages
// are objects of their own (each shows the loaded item, fills its part of the edits and says
// when the user changed it); the dialog settles, applies and switches between them.
//
// Disassociating, deleting a reference or an annotation, deleting an item, removing a version
// and re-linking a moved document are disabled on a read-only database.

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "app/explorer/ImageList.h"
#include "app/properties/ApplyChanges.h"
#include "app/properties/ChangeRules.h"
#include "app/properties/FileDetailsPage.h"
#include "app/properties/PropertiesItem.h"
#include "app/properties/SelectItemList.h"

class QAbstractButton;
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
class QTabBar;
class QTextEdit;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;
class txtCtrl;

namespace klv {

class AnnotationPage;
class KeywordPage;
class LinkPage;
class MemoPage;
class PagedFrame;
class StatusPage;

class Properties : public QDialog {
    Q_OBJECT
public:
    // Loads the dialog for the items (the load step: the Select Item list filled, its first
    // row loaded). When the current database does not open, nothing is loaded and loaded() is
    // false: the dialog is not to be shown.
    explicit Properties(const QList<qint32>& selectedObjectIds, QWidget* owner = nullptr);
    ~Properties() override;

    bool loaded() const { return loaded_; }
    // Annotate-only mode: only the "Annotation" tab; set after loading, before showing.
    void setAnnotateOnly(bool annotateOnly) { AnnotateOnly = annotateOnly; }

    // The dialog of the process while one is open.
    static Properties* current();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    // Properties.cpp: loading, the Select Item list, the modes, closing.
    void AddItemToSelectList(qint32 objectId);
    void LoadSelectedItem();
    void List1_Click();
    QList<qint32> selectedListIds() const;
    QTreeWidgetItem* rowOfMaster(qint32 masterId) const;
    void selectOnly(QTreeWidgetItem* row);
    void SetItemFieldsEnabled(bool multiple);
    void applyFieldStates();
    void Form_Activate();
    void EnterAnnotateOnly();
    void showMovedMessage();
    // Settles what is pending; false when edits could not be written and must stay.
    bool settlePending(bool prompt, const QList<qint32>& toAllIds);
    // Applies the edits of the item shown; with prompt it asks first. False when they could not
    // be written and stay pending.
    bool ApplyChanges(bool prompt);
    bool ApplyToAllSelected(const QList<qint32>& ids);
    // The unload's settling, once; false keeps the dialog open.
    bool settleForClose();
    void Apply_Click();
    void ApplyToAll_Click();
    void refreshButtons();
    // Why Apply waits while the dates are out of order.
    QString dateOrderText() const;

    // PropertiesPages.cpp: the controls.
    void buildDetails();
    void buildFiles();
    void buildAssociations();
    void buildReferences();
    void buildEditor();
    void buildSelectList();
    void wireChanges();

    // PropertiesFields.cpp: the loaded item into the controls, the edits out of them.
    void showItem(const PropertiesItem& item);
    void showFile(const FileDetailsView& file);
    void showVersion(const std::optional<VersionDetails>& details);
    void fillLists(const PropertiesItem& item);
    ItemEdits gatherEdits();
    void afterApply(const ApplyResult& result);
    static QString richText(const QTextEdit* box);
    static void setRichText(QTextEdit* box, const QString& text);
    void Mark(EditedField field);
    void pickerChanged(bool timePicker);
    void versionChosen(const QString& type, const QString& version);

    // PropertiesLinks.cpp: the commands of the association and reference pages, deleting items.
    void wireLinks();
    void showAssociations(QTreeWidget* list, const QList<AssociationRow>& rows);
    QPushButton* openButtonOf(bool primary) const;
    void AssocList_Click(bool primary);
    void AssocAdd_Click(bool primary);
    void AssocOpen_Click(bool primary);
    void AssocRemove_Click(bool primary);
    void RefreshAssocDescription(QTreeWidget* list);
    void RefDelete_Click();
    void cmdDelete_Click();
    void showOneItem();

    // PropertiesVersions.cpp: removing a version, re-linking a moved document.
    void wireVersionCommands();
    void cmdAMDelete_Click();
    void Browse_Click();
    // Shows the version (type, version) of the item, or none for an empty version.
    void showVersionOf(const QString& type, const QString& version);

    // PropertiesTabs.cpp: the tab strip and the Editor page.
    void selectTab(const QString& caption);
    void TabStrip1_Click();
    void SyncEditorText();
    void loadEditor();
    void Option1_Click();
    void Option2_Click();
    bool isNoteShown() const;

    // Form state.
    bool loaded_ = false;
    bool closeSettled_ = false;
    bool AnnotateOnly = false;
    bool FormActivated = false;
    qint32 CurrentObjectID = 0;
    qint32 currentListId_ = 0;
    QString CurrentTypeTab;
    PromptedMedia promptedMedia_;
    ImageList ImageList1{QString::fromLatin1(kPropertiesWindow)};
    PendingChanges pending_;
    ObjectRecord shown_;  // the master row shown, as loaded
    bool readOnly_ = false;
    bool loading_ = false;            // change events come from filling the controls, not the user
    bool selecting_ = false;          // the list's selection is set by code
    QList<qint32> handledSelection_;  // the rows the mode was last decided for
    bool browseArmed_ = false;        // the document is gone and nothing can restore it
    bool bodyEdited_ = false;
    bool editorLoading_ = false;
    bool editorDirty_ = false;
    // What the editor's text was loaded from, and goes back to.
    enum class EditorBinding { None, Annotation, Body };
    EditorBinding editorBinding_ = EditorBinding::None;

    // The frame: tab strip over the pages, the Select Item list, the buttons.
    QTabBar* TabStrip1 = nullptr;
    PagedFrame* pages_ = nullptr;
    QGroupBox* selectFrame_ = nullptr;
    QTreeWidget* List1 = nullptr;
    QPushButton* Apply = nullptr;
    QPushButton* ApplyToAll = nullptr;
    QCheckBox* chkAppDescription = nullptr;
    QCheckBox* chkAppKeywords = nullptr;
    QPushButton* Cancel = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdEditor = nullptr;

    // Detail.
    QGroupBox* Details = nullptr;
    QLineEdit* ObjectName = nullptr;
    QComboBox* Location = nullptr;
    QLineEdit* RegisteredOn = nullptr;
    QLineEdit* LastAccessed = nullptr;
    QLineEdit* ModifiedOn = nullptr;
    QCheckBox* QuickLink = nullptr;
    QCheckBox* AsTemplate = nullptr;
    QCheckBox* Published = nullptr;
    QCheckBox* Archived = nullptr;
    QCheckBox* Migrated = nullptr;
    QLineEdit* Keywords = nullptr;
    QGroupBox* Frame3 = nullptr;
    QPlainTextEdit* Description = nullptr;
    QTextEdit* RichTextBox1 = nullptr;

    // Electronic Files.
    QGroupBox* EFiles = nullptr;
    QLineEdit* EFilesObjName = nullptr;
    QLineEdit* FilePath = nullptr;
    QLineEdit* VolName = nullptr;
    QLineEdit* Label = nullptr;
    QLineEdit* StoreType = nullptr;
    QLineEdit* Type = nullptr;
    QLineEdit* FileSize = nullptr;
    QLineEdit* FileModified = nullptr;
    QLineEdit* FileCreation = nullptr;
    QLineEdit* FileLastAccessed = nullptr;
    QPushButton* Browse = nullptr;

    // The pages that are objects of their own.
    MemoPage* memoPage_ = nullptr;
    LinkPage* linkPage_ = nullptr;
    StatusPage* statusPage_ = nullptr;
    KeywordPage* keywordTab_ = nullptr;
    AnnotationPage* annotationPage_ = nullptr;

    // Associated With, Associated To, References.
    QGroupBox* AssocWith = nullptr;
    QTreeWidget* AssocWithList = nullptr;
    QGroupBox* AssocTo = nullptr;
    QTreeWidget* AssocToList = nullptr;
    QGroupBox* Reference = nullptr;
    QTreeWidget* RefListM = nullptr;
    QTreeWidget* RefList = nullptr;
    QPushButton* AssocRemoveWith = nullptr;
    QPushButton* AssocAddWith = nullptr;
    QPushButton* AssocOpenWith = nullptr;
    QPushButton* AssocRemoveTo = nullptr;
    QPushButton* AssocAddTo = nullptr;
    QPushButton* AssocOpenTo = nullptr;
    QPushButton* RefDelete = nullptr;

    // Editor.
    QGroupBox* Editor = nullptr;
    txtCtrl* txtCtrl1 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
};

// Shows the Properties dialog modally for the items, annotate-only when asked, over owner.
// Does nothing when a dialog is open already or the current database does not open.
void ShowProperties(const QList<qint32>& objectIds, bool annotateOnly, QWidget* owner);

}  // namespace klv
