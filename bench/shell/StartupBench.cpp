// Start-up on a large catalogue: from the start-up sequence to the main window shown and its
// database connected, offscreen, with the peak memory of the process.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/database/dbclass.h"
#include "app/database/settings/KlvSettings.h"
#include "app/database/settings/MRUdbs.h"
#include "app/shell/startup/SingleInstance.h"
#include "app/shell/startup/ui/ShellMain.h"
#include "app/shell/ui/FrmMain.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/shell/SpecialFolders.h"

namespace {

constexpr int kItems = 100000;
constexpr int kFolders = 1000;

// A catalogue of one cabinet, 1,000 folders and 100,000 memo items, made once.
QString catalogue(const QTemporaryDir& dir) {
    const QString path = dir.filePath("big.klv");
    klv::dbclass().createDB(path);
    klv::ResetDbState();
    dao::DatabasePtr db = dao::DBEngine::OpenDatabase(path, false, false, klv::DatabaseConnectText());
    dao::RecordsetPtr rs = klv::OpenTable(db, QStringLiteral("Object"));
    db->BeginTrans();
    auto add = [&](int id, const QString& name, const QVariant& container, const QString& objectType,
                   const QVariant& type) {
        rs->AddNew();
        rs->SetField(QStringLiteral("ObjectID"), id);
        rs->SetField(QStringLiteral("masterID"), id);
        rs->SetField(QStringLiteral("ObjectName"), name);
        rs->SetField(QStringLiteral("ObjectContainer"), container);
        rs->SetField(QStringLiteral("ObjectType"), objectType);
        rs->SetField(QStringLiteral("Type"), type);
        rs->SetField(QStringLiteral("Description"),
                     QStringLiteral("An item to fill the catalogue with %1").arg(id));
        rs->Update();
    };
    add(1, QStringLiteral("Cabinet"), QVariant(), QStringLiteral("Cabinet"), QVariant());
    for (int f = 0; f < kFolders; ++f)
        add(2 + f, QStringLiteral("Folder %1").arg(f), QStringLiteral("Cabinet\\"), QStringLiteral("Folder"),
            QVariant());
    for (int i = 0; i < kItems; ++i)
        add(2 + kFolders + i, QStringLiteral("Note %1").arg(i),
            QStringLiteral("Cabinet\\Folder %1\\").arg(i % kFolders), QStringLiteral("Memo"),
            QStringLiteral("Notes"));
    db->CommitTrans();
    rs->Close();
    db->Close();
    return path;
}

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void StartupToConnected(benchmark::State& state) {
    static QTemporaryDir dir;
    static const QString db = catalogue(dir);
    klv::SetSpecialFolder(klv::SpecialFolder::App, dir.path());
    klv::ClsLimitSingleInstance::SetLockFolder(dir.filePath("run"));
    klv::WriteSetting(klv::settings::ShowTipsAtStartup, QStringLiteral("0"));
    klv::StartupOptions options;
    options.splashMilliseconds = 0;
    options.afterSplashMilliseconds = 0;
    options.instanceName = QStringLiteral("KLV-bench");
    for (auto _ : state) {
        klv::ClsLimitSingleInstance guard;
        std::unique_ptr<klv::FrmMain> window = klv::Main(db, guard, options);
        QApplication::processEvents();
        if (!window || !klv::dbstate().DbConnected) state.SkipWithError("not connected");
        state.PauseTiming();
        window.reset();
        klv::ResetDbState();
        state.ResumeTiming();
    }
    state.counters["peak_MiB"] = double(peakKilobytes()) / 1024.0;
}
BENCHMARK(StartupToConnected)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("KLV_CONFIG_DIR", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
