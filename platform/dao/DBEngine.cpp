#include "platform/dao/DBEngine.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <filesystem>
#include <system_error>

#include "platform/dao/Connection.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/JetText.h"
#include "platform/dao/SchemaSql.h"
#include "platform/dao/Workspace.h"

namespace dao {

namespace {

struct EngineState {
    QList<WorkspacePtr> workspaces;
    QString defaultUser = QStringLiteral("admin");
};

EngineState& state() {
    static EngineState s;
    return s;
}

// A free name for a file beside target; the file is not left behind.
QString siblingTempName(const QString& target) {
    QTemporaryFile t(QFileInfo(target).absolutePath() + QStringLiteral("/.") + QFileInfo(target).fileName() +
                     QStringLiteral(".XXXXXX.tmp"));
    if (!t.open()) {
        throw DaoError(jet::CannotOpenFile,
                       QStringLiteral("Cannot write a temporary file beside '%1'.").arg(target));
    }
    return t.fileName();  // removed again when t goes out of scope
}

void replaceFile(const QString& from, const QString& to) {
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(), ec);
    if (ec) {
        QFile::remove(from);
        throw DaoError(
            jet::CannotOpenFile,
            QStringLiteral("Cannot replace the file '%1': %2").arg(to, QString::fromStdString(ec.message())));
    }
}

bool integrityOk(detail::Connection& conn) {
    try {
        detail::Statement s = conn.prepare(QStringLiteral("PRAGMA integrity_check"));
        const int rc = sqlite3_step(s.get());
        if (rc != SQLITE_ROW) return false;
        const QByteArray first(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)));
        return first == "ok";
    } catch (const DaoError&) {
        return false;
    }
}

QStringList readStrings(detail::Connection& conn, const QString& sql) {
    QStringList out;
    detail::Statement s = conn.prepare(sql);
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        out << jettext::textFromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)));
    }
    if (rc != SQLITE_DONE) conn.raise(rc);
    return out;
}

// Copies the rows of one table that can still be read, in rowid order, stepping over damaged pages.
void salvageTable(detail::Connection& from, detail::Connection& to, const QString& table) {
    const QString q = schema::quoteIdent(table);
    detail::Statement read =
        from.prepare(QStringLiteral("SELECT rowid, * FROM %1 WHERE rowid > ?1 ORDER BY rowid").arg(q));
    const int cols = sqlite3_column_count(read.get());
    QStringList marks;
    for (int i = 0; i < cols; ++i) marks << QStringLiteral("?%1").arg(i + 1);
    QStringList names{QStringLiteral("rowid")};
    for (int i = 1; i < cols; ++i)
        names << schema::quoteIdent(jettext::textFromUtf8(sqlite3_column_name(read.get(), i)));
    detail::Statement write =
        to.prepare(QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)")
                       .arg(q, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    qint64 after = std::numeric_limits<qint64>::min();
    qint64 step = 1;
    int failures = 0;
    while (failures < 64) {
        sqlite3_bind_int64(read.get(), 1, after);
        int rc;
        bool progressed = false;
        while ((rc = sqlite3_step(read.get())) == SQLITE_ROW) {
            for (int i = 0; i < cols; ++i)
                sqlite3_bind_value(write.get(), i + 1, sqlite3_column_value(read.get(), i));
            const int wrc = sqlite3_step(write.get());
            sqlite3_reset(write.get());
            if (wrc != SQLITE_DONE) to.raise(wrc);
            after = sqlite3_column_int64(read.get(), 0);
            progressed = true;
        }
        sqlite3_reset(read.get());
        if (rc == SQLITE_DONE) return;
        // A damaged page: jump ahead, further each time nothing could be read.
        if (progressed) step = 1, failures = 0;
        if (after > std::numeric_limits<qint64>::max() - step) return;
        after = after == std::numeric_limits<qint64>::min() ? step - 1 : after + step;
        step = step > (std::numeric_limits<qint64>::max() >> 1) ? step : step * 2;
        ++failures;
    }
}

}  // namespace

DatabasePtr DBEngine::CreateDatabase(const QString& path, const QString& /*locale*/, int /*options*/) {
    auto db = std::make_shared<Database>(detail::Connection::create(path));
    DefaultWorkspace()->adopt(db);
    return db;
}

DatabasePtr DBEngine::OpenDatabase(const QString& path, bool exclusive, bool readOnly,
                                   const QString& connect) {
    return DefaultWorkspace()->OpenDatabase(path, exclusive, readOnly, connect);
}

WorkspacePtr DBEngine::CreateWorkspace(const QString& name, const QString& user,
                                       const QString& /*password*/) {
    auto ws = std::make_shared<Workspace>(name, user);
    DefaultWorkspace();
    state().workspaces.append(ws);
    return ws;
}

WorkspacePtr DBEngine::DefaultWorkspace() {
    auto& s = state();
    if (s.workspaces.isEmpty() || !s.workspaces.first()->IsOpen()) {
        auto ws = std::make_shared<Workspace>(QStringLiteral("#Default Workspace#"), s.defaultUser);
        if (s.workspaces.isEmpty())
            s.workspaces.append(ws);
        else
            s.workspaces[0] = ws;
    }
    return s.workspaces.first();
}

QList<WorkspacePtr> DBEngine::Workspaces() {
    DefaultWorkspace();
    auto& s = state();
    s.workspaces.removeIf([&s](const WorkspacePtr& w) { return w != s.workspaces.first() && !w->IsOpen(); });
    return s.workspaces;
}

QString DBEngine::DefaultUser() { return state().defaultUser; }
void DBEngine::SetDefaultUser(const QString& user) { state().defaultUser = user; }

void DBEngine::CompactDatabase(const QString& src, const QString& dst, const QString& /*locale*/,
                               int /*options*/, const QString& connect) {
    // Opened for writing where the system allows it, so a journal left by a writer that died is
    // played back as any open would; only read from.
    auto source = detail::Connection::open(src, false, false, connect);
    const QFileInfo dstInfo(dst);
    if (dstInfo.exists() && dstInfo.canonicalFilePath() == QFileInfo(src).canonicalFilePath()) {
        throw DaoError(jet::DatabaseExists, QStringLiteral("Database already exists."));
    }
    if (!dstInfo.absoluteDir().exists()) {
        throw DaoError(jet::NotValidPath, QStringLiteral("'%1' is not a valid path.").arg(dst));
    }
    const QString tmp = siblingTempName(dst);
    try {
        detail::Statement s = source->prepare(QStringLiteral("VACUUM INTO ?1"));
        const QByteArray name = QFile::encodeName(tmp);
        sqlite3_bind_text(s.get(), 1, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        source->run(s);
        source->close();
        detail::Connection::checkDocumentFile(tmp);
    } catch (...) {
        QFile::remove(tmp);
        QFile::remove(tmp + QStringLiteral("-journal"));
        throw;
    }
    replaceFile(tmp, dst);
}

void DBEngine::RepairDatabase(const QString& path, const QString& connect) {
    // Refuses what is not a document database before anything is opened for writing.
    detail::Connection::checkDocumentFile(path);
    auto old = detail::Connection::open(path, false, false, connect, !connect.isEmpty());
    if (integrityOk(*old)) return;

    const QString tmp = siblingTempName(path);
    try {
        auto fresh = detail::Connection::create(tmp);
        fresh->exec(QStringLiteral("BEGIN"));
        // The password digest and other values of the file.
        try {
            detail::Statement sys =
                old->prepare(QStringLiteral("SELECT name, value FROM %1")
                                 .arg(schema::quoteIdent(QLatin1String(schema::kSystemTable))));
            detail::Statement put =
                fresh->prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (name, value) VALUES (?1, ?2)")
                                   .arg(schema::quoteIdent(QLatin1String(schema::kSystemTable))));
            while (sqlite3_step(sys.get()) == SQLITE_ROW) {
                sqlite3_bind_value(put.get(), 1, sqlite3_column_value(sys.get(), 0));
                sqlite3_bind_value(put.get(), 2, sqlite3_column_value(sys.get(), 1));
                sqlite3_step(put.get());
                sqlite3_reset(put.get());
            }
        } catch (const DaoError&) {
        }
        const QStringList tables = readStrings(
            *old, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"));
        for (const QString& t : tables) {
            if (schema::isSystemTable(t)) continue;
            const QStringList sql = readStrings(
                *old, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '%1'")
                          .arg(QString(t).replace(QLatin1Char('\''), QStringLiteral("''"))));
            if (sql.isEmpty()) continue;
            fresh->exec(sql.first());
            salvageTable(*old, *fresh, t);
        }
        // Indexes last, built from the rows that were saved.
        for (const QString& sql :
             readStrings(*old, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS "
                                              "NOT NULL ORDER BY rowid"))) {
            fresh->exec(sql);
        }
        fresh->exec(QStringLiteral("COMMIT"));
        if (!integrityOk(*fresh)) {
            throw DaoError(jet::UnrecognizedFormat,
                           QStringLiteral("Unrecognized database format '%1'.").arg(path));
        }
        fresh->close();
        old->close();
    } catch (...) {
        QFile::remove(tmp);
        QFile::remove(tmp + QStringLiteral("-journal"));
        throw;
    }
    // A journal left by the damaged file must not be played into the new one.
    QFile::remove(path + QStringLiteral("-journal"));
    replaceFile(tmp, path);
}

}  // namespace dao
