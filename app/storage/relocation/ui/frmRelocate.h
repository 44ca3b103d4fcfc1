// The relocate window ("Relocate electronic files"): lists the documents to move, takes the
// destination medium's name and label, and drives the run with one button.
#pragma once

// Modeless and without an owner. The main window opens it through Open(); the window keeps its
// run while it is paused or running, so a later relocate command only brings it to the front.
// The run goes on the one loop of the runs, a batch started from the event loop at a time: a
// press on the button (Stop) takes effect after the row under way, and the window answers while
// the run reads and writes documents.

#include <QWidget>
#include <memory>

#include "app/common/LongOperation.h"
#include "app/storage/relocation/Relocation.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace klv {

class frmRelocate : public QWidget {
    Q_OBJECT
public:
    explicit frmRelocate(QWidget* parent = nullptr);
    ~frmRelocate() override;

    // 1: every file straight into destPath; anything else keeps each file's folders below it.
    int Relative = 0;
    QString destPath;

    // Shows the window for the selected objects (AppState::SelectedObjectIds) and a destination.
    // A window whose run is under way or paused keeps it and is only brought to the front.
    // A window that was not showing opens centred on owner's window (when given).
    void Open(int relative, const QString& destination, QWidget* owner = nullptr);

    LongOperationState state() const { return run_.state(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void rebuild();
    void showPair();
    void remove();
    void updateOkButton();
    void press();
    LongOperation::Begin begin();
    void showRow(int position);

    QTreeWidget* ObjList = nullptr;
    QCheckBox* chkReplaceAll = nullptr;
    QLineEdit* txtVolName = nullptr;
    QComboBox* cmbVolLabels = nullptr;
    QLineEdit* txtSrcDir = nullptr;
    QLineEdit* txtDestDir = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* cmdRemove = nullptr;
    QPushButton* cmdOK = nullptr;

    // The destination's medium answered when the window opened: Begin may be pressed.
    bool destinationReached_ = false;
    LongOperation run_;
    std::unique_ptr<RelocationRun> rows_;
};

}  // namespace klv
