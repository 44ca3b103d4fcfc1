// Test entry point shared by every test executable: a headless QApplication
// and a private settings folder, so no test touches the user's real settings; a modal window
// nobody answers fails the test that left it instead of hanging the run.
#include <gtest/gtest.h>

#include <QApplication>

#include "support/TestEnv.h"
#include "support/UnansweredModal.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    klvtest::TestEnv env;
    klvtest::WatchForUnansweredModals();
    return RUN_ALL_TESTS();
}
