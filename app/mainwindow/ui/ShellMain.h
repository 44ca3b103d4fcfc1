// The start-up sequence: from the command line to the main window shown and its database
// connected (or left for when the minimised window is first restored).
#pragma once

#include <QString>
#include <memory>

#include "app/storage/opening/HandOverWatch.h"

namespace klv {

class ClsLimitSingleInstance;
class FrmMain;

struct StartupOptions {
    QString instanceName = QStringLiteral("KLV");
    int splashMilliseconds = 3000;
    int afterSplashMilliseconds = 1000;
    // How long a document handed to the desktop as a private copy is waited for.
    HandOverLimits handOver;
};

// Runs start-up. Returns the main window, or nothing when the program ends at once (a
// document handed to the desktop, another instance running). The guard must outlive the run.
std::unique_ptr<FrmMain> Main(const QString& commandLine, ClsLimitSingleInstance& guard,
                              const StartupOptions& options = StartupOptions());

}  // namespace klv
