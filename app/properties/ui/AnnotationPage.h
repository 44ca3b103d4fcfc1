// The Properties dialog's "Annotation" page: the item's annotations in a list, the one chosen
// with its dates and text, and its commands "&New", "&Update" and "&Delete Annotation".
#pragma once

// The text being edited always goes to the annotation it was typed for, or into a new one of
// the item when someone else deleted that annotation meanwhile (the user is told). Text is
// pending while the box holds text the user typed on a writable database; the dialog settles it
// (save) before it leaves the item, and an apply writes it with the item's edits (collect,
// saved). The page is one item's: with several items selected, or none, its commands are off.

#include <QDateTime>
#include <QList>
#include <optional>

#include "app/common/ui/PagedDialog.h"
#include "app/properties/Annotations.h"

class QLineEdit;
class QGroupBox;
class QPushButton;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace klv {

struct ItemEdits;

class AnnotationPage : public DialogPage {
    Q_OBJECT
public:
    explicit AnnotationPage(QWidget* parent = nullptr);

    // Lists the annotations of the item objectId and shows the first; nothing is pending.
    void showItem(qint32 objectId, const QList<AnnotationRow>& rows,
                  const std::optional<AnnotationText>& first);
    // Shows an annotation (its text and dates), or none; quiet.
    void ShowAnnotation(const std::optional<AnnotationText>& annotation);
    // Unsaved text is waiting.
    bool pending() const { return annotationPending_; }
    // The item went: its unsaved text goes with it.
    void dropPending() { annotationPending_ = false; }
    // Saves the text being edited, after the question when prompt; false when it could not be
    // written and stays. True when nothing was pending or the user declined.
    bool save(bool prompt);
    // The pending text goes with the item's edits.
    void collect(ItemEdits& edits) const;
    // The annotation an apply or a save wrote: its row and dates follow; nothing is pending.
    void saved(const AnnotationText& stored);
    // The text the Editor page edits (rich text), empty when no annotation is shown.
    QString editorText() const;
    // The Editor page's text comes back: into the annotation shown, or a new one dated now.
    void takeEditorText(const QString& rtf);

    // The item shown (0 for none), whether several items are selected, and whether the database
    // may be written.
    void applyStates(qint32 objectId, bool multiple, bool editable);
    void refreshButtons(qint32 objectId, bool multiple);
    void setReadOnly(bool readOnly) override;
    bool isModified() const override { return annotationPending_; }

private:
    void listClicked();
    void newClicked();
    void updateClicked();
    void deleteClicked();
    void refreshButtons();
    void applyStates();
    QTreeWidgetItem* selectedRow() const;
    QTreeWidgetItem* rowOf(qint32 annoId) const;
    void selectRow(QTreeWidgetItem* row);
    void showById(qint32 annoId);
    QString text() const;

    bool quiet_ = false;
    bool editable_ = true;
    bool multiple_ = false;
    qint32 objectId_ = 0;  // the master row whose annotations are listed
    bool annotationShown_ = false;
    bool annotationPending_ = false;
    qint32 annoEditingId_ = 0;  // the annotation being edited; 0 a new one
    QDateTime annoCreated_;

    QGroupBox* Annotation = nullptr;
    QTreeWidget* AnnotationList = nullptr;
    QTextEdit* txtAnnotation = nullptr;
    QLineEdit* AnnoCreation = nullptr;
    QLineEdit* AnnoModification = nullptr;
    QPushButton* AnnotationNew = nullptr;
    QPushButton* AnnotationUpdate = nullptr;
    QPushButton* AnnotationDelete = nullptr;
    QPushButton* AnnotationEdit = nullptr;
};

}  // namespace klv
