// The main window as the user first meets it: shown, exposed, and connected to a catalogue.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "app/mainwindow/ui/FrmMain.h"

namespace klvtest {

inline std::unique_ptr<klv::FrmMain> ShownMainWindow(const QString& catalogue) {
    auto window = std::make_unique<klv::FrmMain>();
    window->resize(1000, 700);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->Connect(catalogue);
    return window;
}

}  // namespace klvtest
