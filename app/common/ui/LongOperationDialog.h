// The frame of a dialog run by the one start button of a long operation (archive and migrate,
// restore, publish): the button's caption follows the run, a press once the run is done closes
// the dialog, and a close asked while an item runs waits for that item.
#pragma once

#include <QDialog>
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
    // The dialog goes (closed or rejected) with no item under way.
    virtual void runClosing() {}

    void closeEvent(QCloseEvent* event) override;
    void reject() override;

    LongOperation run_;

private:
    // A close asked while an item ran: done once the run has stopped after it.
    bool closeAfterItem_ = false;
};

}  // namespace klv
