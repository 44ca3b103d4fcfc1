// The rows of the item lists: what a folder, an electronic file, a memo and an internet link
// show in the columns "Name", "Status", "Date", "Type" and "Description", built from plain
// Object values, and the Show Items filter that decides which kinds are listed.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include "app/database/ObjectRecord.h"

namespace klv {

class ImageList;

// A date as a list shows and sorts it: the calendar day and the time of day as stored (local
// time), without a time zone, so a list of many rows neither converts nor allocates per row.
struct ListDate {
    QDate day;  // invalid: no date
    QTime time;

    static ListDate of(const QDateTime& when) {
        return when.isValid() ? ListDate{when.date(), when.time()} : ListDate{};
    }
    bool isValid() const { return day.isValid(); }
    friend bool operator==(const ListDate& a, const ListDate& b) {
        return a.day == b.day && a.time == b.time;
    }
    friend bool operator<(const ListDate& a, const ListDate& b) {
        return a.day != b.day ? a.day < b.day : a.time < b.time;
    }
};

// The "R(<date>)" of an electronic file's status, shown while the last look found its restored
// document in place (DocumentPresence): the rows are built without a look at a disk.
struct RestoredMark {
    QString look;  // the look that decides it (DocumentPresence::lookOf); empty: no such mark
    QString text;  // "R(" + Restored + ")"
    int at = 0;    // its place in the status
    bool shown = false;
};

// Puts the mark into status or takes it out as the last look at its document found; true when
// status changed.
bool FollowRestoredMark(QString& status, RestoredMark& mark);

// One row of an item list. Key "O:" + id; the "ID" column holds id.
struct ItemRow {
    qint32 id = 0;        // the row's own ObjectID, also for a reference row
    qint32 masterId = 0;  // the record the row shows
    QString objectType;   // the row's ObjectType
    QString iconKey;      // an ItemIconKey or a file-type key of the list's image list
    QString name;         // the master's name, after the association mark when it has one
    QString status;
    RestoredMark restored;  // within status
    ListDate date;
    QString type;
    QString description;
};

// What a row is to the commands, told by its icon key: a folder ("folder", "ofolder"), a cabinet
// ("cabinet") or an item (any other key).
enum class RowKind : quint8 { Item, Folder, Cabinet };
RowKind RowKindOf(const QString& iconKey);

// What the command mask reads of a list's selected rows.
struct SelectionKinds {
    bool any = false;         // a row is selected
    bool nonCabinet = false;  // a selected row is not a cabinet
    bool nonFolder = false;   // a selected row is not a folder

    void add(RowKind kind) {
        any = true;
        nonCabinet = nonCabinet || kind != RowKind::Cabinet;
        nonFolder = nonFolder || kind != RowKind::Folder;
    }
    // Whether further rows can change nothing.
    bool settled() const { return nonCabinet && nonFolder; }
    static SelectionKinds OfIconKeys(const QStringList& iconKeys);
};

// What a list keeps of a row while it is not shown: its keys, its kind, and what its "Date" and
// "Type" columns hold (the texts are built when the row is shown).
struct ListEntry {
    qint32 id = 0;
    qint32 masterId = 0;
    ListDate date;
    QString type;
    RowKind kind = RowKind::Item;
};

// The mark in front of the name of an item that takes part in an association.
inline constexpr const char* kAssociationMark = "!!! ";

// "O:" and the ObjectID in decimal.
QString ListItemKey(qint32 objectId);

// The kinds of View > Show Items, by their menu index 1 to 7: an empty list shows every kind.
struct ShowItemsFilter {
    QList<int> kinds;

    bool all() const { return kinds.isEmpty(); }
    bool shows(int kind) const { return all() || kinds.contains(kind); }
    // Whether a row of this ObjectType and Type passes the builders' own check.
    bool passes(const QString& objectType, const QString& type) const;
};

namespace showitems {
inline constexpr int EDocs = 1;
inline constexpr int ILinks = 2;
inline constexpr int Notes = 3;
inline constexpr int Reminders = 4;
inline constexpr int Todos = 5;
inline constexpr int PaperDocs = 6;
inline constexpr int MiscItems = 7;
}  // namespace showitems

// The column and value a kind selects rows by: ObjectType "Electronic Files" for 1, Type
// "Notes" for 3, and so on.
struct KindCondition {
    QString column;
    QString value;
};
KindCondition ConditionOf(int kind);

// Which of its master's dates a row of this ObjectType and Type shows: Modified for an
// electronic file, ObjDate1 for a reminder, to-do or miscellaneous item and ObjDate2 for other
// memos, RegisteredOn for folders and links.
QDateTime ObjectRecord::*ShownDate(const QString& objectType, const QString& type);

// The status letters of an electronic file from its master record: "A" (archived version),
// "M" (migrated version), "R(" + Restored + ")" when a version exists, it was restored and the
// last look found the document present, "P" when published. A memo's status is its FilePath (a
// reminder's or to-do's state, or where the thing is kept); other kinds have none. dbPath is the
// database the record's stored path is resolved against. Nothing here waits on a disk: the
// document is looked for off this thread (DocumentPresence), and mark, when given, says where
// "R(" goes once the look answers.
QString ItemStatusText(const ObjectRecord& master, const QString& dbPath, RestoredMark* mark = nullptr);

// The "Name" column of an item: the name, after the association mark when it has one.
QString ListNameText(const QString& name, bool associated);
// The "Type" column of a row: the row's own Type for an electronic file and a memo ("Memo" for
// a memo without one), "Internet Links" for a link, the ObjectType of a folder.
QString ListTypeText(const QString& objectType, const QString& type);
// The "Description" column of a row from the description of the record it shows: a memo's
// preview, the text itself for any other kind.
QString ListDescriptionText(const QString& objectType, const QString& description);
// Whether a fill lists an item of this ObjectType (compared exactly) and Type: an electronic
// file or link whose kind the filter shows, and a memo when the filter shows every kind or
// the kind of its Type (compared without regard to case, as the database compares it).
bool ListsItem(const ShowItemsFilter& filter, const QString& objectType, const QString& type);

// What the builders need besides the records.
struct RowContext {
    ImageList* images = nullptr;  // the list's image list; file-type icons are added to it
    QString dbPath;               // the database stored paths are resolved against
    ShowItemsFilter filter;
};

// One folder row per record, in order.
void AddFolderRows(const QVector<ObjectRecord>& folders, QVector<ItemRow>& rows);

// The item builders: each appends one row for row (the record listed: its key, its Type, a
// memo's icon) showing master (the record everything else comes from; the row itself for a
// master row), unless the filter does not show its kind. associated puts the mark in front of
// the name.
void AddElectronicFileRow(const ObjectRecord& row, const ObjectRecord& master, bool associated,
                          const RowContext& context, QVector<ItemRow>& rows);
void AddMemoRow(const ObjectRecord& row, const ObjectRecord& master, bool associated,
                const RowContext& context, QVector<ItemRow>& rows);
void AddInternetLinkRow(const ObjectRecord& row, const ObjectRecord& master, bool associated,
                        const RowContext& context, QVector<ItemRow>& rows);
// The builder of the row's ObjectType (compared exactly); other kinds add nothing.
void AddItemRow(const ObjectRecord& row, const ObjectRecord& master, bool associated,
                const RowContext& context, QVector<ItemRow>& rows);

}  // namespace klv
