#include "support/CleanState.h"

#include "app/common/AppState.h"
#include "app/common/BusyPointer.h"
#include "app/common/ChosenPrinter.h"
#include "app/common/Temporaries.h"
#include "app/database/DbHost.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/WorkingCopy.h"
#include "app/database/dbclass.h"
#include "app/database/frmdlgconnectDB.h"
#include "app/database/settings/LocaleObj.h"
#include "app/database/settings/MRUdbs.h"
#include "app/explorer/DocumentPresence.h"
#include "app/explorer/ItemListActions.h"
#include "app/shell/reminders/Reminders.h"
#include "app/shell/startup/SingleInstance.h"
#include "app/storage/media/MediaFields.h"
#include "app/storage/opening/OpenObject.h"
#include "app/storage/opening/ShellOpen.h"
#include "app/sync/SyncSettings.h"
#include "platform/clock/Clock.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Workspace.h"
#include "platform/fileio/TempName.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"
#include "platform/reports/ReportEngine.h"
#include "platform/shell/SpecialFolders.h"
#include "platform/volumes/Volumes.h"

namespace klvtest {

namespace {
// The engine's own wait for a lock, read before any test changed it.
const int kDefaultBusyTimeout = dao::DBEngine::BusyTimeout();
}  // namespace

void ResetProcessState() {
    klv::ResetDbState();
    klv::ResetChosenPrinter();
    dao::DBEngine::DefaultWorkspace()->Close();
    dao::DBEngine::SetBusyTimeout(kDefaultBusyTimeout);
    klv::installDbHost(nullptr);
    klv::Prompt::install(nullptr);
    klv::MRUdbs::instance().reset();
    klv::dbclass::setYieldHook({});
    klv::ResetRememberedFolders();
    klv::Clock::reset();
    klv::ResetReminderState();  // no sticky note counted as shown, the built-in item commands
    klv::ResetSpecialFolders();
    klv::SetUserLocale(std::nullopt);
    klv::InitDateFormats();
    klv::fso::installAttributes(nullptr);
    klv::fileio::SetMachineIdentity(std::nullopt);
    klv::SetWorkingCopyFolder(QString());
    klv::SetBusyPointer(false);
    klv::appstate() = klv::AppState{};
    klv::installDesktopLauncher(nullptr);
    klv::ResetOpenServices();
    klv::InstallDropRegistration({});
    klv::ClsLimitSingleInstance::SetLockFolder(QString());
    klv::ResetMediaState();
    klv::ResetSyncFolders();
    klv::volumes::install(nullptr);
    klv::ReportEngine::install(nullptr);
    klv::DocumentPresence::instance().forget();
}

void CleanState::SetUp() {
    ASSERT_TRUE(settings_.isValid());
    savedConfig_ = qgetenv("KLV_CONFIG_DIR");
    qputenv("KLV_CONFIG_DIR", settings_.path().toLocal8Bit());
    ResetProcessState();
}

void CleanState::TearDown() {
    ResetProcessState();
    // What a killed child left is found through the ledgers of this test's configuration folder,
    // which goes with the test: clear it now, as the next start-up would.
    klv::RemoveStaleTemporaries();
    qputenv("KLV_CONFIG_DIR", savedConfig_);
}

}  // namespace klvtest
