#include "app/search/MultiDatabaseSearch.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "app/common/CurrentDatabase.h"
#include "app/common/FileIdentity.h"
#include "app/common/HandlerGuard.h"
#include "app/database/DbHost.h"
#include "app/database/DbSchema.h"
#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/database/logins/LoginStep.h"
#include "app/database/settings/KlvSettings.h"
#include "app/explorer/ItemRows.h"
#include "app/explorer/PlainTextPreview.h"
#include "app/search/SearchText.h"
#include "app/storage/media/MediaLists.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/JetLike.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

SideCatalogue refused(const QString& path, const QString& why) {
    return SideCatalogue{path, {}, path + kCrLf + why};
}

bool running = false;

struct RunningFlag {
    RunningFlag() { running = true; }
    ~RunningFlag() { running = false; }
};

}  // namespace

AdvancedResultRow ResultRowFields(const ObjectRecord& r, const QString& dbPath, bool ofCurrent) {
    AdvancedResultRow row;
    row.dbPath = dbPath;
    row.ofCurrent = ofCurrent;
    row.ObjectID = r.ObjectID;
    row.ObjectType = r.ObjectType;
    row.Type = r.Type;
    row.FilePath = r.FilePath;
    row.name = r.ObjectName;
    row.location = r.ObjectContainer;
    row.description = r.Description;
    return row;
}

std::optional<AdvancedResultRow> ResultRowOf(const ObjectRecord& r, const QString& dbPath, bool ofCurrent) {
    AdvancedResultRow row = ResultRowFields(r, dbPath, ofCurrent);
    if (r.ObjectType == QLatin1String(objtype::ElectronicFiles)) {
        row.status = ItemStatusText(r, dbPath, &row.restored);
        row.date = r.Modified;
    } else if (r.ObjectType == QLatin1String(objtype::InternetLinks)) {
        row.date = r.RegisteredOn;
    } else if (r.ObjectType == QLatin1String(objtype::Memo)) {
        // A reminder's or to-do's state, as every other list shows it and as a refresh writes it.
        row.status = ItemStatusText(r, dbPath);
        row.date = r.RegisteredOn;
        row.description = GetPlainTextPreview(r.Description);
    } else if (r.ObjectType == QLatin1String(objtype::Cabinet)) {
        row.location.clear();
    } else if (r.ObjectType != QLatin1String(objtype::Folder)) {
        return std::nullopt;
    }
    return row;
}

namespace {

// Lists the rows of one catalogue in batches.
void searchOne(const dao::DatabasePtr& db, const QString& dbPath, bool ofCurrent, const ComposedQuery& query,
               const ResultBatch& batch, const std::function<void()>& yield, int batchSize) {
    dao::RecordsetPtr rs = RunComposed(db, query);
    const ObjectColumns columns(*rs);
    QList<AdvancedResultRow> rows;
    for (; !rs->IsEOF(); rs->MoveNext()) {
        if (auto row = ResultRowOf(columns.read(*rs), dbPath, ofCurrent)) rows << *row;
        if (rows.size() >= batchSize) {
            batch(rows);
            rows.clear();
            if (yield) yield();
        }
    }
    rs->Close();
    if (!rows.isEmpty()) batch(rows);
    if (yield) yield();
}

}  // namespace

namespace {

// Why an open catalogue cannot be searched; empty when it can.
QString refusalOf(const dao::DatabasePtr& db) {
    QStringList tables;
    for (const dao::TableDef& t : db->TableDefs()) tables << t.name.toLower();
    for (const char* needed : {"object", "migration"}) {
        if (!tables.contains(QLatin1String(needed)))
            return QStringLiteral("The file is not a document database.");
    }
    // Connecting would add the Custom table with its version row, or the ScanDirs table, to
    // such a file; a file that is only searched is never changed, so it is left out instead. A
    // Custom table without the version row is taken as connecting takes it.
    const bool versioned = tables.contains(QStringLiteral("custom"));
    if (versioned) {
        dao::RecordsetPtr rs = RunParamQuery(
            db,
            QStringLiteral(
                "PARAMETERS [pParamName] string;select * from Custom where ParamName = [pParamName]"),
            {QString::fromLatin1(schema::kVersionParam)});
        const bool other = !rs->IsEOF() && rs->Field(QStringLiteral("ParamValue")).toString() !=
                                               QLatin1String(schema::kVersion);
        rs->Close();
        if (other) return QStringLiteral("Invalid Database Version.");
    }
    if (!versioned || !tables.contains(QStringLiteral("scandirs"))) {
        return QStringLiteral(
            "The database must be upgraded before it can be searched: open it once with Open Database.");
    }
    return QString();
}

// The byte of the "-shm" file on which every connection to a WAL catalogue keeps a shared lock
// while it is open (SQLite's unix file layer).
constexpr off_t kShmLiveByte = 128;

// Whether a connection of any process, this one included, holds the catalogue's "-shm" file: a
// write lock on its live byte is refused then. An open file description's lock conflicts with the
// engine's locks of this process too. Nothing holds it when there is no "-shm".
bool companionsInUse(const QString& path, int& fd) {
    fd = ::open(QFile::encodeName(path + QStringLiteral("-shm")).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return errno != ENOENT;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kShmLiveByte;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &lock) != 0;
}

}  // namespace

SideCatalogue OpenSideCatalogue(const QString& path) {
    if (!QFileInfo(path).isFile()) return refused(path, QStringLiteral("The file does not exist."));
    SideCatalogue out{path, {}, {}};
    out.hadWal = QFileInfo::exists(path + QStringLiteral("-wal"));
    out.hadShm = QFileInfo::exists(path + QStringLiteral("-shm"));
    QString refusal;
    try {
        out.db = dao::DBEngine::OpenDatabase(path, false, true, DatabaseConnectText());
        refusal = refusalOf(out.db);
    } catch (const dao::DaoError& e) {
        refusal = e.number() == dao::jet::UnrecognizedFormat
                      ? QStringLiteral("The file is not a document database.")
                      : e.description();
    } catch (const std::exception& e) {
        refusal = QString::fromUtf8(e.what());
    }
    if (refusal.isEmpty()) return out;
    CloseSideCatalogue(out);
    return refused(path, refusal);
}

void CloseSideCatalogue(SideCatalogue& c) {
    if (c.db) Quietly([&] { c.db->Close(); });
    c.db.reset();
    const QString wal = c.path + QStringLiteral("-wal");
    const QString shm = c.path + QStringLiteral("-shm");
    if ((c.hadWal || !QFileInfo::exists(wal)) && (c.hadShm || !QFileInfo::exists(shm))) return;
    // Held while the files go, so no connection starts on them meanwhile.
    int fd = -1;
    const bool inUse = companionsInUse(c.path, fd);
    if (!inUse) {
        // A "-wal" that holds anything holds commits of another connection: it is theirs to keep.
        if (!c.hadWal && QFileInfo(wal).size() == 0) QFile::remove(wal);
        if (!c.hadShm) QFile::remove(shm);
    }
    if (fd >= 0) ::close(fd);
}

AddOutcome SearchDbList::add(const QString& path) {
    if (path.isEmpty()) return AddOutcome::Skipped;
    // The current database and those listed, also under another spelling or through a link.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString current = dbstate().CurrentDbPath;
    if (IsCatalogueFile(path) || (!current.isEmpty() && QFileInfo(current).absoluteFilePath().compare(
                                                            absolute, Qt::CaseInsensitive) == 0))
        return AddOutcome::Skipped;
    for (const SideCatalogue& c : added_)
        if (IsSameFile(c.path, path) ||
            QFileInfo(c.path).absoluteFilePath().compare(absolute, Qt::CaseInsensitive) == 0)
            return AddOutcome::Skipped;
    SideCatalogue side = OpenSideCatalogue(path);
    if (!side.db) {
        Quietly([&] { MsgBox(side.refusal, MsgButtons::OK, MsgIcon::Exclamation); });
        return AddOutcome::Refused;
    }
    const LoginStepOutcome login = RunLoginStep(side.db, path, dbHost());
    if (login.result != LoginStepResult::NoLogin && login.result != LoginStepResult::Passed) {
        CloseSideCatalogue(side);
        return AddOutcome::Skipped;
    }
    added_ << side;
    return AddOutcome::Added;
}

QStringList SearchDbList::addedPaths() const {
    QStringList paths;
    for (const SideCatalogue& c : added_) paths << c.path;
    return paths;
}

void SearchDbList::clear() {
    for (SideCatalogue& c : added_) CloseSideCatalogue(c);
    added_.clear();
}

bool AdvancedSearchRunning() { return running; }

SearchRunOutcome RunAdvancedSearch(const SearchDbList& list, const AdvancedCriteria& criteria,
                                   const ResultBatch& batch, const std::function<void()>& yield,
                                   int batchSize) {
    if (running) return SearchRunOutcome::Refused;
    const RunningFlag flag;
    if (!IsSearchable(criteria)) {
        Quietly([] { MsgBox(QString::fromLatin1(kUnsearchableText), MsgButtons::OK, MsgIcon::Exclamation); });
        return SearchRunOutcome::InvalidText;
    }
    const AdvancedQuery query = BuildAdvancedQuery(criteria);
    if (query.query.sql.isEmpty()) return SearchRunOutcome::NoCriteria;
    try {
        // A pattern the engine refuses is told before anything runs, not only once a row reaches it.
        for (const QString& pattern : query.patterns) dao::jetLike(QString(), pattern);
        for (qsizetype i = list.added().size() - 1; i >= 0; --i) {
            const SideCatalogue& side = list.added().at(i);
            searchOne(side.db, side.path, false, query.query, batch, yield, batchSize);
        }
        const QString current = dbstate().CurrentDbPath;
        if (!current.isEmpty()) {
            if (const dao::DatabasePtr db = OpenKlvDatabase(current))
                searchOne(db, current, true, query.query, batch, yield, batchSize);
        }
    } catch (const NumberedError& e) {
        Quietly([&] {
            MsgBox(QString::number(e.number()) + u':' + e.description(), MsgButtons::OK, MsgIcon::None);
        });
        return SearchRunOutcome::Failed;
    } catch (const std::exception& e) {
        Quietly([&] { MsgBox(QString::fromUtf8(e.what()), MsgButtons::OK, MsgIcon::None); });
        return SearchRunOutcome::Failed;
    }
    return SearchRunOutcome::Done;
}

QStringList SearchMediaValues(const SearchDbList& list, MediaList which) {
    QStringList out;
    const auto read = [&](const dao::DatabasePtr& db) {
        Quietly([&] {
            out += which == MediaList::Labels ? GetMediaLabels(db, QStringLiteral("*")) : GetVolumeNames(db);
        });
    };
    for (qsizetype i = list.added().size() - 1; i >= 0; --i) read(list.added().at(i).db);
    const QString current = dbstate().CurrentDbPath;
    if (!current.isEmpty()) {
        if (const dao::DatabasePtr db = OpenKlvDatabase(current)) read(db);
    }
    return out;
}

}  // namespace klv
