#include "app/common/ui/LongOperationDialog.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QTimer>

#include "app/common/CurrentDatabase.h"

namespace klv {

LongOperationDialog::LongOperationDialog(QWidget* parent) : QDialog(parent) {
    connect(&run_, &LongOperation::stateChanged, this, [this](LongOperationState state) {
        if (state == LongOperationState::NotStarted && closeAfterItem_)
            QTimer::singleShot(0, this, &QDialog::reject);
    });
    connect(&run_, &LongOperation::closeRequested, this, [this] {
        dbstate().RefreshNeeded = true;
        accept();
    });
}

void LongOperationDialog::bindStartButton(QPushButton* button,
                                          std::function<QString(LongOperationState)> caption) {
    connect(&run_, &LongOperation::stateChanged, button,
            [button, caption = std::move(caption)](LongOperationState state) {
                button->setText(caption(state));
            });
}

void LongOperationDialog::closeEvent(QCloseEvent* event) {
    if (!run_.close()) {
        closeAfterItem_ = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);  // rejects a shown dialog
}

void LongOperationDialog::reject() {
    // Cleared first: the close below announces the run's end, which must not ask for another.
    closeAfterItem_ = false;
    if (!run_.close()) {
        closeAfterItem_ = true;
        return;
    }
    runClosing();
    QDialog::reject();
}

}  // namespace klv
