#include "app/search/MultiDatabaseSearch.h"

#include <QFileInfo>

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
        row.status = ItemStatusText(r, dbPath);
        row.date = r.Modified;
    } else if (r.ObjectType == QLatin1String(objtype::InternetLinks)) {
        row.date = r.RegisteredOn;
    } else if (r.ObjectType == QLatin1String(objtype::Memo)) {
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

SideCatalogue OpenSideCatalogue(const QString& path) {
    if (!QFileInfo(path).isFile()) return refused(path, QStringLiteral("The file does not exist."));
    SideCatalogue out{path, {}, {}};
    try {
        out.db = dao::DBEngine::OpenDatabase(path, false, true, DatabaseConnectText());
        QStringList tables;
        for (const dao::TableDef& t : out.db->TableDefs()) tables << t.name.toLower();
        for (const char* needed : {"object", "migration"}) {
            if (!tables.contains(QLatin1String(needed)))
                return refused(path, QStringLiteral("The file is not a document database."));
        }
        // Connecting would add the Custom table with its version row, or the ScanDirs table,
        // to such a file; a file that is only searched is never changed, so it is left out
        // instead. A Custom table without the version row is taken as connecting takes it.
        const bool versioned = tables.contains(QStringLiteral("custom"));
        if (versioned) {
            dao::RecordsetPtr rs = RunParamQuery(
                out.db,
                QStringLiteral(
                    "PARAMETERS [pParamName] string;select * from Custom where ParamName = [pParamName]"),
                {QString::fromLatin1(schema::kVersionParam)});
            if (!rs->IsEOF() &&
                rs->Field(QStringLiteral("ParamValue")).toString() != QLatin1String(schema::kVersion))
                return refused(path, QStringLiteral("Invalid Database Version."));
        }
        if (!versioned || !tables.contains(QStringLiteral("scandirs"))) {
            return refused(path,
                           QStringLiteral("The database must be upgraded before it can be searched: open it "
                                          "once with Open Database."));
        }
    } catch (const dao::DaoError& e) {
        if (e.number() == dao::jet::UnrecognizedFormat)
            return refused(path, QStringLiteral("The file is not a document database."));
        return refused(path, e.description());
    } catch (const std::exception& e) {
        return refused(path, QString::fromUtf8(e.what()));
    }
    return out;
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
        side.db->Close();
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
    for (SideCatalogue& c : added_) {
        Quietly([&] { c.db->Close(); });
    }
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
