// The synchronization wizard: the other catalogue, the list of differences, the folders and media
// new documents go to on each side, and the confirmation before a run.
#pragma once

// Four pages share one area: the target catalogue (0), the difference list (1), the root
// directories and media of both sides (2) and the list again, locked, with the files a run would
// write (3); each page is an object of its own and the wizard holds the page machine. The
// comparison and the run go piece by piece on runners the dialog kit drives, with their progress
// in the bar, so the window keeps painting; the page controls wait until they are done, and a
// close waits for the piece under way.

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/common/LongOperation.h"
#include "app/common/ui/LongOperationDialog.h"
#include "app/sync/SyncSides.h"
#include "platform/fso/FileActs.h"

class QCheckBox;
class QProgressBar;
class QPushButton;
class QWidget;

namespace klv {

class CompareInSteps;
class DifferenceModel;
class PagedFrame;
class SyncDifferencePage;
class SyncRootsPage;
class SyncRun;
class SyncSidePanel;
class SyncTargetPage;

class FrmSync : public LongOperationDialog {
    Q_OBJECT
public:
    // ids: the selected items of the current catalogue (folders stand for what they hold).
    explicit FrmSync(const QList<qint32>& ids, QWidget* parent = nullptr);
    ~FrmSync() override;

    // Stands in for the run of the checked rows, pressed as "Synchronize" on the confirmation page;
    // the list is compared again after it. Empty: the rows are executed, with their progress in the
    // bar and a summary at the end.
    std::function<void()> runSynchronization;

    int CurrentPage() const { return currentPage_; }
    bool TargetReadOnly() const { return targetReadOnly_; }
    // The values of both sides as the page of root directories leaves them.
    SyncSides sides() const;
    DifferenceModel& differences() const { return *model_; }
    // A comparison or a run is under way (the page controls wait for it).
    bool comparing() const;

    // Makes a folder a side's root directory, as a choice in the folder browser does.
    void chooseDirectory(bool targetSide, const QString& dir);

protected:
    void runEndedByClose(LongOperation& run) override;

private:
    void showPage(int page);
    void enterConfirmation();
    void leaveConfirmation();
    void showDestinations();

    void cmdNextClick();
    void cmdPrevClick();
    void chkNewDatabaseClick(bool checked);
    void cmdSelectTargetClick();
    // A new, empty catalogue put at path, in place of the file old judged as it was chosen (nothing
    // judged: only where nothing is); false once the user was told why not.
    bool createNewTarget(const QString& path, const fso::JudgedFile& old);
    void chkAddNewSrcClick();
    void directionChosen();
    // The settings' validity (cmdOK's enabled state), from the target's file as last looked at.
    void ValidateSyncSettings();
    // The target's file looked for again, through the door.
    void lookAtTargetAgain();

    void recompare();
    void comparisonDone();
    void startRun();
    void runDone();
    void setBusy(bool busy);
    void listClicked();
    void headerClicked(int section);
    SyncSidePanel& dest() const;
    SyncSidePanel& src() const;

    QList<qint32> ids_;
    int currentPage_ = 0;
    bool targetReadOnly_ = false;
    // The file found under the target's stored names when it was last looked at; empty when none.
    QString targetStored_;
    bool busy_ = false;
    DifferenceModel* model_ = nullptr;
    LongOperation compareRun_;
    std::unique_ptr<CompareInSteps> comparison_;
    std::unique_ptr<SyncRun> sync_;  // the run of the checked rows, driven by run_
    // Once the run's first piece opened the other catalogue: why the run could not start (empty
    // when it could).
    std::optional<QString> refusal_;
    QList<QWidget*> WizardPages;
    PagedFrame* pages_ = nullptr;
    SyncTargetPage* targetPage_ = nullptr;
    SyncDifferencePage* listPage_ = nullptr;
    SyncRootsPage* rootsPage_ = nullptr;

    QPushButton* CmdNext = nullptr;
    QPushButton* CmdPrev = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QCheckBox* ChkSyncAll = nullptr;
};

// The Synchronize command: the wizard on the selected items, modally.
void ShowSyncWizard(const QList<qint32>& ids, QWidget* parent);

}  // namespace klv
