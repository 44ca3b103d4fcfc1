// The values one difference between two catalogues is made of: row kinds, directions,
// colours and the rows of one compared item, with numbers and dates kept as values.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "app/common/SeenFile.h"

namespace klv {

enum class DiffKind { Separator, Record, File, Annotation };

// Which way a row copies: ToTarget "=>", ToSource "<=", Equal "=" (nothing to copy), None "*"
// on separator rows.
enum class SyncDirection { None, Equal, ToTarget, ToSource };

enum class DifferenceColour { Default, Magenta, Blue, Red };

// One side of a row. For a record or annotation row, held means the side has it; for a file
// row, that the side's stored file exists (in any of its stored forms).
struct DiffSide {
    bool held = false;
    bool pathKnown = false;  // file rows: the side's document path resolved
    QString text;            // item name with its container path, document path, annotation text
    QDateTime date;          // invalid: Null, or no stored file
    qint32 objectId = 0;
    qint32 masterId = 0;
    qint32 annoId = 0;
    // File rows: the side's item is a document whose stored path names no place on this computer
    // (another computer's path no mount reaches, a relative path climbing out); text holds it.
    bool unreachable = false;
    // File rows, and record rows of documents: the stored file the comparison found, which a run
    // reads or replaces only while it is still that file.
    SeenFile seen{};
    // The other catalogue's document judged a file of that catalogue's own folder, reached
    // without a link: a run opens it from that folder down, following none.
    bool beneath = false;
};

struct DiffRow {
    DiffKind kind = DiffKind::Separator;
    SyncDirection direction = SyncDirection::None;
    DifferenceColour colour = DifferenceColour::Default;
    DiffSide source;
    DiffSide target;
    // Why a copy from the other catalogue's side is not proposed: its document is not a file of
    // that catalogue's own folder, or names no place here. Whenever the row points that way ("<=")
    // it starts unchecked with this reason (the user may still check it) and shows the note in
    // the row; empty for most.
    QString otherOriginWhy;
    QString otherOriginNote;
};

// The rows of one compared item: its record row, at most one file row and its annotation rows
// (the list adds the separator in front).
struct SyncEntry {
    QList<DiffRow> rows;
};

// -1 when a is older, 1 when newer, 0 when the two lie within two seconds of each other
// (file systems keep times at two-second steps). An invalid time (Null) is the oldest.
int CompareSyncTimes(const QDateTime& a, const QDateTime& b);

// The two marks as the list shows them.
QString DirectionMark(SyncDirection d);

}  // namespace klv
