#include "app/sync/CompareCatalogues.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <limits>
#include <memory>
#include <numeric>

#include "app/common/CurrentDatabase.h"
#include "app/database/ObjectTypes.h"
#include "app/database/QueryStrings.h"
#include "app/explorer/PlainTextPreview.h"
#include "app/search/MultiDatabaseSearch.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/ValueCodec.h"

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

// Case folded as the engine compares text. Most names are plain ASCII: folded here, and kept as
// they are (shared, not copied) when there is nothing to fold.
QString fold(const QString& s) {
    qsizetype first = -1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c >= 0x80) return s.toCaseFolded();
        if (first < 0 && c >= u'A' && c <= u'Z') first = i;
    }
    if (first < 0) return s;
    QString out = s;
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = first; i < out.size(); ++i)
        if (d[i] >= u'A' && d[i] <= u'Z') d[i] = char16_t(d[i] + (u'a' - u'A'));
    return out;
}

}  // namespace

namespace {

// A date as the engine keeps it ("yyyy-MM-dd HH:mm:ss", local time); invalid when empty.
QDateTime storedDate(const QString& text) {
    if (text.isEmpty()) return {};
    const QByteArray bytes = text.toUtf8();
    return dao::codec::textToDate(bytes.constData(), int(bytes.size()));
}

// An id column's place in an ordered read: Null before every number.
qint64 sortKey(const dao::RowValues& v, int column) {
    return v.IsNull(column) ? std::numeric_limits<qint64>::min() : qint64(v.Int(column));
}

// The rows ordered by their keys, rows with equal keys in the order read.
template <typename Row>
QList<Row> inKeyOrder(QList<Row> rows, const QList<qint64>& keys) {
    if (std::is_sorted(keys.begin(), keys.end())) return rows;
    QList<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a] < keys[b]; });
    QList<Row> out;
    out.reserve(rows.size());
    for (int i : order) out.append(std::move(rows[i]));
    return out;
}

}  // namespace

QDateTime CatalogueRow::modified() const { return storedDate(ModifiedText); }

bool IsContainer(const CatalogueRow& row) {
    return row.ObjectType == QLatin1String(objtype::Cabinet) ||
           row.ObjectType == QLatin1String(objtype::Folder);
}

QString ContainerPathOf(const CatalogueRow& row) { return row.ObjectContainer + row.ObjectName + u'\\'; }

CatalogueSnapshot CatalogueSnapshot::read(const dao::DatabasePtr& db, const QString& dbFile) {
    CatalogueSnapshot s;
    s.dbFile_ = dbFile;
    ReadComposed(db, {QStringLiteral("select count(*) from Object"), {}},
                 [&](const dao::RowValues& v) { s.rows_.reserve(v.Int(0)); });
    // Each table is read in one pass in the order it is stored, then sorted here: following the id
    // indexes jumps about the file, which costs many times the scan when the file is not cached.
    // Equal ids keep their stored order, as the indexes would give them.
    QList<qint64> objectKeys;
    objectKeys.reserve(s.rows_.capacity());
    // Kinds and containers are shared by many rows and kept once: less memory to fill.
    QSet<QString> shared;
    auto once = [&](const QString& text) { return *shared.insert(text); };
    ReadComposed(
        db,
        {QStringLiteral("select ObjectID, masterID, ObjectType, ObjectName, ObjectContainer, FilePath, "
                        "Modified & \"\" as ModifiedText from Object order by rowid"),
         {}},
        [&](const dao::RowValues& v) {
            CatalogueRow r;
            r.ObjectID = v.Int(0);
            r.masterID = v.Int(1);
            r.ObjectType = once(v.Text(2));
            r.ObjectName = v.Text(3);
            r.ObjectContainer = once(v.Text(4));
            r.FilePath = v.Text(5);
            if (!v.IsNull(6)) r.ModifiedText = v.Text(6);
            objectKeys << sortKey(v, 0);
            s.rows_.append(std::move(r));
        });
    s.rows_ = inKeyOrder(std::move(s.rows_), objectKeys);
    // Many rows share a container: each is folded once.
    QHash<QString, QString> folded;
    s.byId_.reserve(s.rows_.size());
    s.byName_.reserve(s.rows_.size());
    for (int i = 0; i < s.rows_.size(); ++i) {
        const CatalogueRow& r = s.rows_[i];
        s.byId_.insert(r.ObjectID, i);
        auto container = folded.constFind(r.ObjectContainer);
        if (container == folded.constEnd())
            container = folded.insert(r.ObjectContainer, fold(r.ObjectContainer));
        s.byName_[NameKey{*container, fold(r.ObjectName)}] << i;
        s.byContainer_[*container] << i;
    }
    for (auto& group : s.byName_) {
        std::stable_partition(group.begin(), group.end(), [&](int i) { return !s.rows_[i].isReference(); });
    }
    QList<AnnotationRecord> annotations;
    QList<qint64> annotationKeys;
    ReadComposed(
        db,
        {QStringLiteral("select ObjectID, AnnoID, AnnoCreation & \"\" as Created, AnnoModification & \"\" "
                        "as Changed, Annotation from Annotation order by rowid"),
         {}},
        [&](const dao::RowValues& v) {
            AnnotationRecord a;
            a.ObjectID = v.Int(0);
            a.AnnoID = v.Int(1);
            if (!v.IsNull(2)) a.AnnoCreation = storedDate(v.Text(2));
            if (!v.IsNull(3)) a.AnnoModification = storedDate(v.Text(3));
            a.body = v.Text(4);
            annotationKeys << sortKey(v, 1);
            annotations.append(std::move(a));
        });
    for (AnnotationRecord& a : inKeyOrder(std::move(annotations), annotationKeys))
        s.annotations_[a.ObjectID] << std::move(a);
    return s;
}

const CatalogueRow* CatalogueSnapshot::byId(qint32 id) const {
    auto it = byId_.constFind(id);
    return it == byId_.constEnd() ? nullptr : &rows_[*it];
}

const CatalogueRow* CatalogueSnapshot::masterOf(const CatalogueRow& row) const {
    if (!row.isReference()) return &row;
    const CatalogueRow* master = byId(row.masterID);
    return master && !master->isReference() ? master : nullptr;
}

QList<const CatalogueRow*> CatalogueSnapshot::named(const QString& container, const QString& name) const {
    QList<const CatalogueRow*> out;
    const auto it = byName_.constFind(NameKey{fold(container), fold(name)});
    if (it == byName_.constEnd()) return out;
    out.reserve(it->size());
    for (int i : *it) out << &rows_[i];
    return out;
}

QList<const CatalogueRow*> CatalogueSnapshot::inside(const QString& containerPath) const {
    QList<const CatalogueRow*> out;
    for (int i : byContainer_.value(fold(containerPath))) out << &rows_[i];
    return out;
}

QList<const CatalogueRow*> CatalogueSnapshot::cabinets() const {
    QList<const CatalogueRow*> out;
    for (const CatalogueRow& r : rows_) {
        if (r.ObjectType == QLatin1String(objtype::Cabinet)) out << &r;
    }
    std::stable_sort(out.begin(), out.end(), [](const CatalogueRow* a, const CatalogueRow* b) {
        return QString::compare(a->ObjectName, b->ObjectName, Qt::CaseInsensitive) < 0;
    });
    return out;
}

QList<AnnotationRecord> CatalogueSnapshot::annotationsOf(qint32 masterId) const {
    return annotations_.value(masterId);
}

namespace {

struct FileSide {
    QString path;
    bool exists = false;
    QDateTime time;
};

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
    if (!row || row->ObjectType != QLatin1String(objtype::ElectronicFiles)) return f;
    f.path = ResolvePath(side.dbFile(), row->FilePath);
    if (f.path.isEmpty() || !folders.exists(f.path)) return f;
    // A compressed or encrypted document is dated by its stored file.
    const QString stored = FindStoredFile(f.path);
    if (!stored.isEmpty()) {
        f.exists = true;
        f.time = QFileInfo(stored).lastModified();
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
    Walk(const CatalogueSnapshot& s, const CatalogueSnapshot& t, const CompareOptions& o)
        : src(s), tgt(t), options(o) {}

    void forward(qint32 id) {
        const CatalogueRow* row = src.byId(id);
        if (!row) return;
        const CatalogueRow* master = masterOrReport(src, *row);
        if (!master) return;
        if (IsContainer(*master)) {
            for (const CatalogueRow* child : src.inside(ContainerPathOf(*master))) forward(child->ObjectID);
            return;
        }
        partnerIn(src, *master);  // reports duplicates on the source side
        const CatalogueRow* partner = partnerIn(tgt, *master);
        if (partner || options.addNewToTarget) add(master, partner);
    }

    void backward(const CatalogueRow& row) {
        const CatalogueRow* master = masterOrReport(tgt, row);
        if (!master) return;
        if (IsContainer(*master)) {
            for (const CatalogueRow* child : tgt.inside(ContainerPathOf(*master))) backward(*child);
            return;
        }
        if (src.named(master->ObjectContainer, master->ObjectName).isEmpty() && options.addNewToSource)
            add(nullptr, master);
    }

    // The reverse walk from a selected source item: what the target holds inside it.
    void backwardFromSelected(qint32 id) {
        const CatalogueRow* row = src.byId(id);
        if (!row) return;
        const CatalogueRow* master = src.masterOf(*row);
        if (!master || !IsContainer(*master)) return;
        for (const CatalogueRow* child : tgt.inside(ContainerPathOf(*master))) backward(*child);
    }

    CompareResult result;

private:
    void report(const QString& line) {
        if (!reported.contains(line)) {
            reported.insert(line);
            result.messages << line;
        }
    }

    const CatalogueRow* masterOrReport(const CatalogueSnapshot& side, const CatalogueRow& row) {
        const CatalogueRow* master = side.masterOf(row);
        if (!master) {
            report(QStringLiteral("%1%2 (%3) was passed over: the item it refers to no longer exists.")
                       .arg(row.ObjectContainer, row.ObjectName, side.dbFile()));
        }
        return master;
    }

    // Matching rows of the other side: the master among them is preferred (masters come first),
    // and more than one item of the name is reported.
    const CatalogueRow* partnerIn(const CatalogueSnapshot& side, const CatalogueRow& row) {
        const QList<const CatalogueRow*> found = side.named(row.ObjectContainer, row.ObjectName);
        int masters = 0;
        for (const CatalogueRow* r : found) masters += r->isReference() ? 0 : 1;
        if (masters > 1) {
            report(QStringLiteral("%1%2 names %3 items in %4; the first was compared.")
                       .arg(row.ObjectContainer, row.ObjectName)
                       .arg(masters)
                       .arg(side.dbFile()));
        }
        return found.isEmpty() ? nullptr : found.first();
    }

    void add(const CatalogueRow* s, const CatalogueRow* t) {
        const qint32 keyId = s ? s->ObjectID : t->ObjectID;
        auto& seen = s ? seenSource : seenTarget;
        if (seen.contains(keyId)) return;
        seen.insert(keyId);

        SyncEntry entry;
        DiffRow record;
        record.kind = DiffKind::Record;
        fillRecord(record.source, s);
        fillRecord(record.target, t);
        if (s && t)
            decide(record, CompareSyncTimes(record.source.date, record.target.date));
        else
            oneSided(record);
        entry.rows << record;

        const FileSide sf = fileOf(src, s, folders);
        const FileSide tf = fileOf(tgt, t, folders);
        if (!sf.path.isEmpty() || !tf.path.isEmpty()) entry.rows << fileRow(s, t, sf, tf);

        if (s && t) annotationRows(entry, *s, *t);
        result.entries << entry;
    }

    static void fillRecord(DiffSide& side, const CatalogueRow* r) {
        if (!r) return;
        side.held = true;
        side.text = r->ObjectContainer + r->ObjectName;
        side.date = r->modified();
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
            side.held = f.exists;
            side.text = f.path;
            side.date = f.time;
        };
        fill(row.source, s, sf);
        fill(row.target, t, tf);
        if (sf.exists && tf.exists) {
            decide(row, CompareSyncTimes(sf.time, tf.time));
        } else if (!sf.path.isEmpty()) {
            // A missing source file keeps its "=>" mark, but the list never checks or runs a
            // row whose origin file is missing.
            row.direction = SyncDirection::ToTarget;
            row.colour = tf.path.isEmpty() ? DifferenceColour::Blue : DifferenceColour::Red;
        } else {
            row.direction = SyncDirection::ToSource;
            row.colour = DifferenceColour::Blue;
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

    const CatalogueSnapshot& src;
    const CatalogueSnapshot& tgt;
    CompareOptions options;
    QSet<qint32> seenSource;
    QSet<qint32> seenTarget;
    QSet<QString> reported;
    FolderCheck folders;
};

}  // namespace

CompareResult CompareSnapshots(const CatalogueSnapshot& source, const CatalogueSnapshot& target,
                               const QList<qint32>& selection, const CompareOptions& options) {
    Walk walk(source, target, options);
    if (options.synchronizeAll) {
        for (const CatalogueRow* cabinet : source.cabinets()) walk.forward(cabinet->ObjectID);
        for (const CatalogueRow* cabinet : target.cabinets()) walk.backward(*cabinet);
    } else {
        for (qint32 id : selection) walk.forward(id);
        for (qint32 id : selection) walk.backwardFromSelected(id);
    }
    return walk.result;
}

struct CompareInSteps::State {
    CatalogueSnapshot source;
    CatalogueSnapshot target;
    std::unique_ptr<Walk> walk;
};

CompareInSteps::CompareInSteps(const QString& targetPath, const QList<qint32>& selection,
                               const CompareOptions& options)
    : targetPath_(targetPath), selection_(selection), options_(options), state_(std::make_unique<State>()) {}

CompareInSteps::~CompareInSteps() = default;

int CompareInSteps::count() const {
    // Reading both sides, then each selected item forwards, then each backwards.
    return 2 + 2 * int(selection_.size());
}

int CompareInSteps::runStep(int position) {
    const int total = count();
    if (failed_) return total;
    try {
        if (position == 0) {
            const DbState& state = dbstate();
            if (targetPath_.isEmpty() || !state.CurrentDb) return fail(QString());
            if (QFileInfo(targetPath_).canonicalFilePath() ==
                QFileInfo(state.CurrentDbPath).canonicalFilePath())
                return fail(QStringLiteral("Selected database is same as the current open database."));
            SideCatalogue target = OpenSideCatalogue(targetPath_);
            if (!target.db) return fail(target.refusal);
            state_->target = CatalogueSnapshot::read(target.db, targetPath_);
            target.db->Close();
            return 1;
        }
        if (position == 1) {
            const DbState& state = dbstate();
            if (!state.CurrentDb) return fail(QString());
            const QString sourceFile =
                state.WorkingDbPath.isEmpty() ? state.CurrentDbPath : state.WorkingDbPath;
            state_->source = CatalogueSnapshot::read(state.CurrentDb, sourceFile);
            state_->walk = std::make_unique<Walk>(state_->source, state_->target, options_);
            outcome_.opened = true;
            if (options_.synchronizeAll) {
                for (const CatalogueRow* cabinet : state_->source.cabinets())
                    state_->walk->forward(cabinet->ObjectID);
                for (const CatalogueRow* cabinet : state_->target.cabinets())
                    state_->walk->backward(*cabinet);
                finish();
                return total;
            }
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
    }
}

int CompareInSteps::fail(const QString& refusal) {
    failed_ = true;
    outcome_.opened = false;
    outcome_.refusal = refusal;
    outcome_.result = {};
    state_ = std::make_unique<State>();
    return count();
}

void CompareInSteps::finish() {
    if (state_->walk) outcome_.result = std::move(state_->walk->result);
    // The snapshots are let go as soon as the entries are made.
    state_ = std::make_unique<State>();
}

SyncComparison CompareWithCatalogue(const QString& targetPath, const QList<qint32>& selection,
                                    const CompareOptions& options) {
    CompareInSteps steps(targetPath, selection, options);
    for (int position = 0; position < steps.count();) position = steps.runStep(position);
    return steps.outcome();
}

}  // namespace klv
