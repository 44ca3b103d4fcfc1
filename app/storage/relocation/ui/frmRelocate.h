// The relocate window ("Relocate electronic files"): lists the documents to move, takes the
// destination medium's name and label, and drives the run with one button.
#pragma once

// Modeless and without an owner. The main window opens it through Open(); the window keeps its
// run while it is paused or running, so a later relocate command only brings it to the front.
// The run goes on the one loop of the runs, a batch started from the event loop at a time: a
// press on the button (Stop) takes effect after the row under way, and the window answers while
// the run reads and writes documents. Each row's result shows in the list as it is told (why,
// for a row not moved); at the end a line says how many were moved, and the selected row's
// fields show where its document is now.

#include <QHash>
#include <QWidget>
#include <memory>

#include "app/common/LongOperation.h"
#include "app/storage/relocation/Relocation.h"

class QCheckBox;
class QComboBox;
class QLabel;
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
    // A row's result, as the run told it: in the list, and in the fields when it is selected.
    void showResult(int index, const RowReport& report);
    // Once the run is done: how many were moved, and the selected row's place now.
    void showSummary();

    QTreeWidget* ObjList = nullptr;
    QCheckBox* chkReplaceAll = nullptr;
    QLineEdit* txtVolName = nullptr;
    QComboBox* cmbVolLabels = nullptr;
    QLineEdit* txtSrcDir = nullptr;
    QLineEdit* txtDestDir = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* lblResult = nullptr;
    QPushButton* cmdRemove = nullptr;
    QPushButton* cmdOK = nullptr;

    // The destination's medium answered when the window opened: Begin may be pressed.
    bool destinationReached_ = false;
    LongOperation run_;
    std::unique_ptr<RelocationRun> rows_;
    // What became of each row the run told, by its position.
    QHash<int, RowReport> results_;
};

}  // namespace klv
