// Watched folders on a generated tree of 50,000 files in 500 folders, 10,000 of them registered:
// scanning for new files (candidates collected, the window's list filled and its first screen of
// rows shown with their dates and pictures) against a `find` walk of the same tree; a sort by the
// date column (every row's date read) apart; and validating the 10,000 registered files against
// `stat` of each (the paths handed to one `xargs stat`, and a bare stat() loop in this process).
// The sides take turns; the first round, with the catalogue dropped from the page cache, is
// reported apart from the median of the warm ones.
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/database/dbclass.h"
#include "app/explorer/ImageList.h"
#include "app/scan/FolderScan.h"
#include "app/scan/ScanListModel.h"
#include "app/scan/ScanRows.h"
#include "app/scan/Validation.h"
#include "app/storage/paths/StoredPaths.h"
#include "bench/support/Measure.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"

namespace {

constexpr int kFolders = 500;
constexpr int kFilesPerFolder = 100;
// Index 0, 5, 10 and so on are registered: 20 of the 100 files in each sub-folder, so 40,000
// remain for the scan to find as new.
constexpr int kRegisteredEvery = 5;  // 10,000 of 50,000
// Round 0 is the first round, so six warm figures are left for each median.
constexpr int kRounds = 7;
constexpr int kShownRows = 32;  // more than the window's list shows at once

QString cacheFolder() {
    // An environment variable set to the empty string counts as unset. The folder must outlast the
    // run, so it is not the QTemporaryDir that main makes.
    const QString set = qEnvironmentVariable("KLV_BENCH_CACHE");
    return set.isEmpty() ? QDir::temp().filePath(QStringLiteral("klv-bench-cache")) : set;
}

// The tree, made once and kept: 50 folders of 10 sub-folders, 100 files in each sub-folder.
QString tree() {
    const QString root = QDir(cacheFolder()).filePath(QStringLiteral("scan-tree"));
    const QString done = root + QStringLiteral("/.made");
    // The marker alone decides whether the tree is reused, and it records neither counts nor
    // names. After a change to kFolders, kFilesPerFolder or the naming, delete the kept tree so
    // that it is made again.
    if (QFile::exists(done)) return root;
    std::printf("Making the tree of %d files once...\n", kFolders * kFilesPerFolder);
    for (int f = 0; f < kFolders; ++f) {
        // Folder 137 becomes top13/sub7. allFiles() builds the same paths from the same
        // arithmetic, so the two must change together.
        const QString folder = QStringLiteral("%1/top%2/sub%3").arg(root).arg(f / 10).arg(f % 10);
        QDir().mkpath(folder);
        for (int i = 0; i < kFilesPerFolder; ++i) {
            // The files stay empty, since only their names and dates matter here. Numbers
            // divisible by 3 become pdf, which gives 34 pdf and 66 doc in each sub-folder.
            QFile file(QStringLiteral("%1/document %2.%3").arg(folder).arg(i).arg(i % 3 ? "doc" : "pdf"));
            if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write the tree");
        }
    }
    // Written last: a run that stops halfway leaves no marker, and the next one goes over the
    // whole tree again.
    QFile(done).open(QIODevice::WriteOnly);
    return root;
}

// Lists the paths by calculation and not by walking the disk, so the order is fixed: file i of
// folder f is at index f * 100 + i, which the step in registerFiles() relies on.
QStringList allFiles(const QString& root) {
    QStringList files;
    for (int f = 0; f < kFolders; ++f)
        for (int i = 0; i < kFilesPerFolder; ++i)
            files << QStringLiteral("%1/top%2/sub%3/document %4.%5")
                         .arg(root)
                         .arg(f / 10)
                         .arg(f % 10)
                         .arg(i)
                         .arg(i % 3 ? "doc" : "pdf");
    return files;
}

// A catalogue with every fifth file registered, in 100 folders of one cabinet.
QStringList registerFiles(const dao::DatabasePtr& db, const QString& dbPath, const QStringList& files) {
    QStringList registered;
    // One transaction takes all 10,101 rows (a cabinet, 100 folders and 10,000 files) instead of a
    // commit for each.
    db->BeginTrans();
    const dao::RecordsetPtr rs = klv::OpenTable(db, QStringLiteral("Object"));
    int id = 1;
    // Appends one row, with the running number as both ObjectID and MasterID. An empty container
    // or path leaves that field unset instead of storing an empty text.
    auto add = [&](const QString& name, const QString& container, const QString& type, const QString& path) {
        rs->AddNew();
        rs->SetField(QStringLiteral("ObjectID"), id);
        rs->SetField(QStringLiteral("MasterID"), id);
        ++id;
        rs->SetField(QStringLiteral("ObjectName"), name);
        if (!container.isEmpty()) rs->SetField(QStringLiteral("ObjectContainer"), container);
        rs->SetField(QStringLiteral("ObjectType"), type);
        rs->SetField(QStringLiteral("Type"), type);
        if (!path.isEmpty()) rs->SetField(QStringLiteral("FilePath"), path);
        rs->SetField(QStringLiteral("Migrated"), QStringLiteral("No"));
        rs->SetField(QStringLiteral("Archived"), QStringLiteral("No"));
        rs->Update();
    };
    // The cabinet comes first and gets number 1, the folders 2 to 101 and the files the numbers
    // from 102 on.
    add(QStringLiteral("Scanned"), QString(), QStringLiteral("Cabinet"), QString());
    for (int f = 0; f < 100; ++f)
        add(QStringLiteral("F%1").arg(f), QStringLiteral("Scanned\\"), QStringLiteral("Folder"), QString());
    for (int i = 0; i < files.size(); i += kRegisteredEvery) {
        QString p = files.at(i);
        registered << p;
        // The catalogue gets the path in its stored form, while the returned list keeps the plain
        // path for the stat sides. As i moves in steps of 5, i % 100 takes the 20 values 0, 5 to
        // 95, and each of those folders receives 500 files.
        add(QFileInfo(p).fileName(), QStringLiteral("Scanned\\F%1\\").arg(i % 100),
            QStringLiteral("Electronic Files"), klv::MakeStoredPath(dbPath, p, false));
    }
    db->CommitTrans();
    return registered;
}

// Takes a copy, so sorting leaves the caller's order alone, which Series::last() needs. Of six
// values it returns the fourth smallest, the upper of the two in the middle.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Series {
    double first = 0;
    std::vector<double> warm;
    // The figure added most recently, in the first round too, when warm is still empty.
    double last() const { return warm.empty() ? first : warm.back(); }
    void add(int round, double ms) {
        if (round == 0)
            first = ms;
        else
            warm.push_back(ms);
    }
};

double timed(const std::function<void()>& work) {
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

// A user's walk of the tree: the files' paths, or with the date the list shows.
void runFind(const QString& root, const QStringList& print) {
    QProcess p;
    p.start(QStringLiteral("find"), QStringList{root, QStringLiteral("-type"), QStringLiteral("f")} + print);
    // Waits without a time limit. QProcess takes in the output while waiting, so find cannot stall
    // on a full pipe and the time includes passing its text over.
    p.waitForFinished(-1);
    (void)p.readAllStandardOutput();
}

// The ratios are ours divided by the peer's: 300 ms against 200 ms prints 1.50x, so above 1 means
// Klv took longer. A peer time of 0 prints 0 instead of dividing by it.
void report(const char* what, const Series& ours, const char* peerName, const Series& peer) {
    const double a = median(ours.warm), b = median(peer.warm);
    std::printf(
        "%-34s warm %8.1f ms against %s %8.1f ms (%.2fx); first round %8.1f ms against %8.1f ms (%.2fx)\n",
        what, a, peerName, b, b > 0 ? a / b : 0, ours.first, peer.first,
        peer.first > 0 ? ours.first / peer.first : 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    // Set before any klv call, and regardless of the caller's own value, so the bench works with a
    // configuration folder that goes away with dir.
    qputenv("KLV_CONFIG_DIR", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    const QString root = tree();
    const QStringList files = allFiles(root);
    const QString dbPath = dir.filePath(QStringLiteral("scan.klv"));
    klv::dbclass().createDB(dbPath);
    dao::DatabasePtr db = klv::OpenKlvDatabase(dbPath);
    if (!db) qFatal("no catalogue");
    const QStringList registered = registerFiles(db, dbPath, files);
    // Each path ends in a NUL for xargs -0, because the file names contain spaces.
    QByteArray statInput;
    for (const QString& p : registered) statInput += QFile::encodeName(p) + '\0';

    Series scan, collect, list, sortByDate, find, findDated, validate, xargsStat, statLoop;
    qsizetype found = 0, invalid = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (round == 0) {
            // The catalogue as after a restart: its first read comes from the disk.
            klv::ReleaseConnection();
            // Evicted between release and reopening, all outside the timed parts: the first
            // round's figures leave out opening the catalogue. The tree's own files are not
            // evicted.
            klvbench::EvictFromPageCache(dbPath);
            db = klv::OpenKlvDatabase(dbPath);
        }
        klvbench::InTurn(
            round,
            [&] {
                QList<klv::ScanCandidate> out;
                collect.add(round, timed([&] {
                                klv::CollectCandidateFiles(
                                    db, dbPath, klv::ScanRequest{root, klv::ScanMode::NewFiles, true}, out);
                            }));
                // The window's list, as Scan_Click fills it, with its first screen shown.
                klv::ImageList icons(QStringLiteral("ScanDirs"));
                // Icons and model are new each round and built before the clock starts, so filling
                // begins from an empty list.
                klv::ScanListModel model(&icons);
                list.add(round, timed([&] {
                             model.showScan(klv::ListCandidates(out, {}));
                             for (int r = 0; r < std::min(kShownRows, model.rowCount()); ++r) {
                                 (void)model.data(model.index(r, 0), Qt::DecorationRole);
                                 for (int c = 0; c < 3; ++c) (void)model.data(model.index(r, c));
                             }
                         }));
                found = model.rowCount();
                // Both parts belong to the same round, so both must be added before this sum. The
                // sort below has its own series and is not part of it.
                scan.add(round, collect.last() + list.last());
                sortByDate.add(round, timed([&] { model.sort(2); }));
            },
            [&] {
                find.add(round, timed([&] { runFind(root, {}); }));
                findDated.add(round, timed([&] {
                                  // Printing the modification date makes find look up each file's
                                  // details, which a listing of names can often do without. The
                                  // doubled backslash hands find a literal \n, which it turns into
                                  // the line break itself.
                                  runFind(root, {QStringLiteral("-printf"), QStringLiteral("%TD %p\\n")});
                              }));
            });
        klvbench::InTurn(
            round,
            [&] {
                validate.add(
                    round, timed([&] {
                        invalid = klv::ValidateContainers(db, dbPath, QString(), true).invalid.ids().size();
                    }));
            },
            [&] {
                xargsStat.add(round, timed([&] {
                                  QProcess p;
                                  p.start(QStringLiteral("xargs"),
                                          {QStringLiteral("-0"), QStringLiteral("stat"),
                                           QStringLiteral("--format=%Y")});
                                  // xargs reads until its input ends, so without closing the
                                  // channel the endless wait below would never return.
                                  p.write(statInput);
                                  p.closeWriteChannel();
                                  p.waitForFinished(-1);
                                  (void)p.readAllStandardOutput();
                              }));
                // The floor for validating: no process to start, just the encoding of each path
                // and the system call, with the results ignored.
                statLoop.add(round, timed([&] {
                                 struct stat st {};
                                 for (const QString& p : registered)
                                     ::stat(QFile::encodeName(p).constData(), &st);
                             }));
            });
    }
    std::printf("Tree: %lld files in %d folders, %lld registered; new files listed: %lld; invalid: %lld\n",
                static_cast<long long>(files.size()), kFolders, static_cast<long long>(registered.size()),
                static_cast<long long>(found), static_cast<long long>(invalid));
    report("Scan for new files", scan, "find", find);
    report("Scan for new files", scan, "find with dates", findDated);
    std::printf(
        "  of which collecting %.1f ms (first %.1f), the list filled and its first rows shown %.1f ms (first "
        "%.1f)\n",
        median(collect.warm), collect.first, median(list.warm), list.first);
    report("Then a sort by date (all dates)", sortByDate, "find with dates", findDated);
    report("Validate 10,000 registered files", validate, "xargs stat", xargsStat);
    report("Validate 10,000 registered files", validate, "stat() loop", statLoop);
    klvbench::PrintLoad("after");
    // The handle is dropped before the current database is closed, and both happen before dir
    // removes the catalogue's folder on return.
    db.reset();
    klv::CloseCurrentDatabase();
    return 0;
}
