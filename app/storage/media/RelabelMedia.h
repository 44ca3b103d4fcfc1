// Relabelling a medium: the logic behind the relabel window, on plain values.
#pragma once

// A medium is recorded in columns VolName and Label of tables Object and Migration. A relabel
// rewrites every row recorded under the old label (and under the label the medium's label file
// holds, when that differs) in one transaction, then the label file. Labels travel as bound
// values: a label typed by the user or read from a label file never becomes query text. Labels
// compare as the database compares text, without regard to case. Volumes are never renamed.

#include <QString>
#include <QStringList>
#include <optional>

namespace klv {

// What the catalogue records for a label: the volume name of its first row and the usable
// path of that row's file (a version's Destination when only table Migration records it).
struct RecordedLabel {
    QString volName;
    // For a path stored relative to the catalogue, the place it names there, found by no look
    // (RecordedSamplePath finds it).
    QString samplePath;
    QString stored;  // the row's path as stored
};

// The first Object row recorded under the label, else the first Migration row; nothing when
// neither has one or the current database does not open. Engine errors go to the caller.
std::optional<RecordedLabel> ReadRecordedLabel(const QString& label);
// The usable path of the recorded row's file: for a path stored relative to the catalogue a look
// there, which a caller on the window's thread makes through the door.
QString RecordedSamplePath(const QString& dbPath, const RecordedLabel& recorded);

// Rewrites Label and VolName of every Object and Migration row recorded under oldLabel and,
// when not empty, under fileLabel, in one transaction, and announces the Object rows changed.
// Refused with a message: a blank new label ("New Volume Label is blank, ..."); with an
// unchanged volume name, a new label that any row already carries ("Volume Label: '...'
// exists."). False when refused, when the database does not open, or when the rewrite failed
// (rolled back, nothing shown).
bool RelabelRecords(const QString& oldLabel, const QString& fileLabel, const QString& newLabel,
                    const QString& newVolName, const QString& recordedVolName);

// What a press on OK did.
enum class RelabelResult {
    NotReached,  // the medium was not mounted, or it has no label file: nothing changed
    Refused,     // the records were not rewritten (a message said why, or the rewrite failed)
    Relabelled   // records and label file rewritten
};

// The whole relabel of the medium holding samplePath (re-based when the medium turns up at
// another mount point): asks for the medium, reads its label file, rewrites the records and then
// the label file with the new label and volume name. The volume keeps its own name; only a
// medium without one takes the typed name, carried by its label file. Never throws.
RelabelResult RelabelMedium(QString& samplePath, const QString& selectedLabel, const QString& recordedVolName,
                            const QString& typedVolName, const QString& newLabel);

// Whether OK may be pressed: a new label that differs from the selected one, or a new volume
// name that differs from the recorded one; exact comparisons, empty texts never count.
bool RelabelOkAllowed(const QString& selectedLabel, const QString& recordedVolName, const QString& newLabel,
                      const QString& newVolName);

}  // namespace klv
