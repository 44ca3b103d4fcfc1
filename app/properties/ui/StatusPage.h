// The Properties dialog's "Status" page: the archived and migrated versions of a document, the
// fields of the version shown (its label and description can be edited) and "Remove Version".
#pragma once

// The page knows which version it shows (its kind "A" or "M" and its number) and which entry
// each list last showed. Choosing another version in a list and "Remove Version" are asked of
// the dialog (versionChosen, removeRequested), which settles what is pending first and reads
// the version; the page then shows what it is given. Showing never counts as an edit.

#include <QString>
#include <optional>

#include "app/common/ui/PagedDialog.h"
#include "app/properties/VersionDetails.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace klv {

struct ItemEdits;
struct PropertiesItem;

class StatusPage : public DialogPage {
    Q_OBJECT
public:
    explicit StatusPage(QWidget* parent = nullptr);

    // Fills both lists from the item and shows its version. flagged: the item is marked archived
    // or migrated.
    void showItem(const PropertiesItem& item);
    // Shows a version's fields, or none; without a version and unflagged the lists empty.
    void showVersion(const std::optional<VersionDetails>& details, bool flagged);
    // The version the page shows: its kind and number (empty for none).
    const QString& currentType() const { return CurrentVersionType; }
    const QString& currentVersion() const { return CurrentVersion; }
    void forgetCurrent();
    // The list's entry for a version chosen: taken (the version is shown next) or put back.
    void choiceTaken(const QString& version) { ShownVersionText = version; }
    void choiceRefused(const QString& type);
    // The removed version leaves its list. Returns the version to show next: of the same kind
    // while it has any, else of the other kind's list when it has one.
    std::pair<QString, QString> versionRemoved(const QString& type, const QString& version);
    // The focus goes to the list of the version shown.
    void focusVersion();

    void collect(ItemEdits& edits) const;
    void applyStates(bool oneItem, bool editable);
    void setReadOnly(bool readOnly) override;
    bool isModified() const override { return modified_; }

signals:
    // The user chose another version in a list.
    void versionChosen(const QString& type, const QString& version);
    void removeRequested();

private:
    void picked(QComboBox* box, const QString& type);

    bool quiet_ = false;
    bool modified_ = false;
    bool oneItem_ = true;
    bool editable_ = true;
    bool versionShown_ = false;
    QString CurrentVersion;
    QString CurrentVersionType;
    QString ShownVersionText;

    QGroupBox* Status = nullptr;
    QComboBox* MA_ArchVer = nullptr;
    QComboBox* MA_MigVer = nullptr;
    QLineEdit* MA_DateF = nullptr;
    QLineEdit* MA_VolName = nullptr;
    QLineEdit* MA_StoreType = nullptr;
    QLineEdit* MA_Label = nullptr;
    QPlainTextEdit* MA_Description = nullptr;
    QPushButton* cmdAMDelete = nullptr;
};

}  // namespace klv
