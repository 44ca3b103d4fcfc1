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
#include "platform/dao/IdList.h"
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

// Rows of one container in ObjectID order; of one name, masters first.
bool idOrder(const CatalogueRow* a, const CatalogueRow* b) { return a->ObjectID < b->ObjectID; }
bool nameOrder(const CatalogueRow* a, const CatalogueRow* b) {
    if (a->isReference() != b->isReference()) return !a->isReference();
    return a->ObjectID < b->ObjectID;
}

const QString kRowColumns = QStringLiteral(
    "select ObjectID, masterID, ObjectType, ObjectName, ObjectContainer, FilePath, Modified & \"\" as "
    "ModifiedText from Object");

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
    s.db_ = db;
    s.readWhole();
    return s;
}

void CatalogueSnapshot::readWhole() {
    // Each table is read in one pass in the order it is stored: following an index jumps about the
    // file, which costs many times the scan when the file is not cached.
    readRows(kRowColumns + QStringLiteral(" order by rowid"), {});
    annotations_.clear();
    annotations_.reserve(qsizetype(rows_.size() / 4));
    readAnnotations({});
    whole_ = true;
    db_.reset();
}

CatalogueSnapshot CatalogueSnapshot::part(const dao::DatabasePtr& db, const QString& dbFile) {
    CatalogueSnapshot s;
    s.dbFile_ = dbFile;
    s.db_ = db;
    return s;
}

void CatalogueSnapshot::readRows(const QString& sql, const QList<std::pair<QString, QVariant>>& bindings) {
    // Kinds and containers are shared by many rows and kept once: less memory to fill.
    QSet<QString> kinds;
    auto kind = [&](const QString& text) { return *kinds.insert(text); };
    QSet<NameKey> unsortedNames;
    QSet<QString> unsortedContainers;
    ReadComposed(db_, {sql, bindings}, [&](const dao::RowValues& v) {
        const qint32 id = v.Int(0);
        if (byId_.contains(id)) return;
        CatalogueRow& r = rows_.emplace_back();
        r.ObjectID = id;
        r.masterID = v.Int(1);
        r.ObjectType = kind(v.Text(2));
        r.ObjectName = v.Text(3);
        const QString container = v.Text(4);
        auto known = folded_.constFind(container);
        if (known == folded_.constEnd()) known = folded_.insert(container, fold(container));
        r.ObjectContainer = known.key();  // one text for the rows of a container
        const QString& key = *known;
        r.FilePath = v.Text(5);
        if (!v.IsNull(6)) r.ModifiedText = v.Text(6);
        byId_.insert(id, &r);
        // Rows mostly come in id order; a list that does not is sorted once at the end.
        NameKey name{key, fold(r.ObjectName)};
        QList<const CatalogueRow*>& named = byName_[name];
        if (!named.isEmpty() && nameOrder(&r, named.last())) unsortedNames.insert(std::move(name));
        named << &r;
        QList<const CatalogueRow*>& inside = byContainer_[key];
        if (!inside.isEmpty() && idOrder(&r, inside.last())) unsortedContainers.insert(key);
        inside << &r;
    });
    for (const NameKey& k : unsortedNames) {
        QList<const CatalogueRow*>& group = byName_[k];
        std::sort(group.begin(), group.end(), nameOrder);
    }
    for (const QString& k : unsortedContainers) {
        QList<const CatalogueRow*>& group = byContainer_[k];
        std::sort(group.begin(), group.end(), idOrder);
    }
}

void CatalogueSnapshot::readAnnotations(const QList<qint32>& ids) {
    QString sql = QStringLiteral(
        "select ObjectID, AnnoID, AnnoCreation & \"\" as Created, AnnoModification & \"\" as Changed, "
        "Annotation from Annotation");
    QList<std::pair<QString, QVariant>> bindings;
    if (!ids.isEmpty()) {
        sql = QStringLiteral("PARAMETERS [pIds] string;") + sql + QStringLiteral(" where ObjectID in ") +
              dao::IdListIn(QStringLiteral("pIds"));
        bindings.append({QStringLiteral("pIds"), dao::IdListText(ids)});
    } else {
        sql += QStringLiteral(" order by rowid");
    }
    QSet<qint32> unsorted;
    ReadComposed(db_, {sql, bindings}, [&](const dao::RowValues& v) {
        AnnotationRecord a;
        a.ObjectID = v.Int(0);
        a.AnnoID = v.Int(1);
        if (!v.IsNull(2)) a.AnnoCreation = storedDate(v.Text(2));
        if (!v.IsNull(3)) a.AnnoModification = storedDate(v.Text(3));
        a.body = v.Text(4);
        QList<AnnotationRecord>& list = annotations_[a.ObjectID];
        if (!list.isEmpty() && a.AnnoID < list.last().AnnoID) unsorted.insert(a.ObjectID);
        list << std::move(a);
    });
    // In AnnoID order, equal ones in the order they are stored.
    for (qint32 id : unsorted) {
        QList<AnnotationRecord>& list = annotations_[id];
        std::stable_sort(list.begin(), list.end(), [](const AnnotationRecord& a, const AnnotationRecord& b) {
            return a.AnnoID < b.AnnoID;
        });
    }
    for (qint32 id : ids) annotated_.insert(id);
}

void CatalogueSnapshot::readIds(const QList<qint32>& ids) {
    if (whole_ || !db_) return;
    QList<qint32> wanted;
    for (qint32 id : ids)
        if (!byId_.contains(id) && !absent_.contains(id)) wanted << id;
    if (wanted.isEmpty()) return;
    const std::size_t firstNew = rows_.size();
    readRows(QStringLiteral("PARAMETERS [pIds] string;") + kRowColumns +
                 QStringLiteral(" where ObjectID in ") + dao::IdListIn(QStringLiteral("pIds")),
             {{QStringLiteral("pIds"), dao::IdListText(wanted)}});
    for (qint32 id : wanted)
        if (!byId_.contains(id)) absent_.insert(id);
    readMastersAndAnnotations(firstNew);
}

void CatalogueSnapshot::readMastersAndAnnotations(std::size_t firstNew) {
    QList<qint32> masters;
    for (std::size_t i = firstNew; i < rows_.size(); ++i) {
        const CatalogueRow& r = rows_[i];
        if (r.isReference() && !byId_.contains(r.masterID) && !absent_.contains(r.masterID))
            masters << r.masterID;
    }
    // A master's own master is not followed: a reference stands for its master only.
    if (!masters.isEmpty()) {
        readRows(QStringLiteral("PARAMETERS [pIds] string;") + kRowColumns +
                     QStringLiteral(" where ObjectID in ") + dao::IdListIn(QStringLiteral("pIds")),
                 {{QStringLiteral("pIds"), dao::IdListText(masters)}});
        for (qint32 id : masters)
            if (!byId_.contains(id)) absent_.insert(id);
    }
    QList<qint32> items;
    for (std::size_t i = firstNew; i < rows_.size(); ++i) {
        const CatalogueRow& r = rows_[i];
        if (!r.isReference() && !IsContainer(r) && !annotated_.contains(r.ObjectID)) items << r.ObjectID;
    }
    if (!items.isEmpty()) readAnnotations(items);
}

void CatalogueSnapshot::readBelow(const QStringList& subtrees, const QStringList& containers) {
    if (whole_ || !db_) return;
    const std::size_t firstNew = rows_.size();
    // A path below another one is read with it: in order, a path's sub-folders follow it.
    QList<std::pair<QString, QString>> paths;  // folded, as given
    for (const QString& p : subtrees) paths.append({fold(p), p});
    std::sort(paths.begin(), paths.end());
    QList<std::pair<QString, QString>> tops;
    for (auto& path : paths) {
        bool held = !tops.isEmpty() && path.first.startsWith(tops.last().first);
        for (const QString& s : subtrees_) held = held || path.first.startsWith(s);
        if (!held) tops << std::move(path);
    }
    // Below much of the catalogue, one pass over every row in stored order costs less than
    // following the container index row by row; the index alone tells how many rows lie there.
    qint64 below = 0;
    for (const auto& top : tops) {
        ReadComposed(db_,
                     {QStringLiteral("PARAMETERS [pPattern] string;select count(*) as n from Object where "
                                     "ObjectContainer LIKE [pPattern]"),
                      {{QStringLiteral("pPattern"), LikeLiteral(top.second) + u'*'}}},
                     [&](const dao::RowValues& v) { below += v.Int(0); });
    }
    if (below > 0) {
        qint64 total = 0;
        ReadComposed(db_, {QStringLiteral("select count(*) as n from Object"), {}},
                     [&](const dao::RowValues& v) { total = v.Int(0); });
        if (below * 4 > total) {
            readWhole();
            return;
        }
    }
    for (const auto& top : tops) {
        readRows(QStringLiteral("PARAMETERS [pPattern] string;") + kRowColumns +
                     QStringLiteral(" where ObjectContainer LIKE [pPattern]"),
                 {{QStringLiteral("pPattern"), LikeLiteral(top.second) + u'*'}});
        subtrees_ << top.first;
    }
    for (const QString& c : containers) needContainer(c);
    readMastersAndAnnotations(firstNew);
}

void CatalogueSnapshot::needContainer(const QString& container) {
    if (whole_ || !db_) return;
    const QString key = fold(container);
    if (containers_.contains(key)) return;
    for (const QString& s : subtrees_) {
        if (key.startsWith(s)) {
            containers_.insert(key);
            return;
        }
    }
    const std::size_t firstNew = rows_.size();
    if (container.isEmpty()) {
        readRows(kRowColumns + QStringLiteral(" where ObjectContainer is null or ObjectContainer = \"\""),
                 {});
    } else {
        readRows(QStringLiteral("PARAMETERS [pContainer] string;") + kRowColumns +
                     QStringLiteral(" where ObjectContainer = [pContainer]"),
                 {{QStringLiteral("pContainer"), container}});
    }
    containers_.insert(key);
    readMastersAndAnnotations(firstNew);
}

const CatalogueRow* CatalogueSnapshot::byId(qint32 id) {
    auto it = byId_.constFind(id);
    if (it != byId_.constEnd()) return *it;
    if (whole_ || !db_ || absent_.contains(id)) return nullptr;
    readIds({id});
    return byId_.value(id);
}

const CatalogueRow* CatalogueSnapshot::masterOf(const CatalogueRow& row) {
    if (!row.isReference()) return &row;
    const CatalogueRow* master = byId(row.masterID);
    return master && !master->isReference() ? master : nullptr;
}

QList<const CatalogueRow*> CatalogueSnapshot::named(const QString& container, const QString& name) {
    needContainer(container);
    return byName_.value(NameKey{fold(container), fold(name)});
}

QList<const CatalogueRow*> CatalogueSnapshot::inside(const QString& containerPath) {
    needContainer(containerPath);
    return byContainer_.value(fold(containerPath));
}

QList<const CatalogueRow*> CatalogueSnapshot::cabinets() const {
    QList<const CatalogueRow*> out;
    for (const CatalogueRow& r : rows_) {
        if (r.ObjectType == QLatin1String(objtype::Cabinet)) out << &r;
    }
    std::stable_sort(out.begin(), out.end(), [](const CatalogueRow* a, const CatalogueRow* b) {
        if (const int c = QString::compare(a->ObjectName, b->ObjectName, Qt::CaseInsensitive)) return c < 0;
        return a->ObjectID < b->ObjectID;
    });
    return out;
}

QList<AnnotationRecord> CatalogueSnapshot::annotationsOf(qint32 masterId) {
    if (!whole_ && db_ && !annotated_.contains(masterId)) readAnnotations({masterId});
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
    Walk(CatalogueSnapshot& s, CatalogueSnapshot& t, const CompareOptions& o) : src(s), tgt(t), options(o) {}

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

    const CatalogueRow* masterOrReport(CatalogueSnapshot& side, const CatalogueRow& row) {
        const CatalogueRow* master = side.masterOf(row);
        if (!master) {
            report(QStringLiteral("%1%2 (%3) was passed over: the item it refers to no longer exists.")
                       .arg(row.ObjectContainer, row.ObjectName, side.dbFile()));
        }
        return master;
    }

    // Matching rows of the other side: the master among them is preferred (masters come first),
    // and more than one item of the name is reported.
    const CatalogueRow* partnerIn(CatalogueSnapshot& side, const CatalogueRow& row) {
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

    CatalogueSnapshot& src;
    CatalogueSnapshot& tgt;
    CompareOptions options;
    QSet<qint32> seenSource;
    QSet<qint32> seenTarget;
    QSet<QString> reported;
    FolderCheck folders;
};

}  // namespace

struct CompareInSteps::State {
    dao::DatabasePtr targetDb;  // open while the walk may still read the target
    CatalogueSnapshot source;
    CatalogueSnapshot target;
    std::unique_ptr<Walk> walk;

    ~State() { closeTarget(); }
    void closeTarget() {
        source.release();
        target.release();
        if (!targetDb) return;
        try {
            targetDb->Close();
        } catch (const dao::DaoError&) {
            // Only read: nothing of the target is lost with a close that fails.
        }
        targetDb.reset();
    }
};

namespace {

// What comparing the selection needs of both sides, read in a few passes each: the selected rows,
// everything below the selected containers and the rows beside the selected items, on both sides
// alike. What the walk asks for beyond that (a reference's master filed elsewhere) is read then.
void readSelection(CatalogueSnapshot& source, CatalogueSnapshot& target, const QList<qint32>& selection) {
    source.readIds(selection);
    QStringList subtrees;
    QStringList containers;
    for (qint32 id : selection) {
        const CatalogueRow* row = source.byId(id);
        const CatalogueRow* master = row ? source.masterOf(*row) : nullptr;
        if (!master) continue;
        if (IsContainer(*master))
            subtrees << ContainerPathOf(*master);
        else
            containers << master->ObjectContainer;
    }
    containers.removeDuplicates();
    source.readBelow(subtrees, containers);
    target.readBelow(subtrees, containers);
}

}  // namespace

CompareInSteps::CompareInSteps(const QString& targetPath, const QList<qint32>& selection,
                               const CompareOptions& options)
    : targetPath_(targetPath), selection_(selection), options_(options), state_(std::make_unique<State>()) {}

CompareInSteps::~CompareInSteps() = default;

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
            if (QFileInfo(targetPath_).canonicalFilePath() ==
                QFileInfo(state.CurrentDbPath).canonicalFilePath())
                return fail(QStringLiteral("Selected database is same as the current open database."));
            SideCatalogue target = OpenSideCatalogue(targetPath_);
            if (!target.db) return fail(target.refusal);
            state_->targetDb = target.db;
            if (options_.synchronizeAll) {
                state_->target = CatalogueSnapshot::read(target.db, targetPath_);
                state_->closeTarget();
            } else {
                state_->target = CatalogueSnapshot::part(target.db, targetPath_);
            }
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
                state_->walk = std::make_unique<Walk>(state_->source, state_->target, options_);
                for (const CatalogueRow* cabinet : state_->source.cabinets())
                    state_->walk->forward(cabinet->ObjectID);
                for (const CatalogueRow* cabinet : state_->target.cabinets())
                    state_->walk->backward(*cabinet);
                finish();
                return total;
            }
            state_->source = CatalogueSnapshot::part(state.CurrentDb, sourceFile);
            readSelection(state_->source, state_->target, selection_);
            state_->walk = std::make_unique<Walk>(state_->source, state_->target, options_);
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
