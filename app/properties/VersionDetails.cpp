/*
 * Reads an item's Migration rows and derives from them the sorted version lists, the flags for the
 * item's own row, and the details of one version. The flags are built on the lists and rely on
 * their order, since the last name is taken as the latest version. Nothing is written here.
 */
#include "app/properties/VersionDetails.h"

#include <algorithm>

#include "app/database/QueryStrings.h"
#include "app/database/settings/LocaleObj.h"
#include "platform/dao/Recordset.h"

namespace klv {

namespace {

// The number a version name ends in ("Ver10" gives 10); nothing when it ends in none.
std::optional<qint64> versionNumber(const QString& name) {
    // Walks back from the end over the digits; for "Ver10" it stops at 3, and the text from there
    // on is "10".
    qsizetype digits = name.size();
    while (digits > 0 && name.at(digits - 1).isDigit()) --digits;
    if (digits == name.size()) return std::nullopt;
    bool ok = false;
    const qint64 n = name.mid(digits).toLongLong(&ok);
    // A number too large for 64 bits fails to convert and is treated as no number.
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

QString text(const dao::RecordsetPtr& rs, const char* field) {
    const QVariant v = rs->Field(QLatin1String(field));
    return v.isNull() ? QString() : v.toString();
}

}  // namespace

void SortVersionNames(QStringList& names) {
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const auto na = versionNumber(a);
        const auto nb = versionNumber(b);
        // Equal numbers, or two names without one, fall through to the text comparison. "Draft",
        // "Ver10", "Ver2" end up as "Ver2", "Ver10", "Draft".
        if (na && nb && *na != *nb) return *na < *nb;
        if (na.has_value() != nb.has_value()) return na.has_value();
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
}

VersionLists ReadVersionLists(const dao::DatabasePtr& db, qint32 masterId) {
    VersionLists lists;
    const dao::RecordsetPtr rs = QueryMigrationByObjectID(db, masterId);
    for (; !rs->IsEOF(); rs->MoveNext()) {
        const QString type = text(rs, "Type");
        const QString version = text(rs, "Version");
        // Rows of any other type go into neither list, so they affect no flag.
        if (type == QLatin1String("A"))
            lists.archived << version;
        else if (type == QLatin1String("M"))
            lists.migrated << version;
    }
    SortVersionNames(lists.archived);
    SortVersionNames(lists.migrated);
    return lists;
}

VersionFlags ReadVersionFlags(const dao::DatabasePtr& db, qint32 masterId) {
    const VersionLists lists = ReadVersionLists(db, masterId);
    // "Ver3" gives "3".
    const auto flag = [](const QStringList& names, const char* letter) {
        // Cuts the three letters of "Ver" off the last name: "Ver2" and "Ver10" under "M-" give
        // "M-10".
        return names.isEmpty() ? QStringLiteral("No") : QLatin1String(letter) + names.last().mid(3);
    };
    VersionFlags flags;
    if (!lists.migrated.isEmpty()) flags.statusBits |= statusbit::Migrated;
    if (!lists.archived.isEmpty()) flags.statusBits |= statusbit::Archived;
    flags.migrated = flag(lists.migrated, "M-");
    flags.archived = flag(lists.archived, "A-");
    return flags;
}

std::optional<VersionDetails> ReadVersionDetails(const dao::DatabasePtr& db, qint32 masterId,
                                                 const QString& type, const QString& version) {
    // An incomplete key is turned away before the database is queried.
    if (type.isEmpty() || version.isEmpty() || masterId == 0) return std::nullopt;
    const dao::RecordsetPtr rs = QueryMigrationVersions(db, masterId, type, version, QString());
    if (rs->IsEOF()) return std::nullopt;
    VersionDetails d;
    d.version = version;
    d.type = type;
    const QVariant when = rs->Field(QStringLiteral("ArchMigDate"));
    // A Null date is shown as empty text instead of being formatted.
    d.date = when.isNull() ? QString() : FormatGeneralDate(when.toDateTime());
    d.volName = text(rs, "VolName");
    d.storeType = text(rs, "StoreType");
    d.label = text(rs, "Label");
    d.comment = text(rs, "Comment");
    return d;
}

}  // namespace klv
