// The hourglass: a guard takes away its own, and the reset takes away every one.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>

#include "app/common/BusyPointer.h"

TEST(BusyPointer, AGuardRestoresItsOwnAndTheResetTakesAwayEvery) {
    klv::SetBusyPointer(true);
    {
        klv::BusyPointer busy;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr) << "the outer hourglass went with the guard";
    klv::SetBusyPointer(true);
    klv::SetBusyPointer(false);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "an hourglass stayed";
}
