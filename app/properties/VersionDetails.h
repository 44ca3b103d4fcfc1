// The "Status" page of the Properties dialog as logic: an item's archived and migrated versions
// (its Migration rows) and the fields of the one shown.
#pragma once

// Version names are "Ver" and a number; lists order them by that number, so "Ver2" comes
// before "Ver10". Engine errors go to the callers.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/dao/DaoTypes.h"

#include "app/database/ObjectTypes.h"

namespace klv {

struct VersionLists {
    QStringList archived;  // Type "A"
    QStringList migrated;  // Type "M"
};

// Version names in the order of their numbers; names without a number after the letters come
// after those with one, in text order.
void SortVersionNames(QStringList& names);

// The versions of the master row masterId, each list in version order.
VersionLists ReadVersionLists(const dao::DatabasePtr& db, qint32 masterId);

// What the page shows of one version.
struct VersionDetails {
    QString version;
    QString type;  // "A" or "M"
    QString date;  // ArchMigDate as the locale's general date
    QString volName;
    QString storeType;
    QString label;
    QString comment;
};

// The Migration row (masterId, type, version); nothing when there is none or the version or
// type is empty.
std::optional<VersionDetails> ReadVersionDetails(const dao::DatabasePtr& db, qint32 masterId,
                                                 const QString& type, const QString& version);

// What an item's row says of its versions: the Status bits statusbit::Migrated and
// statusbit::Archived, and the Migrated and Archived texts, "No" or the kind's letter, "-" and the
// number of its latest version ("A-3" for "Ver3").
struct VersionFlags {
    int statusBits = 0;
    QString migrated;
    QString archived;
};

// The flags the master row masterId's Migration rows call for.
VersionFlags ReadVersionFlags(const dao::DatabasePtr& db, qint32 masterId);

}  // namespace klv
