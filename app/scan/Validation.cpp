#include "app/scan/Validation.h"

#include <QHash>

#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/QueryStrings.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/media/MediaChecks.h"
#include "app/storage/paths/Network.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/dao/Recordset.h"
#include "platform/error/NumberedError.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

const QString kElectronicFiles = QString::fromLatin1(objtype::ElectronicFiles);

struct Entry {
    qint32 objectId = 0;
    qint32 masterId = 0;
    QString filePath;
    QString volName;
    QString label;
    bool versionFlag = false;  // Migrated or Archived other than "No"
};

QString text(const dao::Recordset& rs, int column) { return rs.Field(column).toString(); }

Entry readEntry(const dao::Recordset& rs) {
    // Columns: ObjectID, masterID, ObjectType, ObjectName, ObjectContainer, FilePath, VolName,
    // Label, Migrated, Archived.
    Entry e;
    e.objectId = rs.Field(0).toInt();
    e.masterId = rs.Field(1).toInt();
    e.filePath = text(rs, 5);
    // A blank volume name, as older rows kept an empty one, names no medium.
    e.volName = text(rs, 6).trimmed();
    e.label = text(rs, 7);
    e.versionFlag = text(rs, 8) != QLatin1String("No") || text(rs, 9) != QLatin1String("No");
    return e;
}

const QString kColumns = QStringLiteral(
    "select ObjectID, masterID, ObjectType, ObjectName, ObjectContainer, FilePath, VolName, Label, Migrated, "
    "Archived from Object");

// The items with at least one version in table Migration.
QSet<qint32> itemsWithVersions(const dao::DatabasePtr& db) {
    QSet<qint32> ids;
    const dao::RecordsetPtr rs = OpenQuery(db, QStringLiteral("select DISTINCT ObjectID from Migration"));
    for (; !rs->IsEOF(); rs->MoveNext()) ids.insert(rs->Field(0).toInt());
    return ids;
}

enum class Verdict { Valid, Invalid, MediumDeclined };

class Checker {
public:
    Checker(const dao::DatabasePtr& db, const QString& dbPath)
        : dbPath_(dbPath), versions_(itemsWithVersions(db)) {}

    // The validity rule for an entry whose master is `master`. Off the window's thread, in the
    // door (FileDoor.h): its questions are asked on the window's.
    Verdict check(const Entry& entry, const Entry& master) const {
        const QString stored = master.filePath;
        const StoredPath sp = StoredPathOf(stored);
        const QString named = NamedPlace(dbPath_, sp);
        DoorAt(named);
        QString path = ResolvePath(dbPath_, stored);
        // One kept beside the catalogue that is not found is missing there, on the catalogue's
        // own medium: no other medium is asked for.
        if (path.isEmpty()) path = sp.form == StoredPathForm::Relative ? named : stored;
        if (!FindStoredFile(path).isEmpty()) return Verdict::Valid;
        while (!CheckMediaLabel(path, entry.volName, entry.label, false)) {
            const MsgResult answer =
                MsgBox(path + QStringLiteral(": is inaccessible, load media with VolName:Label - ") +
                           entry.volName + QLatin1Char(':') + entry.label,
                       MsgButtons::RetryCancel);
            if (answer != MsgResult::Retry) return Verdict::MediumDeclined;
            if (!FindStoredFile(path).isEmpty()) return Verdict::Valid;
        }
        if (!FindStoredFile(path).isEmpty()) return Verdict::Valid;
        // A version restores the file only when one is recorded: a flag left behind after the
        // last version went restores nothing.
        if (master.versionFlag && versions_.contains(master.masterId)) return Verdict::Valid;
        return Verdict::Invalid;
    }

private:
    QString dbPath_;
    QSet<qint32> versions_;
};

QString mediumText(const Entry& e) { return e.volName + QLatin1Char(':') + e.label; }

// The catalogue's cabinets, folders and electronic files, read once on the window's thread, then
// walked off it (a copy goes into the door).
class ContainerWalk {
public:
    ContainerWalk(const dao::DatabasePtr& db, const QString& dbPath, bool subFolders)
        : checker_(db, dbPath), subFolders_(subFolders) {
        const dao::RecordsetPtr rs = OpenQuery(
            db,
            kColumns + QStringLiteral(" where ObjectType = 'Electronic Files' or ObjectType = 'Folder' or "
                                      "ObjectType = 'Cabinet'"));
        for (; !rs->IsEOF(); rs->MoveNext()) {
            const QString type = text(*rs, 2);
            const QString name = text(*rs, 3);
            const QString container = text(*rs, 4);
            if (type == QLatin1String(objtype::Cabinet)) {
                cabinets_.append(name + QLatin1Char('\\'));
            } else if (type == QLatin1String(objtype::Folder)) {
                folders_[container.toCaseFolded()].append(container + name + QLatin1Char('\\'));
            } else if (type == kElectronicFiles) {
                const Entry e = readEntry(*rs);
                files_[container.toCaseFolded()].append(e);
                if (e.objectId == e.masterId || !masters_.contains(e.masterId))
                    masters_.insert(e.masterId, e);
            }
        }
    }

    const QStringList& cabinets() const { return cabinets_; }

    void walk(const QString& container, ValidationOutcome& out, PaceKeeper& pace, int depth = 0) {
        if (!pace.check()) return;
        const QString key = container.toCaseFolded();
        for (const Entry& e : files_.value(key)) {
            if (!pace.step()) return;
            const QString medium = mediumText(e);
            if (skipped_.contains(medium)) continue;
            try {
                const Entry master = masters_.value(e.masterId, e);
                switch (checker_.check(e, master)) {
                    case Verdict::Valid:
                        break;
                    case Verdict::Invalid:
                        out.invalid.add(e.masterId);
                        break;
                    case Verdict::MediumDeclined:
                        skipped_.insert(medium);
                        out.skippedMedia.append(medium);
                        break;
                }
            } catch (const NumberedError& err) {
                const MsgResult goOn =
                    MsgBox(QStringLiteral("Error: ") + QString::number(err.number()) + QLatin1Char(':') +
                               err.description() + QStringLiteral(", Continue?"),
                           MsgButtons::OKCancel);
                if (goOn != MsgResult::OK) return;
            }
        }
        // A folder that holds itself through a damaged row must not recurse without end.
        if (!subFolders_ || depth > 256) return;
        for (const QString& folder : folders_.value(key)) {
            if (pace.stopped()) return;
            walk(folder, out, pace, depth + 1);
        }
    }

private:
    Checker checker_;
    bool subFolders_;
    QStringList cabinets_;
    QHash<QString, QStringList> folders_;
    QHash<QString, QList<Entry>> files_;
    QHash<qint32, Entry> masters_;
    QSet<QString> skipped_;
};

// How often the entries checked off the window's thread say they move and ask whether to stop.
constexpr int kEntriesPerTurn = 4;

}  // namespace

ValidationOutcome ValidateContainers(const dao::DatabasePtr& db, const QString& dbPath,
                                     const QString& containerPath, bool includeSubFolders,
                                     const WorkPace& pace) {
    ContainerWalk walk(db, dbPath, includeSubFolders || containerPath.isEmpty());
    // The entries' files and media are checked through the door, each named there as it is reached.
    return PacedThroughDoor(QString(), pace, [walk, containerPath](const WorkPace& inner) mutable {
        ValidationOutcome out;
        PaceKeeper keeper(inner, kEntriesPerTurn);
        if (containerPath.isEmpty()) {
            for (const QString& cabinet : walk.cabinets()) {
                if (keeper.stopped()) break;
                walk.walk(cabinet, out, keeper);
            }
        } else {
            walk.walk(containerPath, out, keeper);
        }
        out.cancelled = keeper.stopped();
        return out;
    });
}

ValidationOutcome ValidateVolume(const dao::DatabasePtr& db, const QString& dbPath, const QString& volName,
                                 const QString& label, const WorkPace& pace) {
    const Checker checker(db, dbPath);
    // A medium without a volume name is recorded with an empty one (a blank or none in older
    // rows): all of them are that medium's entries.
    const QString text =
        kColumns +
        (volName.trimmed().isEmpty()
             ? QStringLiteral(" where (volname is null or trim(volname) = '') and label = [pLabel]")
             : QStringLiteral(" where volname = [pVolName] and label = [pLabel]"));
    const dao::RecordsetPtr rs =
        volName.trimmed().isEmpty()
            ? RunParamQuery(db, QStringLiteral("PARAMETERS [pLabel] string;") + text, {label})
            : RunParamQuery(db, QStringLiteral("PARAMETERS [pVolName] string, [pLabel] string;") + text,
                            {volName, label});
    QList<Entry> entries;
    for (; !rs->IsEOF(); rs->MoveNext()) {
        if (rs->Field(2).toString() != kElectronicFiles) continue;
        const Entry e = readEntry(*rs);
        if (e.objectId == e.masterId) entries.append(e);
    }
    return PacedThroughDoor(QString(), pace, [checker, entries](const WorkPace& inner) {
        ValidationOutcome out;
        PaceKeeper keeper(inner, kEntriesPerTurn);
        for (const Entry& e : entries) {
            if (!keeper.step()) break;
            const Verdict v = checker.check(e, e);
            if (v == Verdict::Invalid) out.invalid.add(e.masterId);
            if (v == Verdict::MediumDeclined) {
                out.skippedMedia.append(mediumText(e));
                out.cancelled = true;
                return out;
            }
        }
        out.cancelled = keeper.stopped();
        return out;
    });
}

QString ValidationSummary(const ValidationOutcome& outcome) {
    QString message =
        outcome.invalid.isEmpty()
            ? QStringLiteral("All files are accessible or are restorable from an archived/migrated version.")
            : QStringLiteral(
                  "Files listed are not present and cannot be restored\r\nProperties Dialog "
                  "can be used to re-associate another file.");
    if (outcome.skippedMedia.isEmpty()) return message;
    if (outcome.invalid.isEmpty())
        message = QStringLiteral("No missing files were found on the media checked.");
    return message + QStringLiteral("\r\nThe files on these media were not checked: ") +
           outcome.skippedMedia.join(QStringLiteral(", ")) + QLatin1Char('.');
}

QList<ListedRow> InvalidRows(const dao::DatabasePtr& db, const QString& dbPath, const QList<qint32>& ids) {
    QList<ListedRow> rows;
    for (qint32 id : ids) {
        const std::optional<ObjectRecord> row = ReadObjectByID(db, id);
        if (!row) continue;
        // Shown where its path names it, with no look on the window's thread: it is missing.
        const QString path = NamedPlace(dbPath, StoredPathOf(row->FilePath));
        rows.append(ListedRow{row->ObjectName, row->ObjectContainer, path, QString(),
                              QStringLiteral("O:") + QString::number(id), id, path});
    }
    return rows;
}

}  // namespace klv
