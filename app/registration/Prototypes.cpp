/*
 * Finds the electronic files marked as prototypes, turns one into a new document on disk, and can
 * take that document away again. The list queries share one condition and bind their values as
 * parameters. A copy is written under a temporary name beside its target and then renamed into
 * place, all behind the file door, so the caller's wait can end before the work does. The SeenFile
 * taken after the rename is what DeleteMadeDocument later compares with the disk.
 */
#include "app/registration/Prototypes.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/storage/files/CopyStoredFile.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/files/StoredFileUse.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/files/WatchedRead.h"
#include "platform/dao/Recordset.h"
#include "platform/fso/Fso.h"

namespace klv {

namespace {

// Matches master rows only: a row with ObjectID 7 and MasterID 7 can qualify, one with ObjectID 9
// and MasterID 7 cannot. The text refers to [pObjType], so a query that appends it must declare
// that parameter and bind electronicFiles() to it.
const QString kIsPrototype =
    QStringLiteral("objectid = masterid and objecttype = [pObjType] and arguments = 'Yes'");

QVariant electronicFiles() { return QString::fromLatin1(objtype::ElectronicFiles); }

}  // namespace

std::optional<PrototypeFields> ReadPrototypeFields(const dao::DatabasePtr& db, qint32 prototypeId) {
    const std::optional<ObjectRecord> row = ReadObjectByID(db, prototypeId);
    if (!row) return std::nullopt;
    return PrototypeFields{row->Keywords, row->Description, row->FilePath};
}

bool HasPrototypes(const dao::DatabasePtr& db) {
    return !RunParamQuery(db,
                          QStringLiteral("PARAMETERS [pObjType] string;select masterid from object where ") +
                              kIsPrototype,
                          {electronicFiles()})
                ->IsEOF();
}

QStringList PrototypeTypes(const dao::DatabasePtr& db) {
    dao::RecordsetPtr rs = RunParamQuery(
        db,
        QStringLiteral("PARAMETERS [pObjType] string;select distinct Type from object where ") + kIsPrototype,
        {electronicFiles()});
    QStringList types;
    for (; !rs->IsEOF(); rs->MoveNext()) {
        const QVariant type = rs->Field(0);
        // "distinct" still returns a Null as one of the values, and toString() would turn it into
        // a blank type in the list.
        if (!type.isNull()) types << type.toString();
    }
    return types;
}

QList<Prototype> PrototypesOfType(const dao::DatabasePtr& db, const QString& type) {
    dao::RecordsetPtr rs = RunParamQuery(
        db,
        QStringLiteral(
            "PARAMETERS [pObjType] string, [pType] string;select masterid, objectname, description, "
            "filepath from object where ") +
            kIsPrototype + QStringLiteral(" and type = [pType] order by objectname"),
        {electronicFiles(), type});
    QList<Prototype> out;
    for (; !rs->IsEOF(); rs->MoveNext()) {
        // The braces fill Prototype by position, so the columns of the select and the fields of
        // the struct must keep the same order.
        out << Prototype{rs->Field(0).toInt(), rs->Field(1).toString(), rs->Field(2).toString(),
                         rs->Field(3).toString()};
    }
    return out;
}

namespace {

// The copy itself, off the window's thread (FileDoor.h): the prototype and the new document's
// folder may lie on a disk that does not answer.
QString copyPrototype(const QString& prototypePath, const QString& newPath, QString& key, SeenFile& made) {
    // Looked for before anything is created, so a missing prototype leaves no temporary file to
    // clear up.
    if (FindStoredFile(prototypePath).isEmpty()) return QStringLiteral("The prototype's file was not found.");
    const QFileInfo target(newPath);
    QString temp;
    {
        // The X's become a unique part, so Letter.doc gets a name such as .Letter.doc.a1B2c3. It
        // must lie in the target's own folder, because a rename cannot move a file to another file
        // system.
        QTemporaryFile reserve(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                               QStringLiteral(".XXXXXX"));
        if (!reserve.open())
            return QStringLiteral("Cannot write in the folder of ") + newPath + QStringLiteral(".");
        // The name is settled only once open() has succeeded. Leaving the block removes the
        // reserved file, so the copy starts with nothing under that name.
        temp = reserve.fileName();
    }
    try {
        CopyStoredFile(prototypePath, temp, false, false, key);
    } catch (const std::exception& e) {
        // A copy that threw halfway may have left part of the file behind.
        DeleteFileQuietly(temp);
        const auto* numbered = dynamic_cast<const NumberedError*>(&e);
        return numbered ? numbered->description() : QString::fromUtf8(e.what());
    }
    if (!QFileInfo(temp).isFile()) {
        DeleteFileQuietly(temp);
        return QStringLiteral("The prototype could not be copied.");
    }
    // A copy given up meanwhile (its disk did not answer in time) is not put in place later.
    if (ReadEndAsked()) {
        DeleteFileQuietly(temp);
        return QStringLiteral("The copy was cancelled.");
    }
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(newPath).constData()) != 0) {
        // The reason is read before the clean-up, whose own system calls could overwrite errno.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        DeleteFileQuietly(temp);
        return why;
    }
    made = LookAtFile(newPath);
    return QString();
}

}  // namespace

QString CopyPrototype(const QString& prototypePath, const QString& newPath, QString& key, SeenFile* made) {
    // Everything is captured by value, because the work may outlive a wait that was given up, and
    // with it the caller's variables. The key is changed in the lambda's own copy and travels back
    // in the tuple.
    auto copy = [prototypePath, newPath, key]() mutable {
        SeenFile file;
        const QString why = copyPrototype(prototypePath, newPath, key, file);
        return std::tuple(why, key, file);
    };
    // Not copied: the disk did not answer, or else the user cancelled the wait.
    QString notCopied = QStringLiteral("The copy was cancelled.");
    const auto copied = UnlessNotAnswering([&] { return ThroughDoor(prototypePath, copy); },
                                           [&](const DiskDidNotAnswer& e) { notCopied = e.description(); });
    if (!copied) return notCopied;
    const auto& [failure, typed, file] = *copied;
    // The key is handed back even when the copy failed; it keeps its old value only when the wait
    // ended without a result.
    key = typed;
    if (made) *made = file;
    return failure;
}

void DeleteMadeDocument(const SeenFile& made) {
    if (!made.seen()) return;
    Quietly([&] {
        const dao::DatabasePtr db = OpenCurrentDatabase();
        // Without an open database there is no row to ask about, and the removal goes ahead. A
        // lookup that throws ends the whole block instead, so the file stays.
        if (db && IsStoredFileStillUsed(db, dbstate().CurrentDbPath, made.path)) return;
        RunThroughDoor(made.path, [made] {
            // Only while it is the file made, unwritten since, judged in one step with its removal:
            // the user's work saved into it at that very moment stays.
            if (fso::IsReadOnly(made.path)) return;
            (void)fso::RemoveIfUnchanged(made.path, JudgedAs(made));
        });
    });
}

}  // namespace klv
