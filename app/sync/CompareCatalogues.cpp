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
#include <utility>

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

// Whether folders exist, asked once each: the documents of a folder that is gone, or of a medium
// that is not mounted, are then known missing without probing each stored form of each.
class FolderCheck {
public:
    bool exists(const QString& file) {
        if (!file.startsWith(u'/')) return true;  // not a local path: its lookup decides
        const QString folder = QFileInfo(file).absolutePath();
        auto it = known_.constFind(folder);
        if (it == known_.constEnd()) it = known_.insert(folder, QFileInfo(folder).isDir());
        return *it;
    }

private:
    QHash<QString, bool> known_;
};

FileSide fileOf(const CatalogueSnapshot& side, const CatalogueRow* row, FolderCheck& folders) {
    FileSide f;
    if (!row || row->kind != CatalogueRow::Kind::Document) return f;
    const StoredPath recorded = StoredPathOf(TextOf(row->filePath));
    f.path = SyncDocumentPlace(side.dbFile(), recorded);
    if (f.path.isEmpty()) f.unreachable = recorded.text;
    if (f.path.isEmpty() || !folders.exists(f.path)) return f;
    // The plain document in one look; a compressed or encrypted one is dated by its stored file.
    // Times stay in UTC here: a time zone is applied only to what the list shows.
    // A file saved within its file system's time step is looked at again once the step has passed,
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

class Walk {
public:
    // folderReal: the real path of the target's folder, looked up with its opening.
    Walk(CatalogueSnapshot& s, CatalogueSnapshot& t, const CompareOptions& o, const QString& folderReal)
        : src(s), tgt(t), options(o), otherFolderReal(folderReal) {}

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

        const FileSide sf = fileOf(src, s, folders);
        const FileSide tf = fileOf(tgt, t, folders);
        entry.rows.front().source.seen = sf.seen;
        entry.rows.front().target.seen = tf.seen;
        const bool named = !sf.path.isEmpty() || !tf.path.isEmpty();
        bool copiesHere = false;  // the file row copies their document here, or may be turned to
        if (named || !sf.unreachable.isEmpty() || !tf.unreachable.isEmpty()) {
            entry.rows << fileRow(s, t, sf, tf);
            const DiffRow& file = entry.rows.last();
            copiesHere = file.target.held && file.direction != SyncDirection::Equal;
        }
        // A row of the other catalogue may name any file the user can read: a copy of it here,
        // with an item new here or over a document of this side, is proposed only for a file of
        // that catalogue's own folder; the user may still ask for it. Equal documents copy nothing.
        // An item new here whose document names no place here is not proposed either: the item
        // goes only with its document.
        if (!s || copiesHere) {
            Concern concern;
            if (!tf.path.isEmpty())
                concern = otherOriginConcern(tf);
            else if (!s && !tf.unreachable.isEmpty())
                concern = {QStringLiteral("Not checked: its document's place ") + tf.unreachable +
                               QStringLiteral(" names no place on this computer."),
                           QStringLiteral("its place names nothing here")};
            for (DiffRow& r : entry.rows) {
                if (r.kind != DiffKind::Record && r.kind != DiffKind::File) continue;
                if (!concern.why.isEmpty()) {
                    if (!s || r.kind == DiffKind::File) {
                        r.otherOriginWhy = concern.why;
                        r.otherOriginNote = concern.note;
                    }
                } else if (tf.exists) {
                    r.target.beneath = true;
                }
            }
        }

        if (s && t) annotationRows(entry, *s, *t);
        result.entries << entry;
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

    static DiffRow fileRow(const CatalogueRow* s, const CatalogueRow* t, const FileSide& sf,
                           const FileSide& tf) {
        DiffRow row;
        row.kind = DiffKind::File;
        auto fill = [](DiffSide& side, const CatalogueRow* r, const FileSide& f) {
            if (r) side.objectId = r->ObjectID;
            side.pathKnown = !f.path.isEmpty();
            side.unreachable = !f.unreachable.isEmpty();
            side.held = f.exists;
            side.text = side.unreachable ? f.unreachable : f.path;
            side.date = f.time;
            side.seen = f.seen;
        };
        fill(row.source, s, sf);
        fill(row.target, t, tf);
        if (sf.exists && tf.exists) {
            int newer = CompareSyncTimes(sf.time, tf.time);
            // Equal files whose times only a clock change moved apart are no difference.
            if (newer != 0 && sf.size == tf.size && shiftedByTimeZone(sf.time, tf.time) &&
                SameDocumentBytes(sf.stored, tf.stored, ReadWatch{}))
                newer = 0;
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

    // Why a document the other catalogue names is not proposed for copying here, in full and in
    // a few words for the row; empty when it is a file of that catalogue's own folder. Judged on
    // the file the run would read (the stored form found), links followed to the end: a file
    // outside the folder, one reached through a link (even a link back into it), one with a
    // hidden name on its way below the folder, and one with further names (a hard link, which may
    // be any file of the user's) are not. A catalogue kept in the home folder itself, or above
    // it, has no folder of its own: any file of the user's would be inside it. Each folder of
    // documents is resolved once.
    struct Concern {
        QString why;
        QString note;
    };
    Concern otherOriginConcern(const FileSide& f) {
        const QString why = QStringLiteral("Not checked: its document ") + f.path;
        const QString& catalogue = tgt.dbFile();
        const QString catalogueName = QFileInfo(catalogue).fileName();
        if (otherFolder.isEmpty()) {
            otherSpelled = QDir::cleanPath(QFileInfo(catalogue).absolutePath());
            otherFolder = otherFolderReal;
            if (otherFolder.isEmpty()) otherFolder = otherSpelled;
            const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
            otherFolderOwn = home.isEmpty() || !volumes::IsUnder(home, otherFolder);
        }
        if (!otherFolderOwn) {
            return {QStringLiteral("Not checked: ") + catalogue +
                        QStringLiteral(" lies in your home folder itself, so its document ") + f.path +
                        QStringLiteral(" may be any file of yours."),
                    catalogueName + QStringLiteral(" lies in your home folder itself")};
        }
        // Resolved places are absolute.
        const QString file = QDir::cleanPath(f.exists ? f.stored : f.path);
        const qsizetype cut = file.lastIndexOf(QLatin1Char('/'));
        const QString folder = cut > 0 ? file.left(cut) : QStringLiteral("/");
        auto it = originFolders.constFind(folder);
        if (it == originFolders.constEnd()) {
            OriginFolder o;
            o.real = QFileInfo(folder).canonicalFilePath();
            if (o.real.isEmpty()) o.real = folder;
            // Spelled below the catalogue's folder as the catalogue's own path spells it, or as
            // the real path: any other way there passes a link.
            const QString asSpelled = volumes::IsUnder(folder, otherSpelled)
                                          ? otherFolder + folder.mid(otherSpelled.size())
                                          : folder;
            o.linked = asSpelled != o.real;
            it = originFolders.insert(folder, o);
        }
        QString real = it->real + (it->real.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
                       file.mid(cut + 1);
        bool linked = it->linked;
        struct stat st {};
        if (::lstat(QFile::encodeName(file).constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
            linked = true;
            if (const QString end = QFileInfo(file).canonicalFilePath(); !end.isEmpty()) real = end;
        }
        if (!volumes::IsUnder(real, otherFolder))
            return {why + QStringLiteral(" lies outside the folder of ") + catalogue + QLatin1Char('.'),
                    QStringLiteral("outside the folder of ") + catalogueName};
        if (linked) {
            return {why + QStringLiteral(" is reached through a link, to ") + real + QStringLiteral("."),
                    QStringLiteral("reached through a link")};
        }
        const QStringView below =
            QStringView(real).mid(otherFolder.size() + (otherFolder.endsWith(u'/') ? 0 : 1));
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

    CatalogueSnapshot& src;
    CatalogueSnapshot& tgt;
    CompareOptions options;
    // The other catalogue's folder: as its path spells it, and its real path.
    QString otherSpelled;
    QString otherFolderReal;
    QString otherFolder;
    bool otherFolderOwn = true;  // not the home folder, nor above it
    struct OriginFolder {
        QString real;
        bool linked = false;  // reached through a link
    };
    QHash<QString, OriginFolder> originFolders;
    QSet<qint32> seenSource;
    QSet<qint32> seenTarget;
    QSet<QString> reported;
    FolderCheck folders;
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

    ~State() {
        walk.reset();
        source.release();
        // A comparison left between its steps: the connection is closed here.
        if (target) target->close();
    }
};

namespace {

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

CompareInSteps::~CompareInSteps() = default;

int CompareInSteps::count() const {
    // Opening the target, reading both sides, then each selected item forwards, then each backwards.
    return 2 + 2 * int(selection_.size());
}

int CompareInSteps::runStep(int position) {
    const int total = count();
    if (failed_) return total;
    // The mounted volumes and the host name, read once for every path the step resolves.
    const volumes::HeldTable held;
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
                state_->walk = std::make_unique<Walk>(state_->source, state_->target->snapshot, options_,
                                                      state_->target->folderReal);
                for (const CatalogueRow* cabinet : state_->source.cabinets())
                    state_->walk->forward(cabinet->ObjectID);
                for (const CatalogueRow* cabinet : state_->target->snapshot.cabinets())
                    state_->walk->backward(*cabinet);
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
            state_->walk = std::make_unique<Walk>(state_->source, state_->target->snapshot, options_,
                                                  state_->target->folderReal);
            if (selection_.isEmpty()) finish();
            return 2;
        }
        const int n = int(selection_.size());
        const int i = position - 2;
        if (i < n)
            state_->walk->forward(selection_[i]);
        else
            state_->walk->backwardFromSelected(selection_[i - n]);
        if (position + 1 >= total) finish();
        return position + 1;
    } catch (const dao::DaoError& e) {
        return fail(targetPath_ + QStringLiteral("\r\n") + e.description());
    } catch (const std::exception& e) {
        return fail(targetPath_ + QStringLiteral("\r\n") + QString::fromUtf8(e.what()));
    }
}

std::optional<QString> CompareInSteps::onTarget(std::function<QString(Target&)> call) {
    auto work = std::make_shared<OnTarget>(state_->target, std::move(call));
    if (RunWatched(work, watch_) != ReadGivenUp::No) {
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

int CompareInSteps::fail(const QString& refusal, bool givenUp) {
    failed_ = true;
    outcome_.opened = false;
    outcome_.refusal = refusal;
    outcome_.result = {};
    // Refused or failed, a call on the target closed it on its thread; given up, its thread does.
    if (givenUp || (state_->target && !state_->target->db)) state_->target.reset();
    closeTarget();
    state_ = std::make_unique<State>();
    return count();
}

void CompareInSteps::finish() {
    if (state_->walk) outcome_.result = std::move(state_->walk->result);
    // The snapshots are let go as soon as the entries are made.
    state_->walk.reset();
    closeTarget();
    state_ = std::make_unique<State>();
}

void CompareInSteps::closeTarget() {
    if (!state_->target) return;
    if (state_->target->db) {
        // Closed under the watch, as it was opened; given up, the connection goes with its thread.
        onTarget([](Target& target) {
            target.close();
            return QString();
        });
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
