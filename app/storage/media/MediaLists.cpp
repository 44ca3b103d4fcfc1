#include "app/storage/media/MediaLists.h"

#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Recordset.h"
#include "platform/volumes/Volumes.h"

namespace klv {

namespace {

// Whether any row of rs has a label; rs is back at its first row afterwards.
bool hasLabelledRow(const dao::RecordsetPtr& rs) {
    bool found = false;
    for (; !rs->IsEOF() && !found; rs->MoveNext())
        found = !rs->Field(QStringLiteral("Label")).toString().trimmed().isEmpty();
    if (!rs->IsBOF() || !rs->IsEOF()) rs->MoveFirst();
    return found;
}

}  // namespace

QStringList MediaTables() { return {QStringLiteral("Object"), QStringLiteral("Migration")}; }

QStringList GetMediaLabels(const QString& dbPath, const QString& volName, const QStringList& tables) {
    if (dbPath.isEmpty()) return {};
    const dao::DatabasePtr db = OpenKlvDatabase(dbPath);
    if (!db) return {};
    return GetMediaLabels(db, volName, tables);
}

QStringList GetMediaLabels(const dao::DatabasePtr& db, const QString& volName, const QStringList& tables) {
    QStringList out;
    for (const QString& table : tables) {
        bool pattern = volName.contains(QLatin1Char('*'));
        dao::RecordsetPtr rs = QueryVolNamesAndLabels(db, table, volName, !pattern);
        // Links and memos have no volume name and no label: they name no medium, so only a
        // labelled row of an empty name keeps the list to the media without a volume name.
        if (volName.isEmpty() && !hasLabelledRow(rs)) {
            rs = QueryVolNamesAndLabels(db, table, QStringLiteral("*"), false);
            pattern = true;
        }
        for (; !rs->IsEOF(); rs->MoveNext()) {
            const QString label = rs->Field(QStringLiteral("Label")).toString();
            if (label.isEmpty()) continue;
            // The query ignores case; an exact name keeps its own spelling only.
            if (!pattern && rs->Field(QStringLiteral("VolName")).toString() != volName) continue;
            if (out.contains(label)) continue;
            out << label.trimmed();
        }
    }
    return out;
}

QStringList GetVolumeNames(const QString& dbPath, const QStringList& tables) {
    if (dbPath.isEmpty()) return {};
    const dao::DatabasePtr db = OpenKlvDatabase(dbPath);
    if (!db) return {};
    return GetVolumeNames(db, tables);
}

QStringList GetVolumeNames(const dao::DatabasePtr& db, const QStringList& tables) {
    QStringList out;
    for (const QString& table : tables) {
        dao::RecordsetPtr rs = QueryDistinctVolNames(db, table);
        for (; !rs->IsEOF(); rs->MoveNext()) {
            try {
                const QString name = rs->Field(QStringLiteral("VolName")).toString();
                // An empty name is a medium only where a labelled row carries it.
                if (name.trimmed().isEmpty() &&
                    !hasLabelledRow(QueryVolNamesAndLabels(db, table, name, true)))
                    continue;
                if (!out.contains(name)) out << name.trimmed();
            } catch (const dao::DaoError&) {
                // A row that cannot be read is passed over; the list goes on.
            }
        }
    }
    return out;
}

QList<DriveEntry> TargetDrives() {
    QList<DriveEntry> out;
    const auto all = volumes::Mounted();
    if (!all) return out;
    for (const Volume& v : *all) {
        if (!volumes::IsUserVolume(v)) continue;
        QString text = v.root;
        const QString extra = v.isShare() ? v.shareUrl() : v.name;
        if (!extra.isEmpty()) text += QStringLiteral(" [") + extra + QLatin1Char(']');
        out << DriveEntry{v.root, text};
    }
    return out;
}

}  // namespace klv
