// The frame of a dialog that drives long operations: the one start button of archive and
// migrate, restore and publish, whose caption follows the run and whose press once the run is
// done closes the dialog, and any further runs (a comparison and a synchronization); a close
// asked while a piece of any run is under way waits for it, and the dialog goes once none is.
#pragma once

#include <QDialog>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>

#include "app/common/LongOperation.h"

class QAbstractItemView;
class QCloseEvent;
class QPushButton;

namespace klv {

class LongOperationDialog : public QDialog {
    Q_OBJECT
public:
    LongOperationState state() const { return run_.state(); }
    int runPosition() const { return run_.position(); }

protected:
    explicit LongOperationDialog(QWidget* parent);

    // The start button: once the run's state changes, its caption follows it. A press in state Done accepts
    // the dialog and the lists refresh.
    void bindStartButton(QPushButton* button, std::function<QString(LongOperationState)> caption);
    // A list whose choices are settled for the run: it still scrolls, so every row's result can be
    // read, but no click or key chooses anything in it any more.
    static void lockList(QAbstractItemView* list);
    // A further run the dialog drives beside run_ (which it drives from the start); it must live
    // as long as the dialog.
    void driveRun(LongOperation& run);
    // A close was asked while a piece ran: the dialog goes once every run has stopped.
    bool closePending() const { return closeAfterItem_; }
    // A run whose piece ended after a close was asked; the dialog goes after this returns, once
    // no other run is under way.
    virtual void runEndedByClose(LongOperation& run) { Q_UNUSED(run); }
    // The dialog goes (closed or rejected) with no item under way.
    virtual void runClosing() {}

    void closeEvent(QCloseEvent* event) override;
    void reject() override;

    LongOperation run_;

private:
    // Every run told the dialog goes; true when none had a piece under way.
    bool closeRuns();

    QList<LongOperation*> runs_;
    QSet<LongOperation*> waiting_;  // runs whose piece was under way when the close was asked
    // A close asked while an item ran: done once the runs have stopped after it.
    bool closeAfterItem_ = false;
};

}  // namespace klv
