#include "app/scan/Validation.h"

#include <QHash>

#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/QueryStrings.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/media/MediaChecks.h"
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
    e.volName = text(rs, 6);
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

    // The validity rule for an entry whose master is `master`.
    Verdict check(const Entry& entry, const Entry& master) const {
        const QString stored = master.filePath;
        QString path = ResolvePath(dbPath_, stored);
        if (path.isEmpty()) path = stored;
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

class ContainerWalk {
public:
    ContainerWalk(const dao::DatabasePtr& db, const QString& dbPath, bool subFolders, ValidationOutcome& out,
                  PaceKeeper& pace)
        : checker_(db, dbPath), subFolders_(subFolders), out_(out), pace_(pace) {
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

    void walk(const QString& container, int depth = 0) {
        if (!pace_.check()) return;
        const QString key = container.toCaseFolded();
        for (const Entry& e : files_.value(key)) {
            if (!pace_.step()) return;
            const QString medium = mediumText(e);
            if (skipped_.contains(medium)) continue;
            try {
                const Entry master = masters_.value(e.masterId, e);
                switch (checker_.check(e, master)) {
                    case Verdict::Valid:
                        break;
                    case Verdict::Invalid:
                        out_.invalid.add(e.masterId);
                        break;
                    case Verdict::MediumDeclined:
                        skipped_.insert(medium);
                        out_.skippedMedia.append(medium);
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
            if (pace_.stopped()) return;
            walk(folder, depth + 1);
        }
    }

private:
    Checker checker_;
    bool subFolders_;
    ValidationOutcome& out_;
    PaceKeeper& pace_;
    QStringList cabinets_;
    QHash<QString, QStringList> folders_;
    QHash<QString, QList<Entry>> files_;
    QHash<qint32, Entry> masters_;
    QSet<QString> skipped_;
};

}  // namespace

ValidationOutcome ValidateContainers(const dao::DatabasePtr& db, const QString& dbPath,
                                     const QString& containerPath, bool includeSubFolders,
                                     const WorkPace& pace) {
    ValidationOutcome out;
    PaceKeeper keeper(pace, 64);
    ContainerWalk walk(db, dbPath, includeSubFolders || containerPath.isEmpty(), out, keeper);
    if (containerPath.isEmpty()) {
        for (const QString& cabinet : walk.cabinets()) {
            if (keeper.stopped()) break;
            walk.walk(cabinet);
        }
    } else {
        walk.walk(containerPath);
    }
    out.cancelled = keeper.stopped();
    return out;
}

ValidationOutcome ValidateVolume(const dao::DatabasePtr& db, const QString& dbPath, const QString& volName,
                                 const QString& label, const WorkPace& pace) {
    ValidationOutcome out;
    PaceKeeper keeper(pace, 64);
    const Checker checker(db, dbPath);
    const QString text = QStringLiteral(
        "PARAMETERS [pVolName] string, [pLabel] string;select ObjectID, masterID, ObjectType, "
        "ObjectName, ObjectContainer, FilePath, VolName, Label, Migrated, Archived from Object "
        "where volname = [pVolName] and label = [pLabel]");
    const dao::RecordsetPtr rs =
        RunParamQuery(db, text, {volName.isEmpty() ? QStringLiteral(" ") : volName, label});
    for (; !rs->IsEOF(); rs->MoveNext()) {
        if (!keeper.step()) break;
        if (rs->Field(2).toString() != kElectronicFiles) continue;
        const Entry e = readEntry(*rs);
        if (e.objectId != e.masterId) continue;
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
        const QString path = ResolvePath(dbPath, row->FilePath);
        rows.append(ListedRow{row->ObjectName, row->ObjectContainer, path, QString(),
                              QStringLiteral("O:") + QString::number(id), id, path});
    }
    return rows;
}

}  // namespace klv
