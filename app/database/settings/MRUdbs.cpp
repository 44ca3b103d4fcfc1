#include "app/database/settings/MRUdbs.h"

#include <QDir>

#include "app/database/settings/KlvSettings.h"
#include "platform/registry/Registry.h"

namespace klv {

namespace {
QString sectionKey(const QString& section) {
    return QString::fromLatin1(kProgramKey) + QLatin1Char('\\') + section;
}

QString mruSection() { return QString::fromLatin1(settings::kMRUFiles); }

// A stored entry the program can use: an absolute path without control characters.
bool usablePath(const QString& path) {
    if (!QDir::isAbsolutePath(path)) return false;
    for (QChar c : path)
        if (c.category() == QChar::Other_Control) return false;
    return true;
}
}  // namespace

QString GetUserSetting(const QString& section, const QString& name, const QString& defaultText) {
    const QString v = RegReadString(RegRoot::CurrentUser, sectionKey(section), name);
    return v.isEmpty() ? defaultText : v;
}

bool SaveUserSetting(const QString& section, const QString& name, const QString& data) {
    return RegWriteString(RegRoot::CurrentUser, sectionKey(section), name, data);
}

MRUdbs& MRUdbs::instance() {
    static MRUdbs list;
    return list;
}

int MRUdbs::find(const QString& path) const {
    for (int i = 0; i < entries_.size(); ++i)
        if (entries_.at(i).compare(path, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void MRUdbs::insertNew(const QString& path) {
    entries_.prepend(path);
    while (entries_.size() > kMaxEntries) entries_.removeLast();
    separatorVisible_ = true;
    emit changed();
}

void MRUdbs::moveToTop(const QString& path, int index) {
    if (index < 0 || index >= entries_.size()) return;
    entries_.removeAt(index);
    entries_.prepend(path);
    emit changed();
}

void MRUdbs::remove(int index) {
    if (index < 0 || index >= entries_.size()) return;
    entries_.removeAt(index);
    emit changed();
}

void MRUdbs::reset() {
    entries_.clear();
    separatorVisible_ = false;
    emit changed();
}

int MruCount() { return MRUdbs::instance().count() - 1; }

int FindMRUEntry(const QString& path) { return MRUdbs::instance().find(path); }

void InsertNewMRUEntry(const QString& path) { MRUdbs::instance().insertNew(path); }

void MoveMRUEntryToTop(const QString& path, int index) { MRUdbs::instance().moveToTop(path, index); }

void DeleteMRUEntry(int index) { MRUdbs::instance().remove(index); }

void AddToMRUList(const QString& path) {
    if (path.isEmpty()) return;
    const int index = FindMRUEntry(path);
    if (index < 0)
        InsertNewMRUEntry(path);
    else
        MoveMRUEntryToTop(path, index);
}

void RemoveFromMRUList(const QString& path) {
    const int index = FindMRUEntry(path);
    if (index >= 0) DeleteMRUEntry(index);
}

void LoadMRUList() {
    MRUdbs::instance().reset();
    for (int i = MRUdbs::kMaxEntries - 1; i >= 0; --i) {
        const QString path = GetUserSetting(mruSection(), QString::number(i));
        if (!path.isEmpty() && usablePath(path)) AddToMRUList(path);
    }
}

void SaveMRUList() {
    const QStringList entries = MRUdbs::instance().entries();
    QStringList kept;
    for (int i = 0; i < entries.size(); ++i) {
        SaveUserSetting(mruSection(), QString::number(i), entries.at(i));
        kept << QString::number(i);
    }
    // Values the list no longer holds would bring removed entries back.
    const QString key = sectionKey(mruSection());
    for (const QString& name : RegValueNames(RegRoot::CurrentUser, key))
        if (!kept.contains(name, Qt::CaseInsensitive)) RegDeleteEntry(RegRoot::CurrentUser, key, name);
}

}  // namespace klv
