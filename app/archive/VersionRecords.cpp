/*
 * Numbers the versions of an object's Migration rows and records an archive or migration run in
 * the database. A version is filed under the object's master, and its number is turned into a
 * short mark such as "A-3" or "M-3" that goes onto the Object rows. VersionFitError checks values
 * against column widths without touching the database, while RecordArchMigVersion does its
 * reading, numbering and updating inside one write transaction. Within it the Migration row is
 * written first, then the job's Object row, and last the other rows of the same master, which copy
 * their values from the job's row.
 */
#include "app/archive/VersionRecords.h"

#include "app/common/WriteTransaction.h"
#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/QueryStrings.h"
#include "platform/clock/Clock.h"
#include "platform/dao/Recordset.h"
#include "platform/error/NumberedError.h"

namespace klv {

namespace {

QString kindOf(bool isArchive) { return isArchive ? QStringLiteral("A") : QStringLiteral("M"); }

// A Null field and an empty one both come back as an empty string, so callers need only test
// isEmpty.
QString fieldText(const dao::RecordsetPtr& rs, const QString& field) {
    const QVariant v = rs->Field(field);
    return v.isNull() ? QString() : v.toString();
}

// What a version needs of its item's row.
struct ItemRow {
    // 0 stands for an object that is its own master; RecordArchMigVersion then files the version
    // under the object's own ID.
    qint32 masterID = 0;
    // Kept apart from a status of 0, because an Object row with a Null Status gets neither the bit
    // nor the mark.
    bool statusIsNull = true;
    int status = 0;
};

// The row is emplaced only when the query delivers one, so nullopt means there is no object with
// this ID.
std::optional<ItemRow> readItemRow(const dao::DatabasePtr& db, qint32 objectId) {
    std::optional<ItemRow> row;
    ReadComposed(
        db,
        {QStringLiteral("PARAMETERS [pId] Long;select masterID, Status from Object where ObjectID = [pId]"),
         {{QStringLiteral("pId"), objectId}}},
        [&](const dao::RowValues& v) {
            row.emplace();
            row->masterID = v.Int(0);
            row->statusIsNull = v.IsNull(1);
            row->status = v.Int(1);
        });
    return row;
}

}  // namespace

// The prefix is case-sensitive and the rest must be a whole number of 0 or more: "Ver12" gives 12,
// while "Ver", "ver12", "Ver1a" and "Ver-1" give nullopt.
std::optional<int> VersionNumber(const QString& version) {
    if (!version.startsWith(QLatin1String("Ver"))) return std::nullopt;
    bool ok = false;
    const int n = version.mid(3).toInt(&ok);
    if (!ok || n < 0) return std::nullopt;
    return n;
}

// Takes the largest number in use, compared as numbers so that Ver10 outranks Ver9, and adds one.
// Gaps are not refilled: Ver1 and Ver3 give Ver4. Names that VersionNumber cannot read count as 0,
// and with no versions at all the result is Ver1. The number stays free only while no one else can
// insert, so call it inside the transaction that writes the row.
QString NextVersion(const dao::DatabasePtr& db, qint32 masterId, const QString& kind) {
    int largest = 0;
    for (dao::RecordsetPtr rs = QueryMigrationVersions(db, masterId, kind, QString(), QString());
         !rs->IsEOF(); rs->MoveNext())
        largest = std::max(largest, VersionNumber(fieldText(rs, QStringLiteral("Version"))).value_or(0));
    return QStringLiteral("Ver") + QString::number(largest + 1);
}

// Returns the message for the first column that does not fit, in the order of the list, or an
// empty string when all fit. UniqueName may be empty for an archive only, whose row stores Null
// there.
QString VersionFitError(const VersionValues& v) {
    struct Column {
        const char* name;
        QString value;
        int width;
        bool mayBeEmpty;
    };
    // The mark is tested like a column of width 4, so numbers up to 99 fit: "A-99" has 4
    // characters, "A-100" has 5. A version without a readable number is tested as 0.
    const int number = VersionNumber(v.version).value_or(0);
    const QString mark =
        (v.isArchive ? QStringLiteral("A-") : QStringLiteral("M-")) + QString::number(number);
    const QList<Column> columns = {
        {"Source", v.source, 255, false},
        {"Destination", v.destination, 255, false},
        {"UniqueName", v.uniqueName, 50, v.isArchive},
        {"Label", v.label, 100, true},
        {"VolName", v.volName, 50, true},
        {"Storetype", v.storeType, 50, false},
        {v.isArchive ? "Archived" : "Migrated", mark, 4, false},
    };
    for (const Column& c : columns) {
        if (c.value.isEmpty() && !c.mayBeEmpty)
            return QString::fromLatin1(c.name) + QStringLiteral(" cannot be empty");
        if (c.value.size() > c.width)
            return QString::fromLatin1(c.name) + QStringLiteral(" holds %1 characters: ").arg(c.width) +
                   c.value;
    }
    return QString();
}

// Returns false when nothing was recorded: an unlogged new archive version, an object without a
// row, or a version to replace that does not exist. On success item.Version holds the version
// written.
bool RecordArchMigVersion(const dao::DatabasePtr& db, bool isArchive, const QString& comment,
                          ArchMigItem& item, const VersionValues& values, bool compressed,
                          bool logNewVersions) {
    item.IsArchive = isArchive;
    // Only new archive versions can go unlogged; migrations and replacements are recorded whatever
    // logNewVersions says.
    if (!item.Replace && isArchive && !logNewVersions) return false;
    return InWriteTransaction(db, [&]() -> bool {
        // The row as it is now, inside the transaction.
        const std::optional<ItemRow> row = readItemRow(db, item.ObjectID);
        if (!row) return false;
        // Versions belong to the master: object 12 with masterID 7 is numbered among the versions
        // of 7.
        const qint32 master = row->masterID != 0 ? row->masterID : item.ObjectID;
        const QString kind = kindOf(isArchive);

        if (item.Replace) {
            const dao::RecordsetPtr version =
                QueryMigrationVersions(db, master, kind, item.Version, QString());
            if (version->IsEOF()) return false;
            // The row as it is spelt, for the update below.
            const QString stored = fieldText(version, QStringLiteral("Version"));
            item.Version = stored.isEmpty() ? values.version : stored;
        } else {
            // Numbered inside the transaction: a second run cannot take the same number.
            item.Version = NextVersion(db, master, kind);
        }
        const int number = VersionNumber(item.Version).value_or(0);
        const QString mark =
            (isArchive ? QStringLiteral("A-") : QStringLiteral("M-")) + QString::number(number);
        // Thrown before the first write of this transaction, so a number above 99 leaves no
        // half-recorded version.
        if (mark.size() > 4)
            throw NumberedError(
                3163, QStringLiteral("The field is too small to accept the amount of data: ") + mark);
        // A Null status counts as 0 here, for the Migration row only. The object's other bits are
        // kept, and Compressed is set or cleared to describe this copy.
        int status =
            (row->statusIsNull ? 0 : row->status) | (isArchive ? statusbit::Archived : statusbit::Migrated);
        status = compressed ? status | statusbit::Compressed : status & ~statusbit::Compressed;

        // Statements the engine keeps prepared, so a run's many versions cost one preparation each.
        QList<std::pair<QString, QVariant>> bound = {
            {QStringLiteral("pMaster"), master},
            {QStringLiteral("pType"), kind},
            {QStringLiteral("pVersion"), item.Version},
            {QStringLiteral("pSource"), values.source},
            {QStringLiteral("pDate"), QDateTime(Clock::today(), QTime(0, 0))},
            {QStringLiteral("pStatus"), status},
            {QStringLiteral("pLabel"), values.label},
            {QStringLiteral("pVolName"), values.volName},
            {QStringLiteral("pStoretype"), values.storeType},
            {QStringLiteral("pComment"), comment},
        };
        // Left without its closing semicolon, so that the insert can declare two more parameters
        // before its statement starts.
        const QString head = QStringLiteral(
            "PARAMETERS [pMaster] Long, [pType] string, [pVersion] string, [pSource] string, [pDate] Date, "
            "[pStatus] Long, [pLabel] string, [pVolName] string, [pStoretype] string, [pComment] string");
        // A replaced version keeps its Destination and UniqueName; only the other details are
        // renewed.
        if (item.Replace) {
            ExecuteComposed(
                db, {head + QStringLiteral(";UPDATE Migration SET Source = [pSource], ArchMigDate = "
                                           "[pDate], Status = [pStatus], Label = [pLabel], VolName = "
                                           "[pVolName], Storetype = [pStoretype], Comment = [pComment] "
                                           "WHERE ObjectID = [pMaster] AND Type = [pType] AND "
                                           "Version = [pVersion]"),
                     bound});
        } else {
            bound.append({QStringLiteral("pDestination"), values.destination});
            bound.append(
                {QStringLiteral("pUniqueName"), isArchive ? QVariant() : QVariant(values.uniqueName)});
            ExecuteComposed(
                db,
                {head + QStringLiteral(", [pDestination] string, [pUniqueName] string;INSERT INTO Migration "
                                       "(ObjectID, Version, Destination, UniqueName, Type, Source, "
                                       "ArchMigDate, Status, Label, VolName, Storetype, Comment) VALUES "
                                       "([pMaster], [pVersion], [pDestination], [pUniqueName], [pType], "
                                       "[pSource], [pDate], [pStatus], [pLabel], [pVolName], [pStoretype], "
                                       "[pComment])"),
                 bound});
        }

        // The job's row and every other row of its master carry the same marks. A row whose
        // Status is Null gets none; the others still take its values.
        const QString markColumn = isArchive ? QStringLiteral("Archived") : QStringLiteral("Migrated");
        if (!row->statusIsNull)
            ExecuteComposed(
                db, {QStringLiteral("PARAMETERS [pId] Long, [pBit] Long, [pMark] string;UPDATE Object "
                                    "SET Status = Status | [pBit], ") +
                         markColumn + QStringLiteral(" = [pMark] WHERE ObjectID = [pId]"),
                     {{QStringLiteral("pId"), item.ObjectID},
                      {QStringLiteral("pBit"), isArchive ? statusbit::Archived : statusbit::Migrated},
                      {QStringLiteral("pMark"), mark}}});
        // Must run after the update above, since it reads the job's row back to pass on the new
        // bit and mark. The other rows' own Status, Restored, Migrated and Archived are
        // overwritten, with Null too where the job's row has it.
        ExecuteComposed(
            db, {QStringLiteral("PARAMETERS [pId] Long, [pMaster] Long;UPDATE Object SET "
                                "Status = (SELECT m.Status FROM Object AS m WHERE m.ObjectID = [pId]), "
                                "Restored = (SELECT m.Restored FROM Object AS m WHERE m.ObjectID = "
                                "[pId]), Migrated = (SELECT m.Migrated FROM Object AS m WHERE "
                                "m.ObjectID = [pId]), Archived = (SELECT m.Archived FROM Object AS m "
                                "WHERE m.ObjectID = [pId]) WHERE masterid = [pMaster] AND ObjectID <> "
                                "[pId]"),
                 {{QStringLiteral("pId"), item.ObjectID}, {QStringLiteral("pMaster"), master}}});
        return true;
    });
}

}  // namespace klv
