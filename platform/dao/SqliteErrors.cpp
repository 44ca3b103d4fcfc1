#include "platform/dao/SqliteErrors.h"

#include <sqlite3.h>

#include "platform/dao/DaoError.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/JetText.h"

namespace dao::detail {

void raiseInvalidPattern() {
    throw DaoError(jet::SyntaxError, QStringLiteral("%1.").arg(QLatin1String(kInvalidPattern)));
}

namespace {
constexpr QLatin1StringView kPatternTooLong("Pattern string too long");
}  // namespace

QString patternTooLongMessage(qint64 bytes) {
    return QStringLiteral("%1: it holds %2 bytes, and a pattern may hold at most %3")
        .arg(kPatternTooLong)
        .arg(bytes)
        .arg(jettext::kMaxLikePatternBytes);
}

QString setTooLongMessage(qint64 bytes) {
    return QStringLiteral("%1: the words searched for together hold %2 bytes, and they may hold at most %3")
        .arg(kPatternTooLong)
        .arg(bytes)
        .arg(jettext::kMaxLikeSetBytes);
}

void raiseSetTooLong(qint64 bytes) {
    throw DaoError(jet::SyntaxError, setTooLongMessage(bytes) + QLatin1Char('.'));
}

void raisePatternTooLong(qint64 bytes) {
    throw DaoError(jet::SyntaxError, patternTooLongMessage(bytes) + QLatin1Char('.'));
}

void raiseTransactionEnded() {
    throw DaoError(jet::TransactionEnded,
                   QStringLiteral("The database engine ended the transaction after an earlier error, and "
                                  "rolled back what it had written. Nothing more is written until the "
                                  "transaction is rolled back."));
}

[[noreturn]] void raiseFor(sqlite3* db, int rc, const QString& path) {
    const int ext = db ? sqlite3_extended_errcode(db) : rc;
    const int primary = ext & 0xFF;
    const QString msg =
        db ? jettext::textFromUtf8(sqlite3_errmsg(db)) : jettext::textFromUtf8(sqlite3_errstr(rc));
    auto after = [&msg](const char* marker) {
        const qsizetype at = msg.indexOf(QLatin1String(marker));
        return at < 0 ? QString() : msg.mid(at + qsizetype(qstrlen(marker))).trimmed();
    };
    switch (primary) {
        case SQLITE_CONSTRAINT:
            if (ext == SQLITE_CONSTRAINT_COMMITHOOK) raiseTransactionEnded();
            if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY) {
                throw DaoError(
                    jet::DuplicateKey,
                    QStringLiteral("The changes you requested to the table were not successful because "
                                   "they would create duplicate values in the index, primary key, or "
                                   "relationship."));
            }
            if (ext == SQLITE_CONSTRAINT_CHECK) {
                const QString name = after("CHECK constraint failed:");
                if (name.startsWith(QLatin1String("size_"))) {
                    throw DaoError(jet::FieldTooSmall,
                                   QStringLiteral("The field is too small to accept the amount of data you "
                                                  "attempted to add. Try inserting or pasting less data."));
                }
                if (name.startsWith(QLatin1String("empty_"))) {
                    throw DaoError(
                        jet::ZeroLengthNotAllowed,
                        QStringLiteral("Field '%1' cannot be a zero-length string.").arg(name.mid(6)));
                }
                if (name.startsWith(QLatin1String("pk_"))) {
                    throw DaoError(jet::NullInIndex,
                                   QStringLiteral("Index or primary key cannot contain a Null value."));
                }
            }
            throw DaoError(jet::ReservedError, msg);
        case SQLITE_READONLY:
            throw DaoError(jet::ReadOnly, QStringLiteral("Cannot update. Database or object is read-only."));
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            throw DaoError(jet::Locked, QStringLiteral("Could not update; currently locked."));
        case SQLITE_FULL:
            throw DaoError(jet::DiskFull, QStringLiteral("Not enough space on disk."));
        case SQLITE_NOMEM:
            throw DaoError(jet::OutOfMemory, QStringLiteral("System resource exceeded."));
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            throw DaoError(jet::UnrecognizedFormat,
                           QStringLiteral("Unrecognized database format '%1'.").arg(path));
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            throw DaoError(jet::CannotOpenFile,
                           QStringLiteral("Cannot open the file '%1'. It is in use or you need permission to "
                                          "read it.")
                               .arg(path));
        case SQLITE_IOERR:
            throw DaoError(jet::DiskOrNetworkError, QStringLiteral("Disk or network error."));
        case SQLITE_INTERRUPT:
            throw DaoError(jet::Cancelled, QStringLiteral("Operation canceled by user."));
        case SQLITE_MISMATCH:
            throw DaoError(jet::TypeMismatch, QStringLiteral("Data type mismatch in criteria expression."));
        default:
            break;
    }
    if (msg == QLatin1String(kInvalidPattern)) raiseInvalidPattern();
    if (msg.startsWith(kPatternTooLong)) throw DaoError(jet::SyntaxError, msg + QLatin1Char('.'));
    if (msg.startsWith(QLatin1String("no such table:"))) {
        throw DaoError(
            jet::TableNotFound,
            QStringLiteral("Cannot find the input table or query '%1'. Make sure it exists and that its "
                           "name is spelled correctly.")
                .arg(after("no such table:")));
    }
    if (msg.startsWith(QLatin1String("no such column:"))) {
        // The engine takes an unknown name for a parameter without a value.
        throw DaoError(jet::TooFewParameters, QStringLiteral("Too few parameters. Expected 1."));
    }
    if (msg.startsWith(QLatin1String("ambiguous column name:"))) {
        throw DaoError(
            jet::AmbiguousField,
            QStringLiteral("The specified field '%1' could refer to more than one table listed in the "
                           "FROM clause of your SQL statement.")
                .arg(after("ambiguous column name:")));
    }
    if (msg.startsWith(QLatin1String("table ")) && msg.endsWith(QLatin1String("already exists"))) {
        throw DaoError(jet::TableExists,
                       QStringLiteral("Table already exists: %1").arg(msg.mid(6).chopped(15)));
    }
    if (msg.startsWith(QLatin1String("index ")) && msg.endsWith(QLatin1String("already exists"))) {
        throw DaoError(jet::IndexExists, QStringLiteral("Index already exists."));
    }
    if (msg.startsWith(QLatin1String("duplicate column name"))) {
        throw DaoError(jet::FieldDefinedTwice, QStringLiteral("Cannot define field more than once."));
    }
    if (msg.contains(QLatin1String("syntax error")) || msg.startsWith(QLatin1String("near ")) ||
        msg.startsWith(QLatin1String("unrecognized token")) ||
        msg.startsWith(QLatin1String("no such function"))) {
        throw DaoError(jet::SyntaxError, QStringLiteral("Syntax error in query expression (%1).").arg(msg));
    }
    throw DaoError(jet::ReservedError, msg);
}

}  // namespace dao::detail
