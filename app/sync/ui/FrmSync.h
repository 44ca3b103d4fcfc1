// The synchronization wizard: the other catalogue, the list of differences, the folders and media
// new documents go to on each side, and the confirmation before a run.
#pragma once

// Four pages share one area: the target catalogue (0), the difference list (1), the root
// directories and media of both sides (2) and the list again, locked, with the files a run would
// write (3). The comparison runs piece by piece on the runner of long operations, with its
// progress in the bar, so the window keeps painting; the page controls wait until it is done.

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "app/common/LongOperation.h"
#include "app/sync/SyncSides.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeView;
class QWidget;

namespace klv {

class CompareInSteps;
class SyncRun;
class DifferenceModel;
class PagedFrame;

class FrmSync : public QDialog {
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
    QProgressBar* progressBar() const { return ProgressBar; }
    // A comparison is under way (the page controls wait for it).
    bool comparing() const;

    // Makes a folder a side's root directory, as a choice in the folder browser does.
    void chooseDirectory(bool targetSide, const QString& dir);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void buildPage0(QWidget* page);
    void buildListPage(QWidget* page);
    void buildDirectoriesPage(QWidget* page);
    struct Side;
    void buildSide(Side& side, QGroupBox* frame, bool target);

    void showPage(int page);
    void enterConfirmation();
    void leaveConfirmation();
    void showDestinations();

    void cmdNextClick();
    void cmdPrevClick();
    void chkNewDatabaseClick(bool checked);
    void cmdSelectTargetClick();
    void chkAddNewSrcClick();
    void directionChosen();
    void selectDirectoryClick(Side& side);
    void portableClick(Side& side);
    void directoryChanged(Side& side);
    bool checkSide(Side& side, bool target);
    void writePortableLabel(Side& side);
    void ValidateSyncSettings();
    bool sideValid(const Side& side) const;

    void recompare();
    void comparisonDone();
    void startRun();
    void runDone();
    void setBusy(bool busy);
    void listClicked();
    void headerClicked(int section);
    QString targetPath() const;

    QList<qint32> ids_;
    int currentPage_ = 0;
    bool targetReadOnly_ = false;
    bool busy_ = false;
    bool closeAfterPiece_ = false;
    DifferenceModel* model_ = nullptr;
    LongOperation compareRun_;
    std::unique_ptr<CompareInSteps> comparison_;
    LongOperation syncRun_;
    std::unique_ptr<SyncRun> run_;
    QList<QWidget*> WizardPages;
    PagedFrame* pages_ = nullptr;

    QPushButton* CmdNext = nullptr;
    QPushButton* CmdPrev = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QCheckBox* ChkSyncAll = nullptr;

    QLabel* Label1 = nullptr;
    QCheckBox* chkNewDatabase = nullptr;
    QPushButton* cmdSelectTarget = nullptr;
    QLineEdit* txtSyncDB = nullptr;
    QRadioButton* optSrcToDest = nullptr;
    QRadioButton* optSrcAndDest = nullptr;
    QRadioButton* optDestToSrc = nullptr;

    QLabel* Label3 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* lbSrcDB = nullptr;
    QLabel* lbFilterBy = nullptr;
    QLabel* lbDestDB = nullptr;
    QTreeView* LstSelObjects = nullptr;

    struct Side {
        QGroupBox* frame = nullptr;
        QCheckBox* portable = nullptr;
        QCheckBox* addNew = nullptr;
        QPushButton* selectDirectory = nullptr;
        QLineEdit* directory = nullptr;
        QLineEdit* volumeName = nullptr;
        QComboBox* label = nullptr;
    };
    Side dest_;
    Side src_;
};

// The Synchronize command: the wizard on the selected items, modally.
void ShowSyncWizard(const QList<qint32>& ids, QWidget* parent);

}  // namespace klv
