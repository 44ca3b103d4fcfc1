// The restore dialog: the selected items with the version proposed for each, the versions to
// choose from, where to restore, and the one start button that begins, stops, resumes and
// closes the run.
#pragma once

// Modal over the main window. The requests are built at the first press and run one at a time
// on the one runner of long operations, so Stop takes effect between requests; their copies
// and rows are settled in batches (RestoreRun), always before the run stops or closes.

#include <QComboBox>
#include <QDialog>
#include <optional>

#include "app/archive/restore/RestoreList.h"
#include "app/archive/restore/RestoreVersion.h"
#include "app/common/ui/LongOperationDialog.h"
#include "app/storage/layers/TransformStoredFile.h"

class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace klv {

// The small path picker: the places a document may be restored to; one can be typed.
class FrmPopupCombo : public QDialog {
    Q_OBJECT
public:
    explicit FrmPopupCombo(const QStringList& candidates, QWidget* parent = nullptr);
    // The path chosen; empty when the picker was cancelled or closed.
    QString SelectedRestorePath;

    // Shows the picker modally over parent and gives the path chosen.
    static QString Pick(const QStringList& candidates, QWidget* parent);

private:
    QComboBox* Combo1 = nullptr;
};

class frmRestore : public LongOperationDialog {
    Q_OBJECT
public:
    explicit frmRestore(const QList<qint32>& ids, QWidget* parent = nullptr);
    ~frmRestore() override;

    const QList<RestoreItem>& RestoreItems() const { return items_; }

private:
    void fill();
    void showVersions();
    void chooseVersion();
    void chooseTarget();
    LongOperation::Begin begin();
    // A request's result in its row, as the run tells it, and the counts in the bar.
    void showOutcome(int index, RestoreOutcome outcome);

    QList<qint32> ids_;
    QList<RestoreRow> rows_;
    QList<RestoreItem> items_;
    std::unique_ptr<RestoreRun> restores_;
    // What each row shows, and how many show each kind of result (restored, skipped, not).
    QList<std::optional<RestoreOutcome>> shown_;
    int counts_[3] = {};

    QTreeWidget* ObjectList = nullptr;
    QTreeWidget* ObjectVerList = nullptr;
    QRadioButton* OptOriginalFile = nullptr;
    QRadioButton* OptNewFile = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* Ok = nullptr;
};

// The Restore command: "No Items to Restore." when nothing is selected, else the dialog.
void ShowRestoreDialog(const QList<qint32>& ids, QWidget* parent);

// The restore dialog as opening and transforming items offer it.
class RestoreDialogOffer : public RestoreOffer {
public:
    explicit RestoreDialogOffer(QWidget* parent) : parent_(parent) {}
    void ShowRestoreDialog(QList<qint32>& selectedObjectIds) override;

private:
    QWidget* parent_;
};

}  // namespace klv
