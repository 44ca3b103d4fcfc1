/*
 * Moves a medium to a new label and volume name in two places: its database rows first, then the
 * label file at its root. RelabelMedium runs the whole path. It has the medium mounted, reads the
 * label file for a second label to replace, settles which volume name will stand, and hands the
 * rows to RelabelRecords; the label file is written only after those rows are committed.
 * ReadRecordedLabel and RecordedSamplePath come before this, giving a window the recorded name and
 * the sample path the relabel starts from.
 */
#include "app/storage/media/RelabelMedia.h"

#include <QList>

#include "app/common/BusyPointer.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/WriteTransaction.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/storage/media/MediaChecks.h"
#include "app/storage/media/VolNameAndLabel.h"
#include "app/storage/paths/Network.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/dao/Recordset.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

// The tables that record media, with the column that holds each row's file.
struct MediaTable {
    // Both names are constants of this file, which is why they may be joined into query text while
    // labels are always bound.
    QLatin1StringView name;
    QLatin1StringView fileColumn;
};
// The order carries meaning: ReadRecordedLabel prefers a hit in the first entry, and
// objectIdsLabelled takes entry 0 as the table that has ObjectID.
constexpr MediaTable kTables[] = {{QLatin1StringView("Object"), QLatin1StringView("FilePath")},
                                  {QLatin1StringView("Migration"), QLatin1StringView("Destination")}};

// The head must end in a space and a tail must start with one. With the head "select Top 1 Label
// from " and table Object the text becomes "PARAMETERS [pLabel] string;select Top 1 Label from
// Object where Label = [pLabel]".
ComposedQuery byLabel(const QString& head, const MediaTable& table, const QString& tail,
                      const QString& label) {
    return {QStringLiteral("PARAMETERS [pLabel] string;") + head + QString(table.name) +
                QStringLiteral(" where Label = [pLabel]") + tail,
            {{QStringLiteral("pLabel"), label}}};
}

bool anyRowLabelled(const dao::DatabasePtr& db, const QString& label) {
    for (const MediaTable& t : kTables) {
        if (!RunComposed(db, byLabel(QStringLiteral("select Top 1 Label from "), t, QString(), label))
                 ->IsEOF())
            return true;
    }
    return false;
}

// Call this before relabelRows for the same label; once the rows are rewritten, the old label no
// longer finds them.
QList<qint32> objectIdsLabelled(const dao::DatabasePtr& db, const QString& label) {
    QList<qint32> ids;
    dao::RecordsetPtr rs =
        RunComposed(db, byLabel(QStringLiteral("select ObjectID from "), kTables[0], QString(), label));
    for (; !rs->IsEOF(); rs->MoveNext()) ids << rs->Field(QStringLiteral("ObjectID")).toInt();
    return ids;
}

// Runs one update per table, so it needs the caller's transaction to keep Object and Migration in
// step.
void relabelRows(const dao::DatabasePtr& db, const QString& label, const QString& newLabel,
                 const QString& newVolName) {
    for (const MediaTable& t : kTables) {
        ExecuteComposed(db,
                        {QStringLiteral("PARAMETERS [pNewLabel] string, [pVolName] string, [pLabel] string;"
                                        "update ") +
                             QString(t.name) +
                             QStringLiteral(" set Label = [pNewLabel], VolName = [pVolName] where Label = "
                                            "[pLabel]"),
                         {{QStringLiteral("pNewLabel"), newLabel},
                          {QStringLiteral("pVolName"), newVolName},
                          {QStringLiteral("pLabel"), label}}});
    }
}

}  // namespace

std::optional<RecordedLabel> ReadRecordedLabel(const QString& label) {
    const QString dbPath = dbstate().CurrentDbPath;
    const dao::DatabasePtr db = OpenKlvDatabase(dbPath);
    if (!db) return std::nullopt;
    for (const MediaTable& t : kTables) {
        // The alias lets both tables be read through the one field name FilePath, whatever their
        // own column is called.
        dao::RecordsetPtr rs =
            RunComposed(db, byLabel(QStringLiteral("select Top 1 VolName, ") + QString(t.fileColumn) +
                                        QStringLiteral(" as FilePath from "),
                                    t, QString(), label));
        if (rs->IsEOF()) continue;
        RecordedLabel found;
        found.volName = rs->Field(QStringLiteral("VolName")).toString();
        found.stored = rs->Field(QStringLiteral("FilePath")).toString();
        // A relative path is resolved by looking beside the catalogue: not here, on the window's thread.
        const StoredPath stored = StoredPathOf(found.stored);
        found.samplePath = stored.form == StoredPathForm::Relative ? NamedPlace(dbPath, stored)
                                                                   : ResolvePath(dbPath, stored);
        return found;
    }
    return std::nullopt;
}

// A path that is not relative was already resolved by ReadRecordedLabel, so it is returned without
// another look.
QString RecordedSamplePath(const QString& dbPath, const RecordedLabel& recorded) {
    const StoredPath stored = StoredPathOf(recorded.stored);
    return stored.form == StoredPathForm::Relative ? ResolvePath(dbPath, stored) : recorded.samplePath;
}

bool RelabelRecords(const QString& oldLabel, const QString& fileLabel, const QString& newLabel,
                    const QString& newVolName, const QString& recordedVolName) {
    dao::DatabasePtr db;
    try {
        // A database that throws on opening and one that comes back null end the same way: false,
        // before any message is shown.
        db = OpenCurrentDatabase();
    } catch (...) {
        return false;
    }
    if (!db) return false;
    if (newLabel.isEmpty()) {
        MsgBox(QStringLiteral("New Volume Label is blank, specify a volume label."));
        return false;
    }
    QList<qint32> changed;
    try {
        // The same label on the same volume name would make two media one.
        if (recordedVolName == newVolName && anyRowLabelled(db, newLabel)) {
            MsgBox(QStringLiteral("Volume Label: '") + newLabel + QStringLiteral("' exists.\r\n") +
                   QStringLiteral("Duplicate labels are not allowed."));
            return false;
        }
        QStringList labels;
        // An empty label is left out, since as a bound value it would select rows whose Label is
        // an empty string.
        if (!oldLabel.isEmpty()) labels << oldLabel;
        if (!fileLabel.isEmpty()) labels << fileLabel;
        InWriteTransaction(db, [&] {
            for (const QString& label : std::as_const(labels)) {
                changed << objectIdsLabelled(db, label);
                relabelRows(db, label, newLabel, newVolName);
            }
        });
    } catch (...) {
        return false;
    }
    // Reached only when the transaction did not throw, so no change is announced that was rolled
    // back. Migration rows are rewritten too, but only Object ids are collected.
    AnnounceObjects(changed, ItemChange::Changed);
    return true;
}

RelabelResult RelabelMedium(QString& samplePath, const QString& selectedLabel, const QString& recordedVolName,
                            const QString& typedVolName, const QString& newLabel) {
    try {
        if (!AskMountMedia(samplePath, selectedLabel, recordedVolName)) return RelabelResult::NotReached;
        VolNameAndLabel identity;
        // Read before any row is touched, so a medium without a usable label file leaves the
        // records as they were.
        if (!identity.InitializeKLVLabel(samplePath)) return RelabelResult::NotReached;
        BusyPointer busy;
        // Left empty when both labels agree, which makes RelabelRecords do one pass. With "Disk1"
        // selected and "Disk7" in the file, the rows under both labels move to the new one.
        const QString fileLabel = identity.MediaLabel != selectedLabel ? identity.MediaLabel : QString();

        // The volume keeps its own name; one without a name of its own is known by the name in
        // its label file, which the typed name replaces.
        const std::optional<Volume> volume = DriveOf(samplePath);
        // A volume named "DATA" stays "DATA" whatever was typed. For an unnamed one whose label
        // file says "OLD", typing "NEW" gives "NEW" and an empty field keeps "OLD".
        QString newVolName = volume ? MediumVolumeName(*volume) : identity.VolumeName;
        if (volume && !volume->name.isEmpty()) {
            // The notice is for a name the user really changed; leaving the recorded name in the
            // field stays silent. The relabel goes on in both cases.
            if (typedVolName != recordedVolName && typedVolName != volume->name) {
                MsgBox(QStringLiteral("Klv does not rename volumes: the medium at ") + volume->root +
                           QStringLiteral(" keeps its volume name \"") + volume->name + QStringLiteral("\"."),
                       MsgButtons::OK, MsgIcon::Information);
            }
        } else if (!typedVolName.isEmpty()) {
            newVolName = typedVolName;
        }

        if (!RelabelRecords(selectedLabel, fileLabel, newLabel, newVolName, recordedVolName))
            return RelabelResult::Refused;
        // The reset is forced because the file still names the old identity, which would otherwise
        // be reported as a conflict.
        identity.SetKlvVolAndlabel(samplePath, newVolName, newLabel, true);
        return RelabelResult::Relabelled;
    } catch (...) {
        ReportCurrentException(QStringLiteral("frmRelabelMedia"));
        return RelabelResult::Refused;
    }
}

// An emptied label beside a changed volume name still allows OK, so the blank check in
// RelabelRecords is needed as well.
bool RelabelOkAllowed(const QString& selectedLabel, const QString& recordedVolName, const QString& newLabel,
                      const QString& newVolName) {
    return (!newLabel.isEmpty() && newLabel != selectedLabel) ||
           (!newVolName.isEmpty() && newVolName != recordedVolName);
}

}  // namespace klv
