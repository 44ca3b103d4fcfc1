// Test entry point shared by every test executable: a headless QApplication
// and a private settings folder, so no test touches the user's real settings.
#include <gtest/gtest.h>

#include <QApplication>

#include "support/TestEnv.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    klvtest::TestEnv env;
    return RUN_ALL_TESTS();
}
