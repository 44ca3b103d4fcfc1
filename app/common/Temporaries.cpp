#include "app/common/Temporaries.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>
#include <QSysInfo>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/fileio/TempName.h"
#include "platform/fso/Fso.h"
#include "platform/registry/Registry.h"

namespace klv {

namespace {

const QString kLedgerSuffix = QStringLiteral(".ledger");
const QString kLockSuffix = QStringLiteral(".lock");

// When the process began, in clock ticks since boot, as the kernel states it: with the id it
// names this process's ledger apart from one a killed process of the same id left. 0 when it
// cannot be read.
qulonglong StartTimeOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray line = stat.readAll();
    // The name in parentheses may hold blanks; the fields after it are counted from its end.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) return 0;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // Field 22 of the line is the 20th after the name (state is the 3rd of the line).
    return fields.size() > 19 ? fields.at(19).toULongLong() : 0;
}

// Whether a process holds the id now, the one that left a ledger or another that got its id:
// a temporary's name carries only the id, so while the id is in use what lies under it may be
// that process's.
bool IdInUse(qint64 pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH); }

struct Ledger {
    QString path;         // the file this process writes, once it has one
    QSet<QString> noted;  // the folders written to it
};

// Defined before the object that removes it at the end, so it is still there then.
Ledger g_ledger;

Ledger& ownLedger() { return g_ledger; }

// The ledger is written from reading threads too. Never destroyed: such a thread may still note
// a folder while the process ends.
std::mutex& ledgerLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

// Named by the process id and start time, so a process that gets the id of one that was
// killed before a restart never writes into that one's ledger.
QString OwnLedgerPath() {
    static const qulonglong start = StartTimeOf(::getpid());
    return TemporariesLedgerFolder() + QLatin1Char('/') + QString::number(::getpid()) + QLatin1Char('-') +
           QString::number(start) + kLedgerSuffix;
}

// A temporary of process pid of this machine. One of the older form, without its host, is taken
// as this machine's, as it always was.
bool IsOwnTemporary(const QString& name, qint64 pid) {
    pid_t owner = 0;
    std::string host;
    return fileio::IsTempFileName(QFile::encodeName(name).toStdString(), &owner, &host) && owner == pid &&
           (host.empty() || host == fileio::TempHostTag());
}

bool IsLockName(const QString& name) {
    return name.startsWith(QString::fromLatin1(fileio::kTempPrefix.data(), fileio::kTempPrefix.size())) &&
           name.endsWith(kLockSuffix) && name.size() == 5 + 16 + 5;
}

// Only a regular file is read as a lock: a FIFO of that name would block the read for ever.
bool IsRegularEntry(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Removes, in folder, the temporaries of the process and the stored-file locks it held.
int RemoveLeftovers(const QString& folder, qint64 pid) {
    int removed = 0;
    QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const QString host = QSysInfo::machineHostName();
    for (const QFileInfo& e : entries) {
        const QString name = e.fileName();
        if (IsOwnTemporary(name, pid)) {
            const bool gone = e.isDir() && !e.isSymLink() ? QDir(e.filePath()).removeRecursively()
                                                          : QFile::remove(e.filePath());
            if (gone) ++removed;
        } else if (IsLockName(name) && IsRegularEntry(e.filePath())) {
            qint64 holder = 0;
            QString hostName, app;
            QLockFile lock(e.filePath());
            if (lock.getLockInfo(&holder, &hostName, &app) && holder == pid && hostName == host &&
                QFile::remove(e.filePath()))
                ++removed;
        }
    }
    return removed;
}

// This process's own entries in the folders it noted, which a clean end leaves none of.
bool AnythingLeft(const Ledger& ledger) {
    const qint64 pid = ::getpid();
    for (const QString& folder : ledger.noted) {
        for (const QString& name :
             QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            if (IsOwnTemporary(name, pid)) return true;
    }
    return false;
}

// How long the end of a run waits for the look at what it left: a healthy disk answers well
// within it.
constexpr std::chrono::seconds kEndLook{1};

// At the end of the process the ledger goes, unless something of it was left.
struct LedgerAtExit {
    ~LedgerAtExit() { ForgetTemporaries(); }
} ledgerAtExit;

}  // namespace

QString TemporariesLedgerFolder() { return UserConfigFolder() + QStringLiteral("/Velmora/temporaries"); }

void NoteTemporariesIn(const QString& folder) {
    if (folder.isEmpty()) return;
    const std::lock_guard<std::mutex> hold(ledgerLock());
    Ledger& ledger = ownLedger();
    const QString path = OwnLedgerPath();
    // Tests move the configuration folder; a ledger elsewhere knows nothing yet.
    if (ledger.path != path) {
        ledger.path = path;
        ledger.noted.clear();
    }
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (ledger.noted.contains(clean)) return;
    if (!QDir().mkpath(TemporariesLedgerFolder())) return;
    QFile file(path);
    const bool fresh = !file.exists();
    if (!file.open(QIODevice::Append | QIODevice::Text)) return;
    QByteArray lines;
    if (fresh)
        lines = QByteArray::number(::getpid()) + ' ' + QByteArray::number(StartTimeOf(::getpid())) + ' ' +
                QByteArray::fromStdString(fileio::TempHostTag()) + '\n';
    lines += clean.toUtf8() + '\n';
    if (file.write(lines) == lines.size() && file.flush()) ledger.noted.insert(clean);
}

QString NewPrivateTempFolder() {
    const QString base = fso::PrivateTempFolder();
    if (base.isEmpty()) return QString();
    NoteTemporariesIn(base);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString folder = base + QLatin1Char('/') + QString::fromStdString(fileio::TempFileName());
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0) return folder;
        if (errno != EEXIST) break;
    }
    return QString();
}

ScratchFolder::ScratchFolder() : path_(NewPrivateTempFolder()) {}

ScratchFolder::~ScratchFolder() { remove(); }

bool ScratchFolder::remove() {
    if (path_.isEmpty()) return true;
    QDir(path_).removeRecursively();
    const bool gone = !QFileInfo::exists(path_);
    if (gone) path_.clear();
    return gone;
}

int RemoveStaleTemporaries(const FolderCall& inFolder, const QString& ledgerFolder) {
    int removed = 0;
    QDir ledgers(ledgerFolder.isEmpty() ? TemporariesLedgerFolder() : ledgerFolder);
    for (const QFileInfo& info : ledgers.entryInfoList({QStringLiteral("*") + kLedgerSuffix}, QDir::Files)) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
        const QList<QByteArray> header = file.readLine().trimmed().split(' ');
        const qint64 pid = header.value(0).toLongLong();
        // Another machine's ledger (a configuration folder on a share) is its own start-up's to take.
        const QByteArray host = header.value(2);
        if (!host.isEmpty() && host.toStdString() != fileio::TempHostTag()) continue;
        if (pid <= 0 || IdInUse(pid)) continue;
        bool done = true;
        while (!file.atEnd()) {
            const QString folder = QString::fromUtf8(file.readLine().trimmed());
            if (folder.isEmpty()) continue;
            // Held by the call: one that did not answer may still return and write it.
            struct Found {
                int removed = 0;
                bool there = false;
            };
            auto found = std::make_shared<Found>();
            const std::function<void()> look = [folder, pid, found] {
                found->removed = RemoveLeftovers(folder, pid);
                found->there = QFileInfo(folder).isDir();
            };
            if (inFolder ? !inFolder(folder, look) : (look(), false)) {
                // A share that did not answer keeps its part for a later start.
                done = false;
                continue;
            }
            removed += found->removed;
            // A medium that is not there now keeps its part of the ledger for a later start.
            if (!found->there) done = false;
        }
        file.close();
        if (done) QFile::remove(info.filePath());
    }
    return removed;
}

void ForgetTemporaries() {
    Ledger noted;
    {
        const std::lock_guard<std::mutex> hold(ledgerLock());
        noted = ownLedger();
    }
    if (noted.path.isEmpty()) return;
    // Held by the look too, which may return after this process moved on, or never.
    struct Look {
        std::mutex lock;
        std::condition_variable doneReady;
        bool done = false;
        bool left = true;
    };
    auto look = std::make_shared<Look>();
    std::thread([look, noted] {
        const bool left = AnythingLeft(noted);
        {
            const std::lock_guard<std::mutex> hold(look->lock);
            look->left = left;
            look->done = true;
        }
        look->doneReady.notify_all();
    }).detach();
    {
        std::unique_lock<std::mutex> hold(look->lock);
        if (!look->doneReady.wait_for(hold, kEndLook, [&] { return look->done; }) || look->left) return;
    }
    const std::lock_guard<std::mutex> hold(ledgerLock());
    Ledger& ledger = ownLedger();
    // A folder noted meanwhile was not looked at.
    if (ledger.path != noted.path || ledger.noted != noted.noted) return;
    QFile::remove(ledger.path);
    ledger.path.clear();
    ledger.noted.clear();
}

bool IsProgramFileName(const QString& name) {
    if (IsLockName(name)) return true;
    QString temporary = name;
    if (temporary.endsWith(QLatin1String("-journal"))) temporary.chop(8);
    return fileio::IsTempFileName(QFile::encodeName(temporary).toStdString());
}

QString StoredFileLockName(const QString& plainFileName) {
    const QByteArray digest =
        QCryptographicHash::hash(plainFileName.toLower().toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return QString::fromLatin1(fileio::kTempPrefix.data(), fileio::kTempPrefix.size()) +
           QString::fromLatin1(digest) + kLockSuffix;
}

void RethrowNamingFile(const QString& temporary, const QString& file) {
    try {
        throw;
    } catch (const FsoError& e) {
        if (temporary.isEmpty() || !e.description().contains(temporary)) throw;
        throw FsoError(e.number(), QString(e.description()).replace(temporary, file));
    } catch (const NumberedError& e) {
        if (temporary.isEmpty() || !e.description().contains(temporary)) throw;
        throw NumberedError(e.number(), QString(e.description()).replace(temporary, file), e.source());
    }
}

}  // namespace klv
