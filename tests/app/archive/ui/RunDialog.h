// What the tests of the run dialogs (archive, restore, publish) share: a run paused after its first item.
#pragma once

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

namespace archivetest {

// Presses the dialog's start button ("Ok") once more, which stops the run, when its progress bar
// first reaches 1: the run pauses after its first item.
inline void StopAfterFirstItem(QWidget& dialog) {
    auto* bar = dialog.findChild<QProgressBar*>(QStringLiteral("ProgressBar"));
    auto* start = dialog.findChild<QPushButton*>(QStringLiteral("Ok"));
    ASSERT_TRUE(bar && start);
    QObject::connect(bar, &QProgressBar::valueChanged, &dialog, [start, stopped = false](int value) mutable {
        if (value != 1 || stopped) return;
        stopped = true;
        start->click();
    });
}

}  // namespace archivetest
