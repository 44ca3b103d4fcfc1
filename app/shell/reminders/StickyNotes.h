// Which sticky notes this run has opened, and what a note shows. The windows themselves are
// app/shell/ui/StickyNote.
#pragma once

#include <QPair>
#include <QSet>
#include <QString>
#include <optional>

namespace klv {

// The notes opened during the run, each by its database and the ID it was asked for: an ID of
// another database is another item. A note the user closed still counts; only Clear (the main
// window's shut-down) forgets them.
class StickyNoteRegistry {
public:
    bool Contains(const QString& dbPath, qint32 objectId) const {
        return shown_.contains({dbPath, objectId});
    }
    void Add(const QString& dbPath, qint32 objectId) { shown_.insert({dbPath, objectId}); }
    void Clear() { shown_.clear(); }
    bool IsEmpty() const { return shown_.isEmpty(); }

private:
    QSet<QPair<QString, qint32>> shown_;
};

StickyNoteRegistry& OpenStickyNotes();

// What a note shows: the item's name as its caption, its description as its text, and its
// kind for the icon.
struct StickyNoteContent {
    QString ObjectName;
    QString Description;
    QString ObjectType;
    QString Type;
};

// The content of the note for an object of the database at dbPath (opened through the open
// routine): its master row's when the ID names a reference row. Nothing when the database does
// not open or the row (or its master) is missing. Engine errors go to the caller.
std::optional<StickyNoteContent> ReadStickyNote(const QString& dbPath, qint32 objectId);

}  // namespace klv
