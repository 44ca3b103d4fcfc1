#include "app/common/ui/LongOperationDialog.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QEvent>
#include <QPushButton>
#include <QTimer>

namespace klv {

namespace {

// Swallows the clicks on a locked list's rows; the wheel and the scroll bars still work.
class IgnoreClicks : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::ContextMenu:
                return true;
            default:
                return false;
        }
    }
};

}  // namespace

LongOperationDialog::LongOperationDialog(QWidget* parent) : QDialog(parent) {
    driveRun(run_);
    connect(&run_, &LongOperation::closeRequested, this, &QDialog::accept);
}

void LongOperationDialog::driveRun(LongOperation& run) {
    runs_ << &run;
    connect(&run, &LongOperation::stateChanged, this, [this, &run] {
        // A run whose piece was under way when the close was asked has now stopped.
        if (run.pieceRunning() || !waiting_.remove(&run)) return;
        runEndedByClose(run);
        if (waiting_.isEmpty() && closeAfterItem_) QTimer::singleShot(0, this, &QDialog::reject);
    });
}

bool LongOperationDialog::closeRuns() {
    for (LongOperation* run : std::as_const(runs_))
        if (!run->close()) waiting_.insert(run);
    return waiting_.isEmpty();
}

void LongOperationDialog::lockList(QAbstractItemView* list) {
    if (list->property("klvLocked").toBool()) return;
    list->setProperty("klvLocked", true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    if (list->hasFocus()) list->clearFocus();
    list->viewport()->installEventFilter(new IgnoreClicks(list));
}

void LongOperationDialog::bindStartButton(QPushButton* button,
                                          std::function<QString(LongOperationState)> caption) {
    // As wide as its widest caption, so the row beside it does not jump at each press.
    const QString shown = button->text();
    int widest = 0;
    for (const LongOperationState state : {LongOperationState::NotStarted, LongOperationState::Paused,
                                           LongOperationState::Running, LongOperationState::Done}) {
        button->setText(caption(state));
        widest = std::max(widest, button->sizeHint().width());
    }
    button->setText(shown);
    button->setMinimumWidth(widest);
    connect(&run_, &LongOperation::stateChanged, button,
            [button, caption = std::move(caption)](LongOperationState state) {
                button->setText(caption(state));
            });
}

void LongOperationDialog::closeEvent(QCloseEvent* event) {
    if (!closeRuns()) {
        closeAfterItem_ = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);  // rejects a shown dialog
}

void LongOperationDialog::reject() {
    // Cleared first: the close below announces the run's end, which must not ask for another.
    closeAfterItem_ = false;
    if (!closeRuns()) {
        closeAfterItem_ = true;
        return;
    }
    runClosing();
    QDialog::reject();
}

}  // namespace klv
