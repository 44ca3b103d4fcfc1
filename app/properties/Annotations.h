// The "Annotation" page of the Properties dialog as logic: an item's annotations (table
// Annotation) as list rows, one annotation's text and dates, and saving the one being edited.
#pragma once

// An annotation is kept as rich text. The one being edited is named by its AnnoID, never by
// the list's selection (0: a new annotation), so pending text always goes to the annotation it
// was typed for. Engine errors go to the callers.

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "platform/dao/DaoTypes.h"

namespace klv {

struct AnnotationRow {
    qint32 annoId = 0;
    QString summary;
};

// The one line a list shows for an annotation: its plain text with every character below the
// blank shown as a blank, cut to 47 characters and "..." when it is longer than 50.
QString AnnotationSummary(const QString& text);

// The annotations of the master row masterId, in the order the database gives them.
QList<AnnotationRow> ReadAnnotationList(const dao::DatabasePtr& db, qint32 masterId);

struct AnnotationText {
    qint32 annoId = 0;
    QString text;  // rich text as stored
    QDateTime created;
    QDateTime modified;
};

// The annotation annoId; nothing for 0 or when there is none.
std::optional<AnnotationText> ReadAnnotation(const dao::DatabasePtr& db, qint32 annoId);

// The annotation being edited.
struct PendingAnnotation {
    qint32 annoId = 0;    // 0: a new one, for objectId
    qint32 objectId = 0;  // the master row it belongs to
    QDateTime created;    // invalid: now
    QString text;         // rich text
};

// Writes the pending annotation: its text and creation date, and now as its modification date;
// a new one gets the next AnnoID, numbered in the caller's transaction so no other writer can
// take the same number. An annotation deleted meanwhile is added again as a new one of its item
// (the stored AnnoID then differs from the pending one), so the text typed is not lost. Returns
// what was stored. Nothing is written for a text whose plain form is empty, nor when the item
// is gone along with the annotation (nullopt). A next AnnoID that cannot be read throws.
std::optional<AnnotationText> WriteAnnotation(const dao::DatabasePtr& db, const PendingAnnotation& pending,
                                              const QDateTime& now);

enum class SaveOutcome {
    Saved,
    NothingToSave,  // an empty text, a read-only database, or the annotation and its item are gone
    Failed,         // the database did not open, or an engine error (shown)
};
struct SaveAnnotationResult {
    SaveOutcome outcome = SaveOutcome::Failed;
    std::optional<AnnotationText> stored;
};

// Saves the pending annotation on the current database in a transaction of its own.
SaveAnnotationResult SaveAnnotation(const PendingAnnotation& pending);

// The annotation annoId of the current database, to be shown; nothing for 0, when the database
// does not open or there is no such annotation (silently), or when it cannot be read (shown).
std::optional<AnnotationText> LoadAnnotation(qint32 annoId);

enum class DeleteOutcome {
    Deleted,
    Gone,         // no annotation had that number any more
    NothingDone,  // the database did not open, or it is read-only
    Failed,       // an engine error (shown); nothing was deleted
};

// Deletes the annotation annoId from the current database, its number a bound value.
DeleteOutcome DeleteAnnotation(qint32 annoId);

}  // namespace klv
