// The private settings folder of a test run, and the folder of the fixtures.
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace klvtest {

// Redirects the settings stores into a temporary folder for the whole test run.
class TestEnv {
public:
    TestEnv();
    ~TestEnv();
    static QString configDir();

private:
    QTemporaryDir dir_;
};

// Folder of the fixtures under tests/data.
QString dataDir();

}  // namespace klvtest
