// One reset for every process-wide hook of the program, and the fixture that applies it.
#pragma once

// Tests that touch the current database, the prompt, the host, the recent list, the clock,
// remembered folders, special folders, file attributes or settings derive from CleanState,
// so no test depends on the order the tests run in.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace klvtest {

// Puts every process-wide hook back to its start-up state: no database current, the
// do-nothing host, the headless prompt, an empty recent list, the default yield hook, no
// remembered folders, the system clock, special folders, the system's locale and its date formats,
// the real file attributes, the default working-copy folder, the shell's start-up state and
// clipboard, the desktop launcher, the instance lock folder, the media state, the real
// volume table and no report engine. Fixtures install their fakes in SetUp, after CleanState::SetUp.
void ResetProcessState();

// Resets before and after each test, and gives each test a settings folder of its own.
class CleanState : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString settingsFolder() const { return settings_.path(); }

private:
    QTemporaryDir settings_;
    QByteArray savedConfig_;
};

}  // namespace klvtest
