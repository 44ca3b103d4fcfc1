// The archive and migrate dialog ("Create New Version or Replace"): the selected items, new
// version or replace for each, the destination medium, the options, and the one start button.
#pragma once

// Modal over the main window. The run goes one job at a time on the one runner of long
// operations (LongOperation), so Stop takes effect between jobs and the window stays responsive
// while a large document is copied. The encryption key is asked for when a run with "Encrypt
// All" begins, kept while the run is paused, and wiped when it ends or the dialog closes.

#include <functional>
#include <memory>
#include "app/archive/ArchMigItem.h"
#include "app/archive/ArchMigRun.h"

#include "app/common/ui/LongOperationDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace klv {

class SetReplace : public LongOperationDialog {
    Q_OBJECT
public:
    // action: "Archive" or "Migrate"; ids: the items (folders already replaced by their items).
    SetReplace(const QString& action, const QList<qint32>& ids, QWidget* parent = nullptr);
    ~SetReplace() override;

    const QList<ArchMigItem>& jobs() const;

private:
    void fill();
    void selectFolder();
    void checkSpace();
    void updateOkButton();
    void showVersions();
    void replacePressed();
    void newVersionPressed();
    void press();
    LongOperation::Begin begin();
    bool settleKey();
    // The options of the run as the boxes show them now.
    ArchMigJob params();
    void showResult(const ArchMigItem& job);
    // Rows with an empty Completion column (of which, when given) say "Not archived" or "Not
    // migrated": after a build for the rows without a job, at the end for those the run left.
    void markRowsNotDone(const std::function<bool(qint32)>& which = {});
    // The originals the run did not remove as asked, in one message; once.
    void tellOriginalsNotRemoved();
    void runClosing() override;
    QTreeWidgetItem* rowOf(qint32 objectId) const;
    void lockFields();

    QString action_;
    QList<qint32> ids_;
    QString destFolder_;
    // The destination's medium, noted when its folder was chosen.
    NotedMedium destMedium_;
    qint64 spaceEstimate_ = 0;
    std::unique_ptr<ArchMigJobRun> jobs_;
    bool originalsTold_ = false;

    QTextEdit* Comments = nullptr;
    QLineEdit* Volume = nullptr;
    QComboBox* VolLabels = nullptr;
    QPushButton* cmdSelectFolder = nullptr;
    QLineEdit* txtDestDir = nullptr;
    QCheckBox* Compress = nullptr;
    QCheckBox* Encrypt = nullptr;
    QCheckBox* LogNewVersions = nullptr;
    QCheckBox* RemoveOrigFile = nullptr;
    QCheckBox* ArchiveToDir = nullptr;
    QTreeWidget* ObjectList = nullptr;
    QTreeWidget* ObjectVerList = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* NewVer = nullptr;
    QPushButton* Replace = nullptr;
    QPushButton* Ok = nullptr;
};

// The Archive and Migrate commands: "No Items to " and the action (exclamation icon) when
// nothing is selected, else the dialog, modally. True when the dialog closed through "Done".
bool ShowArchMigDialog(const QString& action, const QList<qint32>& ids, QWidget* parent);

}  // namespace klv
