/*
 * Answers from memory whether table Object holds a stored path, alone or with a name, by reading a
 * whole folder prefix at the first question about it. Each question goes through cover, which
 * calls load when no prefix read so far includes the path; load and later writes both feed the two
 * sets through add. StoredFormCache saves work on the other side: it derives a folder's stored
 * prefix from the first file's form and then only appends names.
 */
#include "app/registration/KnownStoredPaths.h"

#include "app/database/QueryStrings.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/dao/Recordset.h"

namespace klv {

namespace {

const QString kPrefixQuery = QStringLiteral(
    "PARAMETERS [pPrefix] string;select distinct ObjectName, FilePath from Object where FilePath like "
    "[pPrefix]");
const QString kPathQuery = QStringLiteral(
    "PARAMETERS [FPath] string;select distinct ObjectName, FilePath from Object where FilePath = [FPath]");

}  // namespace

// The null character keeps the two parts apart: without it "ab" with "c" and "a" with "bc" would
// give the same key.
QString KnownStoredPaths::pairKey(const QString& foldedName, const QString& foldedPath) {
    return foldedName + QChar(0) + foldedPath;
}

void KnownStoredPaths::load(const dao::DatabasePtr& db, const QString& prefix) {
    // The empty prefix would read the whole table.
    if (prefix.isEmpty()) return;
    const QString folded = prefix.toCaseFolded();
    for (const QString& p : std::as_const(prefixes_)) {
        if (folded.startsWith(p)) return;
    }
    dao::RecordsetPtr rs = RunParamQuery(db, kPrefixQuery, {LikeLiteral(prefix) + QLatin1Char('*')});
    for (; !rs->IsEOF(); rs->MoveNext()) add(rs->Field(0).toString(), rs->Field(1).toString());
    // Noted after the rows are in: if the query throws, the folder does not count as read and the
    // next question tries again.
    prefixes_ << folded;
}

// The folded text is compared with the prefixes, while the text as stored supplies the folder to
// read.
bool KnownStoredPaths::cover(const dao::DatabasePtr& db, const QString& folded, const QString& stored) {
    for (const QString& p : std::as_const(prefixes_)) {
        if (folded.startsWith(p)) return true;
    }
    const int slash = stored.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return false;
    load(db, stored.left(slash + 1));
    return true;
}

bool KnownStoredPaths::contains(const dao::DatabasePtr& db, const QString& stored) {
    const QString folded = stored.toCaseFolded();
    // Asked of the database each time, since without a folder there is no prefix that could mark
    // the answer as known.
    if (!cover(db, folded, stored)) return !QueryObjectsByFilePath(db, stored, QString())->IsEOF();
    return paths_.contains(folded);
}

bool KnownStoredPaths::containsNamed(const dao::DatabasePtr& db, const QString& name, const QString& stored) {
    const QString folded = stored.toCaseFolded();
    if (!cover(db, folded, stored)) {
        // A path without a folder (a document at the root of the database's medium) is asked alone.
        dao::RecordsetPtr rs = RunParamQuery(db, kPathQuery, {stored});
        for (; !rs->IsEOF(); rs->MoveNext()) add(rs->Field(0).toString(), rs->Field(1).toString());
    }
    return named_.contains(pairKey(name.toCaseFolded(), folded));
}

void KnownStoredPaths::add(const QString& name, const QString& stored) {
    const QString folded = stored.toCaseFolded();
    paths_.insert(folded);
    named_.insert(pairKey(name.toCaseFolded(), folded));
}

QString StoredFormCache::of(const QString& path, bool folderRelative) {
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folderPath = slash < 0 ? QString() : path.left(slash);
    const QString name = path.mid(slash + 1);
    // The two kinds of form are cached apart, because the same folder can have a different prefix
    // in each.
    QHash<QString, Folder>& folders = folders_[folderRelative ? 1 : 0];
    const auto known = folders.constFind(folderPath);
    if (known != folders.constEnd()) return known->empty ? QString() : known->prefix + name;
    QString local = path;
    const QString full = MakeStoredPath(dbPath_, local, folderRelative);
    if (slash < 0 || name.isEmpty()) return full;
    if (full.isEmpty()) {
        folders.insert(folderPath, Folder{true, QString()});
    } else if (full.endsWith(name) &&
               (full.size() == name.size() || full.at(full.size() - name.size() - 1) == QLatin1Char('/'))) {
        folders.insert(folderPath, Folder{false, full.chopped(name.size())});
    }
    return full;
}

QString StoredFolderPrefix(StoredFormCache& forms, const QString& folder, bool folderRelative) {
    // A name no file has: the form of a file in the folder, less that name.
    static const QString probe = QStringLiteral("\u0001");
    const QString stored = forms.of(folder + QLatin1Char('/') + probe, folderRelative);
    // An empty form does not end in the probe either, so both cases give an empty prefix, which
    // KnownStoredPaths::load ignores.
    return stored.endsWith(probe) ? stored.chopped(probe.size()) : QString();
}

}  // namespace klv
