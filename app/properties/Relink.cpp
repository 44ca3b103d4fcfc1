/*
 * Points an item's rows at another file and hands back what was written. Control runs from cheap
 * checks to costly ones: database and read-only state, the chosen file itself, a clash with
 * another item, the item's existence, and only then the identity of the medium, which may need the
 * user. The rows are then rewritten in one transaction, with version flags worked out afresh from
 * the item's versions. Each early return sets its own outcome, and the change is announced only
 * after the transaction has returned with at least one row rewritten.
 */
#include "app/properties/Relink.h"

#include <QDir>
#include <QFileInfo>

#include "app/common/CurrentDatabase.h"
#include "app/common/FileIdentity.h"
#include "app/common/HandlerGuard.h"
#include "app/common/WriteTransaction.h"
#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/properties/VersionDetails.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/layers/CEInterface.h"
#include "app/storage/media/VolNameAndLabel.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/clock/Clock.h"
#include "platform/dao/Recordset.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

// True when a row outside the item holds one of the stored forms of the path.
bool heldByAnother(const dao::DatabasePtr& db, const QString& dbPath, const QString& plain, qint32 masterId) {
    // The query matches one stored form at a time, so both are built and looked up; a row recorded
    // in the other form would otherwise be missed.
    for (const bool folderRelative : {false, true}) {
        QString path = plain;
        const QString stored = MakeStoredPath(dbPath, path, folderRelative);
        if (stored.isEmpty()) continue;
        const dao::RecordsetPtr rs = QueryObjectsByFilePath(db, stored, QString());
        for (; !rs->IsEOF(); rs->MoveNext()) {
            // Rows are compared by masterID, so the item's own master and reference rows do not
            // count and it may be linked again to the file it has. For item 12, rows with masterID
            // 12 pass and one with 15 gives true.
            if (rs->Field(QStringLiteral("masterID")).toInt() != masterId) return true;
        }
    }
    return false;
}

// The identity of the medium the path lies on: read from its label file, or asked for and then
// written into one. Nothing when the user gave up.
std::optional<MediumIdentity> identityOf(const QString& path, const MediumQuestion& askMedium,
                                         QObject* owner) {
    VolNameAndLabel medium;
    medium.InitializeKLVLabel(path);
    // Either of the two names is enough to count the medium as identified, and then the user is
    // not asked.
    if (!medium.VolumeName.isEmpty() || !medium.MediaLabel.isEmpty()) {
        const std::optional<Volume> drive = DriveOf(path);
        // The name taken from the drive wins over the one in the label file; the media label comes
        // from the label file in both cases.
        return MediumIdentity{drive ? MediumVolumeName(*drive) : medium.VolumeName, medium.MediaLabel};
    }
    // Leaves only with a label that is more than blanks, or with the user declining to retry.
    for (;;) {
        const std::optional<MediumIdentity> given = askMedium ? askMedium(path) : std::nullopt;
        // A missing callback counts as no answer and leads to the retry question. A volume name
        // without a label is not enough.
        if (given && !given->label.trimmed().isEmpty()) {
            medium.SetKlvVolAndlabel(path, given->volumeName.trimmed(), given->label.trimmed(), false);
            if (medium.LabelWriteFailed) TellLabelNotWritten(path, owner);
            // The names are read back from the object that wrote them, not from the answer. A
            // label file that could not be written is told, but does not stop the re-link.
            return MediumIdentity{medium.VolumeName, medium.MediaLabel};
        }
        if (MsgBox(QStringLiteral("No volume information specified, retry?"), MsgButtons::OKCancel,
                   MsgIcon::None, QString(), owner) != MsgResult::OK)
            return std::nullopt;
    }
}

}  // namespace

RelinkResult RelinkDocument(qint32 masterId, const QString& chosen, const MediumQuestion& askMedium,
                            QObject* owner) {
    RelinkResult result;
    const QString dbPath = dbstate().CurrentDbPath;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) {
        result.outcome = RelinkOutcome::NoDatabase;
        return result;
    }
    // Tested before the file is looked at, so a read-only database leads to no question and no
    // label file.
    if (dbstate().DbReadOnly) {
        result.outcome = RelinkOutcome::ReadOnly;
        return result;
    }
    try {
        const QFileInfo file(QDir::cleanPath(chosen));
        // The plain path, under which the entry finds the file in whichever stored form it is.
        QString plain = CEInterface().CEGetFileName(file.filePath());
        const QString plainName = CEInterface().CEGetFileName(file.fileName());
        // The chosen file looked at in one call through the door: its medium may not answer.
        struct Look {
            bool usable = false;
            FileDetails details;
        };
        // The lambda holds copies of the path and name and returns a Look of its own, so it shares
        // no local variable with this function.
        const Look look = ThroughDoor(file.filePath(), [path = file.filePath(), plainName] {
            Look l;
            const QFileInfo info(path);
            // The open catalogue is never an item's document: deleting that item would take it.
            l.usable = info.isFile() && !plainName.isEmpty() && !IsCatalogueFile(path);
            if (l.usable) FileDetailsOf(l.details, info, GetFileTypeName(path));
            return l;
        });
        if (!look.usable) {
            MsgBox(file.filePath() + QStringLiteral(" is no document that can be registered."),
                   MsgButtons::OK, MsgIcon::Exclamation, QString(), owner);
            result.outcome = RelinkOutcome::NoFile;
            return result;
        }
        // Comes before the medium is identified, so that a refused file does not get a label file
        // written for it.
        if (heldByAnother(db, dbPath, plain, masterId)) {
            ShowAlreadyRegistered({file.fileName()}, owner);
            result.outcome = RelinkOutcome::AlreadyRegistered;
            return result;
        }
        if (!ReadObjectByID(db, masterId)) {
            result.outcome = RelinkOutcome::Gone;
            return result;
        }
        // Kept behind all the checks because it can prompt and can write a label file, which the
        // transaction below does not cover.
        const std::optional<MediumIdentity> identity = identityOf(plain, askMedium, owner);
        if (!identity) {
            result.outcome = RelinkOutcome::NoVolumeInfo;
            return result;
        }
        result.volName = identity->volumeName;
        result.label = identity->label;
        result.file = look.details;
        // Must follow the copy of the details, which would otherwise overwrite the plain name with
        // the one read from the file.
        result.file.Name = plainName;
        result.storedPath = MakeStoredPath(dbPath, plain, false);
        result.file.OriginalPath = plain;

        // Taken once, so that all rows of the item carry the same moment in their three date
        // columns.
        const QDateTime now = Clock::nowToTheSecond();
        InWriteTransaction(db, [&] {
            // Emptied at the start, so that ids from an earlier run of this body could not be
            // listed twice.
            result.rows.clear();
            const VersionFlags flags = ReadVersionFlags(db, masterId);
            const dao::RecordsetPtr rs = QueryObjectsByMasterID(db, masterId);
            for (; !rs->IsEOF(); rs->MoveNext()) {
                const qint32 id = rs->Field(QStringLiteral("ObjectID")).toInt();
                rs->Edit();
                rs->SetField(QStringLiteral("ObjectName"), result.file.Name);
                rs->SetField(QStringLiteral("FilePath"), result.storedPath);
                rs->SetField(QStringLiteral("RegisteredOn"), now);
                rs->SetField(QStringLiteral("Modified"), now);
                rs->SetField(QStringLiteral("LastAccessed"), now);
                rs->SetField(QStringLiteral("ObjDate1"), result.file.DateLastModified);
                // Status is replaced, not merged: bits other than Registered and the two version
                // bits are dropped. An item whose only version is archived "Ver3" gets Registered
                // and Archived, with "A-3" in Archived and "No" in Migrated.
                rs->SetField(QStringLiteral("Status"), statusbit::Registered | flags.statusBits);
                rs->SetField(QStringLiteral("Arguments"), QString(QLatin1String("")));
                rs->SetField(QStringLiteral("Migrated"), flags.migrated);
                rs->SetField(QStringLiteral("Archived"), flags.archived);
                rs->SetField(QStringLiteral("Restored"), QStringLiteral("No"));
                rs->SetField(QStringLiteral("Published"), QStringLiteral("No"));
                rs->SetField(QStringLiteral("VolName"), result.volName);
                rs->SetField(QStringLiteral("Label"), result.label);
                rs->Update();
                // Puts the master first whatever order the rows come in: with master 7, rows read
                // as 9, 7, 12 are listed as 7, 9, 12.
                if (id == masterId)
                    result.rows.prepend(id);
                else
                    result.rows << id;
            }
        });
    } catch (...) {
        ReportCurrentException(QStringLiteral("RelinkDocument"));
        // The result may already carry the file, path and row ids here, so a caller has to go by
        // the outcome before using them.
        result.outcome = RelinkOutcome::Failed;
        return result;
    }
    // The item was there when checked above, but its rows can vanish while the user is being asked
    // about the medium.
    if (result.rows.isEmpty()) {
        result.outcome = RelinkOutcome::Gone;
        return result;
    }
    result.outcome = RelinkOutcome::Relinked;
    AnnounceObjects(result.rows, ItemChange::Changed);
    return result;
}

}  // namespace klv
