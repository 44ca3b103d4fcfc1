// The per-user settings store and the list of recently used databases that the
// main window shows near the foot of its File menu.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "app/database/settings/KlvSettings.h"

namespace klv {

// The text of a value in a section of the user's store; the default when the
// text is empty or missing.
QString GetUserSetting(const QString& section, const QString& name, const QString& defaultText = QString());
bool SaveUserSetting(const QString& section, const QString& name, const QString& data);

// The recently used databases, newest first, at most four, unique without
// regard to case. The File menu shows entries() and the separator under them
// while separatorVisible(); changed() fires after every change.
class MRUdbs : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxEntries = settings::kMaxRecent;

    static MRUdbs& instance();

    const QStringList& entries() const { return entries_; }
    int count() const { return int(entries_.size()); }
    // Shown from the first entry on for the rest of the run, also over an empty list.
    bool separatorVisible() const { return separatorVisible_; }

    int find(const QString& path) const;
    void insertNew(const QString& path);
    void moveToTop(const QString& path, int index);
    void remove(int index);
    // Empties the list and hides the separator (the main window's load does this).
    void reset();

signals:
    void changed();

private:
    QStringList entries_;
    bool separatorVisible_ = false;
};

// Index of the last entry in use: -1 when the list is empty, at most 3.
int MruCount();
// Index of the path in the list (compared without case), -1 when not listed.
int FindMRUEntry(const QString& path);
// Puts a new path on top; when the list is full the oldest entry falls off.
void InsertNewMRUEntry(const QString& path);
// Moves the entry at index to the top, spelled as path is now.
void MoveMRUEntryToTop(const QString& path, int index);
// Removes the entry at index; the others keep their order.
void DeleteMRUEntry(int index);
// Puts a database path on top of the list, new or moved.
void AddToMRUList(const QString& path);
// Removes the path when it is listed.
void RemoveFromMRUList(const QString& path);
// Fills the list from the user's store ("3" down to "0", so "0" ends newest).
// Values that are not absolute paths, or that hold control characters, are skipped.
void LoadMRUList();
// Writes the list to the user's store as "0" up to the last entry, and deletes the
// values above it, so a removed entry does not come back at the next start.
void SaveMRUList();

}  // namespace klv
