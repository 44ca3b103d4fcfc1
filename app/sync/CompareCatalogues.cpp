#include "app/sync/CompareCatalogues.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/database/ObjectTypes.h"
#include "app/database/QueryStrings.h"
#include "app/explorer/PlainTextPreview.h"
#include "app/search/MultiDatabaseSearch.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/paths/StoredPaths.h"
#include "app/sync/SyncSettings.h"
#include "app/sync/run/DocumentCopy.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/volumes/Volumes.h"

namespace klv {

int CompareSyncTimes(const QDateTime& a, const QDateTime& b) {
    if (!a.isValid() || !b.isValid()) return a.isValid() ? 1 : (b.isValid() ? -1 : 0);
    const qint64 ms = b.msecsTo(a);
    if (ms > 2000) return 1;
    if (ms < -2000) return -1;
    return 0;
}

QString DirectionMark(SyncDirection d) {
    switch (d) {
        case SyncDirection::ToTarget:
            return QStringLiteral("=>");
        case SyncDirection::ToSource:
            return QStringLiteral("<=");
        case SyncDirection::Equal:
            return QStringLiteral("=");
        case SyncDirection::None:
            break;
    }
    return QStringLiteral("*");
}

namespace {

struct FileSide {
    QString path;
    QString unreachable;  // the stored path, when it names no place here
    bool exists = false;
    QDateTime time;
    QString stored;  // the stored file found
    qint64 size = 0;
    SeenFile seen;  // what it is
};

// FAT keeps local times, so a move of the clock (a time zone, summer time) shifts every time
// there by whole quarter-hours, less than a day, the two-second steps of FAT aside.
bool shiftedByTimeZone(const QDateTime& a, const QDateTime& b) {
    const qint64 ms = std::abs(a.msecsTo(b));
    constexpr qint64 quarter = 15 * 60 * 1000;
    constexpr qint64 day = 24 * 60 * 60 * 1000;
    const qint64 off = ms % quarter;
    return ms >= quarter - 2000 && ms <= day + 2000 && (off <= 2000 || off >= quarter - 2000);
}

// Direction and colour of a record or annotation both sides hold.
void decide(DiffRow& row, int newer) {
    row.direction = newer > 0   ? SyncDirection::ToTarget
                    : newer < 0 ? SyncDirection::ToSource
                                : SyncDirection::Equal;
    row.colour = newer == 0 ? DifferenceColour::Default : DifferenceColour::Magenta;
}

void oneSided(DiffRow& row) {
    row.direction = row.source.held ? SyncDirection::ToTarget : SyncDirection::ToSource;
    row.colour = DifferenceColour::Blue;
}

// Why a document the other catalogue names is not proposed for copying here, in full and in a
// few words for the row; empty when it may be.
struct Concern {
    QString why;
    QString note;
};

// An entry's documents as its rows name them, taken from the rows on the window's thread, and what
// a reading thread saw of them: every look at a document's place is made there.
struct DocumentLook {
    bool sourceHeld = false;  // an item on that side
    bool targetHeld = false;
    qint32 sourceId = 0;
    qint32 targetId = 0;
    // The FilePath of the side's item when it is a document; empty otherwise.
    QString sourceStored;
    QString targetStored;

    FileSide source;
    FileSide target;
    std::optional<DiffRow> file;
    // The file row is Equal when the two files hold the same bytes (times a clock change moved
    // apart): read on the window's turn, as a read of its own.
    bool compareBytes = false;
    Concern concern;  // when the entry may copy the other catalogue's document here
};

// The looks at the compared documents, made on a reading thread for a step's entries at once:
// each file found and seen, and whether the other catalogue's is a file of that catalogue's own
// folder. Kept from step to step (each folder is looked at once), used by one step at a time, and
// held by the work of that step: a work given up keeps it to itself.
class DocumentLooks {
public:
    // targetFolderReal: the real path of the other catalogue's folder, looked up with its opening.
    DocumentLooks(QString sourceFile, QString targetFile, QString targetFolderReal)
        : sourceFile_(std::move(sourceFile)),
          targetFile_(std::move(targetFile)),
          otherFolderReal_(std::move(targetFolderReal)) {}

    void look(DocumentLook& l) {
        l.source = fileOf(sourceFile_, l.sourceStored);
        l.target = fileOf(targetFile_, l.targetStored);
        const FileSide& sf = l.source;
        const FileSide& tf = l.target;
        bool copiesHere = false;  // the file row copies their document here, or may be turned to
        if (!sf.path.isEmpty() || !tf.path.isEmpty() || !sf.unreachable.isEmpty() ||
            !tf.unreachable.isEmpty()) {
            l.file = fileRow(l);
            copiesHere = l.file->target.held && l.file->direction != SyncDirection::Equal;
        }
        if (!l.sourceHeld || copiesHere) {
            if (!tf.path.isEmpty())
                l.concern = otherOriginConcern(tf);
            else if (!l.sourceHeld && !tf.unreachable.isEmpty())
                l.concern = {QStringLiteral("Not checked: its document's place ") + tf.unreachable +
                                 QStringLiteral(" names no place on this computer."),
                             QStringLiteral("its place names nothing here")};
        }
    }

    // The folder looked at last: the one that did not answer when a look is given up.
    QString lookingAt() const {
        const std::lock_guard<std::mutex> hold(lock_);
        return at_;
    }

private:
    void at(const QString& folder) {
        const std::lock_guard<std::mutex> hold(lock_);
        if (at_ != folder) at_ = folder;
    }
    static QString folderOf(const QString& path) {
        const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
        return cut > 0 ? path.left(cut) : QStringLiteral("/");
    }

    // Whether folders exist, asked once each: the documents of a folder that is gone, or of a
    // medium that is not mounted, are then known missing without probing each stored form of each.
    bool folderExists(const QString& file) {
        if (!file.startsWith(u'/')) return true;  // not a local path: its lookup decides
        const QString folder = QFileInfo(file).absolutePath();
        auto it = folders_.constFind(folder);
        if (it == folders_.constEnd()) {
            at(folder);
            it = folders_.insert(folder, QFileInfo(folder).isDir());
        }
        return *it;
    }

    FileSide fileOf(const QString& dbFile, const QString& filePath) {
        FileSide f;
        if (filePath.isEmpty()) return f;
        const StoredPath recorded = StoredPathOf(filePath);
        // Where the place is found, as spelled: the catalogue's folder for a relative path.
        if (!recorded.text.isEmpty())
            at(folderOf(recorded.form == StoredPathForm::Relative && !dbFile.isEmpty()
                            ? fso::BuildPath(fso::GetParentFolderName(dbFile), recorded.text)
                            : recorded.text));
        f.path = SyncDocumentPlace(dbFile, recorded);
        if (f.path.isEmpty()) f.unreachable = recorded.text;
        if (f.path.isEmpty() || !folderExists(f.path)) return f;
        at(folderOf(f.path));
        // The plain document in one look; a compressed or encrypted one is dated by its stored
        // file. Times stay in UTC here: a time zone is applied only to what the list shows. A file
        // saved within its file system's time step is looked at again once the step has passed,
        // so that a save after the comparison shows in its times when the run replaces it.
        QString stored = f.path;
        struct stat st {};
        qint64 lookedAt = 0;
        bool found = fso::SettledLook(stored, false, st, lookedAt) && S_ISREG(st.st_mode);
        if (!found) {
            stored = FindStoredFile(f.path);
            found = !stored.isEmpty() && fso::SettledLook(stored, false, st, lookedAt);
        }
        if (found) {
            f.exists = true;
            f.time = QDateTime::fromMSecsSinceEpoch(
                qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, Qt::UTC);
            f.stored = stored;
            f.size = st.st_size;
            f.seen = SeenFileOf(stored, st, lookedAt);
        }
        return f;
    }

    static DiffRow fileRow(DocumentLook& l) {
        const FileSide& sf = l.source;
        const FileSide& tf = l.target;
        DiffRow row;
        row.kind = DiffKind::File;
        auto fill = [](DiffSide& side, bool held, qint32 id, const FileSide& f) {
            if (held) side.objectId = id;
            side.pathKnown = !f.path.isEmpty();
            side.unreachable = !f.unreachable.isEmpty();
            side.held = f.exists;
            side.text = side.unreachable ? f.unreachable : f.path;
            side.date = f.time;
            side.seen = f.seen;
        };
        fill(row.source, l.sourceHeld, l.sourceId, sf);
        fill(row.target, l.targetHeld, l.targetId, tf);
        if (sf.exists && tf.exists) {
            const int newer = CompareSyncTimes(sf.time, tf.time);
            // Equal files whose times only a clock change moved apart are no difference.
            l.compareBytes = newer != 0 && sf.size == tf.size && shiftedByTimeZone(sf.time, tf.time);
            decide(row, newer);
        } else if (!sf.path.isEmpty() || (tf.path.isEmpty() && !sf.unreachable.isEmpty())) {
            // A missing source file keeps its "=>" mark, but the list never checks or runs a
            // row whose origin file is missing.
            row.direction = SyncDirection::ToTarget;
            row.colour = tf.path.isEmpty() && tf.unreachable.isEmpty() ? DifferenceColour::Blue
                                                                       : DifferenceColour::Red;
        } else {
            row.direction = SyncDirection::ToSource;
            row.colour = sf.unreachable.isEmpty() ? DifferenceColour::Blue : DifferenceColour::Red;
        }
        return row;
    }

    // Why a document the other catalogue names is not proposed for copying here; empty when it is
    // a file of that catalogue's own folder. Judged on the file the run would read (the stored
    // form found), links followed to the end: a file outside the folder, one reached through a
    // link (even a link back into it), one with a hidden name on its way below the folder, and
    // one with further names (a hard link, which may be any file of the user's) are not. A
    // catalogue kept in the home folder itself, or above it, has no folder of its own: any file of
    // the user's would be inside it. Each folder of documents is resolved once.
    Concern otherOriginConcern(const FileSide& f) {
        const QString why = QStringLiteral("Not checked: its document ") + f.path;
        const QString& catalogue = targetFile_;
        const QString catalogueName = QFileInfo(catalogue).fileName();
        if (otherFolder_.isEmpty()) {
            otherSpelled_ = QDir::cleanPath(QFileInfo(catalogue).absolutePath());
            otherFolder_ = otherFolderReal_;
            if (otherFolder_.isEmpty()) otherFolder_ = otherSpelled_;
            at(QDir::homePath());
            const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
            otherFolderOwn_ = home.isEmpty() || !volumes::IsUnder(home, otherFolder_);
        }
        if (!otherFolderOwn_) {
            return {QStringLiteral("Not checked: ") + catalogue +
                        QStringLiteral(" lies in your home folder itself, so its document ") + f.path +
                        QStringLiteral(" may be any file of yours."),
                    catalogueName + QStringLiteral(" lies in your home folder itself")};
        }
        // Resolved places are absolute.
        const QString file = QDir::cleanPath(f.exists ? f.stored : f.path);
        const qsizetype cut = file.lastIndexOf(QLatin1Char('/'));
        const QString folder = cut > 0 ? file.left(cut) : QStringLiteral("/");
        at(folder);
        auto it = originFolders_.constFind(folder);
        if (it == originFolders_.constEnd()) {
            OriginFolder o;
            o.real = QFileInfo(folder).canonicalFilePath();
            if (o.real.isEmpty()) o.real = folder;
            // Spelled below the catalogue's folder as the catalogue's own path spells it, or as
            // the real path: any other way there passes a link.
            const QString asSpelled = volumes::IsUnder(folder, otherSpelled_)
                                          ? otherFolder_ + folder.mid(otherSpelled_.size())
                                          : folder;
            o.linked = asSpelled != o.real;
            it = originFolders_.insert(folder, o);
        }
        QString real = it->real + (it->real.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
                       file.mid(cut + 1);
        bool linked = it->linked;
        struct stat st {};
        if (::lstat(QFile::encodeName(file).constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
            linked = true;
            if (const QString end = QFileInfo(file).canonicalFilePath(); !end.isEmpty()) real = end;
        }
        if (!volumes::IsUnder(real, otherFolder_))
            return {why + QStringLiteral(" lies outside the folder of ") + catalogue + QLatin1Char('.'),
                    QStringLiteral("outside the folder of ") + catalogueName};
        if (linked) {
            return {why + QStringLiteral(" is reached through a link, to ") + real + QStringLiteral("."),
                    QStringLiteral("reached through a link")};
        }
        const QStringView below =
            QStringView(real).mid(otherFolder_.size() + (otherFolder_.endsWith(u'/') ? 0 : 1));
        for (const QStringView part : below.split(u'/'))
            if (part.startsWith(u'.'))
                return {why + QStringLiteral(" is hidden in the folder of ") + catalogue + QLatin1Char('.'),
                        QStringLiteral("hidden in the folder of ") + catalogueName};
        // Another name of the file may lie anywhere: what it holds may be any file of the user's.
        if (f.seen.links > 1)
            return {why + QStringLiteral(
                              " has more than one name (a hard link), so it may be any file of yours."),
                    QStringLiteral("a file with more than one name")};
        return {};
    }

    const QString sourceFile_;
    const QString targetFile_;
    // The other catalogue's folder: as its path spells it, and its real path.
    QString otherSpelled_;
    const QString otherFolderReal_;
    QString otherFolder_;
    bool otherFolderOwn_ = true;  // not the home folder, nor above it
    struct OriginFolder {
        QString real;
        bool linked = false;  // reached through a link
    };
    QHash<QString, OriginFolder> originFolders_;
    QHash<QString, bool> folders_;
    mutable std::mutex lock_;
    QString at_;
};

// A step's looks at its documents on a reading thread, one after another in one work: they note
// their progress, so a long list is not taken for a stall, and end at the next one once the step
// is asked to end.
class LookAtDocuments : public WatchedWork {
public:
    LookAtDocuments(std::shared_ptr<DocumentLooks> looks, std::vector<DocumentLook> entries)
        : entries(std::move(entries)), looks_(std::move(looks)) {}

    void run() override {
        try {
            // The mounted volumes and the host name, read once for every path the looks resolve.
            const volumes::HeldTable held;
            for (DocumentLook& l : entries) {
                if (endWanted()) return;
                looks_->look(l);
                NoteReadProgress();
            }
            complete = true;
        } catch (...) {
            error = std::current_exception();
        }
    }

    std::vector<DocumentLook> entries;
    bool complete = false;  // every entry looked at
    std::exception_ptr error;

private:
    const std::shared_ptr<DocumentLooks> looks_;
};

// The entries whose documents are looked at in one work: few enough that what the looks hold
// stays small, many enough that handing them over costs nothing to speak of.
constexpr std::size_t kLooksAtOnce = 1024;

class Walk {
public:
    Walk(CatalogueSnapshot& s, CatalogueSnapshot& t, const CompareOptions& o) : src(s), tgt(t), options(o) {}

    // Called as the walk goes once kLooksAtOnce entries wait for their documents to be looked at.
    std::function<void()> looksDue;

    void forward(qint32 id) {
        const CatalogueRow* row = src.byId(id);
        if (!row) return;
        const CatalogueRow* master = masterOrReport(src, *row);
        if (!master) return;
        if (master->isContainer()) {
            for (const CatalogueRow* child : src.inside(src.insideKey(*master))) forward(child->ObjectID);
            return;
        }
        // Reports duplicates on the source side; a row of a whole read knows it has namesakes.
        if (master->namesake || !src.whole()) partnerIn(src, *master);
        const CatalogueRow* partner = partnerIn(tgt, *master);
        if (partner || options.addNewToTarget) add(master, partner);
    }

    void backward(const CatalogueRow& row) {
        const CatalogueRow* master = masterOrReport(tgt, row);
        if (!master) return;
        if (master->isContainer()) {
            for (const CatalogueRow* child : tgt.inside(tgt.insideKey(*master))) backward(*child);
            return;
        }
        if (!src.named(tgt.containerKey(*master), master->folded) && options.addNewToSource)
            add(nullptr, master);
    }

    // The reverse walk from a selected source item: what the target holds inside it.
    void backwardFromSelected(qint32 id) {
        const CatalogueRow* row = src.byId(id);
        if (!row) return;
        const CatalogueRow* master = src.masterOf(*row);
        if (!master || !master->isContainer()) return;
        for (const CatalogueRow* child : tgt.inside(src.insideKey(*master))) backward(*child);
    }

    // The documents of the entries reached since the last call, to be looked at.
    std::vector<DocumentLook> takeLooks() {
        std::vector<DocumentLook> out;
        out.swap(looks);
        return out;
    }

    // The entries reached since the last call, completed with what the looks at their documents
    // saw (looked: what takeLooks gave, looked at), in the order reached. The bytes of two files
    // that may be equal are read under watch.
    void complete(std::vector<DocumentLook> looked, const ReadWatch& watch) {
        for (int i = 0; i < pending.size(); ++i) {
            SyncEntry& entry = pending[i];
            if (lookOf[std::size_t(i)] >= 0)
                settle(entry, looked[std::size_t(lookOf[std::size_t(i)])], watch);
            result.entries << std::move(entry);
        }
        pending.clear();
        lookOf.clear();
    }

    CompareResult result;

private:
    void report(const QString& line) {
        if (!reported.contains(line)) {
            reported.insert(line);
            result.messages << line;
        }
    }

    const CatalogueRow* masterOrReport(CatalogueSnapshot& side, const CatalogueRow& row) {
        const CatalogueRow* master = side.masterOf(row);
        if (!master) {
            report(QStringLiteral("%1%2 (%3) was passed over: the item it refers to no longer exists.")
                       .arg(side.containerOf(row), TextOf(row.name), side.dbFile()));
        }
        return master;
    }

    // Matching rows of a side for a source row: the master among them is preferred (masters
    // come first), and more than one item of the name is reported.
    const CatalogueRow* partnerIn(CatalogueSnapshot& side, const CatalogueRow& row) {
        const CatalogueRow* found = side.named(src.containerKey(row), row.folded);
        int masters = 0;
        for (const CatalogueRow* r = found; r; r = r->nextNamed) masters += r->isReference() ? 0 : 1;
        if (masters > 1) {
            // One arg over every text: a "%1" in a name must stay as it is.
            report(QStringLiteral("%1%2 names %3 items in %4; the first was compared.")
                       .arg(src.containerOf(row), TextOf(row.name), QString::number(masters), side.dbFile()));
        }
        return found;
    }

    // An item whose row names a document file.
    static bool isDocument(const CatalogueRow* r) {
        return r && r->kind == CatalogueRow::Kind::Document && !r->filePath.empty();
    }

    // The entry's record and annotation rows now; its documents are looked at with the step's
    // others (complete adds the file row).
    void add(const CatalogueRow* s, const CatalogueRow* t) {
        const qint32 keyId = s ? s->ObjectID : t->ObjectID;
        auto& seen = s ? seenSource : seenTarget;
        if (seen.contains(keyId)) return;
        seen.insert(keyId);

        SyncEntry entry;
        entry.rows.reserve(2);
        DiffRow record;
        record.kind = DiffKind::Record;
        fillRecord(record.source, src, s);
        fillRecord(record.target, tgt, t);
        if (s && t)
            decide(record, CompareSyncTimes(record.source.date, record.target.date));
        else
            oneSided(record);
        entry.rows << record;
        if (s && t) annotationRows(entry, *s, *t);

        int look = -1;
        if (isDocument(s) || isDocument(t)) {
            DocumentLook& l = looks.emplace_back();
            l.sourceHeld = s != nullptr;
            l.targetHeld = t != nullptr;
            if (s) l.sourceId = s->ObjectID;
            if (t) l.targetId = t->ObjectID;
            if (isDocument(s)) l.sourceStored = TextOf(s->filePath);
            if (isDocument(t)) l.targetStored = TextOf(t->filePath);
            look = int(looks.size()) - 1;
        }
        pending << std::move(entry);
        lookOf.push_back(look);
        if (looks.size() >= kLooksAtOnce && looksDue) looksDue();
    }

    // An entry completed with what was seen of its documents.
    static void settle(SyncEntry& entry, DocumentLook& l, const ReadWatch& watch) {
        entry.rows.front().source.seen = l.source.seen;
        entry.rows.front().target.seen = l.target.seen;
        bool copiesHere = false;  // the file row copies their document here, or may be turned to
        if (l.file) {
            DiffRow& file = *l.file;
            if (l.compareBytes && SameDocumentBytes(l.source.stored, l.target.stored, watch)) decide(file, 0);
            copiesHere = file.target.held && file.direction != SyncDirection::Equal;
            entry.rows.insert(1, std::move(file));
        }
        // A row of the other catalogue may name any file the user can read: a copy of it here,
        // with an item new here or over a document of this side, is proposed only for a file of
        // that catalogue's own folder; the user may still ask for it. Equal documents copy nothing.
        // An item new here whose document names no place here is not proposed either: the item
        // goes only with its document.
        if (!l.sourceHeld || copiesHere) {
            for (DiffRow& r : entry.rows) {
                if (r.kind != DiffKind::Record && r.kind != DiffKind::File) continue;
                if (!l.concern.why.isEmpty()) {
                    if (!l.sourceHeld || r.kind == DiffKind::File) {
                        r.otherOriginWhy = l.concern.why;
                        r.otherOriginNote = l.concern.note;
                    }
                } else if (l.target.exists) {
                    r.target.beneath = true;
                }
            }
        }
    }

    static void fillRecord(DiffSide& side, const CatalogueSnapshot& snapshot, const CatalogueRow* r) {
        if (!r) return;
        side.held = true;
        const QString& container = snapshot.containerOf(*r);
        if (std::all_of(r->name.begin(), r->name.end(), [](char c) { return (c & 0x80) == 0; })) {
            side.text.reserve(container.size() + qsizetype(r->name.size()));
            side.text += container;
            side.text += QLatin1StringView(r->name.data(), qsizetype(r->name.size()));
        } else {
            side.text = container + TextOf(r->name);
        }
        side.date = StoredDate(r->modified);
        side.objectId = r->ObjectID;
        side.masterId = r->masterID;
    }

    void annotationRows(SyncEntry& entry, const CatalogueRow& s, const CatalogueRow& t) {
        const QList<AnnotationRecord> sa = src.annotationsOf(s.masterID);
        const QList<AnnotationRecord> ta = tgt.annotationsOf(t.masterID);
        // Annotations pair by their creation time; the first of equal ones is the partner.
        QHash<qint64, int> targetByCreation;
        for (int i = ta.size() - 1; i >= 0; --i) targetByCreation.insert(creationKey(ta[i]), i);
        QSet<qint64> sourceCreations;
        for (const AnnotationRecord& a : sa) {
            sourceCreations.insert(creationKey(a));
            DiffRow row;
            row.kind = DiffKind::Annotation;
            fillAnno(row.source, s, &a);
            const auto it = targetByCreation.constFind(creationKey(a));
            fillAnno(row.target, t, it == targetByCreation.constEnd() ? nullptr : &ta[*it]);
            if (row.target.held)
                decide(row, CompareSyncTimes(a.AnnoModification, ta[*it].AnnoModification));
            else
                oneSided(row);
            entry.rows << row;
        }
        for (const AnnotationRecord& a : ta) {
            if (sourceCreations.contains(creationKey(a))) continue;
            DiffRow row;
            row.kind = DiffKind::Annotation;
            fillAnno(row.source, s, nullptr);
            fillAnno(row.target, t, &a);
            oneSided(row);
            entry.rows << row;
        }
    }

    static qint64 creationKey(const AnnotationRecord& a) {
        return a.AnnoCreation.isValid() ? a.AnnoCreation.toMSecsSinceEpoch()
                                        : std::numeric_limits<qint64>::min();
    }

    static void fillAnno(DiffSide& side, const CatalogueRow& item, const AnnotationRecord* a) {
        side.objectId = item.ObjectID;
        side.masterId = item.masterID;
        if (!a) return;
        side.held = true;
        side.annoId = a->AnnoID;
        side.text = GetPlainTextPreview(a->body);
        side.date = a->AnnoModification;
    }

    CatalogueSnapshot& src;
    CatalogueSnapshot& tgt;
    CompareOptions options;
    QSet<qint32> seenSource;
    QSet<qint32> seenTarget;
    QSet<QString> reported;
    // The entries reached since the last complete, and the index of each one's look (-1: none).
    QList<SyncEntry> pending;
    std::vector<int> lookOf;
    std::vector<DocumentLook> looks;
};

}  // namespace

// The other catalogue as the comparison reads it: its connection, open while the walk may still
// read it, and what was read of it. Handed to a watched call whole (a shared_ptr held by value), so
// that a call given up keeps it to itself and nothing of the window's is written later.
struct CompareInSteps::Target {
    dao::DatabasePtr db;
    CatalogueSnapshot snapshot;
    QString folderReal;  // the real path of its folder

    void close() {
        snapshot.release();
        // Only read: nothing of the target is lost with a close that fails.
        if (db) Quietly([&] { db->Close(); });
        db.reset();
    }
};

struct CompareInSteps::State {
    std::shared_ptr<Target> target = std::make_shared<Target>();
    CatalogueSnapshot source;
    std::unique_ptr<Walk> walk;
    std::shared_ptr<DocumentLooks> documents;

    ~State() {
        walk.reset();
        source.release();
        // A comparison left between its steps: the connection is closed here.
        if (target) target->close();
    }
};

namespace {

// A lookup's read of the other catalogue given up (CatalogueSnapshot::readsThrough): the walk ends
// there.
struct TargetReadGivenUp {};

// The looks at the documents given up (refusal says which folder did not answer), or stopped
// (refusal empty): the walk ends there.
struct DocumentLooksEnded {
    QString refusal;
};

// A call on the other catalogue on a reading thread (its looks, its opening, its reads, its
// close), which returns why it refuses the target. The target is its own while it runs: refused,
// failed or given up, it closes the connection on its thread, and a call given up is never used.
class OnTarget : public WatchedWork {
public:
    using Call = std::function<QString(CompareInSteps::Target&)>;
    OnTarget(std::shared_ptr<CompareInSteps::Target> target, Call call)
        : target_(std::move(target)), call_(std::move(call)) {}

    void run() override {
        try {
            refusal = call_(*target_);
        } catch (...) {
            error = std::current_exception();
        }
        if (error || !refusal.isEmpty()) target_->close();
    }
    void givenUp() override { target_->close(); }

    QString refusal;
    std::exception_ptr error;

private:
    const std::shared_ptr<CompareInSteps::Target> target_;
    Call call_;
};

// What comparing the selection needs of both sides, read in a few passes each: the selected rows,
// everything below the selected containers and the rows beside the selected items, on both sides
// alike. What the walk asks for beyond that (a reference's master filed elsewhere) is read then.
// Reads the source's part and returns the container paths the target's part is read below.
std::pair<QStringList, QStringList> readSelection(CatalogueSnapshot& source, const QList<qint32>& selection) {
    source.readIds(selection);
    QStringList subtrees;
    QStringList containers;
    for (qint32 id : selection) {
        const CatalogueRow* row = source.byId(id);
        const CatalogueRow* master = row ? source.masterOf(*row) : nullptr;
        if (!master) continue;
        if (master->isContainer())
            subtrees << TextOf(source.insideKey(*master));
        else
            containers << TextOf(source.containerKey(*master));
    }
    containers.removeDuplicates();
    source.readBelow(subtrees, containers);
    return {subtrees, containers};
}

}  // namespace

CompareInSteps::CompareInSteps(const QString& targetPath, const QList<qint32>& selection,
                               const CompareOptions& options, ReadWatch watch)
    : targetPath_(targetPath),
      selection_(selection),
      options_(options),
      watch_(std::move(watch)),
      state_(std::make_unique<State>()) {}

CompareInSteps::~CompareInSteps() {
    // Left between its steps: the connection is closed on a reading thread, waited for a moment at
    // most and without taking the window's events, as the window may be going.
    ReadWatch moment = watch_;
    moment.stop = [] { return true; };
    moment.pump = [] {};
    closeTarget(moment);
}

int CompareInSteps::count() const {
    // Opening the target, reading both sides, then each selected item forwards, then each backwards.
    return 2 + 2 * int(selection_.size());
}

int CompareInSteps::runStep(int position) {
    const int total = count();
    if (failed_) return total;
    try {
        if (position == 0) {
            const DbState& state = dbstate();
            if (targetPath_.isEmpty() || !state.CurrentDb) return fail(QString());
            // Looked at, opened and, for all of it, read and closed on a reading thread: a share
            // that does not answer holds that thread, not the window.
            const bool whole = options_.synchronizeAll;
            const QString path = targetPath_;
            const QString current = state.CurrentDbPath;
            std::optional<QString> refusal = onTarget([whole, path, current](Target& target) {
                // A second open while an earlier one still waits on the share is refused at once.
                try {
                    ClaimDocumentPath(path);
                } catch (const ReadWasGivenUp& e) {
                    return e.description();
                }
                if (QFileInfo(path).canonicalFilePath() == QFileInfo(current).canonicalFilePath())
                    return QStringLiteral("Selected database is same as the current open database.");
                SideCatalogue opened = OpenSideCatalogue(path);
                if (!opened.db) return opened.refusal;
                target.db = opened.db;
                target.folderReal =
                    QFileInfo(QDir::cleanPath(QFileInfo(path).absolutePath())).canonicalFilePath();
                if (whole) {
                    target.snapshot = CatalogueSnapshot::read(target.db, path);
                    target.close();
                } else {
                    target.snapshot = CatalogueSnapshot::part(target.db, path);
                }
                return QString();
            });
            if (!refusal) return fail(diskDidNotAnswer(), true);
            if (!refusal->isEmpty()) return fail(*refusal);
            // What the walk reads of the target beyond the selection's part is read on a reading
            // thread too; a read given up ends the walk where it is.
            state_->target->snapshot.readsThrough([this](std::function<void()> read) {
                if (!onTarget([read = std::move(read)](Target&) {
                        read();
                        return QString();
                    }))
                    throw TargetReadGivenUp();
            });
            return 1;
        }
        if (position == 1) {
            const DbState& state = dbstate();
            if (!state.CurrentDb) return fail(QString());
            const QString sourceFile =
                state.WorkingDbPath.isEmpty() ? state.CurrentDbPath : state.WorkingDbPath;
            outcome_.opened = true;
            if (options_.synchronizeAll) {
                state_->source = CatalogueSnapshot::read(state.CurrentDb, sourceFile);
                startWalk();
                for (const CatalogueRow* cabinet : state_->source.cabinets())
                    state_->walk->forward(cabinet->ObjectID);
                for (const CatalogueRow* cabinet : state_->target->snapshot.cabinets())
                    state_->walk->backward(*cabinet);
                lookAtDocuments();
                finish();
                return total;
            }
            state_->source = CatalogueSnapshot::part(state.CurrentDb, sourceFile);
            const auto [subtrees, containers] = readSelection(state_->source, selection_);
            const std::optional<QString> read = onTarget([subtrees, containers](Target& target) {
                target.snapshot.readBelow(subtrees, containers);
                return QString();
            });
            if (!read) return fail(diskDidNotAnswer(), true);
            startWalk();
            if (selection_.isEmpty()) finish();
            return 2;
        }
        const int n = int(selection_.size());
        const int i = position - 2;
        if (i < n)
            state_->walk->forward(selection_[i]);
        else
            state_->walk->backwardFromSelected(selection_[i - n]);
        lookAtDocuments();
        if (position + 1 >= total) finish();
        return position + 1;
    } catch (const TargetReadGivenUp&) {
        return fail(diskDidNotAnswer(), true);
    } catch (const DocumentLooksEnded& e) {
        return fail(e.refusal, false, !e.refusal.isEmpty());
    } catch (const dao::DaoError& e) {
        return fail(targetPath_ + QStringLiteral("\r\n") + e.description());
    } catch (const std::exception& e) {
        return fail(targetPath_ + QStringLiteral("\r\n") + QString::fromUtf8(e.what()));
    }
}

void CompareInSteps::startWalk() {
    Target& target = *state_->target;
    state_->walk = std::make_unique<Walk>(state_->source, target.snapshot, options_);
    state_->walk->looksDue = [this] { lookAtDocuments(); };
    state_->documents =
        std::make_shared<DocumentLooks>(state_->source.dbFile(), target.snapshot.dbFile(), target.folderReal);
}

void CompareInSteps::lookAtDocuments() {
    std::vector<DocumentLook> looks = state_->walk->takeLooks();
    if (!looks.empty()) {
        // Looked at in one work on a reading thread: a share of documents that does not answer
        // holds that thread, not the window, and ends the comparison.
        auto work = std::make_shared<LookAtDocuments>(state_->documents, std::move(looks));
        ReadWatch watch = watch_;
        if (watch_.stop) {
            // Stop (the wizard closed) ends the looks at their next one, however many are left.
            watch.stop = [stop = watch_.stop, asked = std::weak_ptr<WatchedWork>(work)] {
                if (!stop()) return false;
                if (const auto w = asked.lock()) w->askToEnd();
                return true;
            };
        }
        if (RunWatched(work, watch) != ReadGivenUp::No)
            throw DocumentLooksEnded{state_->documents->lookingAt() +
                                     QStringLiteral(": the disk did not answer.")};
        if (work->error) std::rethrow_exception(work->error);
        if (!work->complete) throw DocumentLooksEnded{};
        looks = std::move(work->entries);
    }
    state_->walk->complete(std::move(looks), watch_);
}

std::optional<QString> CompareInSteps::onTarget(std::function<QString(Target&)> call) {
    return onTarget(std::move(call), watch_);
}

std::optional<QString> CompareInSteps::onTarget(std::function<QString(Target&)> call,
                                                const ReadWatch& watch) {
    auto work = std::make_shared<OnTarget>(state_->target, std::move(call));
    if (RunWatched(work, watch) != ReadGivenUp::No) {
        // The target is the call's alone now: its thread closes the connection.
        state_->target.reset();
        return std::nullopt;
    }
    if (work->error) std::rethrow_exception(work->error);
    return work->refusal;
}

QString CompareInSteps::diskDidNotAnswer() const {
    return QDir::cleanPath(QFileInfo(targetPath_).absolutePath()) +
           QStringLiteral(": the disk did not answer.");
}

int CompareInSteps::fail(const QString& refusal, bool givenUp, bool diskSilent) {
    failed_ = true;
    outcome_.opened = false;
    outcome_.refusal = refusal;
    outcome_.result = {};
    // Refused or failed, a call on the target closed it on its thread; given up, its thread does.
    if (givenUp || (state_->target && !state_->target->db)) state_->target.reset();
    if (diskSilent) {
        // A disk that did not answer once is waited for a moment at most for the close: given up,
        // the connection goes with its thread.
        ReadWatch moment = watch_;
        moment.stop = [] { return true; };
        closeTarget(moment);
    } else {
        closeTarget(watch_);
    }
    state_ = std::make_unique<State>();
    return count();
}

void CompareInSteps::finish() {
    if (state_->walk) outcome_.result = std::move(state_->walk->result);
    // The snapshots are let go as soon as the entries are made.
    state_->walk.reset();
    closeTarget(watch_);
    state_ = std::make_unique<State>();
}

void CompareInSteps::closeTarget(const ReadWatch& watch) {
    if (!state_ || !state_->target) return;
    if (state_->target->db) {
        // Closed under the watch, as it was opened; given up, the connection goes with its thread.
        onTarget(
            [](Target& target) {
                target.close();
                return QString();
            },
            watch);
    }
    state_->target.reset();
}

SyncComparison CompareWithCatalogue(const QString& targetPath, const QList<qint32>& selection,
                                    const CompareOptions& options) {
    CompareInSteps steps(targetPath, selection, options);
    for (int position = 0; position < steps.count();) position = steps.runStep(position);
    return steps.outcome();
}

}  // namespace klv
