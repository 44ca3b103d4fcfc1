// "Register - New document": choosing a prototype and the path of a new document made from it.
#pragma once

// The dialog copies nothing: its caller reads NewFilePath, prototypeFilePath, objID and
// SetDefaultKeywordsAndDescription after it closes. OK needs a new path with the prototype's
// extension and a prototype whose file is there.

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace klv {

class frmNewDocument : public QDialog {
    Q_OBJECT
public:
    explicit frmNewDocument(QWidget* parent = nullptr);

    QString NewFilePath;        // the new document after OK; empty otherwise
    QString prototypeFilePath;  // the plain path of the prototype chosen; empty after Cancel
    qint32 objID = 0;           // the prototype's masterID
    bool SetDefaultKeywordsAndDescription = false;

    // Fills the prototype list for the type in the combo box.
    void LoadTemplatesForType();
    // Makes the row (counted from 1) the chosen prototype.
    void SelectTemplate(int row);
    void UpdateOkButton();
    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    // The opening work; false when the dialog closes again at once.
    bool openDialog();
    void chooseNewPath();

    QLabel* lblDocumentType = nullptr;
    QComboBox* cmbNewDocType = nullptr;
    QTreeWidget* lstTemplates = nullptr;
    QCheckBox* chkDefKeywordsDescription = nullptr;
    QLabel* lblDocumentDir = nullptr;
    QLineEdit* txtDocDir = nullptr;
    QPushButton* cmdSelDocDir = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    QString PrototypeExtension;
    bool prototypeFound_ = false;  // the chosen prototype's file is there
    bool loaded_ = false;          // the list and the types are filled once per opening
};

}  // namespace klv
