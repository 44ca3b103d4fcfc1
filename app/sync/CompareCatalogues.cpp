#include "app/sync/CompareCatalogues.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <numeric>
#include <unordered_map>

#include "app/common/CurrentDatabase.h"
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
#include "platform/dao/IdList.h"
#include "platform/dao/JetText.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/ValueCodec.h"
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

std::string FoldedUtf8(std::string_view text) {
    std::string out(text);
    bool ascii = true;
    for (char& c : out) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
    }
    if (ascii) return out;
    std::vector<char32_t> points;
    dao::jettext::decodeUtf8(reinterpret_cast<const unsigned char*>(text.data()), int(text.size()), points);
    QByteArray folded;
    folded.reserve(qsizetype(text.size()));
    for (const char32_t c : points) dao::jettext::appendUtf8(folded, dao::jettext::fold(c));
    return folded.toStdString();
}

QString TextOf(std::string_view utf8) { return dao::jettext::textFromUtf8(utf8.data(), int(utf8.size())); }

namespace {

// A date as the engine keeps it ("yyyy-MM-dd HH:mm:ss", local time); invalid when empty.
QDateTime storedDate(std::string_view text) {
    if (text.empty()) return {};
    return dao::codec::textToDate(text.data(), int(text.size()));
}

// Rows of one container in ObjectID order; of one name, masters first.
bool idOrder(const CatalogueRow* a, const CatalogueRow* b) { return a->ObjectID < b->ObjectID; }
bool nameOrder(const CatalogueRow* a, const CatalogueRow* b) {
    if (a->isReference() != b->isReference()) return !a->isReference();
    return a->ObjectID < b->ObjectID;
}

// Above this share of a table, reading it through an index costs more than one pass over it.
constexpr qint64 kScanShare = 64;

const QString kRowColumns = QStringLiteral(
    "select ObjectID, masterID, ObjectType, ObjectName, ObjectContainer, FilePath, Modified & \"\" as "
    "ModifiedText from Object");

CatalogueRow::Kind kindOf(QByteArrayView type) {
    if (type == objtype::ElectronicFiles) return CatalogueRow::Kind::Document;
    if (type == objtype::Folder) return CatalogueRow::Kind::Folder;
    if (type == objtype::Cabinet) return CatalogueRow::Kind::Cabinet;
    return CatalogueRow::Kind::Other;
}

// Texts kept for the snapshot's life in large blocks, so each is one copy and none moves.
class TextStore {
public:
    std::string_view add(std::string_view text) {
        if (text.empty()) return {};
        if (text.size() > left_) {
            const std::size_t size = std::max(text.size(), kBlock);
            blocks_.push_back(std::make_unique<char[]>(size));
            next_ = blocks_.back().get();
            left_ = size;
        }
        std::memcpy(next_, text.data(), text.size());
        const std::string_view stored(next_, text.size());
        next_ += text.size();
        left_ -= text.size();
        return stored;
    }

private:
    static constexpr std::size_t kBlock = 256 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
};

struct NameKey {
    int container;
    std::string_view name;  // folded
    bool operator==(const NameKey&) const = default;
};
struct NameKeyHash {
    std::size_t operator()(const NameKey& k) const {
        return std::hash<std::string_view>()(k.name) ^ (std::size_t(k.container) * 0x9E3779B97F4A7C15ull);
    }
};

}  // namespace

struct CatalogueSnapshot::Data {
    struct Spelling {
        QString text;
        int container;
    };
    struct Container {
        std::string_view key;                   // folded
        std::vector<const CatalogueRow*> rows;  // in ObjectID order once sorted
        bool unsorted = false;
        bool complete = false;                      // every row of the container is held
        enum { Unknown, Yes, No } below = Unknown;  // lies below the paths a pass keeps
    };

    dao::DatabasePtr db;  // set while lookups may still read
    bool whole = false;
    QString dbFile;
    TextStore texts;
    std::deque<CatalogueRow> rows;
    std::unordered_map<qint32, CatalogueRow*> byId;
    std::deque<Container> containers;
    std::deque<Spelling> spellings;
    std::unordered_map<std::string_view, int> spellingByText;
    std::unordered_map<std::string_view, int> containerByKey;  // folded
    std::unordered_map<NameKey, CatalogueRow*, NameKeyHash> byName;
    QHash<qint32, QList<AnnotationRecord>> annotations;
    std::vector<std::string> subtrees;  // folded paths held with everything below them
    QSet<qint32> absent;                // ids asked for that no row has
    QSet<qint32> annotated;             // masters whose annotations are held

    // The container path as a row spells it, and the container of the path whatever its case.
    int spellingOf(std::string_view stored) {
        if (const auto it = spellingByText.find(stored); it != spellingByText.end()) return it->second;
        const std::string_view text = texts.add(stored);
        const int index = int(spellings.size());
        spellings.push_back({TextOf(text), containerByFolded(FoldedUtf8(text))});
        spellingByText.emplace(text, index);
        return index;
    }

    // The container of a folded path, made (empty) when no row read so far lies in it.
    int containerByFolded(std::string_view key) {
        if (const auto it = containerByKey.find(key); it != containerByKey.end()) return it->second;
        const int index = int(containers.size());
        Container& c = containers.emplace_back();
        c.key = texts.add(key);
        containerByKey.emplace(c.key, index);
        return index;
    }

    // Reads the rows a query returns (the columns of CatalogueRow in their order) that are not
    // held yet and, when below is given, lie below one of its folded paths.
    void readRows(const QString& sql, const QList<std::pair<QString, QVariant>>& bindings,
                  const std::vector<std::string>* below = nullptr);
    qint64 estimatedRows(const char* table);
    void readAnnotations(const QList<qint32>& ids);
    void readWhole();
    void readIds(const QList<qint32>& ids);
    void readMastersAndAnnotations(std::size_t firstNew);
    void needContainer(std::string_view key);
};

void CatalogueSnapshot::Data::readRows(const QString& sql,
                                       const QList<std::pair<QString, QVariant>>& bindings,
                                       const std::vector<std::string>* below) {
    std::vector<int> unsorted;
    ReadComposed(db, {sql, bindings}, [&](const dao::RowValues& v) {
        const qint32 id = v.Int(0);
        if (byId.count(id)) return;
        const int spelling = spellingOf(Utf8View(v.Utf8(4)));
        const int container = spellings[spelling].container;
        if (below) {
            Container& c = containers[container];
            if (c.below == Container::Unknown) {
                c.below = std::any_of(below->begin(), below->end(),
                                      [&](const std::string& path) { return c.key.starts_with(path); })
                              ? Container::Yes
                              : Container::No;
            }
            if (c.below == Container::No) return;
        }
        CatalogueRow& r = rows.emplace_back();
        r.ObjectID = id;
        r.masterID = v.Int(1);
        r.kind = kindOf(v.Utf8(2));
        r.name = texts.add(Utf8View(v.Utf8(3)));
        std::string folded = FoldedUtf8(r.name);
        r.folded = folded == r.name ? r.name : texts.add(folded);
        r.container = spelling;
        r.filePath = texts.add(Utf8View(v.Utf8(5)));
        r.modified = texts.add(Utf8View(v.Utf8(6)));
        byId.emplace(id, &r);

        Container& c = containers[container];
        // Rows mostly come in id order; a container whose rows do not is sorted once at the end.
        if (!c.rows.empty() && idOrder(&r, c.rows.back()) && !c.unsorted) {
            c.unsorted = true;
            unsorted.push_back(container);
        }
        c.rows.push_back(&r);
        auto [it, first] = byName.try_emplace(NameKey{container, r.folded}, &r);
        if (first) return;
        r.namesake = true;
        for (CatalogueRow* other = it->second; other; other = const_cast<CatalogueRow*>(other->nextNamed))
            other->namesake = true;
        // Duplicate names are few: the row goes to its place in the chain.
        if (nameOrder(&r, it->second)) {
            r.nextNamed = it->second;
            it->second = &r;
            return;
        }
        CatalogueRow* before = it->second;
        while (before->nextNamed && !nameOrder(&r, before->nextNamed))
            before = const_cast<CatalogueRow*>(before->nextNamed);
        r.nextNamed = before->nextNamed;
        before->nextNamed = &r;
    });
    for (int index : unsorted) {
        Container& c = containers[index];
        std::sort(c.rows.begin(), c.rows.end(), idOrder);
        c.unsorted = false;
    }
}

qint64 CatalogueSnapshot::Data::estimatedRows(const char* table) {
    // The greatest rowid: found in the table's tree at once, where counting walks an index whole.
    qint64 n = 0;
    ReadComposed(db, {QStringLiteral("select max(rowid) as n from ") + QLatin1String(table), {}},
                 [&](const dao::RowValues& v) { n = v.Int(0); });
    return n;
}

void CatalogueSnapshot::Data::readAnnotations(const QList<qint32>& ids) {
    QString sql = QStringLiteral(
        "select ObjectID, AnnoID, AnnoCreation & \"\" as Created, AnnoModification & \"\" as Changed, "
        "Annotation from Annotation");
    QList<std::pair<QString, QVariant>> bindings;
    // The annotations of many items are read in one pass in stored order, those of a few through
    // the index; in the order stored, equal AnnoIDs keep their order either way.
    QSet<qint32> wanted;
    if (ids.isEmpty() || qint64(ids.size()) * kScanShare > estimatedRows("Annotation")) {
        sql += QStringLiteral(" order by rowid");
        if (!ids.isEmpty()) wanted = QSet<qint32>(ids.begin(), ids.end());
    } else {
        sql = QStringLiteral("PARAMETERS [pIds] string;") + sql + QStringLiteral(" where ObjectID in ") +
              dao::IdListIn(QStringLiteral("pIds"));
        bindings.append({QStringLiteral("pIds"), dao::IdListText(ids)});
    }
    QSet<qint32> unsorted;
    ReadComposed(db, {sql, bindings}, [&](const dao::RowValues& v) {
        if (!wanted.isEmpty() && !wanted.contains(v.Int(0))) return;
        AnnotationRecord a;
        a.ObjectID = v.Int(0);
        a.AnnoID = v.Int(1);
        a.AnnoCreation = storedDate(Utf8View(v.Utf8(2)));
        a.AnnoModification = storedDate(Utf8View(v.Utf8(3)));
        a.body = v.Text(4);
        QList<AnnotationRecord>& list = annotations[a.ObjectID];
        if (!list.isEmpty() && a.AnnoID < list.last().AnnoID) unsorted.insert(a.ObjectID);
        list << std::move(a);
    });
    // In AnnoID order, equal ones in the order they are stored.
    for (qint32 id : unsorted) {
        QList<AnnotationRecord>& list = annotations[id];
        std::stable_sort(list.begin(), list.end(), [](const AnnotationRecord& a, const AnnotationRecord& b) {
            return a.AnnoID < b.AnnoID;
        });
    }
    for (qint32 id : ids) annotated.insert(id);
}

void CatalogueSnapshot::Data::readWhole() {
    // Each table is read in one pass in the order it is stored: following an index jumps about the
    // file, which costs many times the scan when the file is not cached. The lookups are made as
    // large as the table at once rather than grown row by row.
    const std::size_t expected = std::size_t(std::max<qint64>(estimatedRows("Object"), 0));
    byId.reserve(byId.size() + expected);
    byName.reserve(byName.size() + expected);
    readRows(kRowColumns + QStringLiteral(" order by rowid"), {});
    annotations.clear();
    annotations.reserve(qsizetype(rows.size() / 4));
    readAnnotations({});
    whole = true;
    db.reset();
}

void CatalogueSnapshot::Data::readIds(const QList<qint32>& ids) {
    if (whole || !db) return;
    QList<qint32> wanted;
    for (qint32 id : ids)
        if (!byId.count(id) && !absent.contains(id)) wanted << id;
    if (wanted.isEmpty()) return;
    const std::size_t firstNew = rows.size();
    readRows(QStringLiteral("PARAMETERS [pIds] string;") + kRowColumns +
                 QStringLiteral(" where ObjectID in ") + dao::IdListIn(QStringLiteral("pIds")),
             {{QStringLiteral("pIds"), dao::IdListText(wanted)}});
    for (qint32 id : wanted)
        if (!byId.count(id)) absent.insert(id);
    readMastersAndAnnotations(firstNew);
}

void CatalogueSnapshot::Data::readMastersAndAnnotations(std::size_t firstNew) {
    QList<qint32> masters;
    for (std::size_t i = firstNew; i < rows.size(); ++i) {
        const CatalogueRow& r = rows[i];
        if (r.isReference() && !byId.count(r.masterID) && !absent.contains(r.masterID)) masters << r.masterID;
    }
    // A master's own master is not followed: a reference stands for its master only.
    if (!masters.isEmpty()) {
        readRows(QStringLiteral("PARAMETERS [pIds] string;") + kRowColumns +
                     QStringLiteral(" where ObjectID in ") + dao::IdListIn(QStringLiteral("pIds")),
                 {{QStringLiteral("pIds"), dao::IdListText(masters)}});
        for (qint32 id : masters)
            if (!byId.count(id)) absent.insert(id);
    }
    QList<qint32> items;
    for (std::size_t i = firstNew; i < rows.size(); ++i) {
        const CatalogueRow& r = rows[i];
        if (!r.isReference() && !r.isContainer() && !annotated.contains(r.ObjectID)) items << r.ObjectID;
    }
    if (!items.isEmpty()) readAnnotations(items);
}

void CatalogueSnapshot::Data::needContainer(std::string_view key) {
    if (whole || !db) return;
    Container& c = containers[containerByFolded(key)];
    if (c.complete) return;
    for (const std::string& s : subtrees) {
        if (key.starts_with(s)) {
            c.complete = true;
            return;
        }
    }
    const std::size_t firstNew = rows.size();
    // The engine compares text without regard to case: the folded path finds every spelling.
    if (key.empty()) {
        readRows(kRowColumns + QStringLiteral(" where ObjectContainer is null or ObjectContainer = \"\""),
                 {});
    } else {
        readRows(QStringLiteral("PARAMETERS [pContainer] string;") + kRowColumns +
                     QStringLiteral(" where ObjectContainer = [pContainer]"),
                 {{QStringLiteral("pContainer"), TextOf(key)}});
    }
    containers[containerByFolded(key)].complete = true;
    readMastersAndAnnotations(firstNew);
}

CatalogueSnapshot::CatalogueSnapshot() : d_(std::make_unique<Data>()) {}
CatalogueSnapshot::~CatalogueSnapshot() = default;
CatalogueSnapshot::CatalogueSnapshot(CatalogueSnapshot&&) noexcept = default;
CatalogueSnapshot& CatalogueSnapshot::operator=(CatalogueSnapshot&&) noexcept = default;

CatalogueSnapshot CatalogueSnapshot::read(const dao::DatabasePtr& db, const QString& dbFile) {
    CatalogueSnapshot s = part(db, dbFile);
    s.d_->readWhole();
    return s;
}

CatalogueSnapshot CatalogueSnapshot::part(const dao::DatabasePtr& db, const QString& dbFile) {
    CatalogueSnapshot s;
    s.d_->dbFile = dbFile;
    s.d_->db = db;
    return s;
}

void CatalogueSnapshot::release() { d_->db.reset(); }

const QString& CatalogueSnapshot::dbFile() const { return d_->dbFile; }

bool CatalogueSnapshot::whole() const { return d_->whole; }

void CatalogueSnapshot::readIds(const QList<qint32>& ids) { d_->readIds(ids); }

void CatalogueSnapshot::readBelow(const QStringList& subtrees, const QStringList& containers) {
    Data& d = *d_;
    if (d.whole || !d.db) return;
    const std::size_t firstNew = d.rows.size();
    // A path below another one is read with it: in order, a path's sub-folders follow it.
    std::vector<std::string> paths;
    for (const QString& p : subtrees) paths.push_back(FoldedUtf8(Utf8View(p.toUtf8())));
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> tops;
    for (std::string& path : paths) {
        bool held = !tops.empty() && path.starts_with(tops.back());
        for (const std::string& s : d.subtrees) held = held || path.starts_with(s);
        if (!held) tops.push_back(std::move(path));
    }
    // How many rows lie there, told by the index alone.
    qint64 below = 0;
    for (const std::string& top : tops) {
        ReadComposed(d.db,
                     {QStringLiteral("PARAMETERS [pPattern] string;select count(*) as n from Object where "
                                     "ObjectContainer LIKE [pPattern]"),
                      {{QStringLiteral("pPattern"), LikeLiteral(TextOf(top)) + u'*'}}},
                     [&](const dao::RowValues& v) { below += v.Int(0); });
    }
    // Following the index costs a read of the file for each row when the file is not cached; a
    // pass in stored order reads it once, whatever share of it is kept. Much of it is kept whole.
    const qint64 total = below > 0 ? d.estimatedRows("Object") : 0;
    if (below * 4 > total && below > 0) {
        d.readWhole();
        return;
    }
    if (below * kScanShare > total) {
        d.readRows(kRowColumns + QStringLiteral(" order by rowid"), {}, &tops);
    } else {
        for (const std::string& top : tops) {
            d.readRows(QStringLiteral("PARAMETERS [pPattern] string;") + kRowColumns +
                           QStringLiteral(" where ObjectContainer LIKE [pPattern]"),
                       {{QStringLiteral("pPattern"), LikeLiteral(TextOf(top)) + u'*'}});
        }
    }
    for (std::string& top : tops) d.subtrees.push_back(std::move(top));
    for (const QString& c : containers) d.needContainer(FoldedUtf8(Utf8View(c.toUtf8())));
    d.readMastersAndAnnotations(firstNew);
}

const CatalogueRow* CatalogueSnapshot::byId(qint32 id) {
    Data& d = *d_;
    if (const auto it = d.byId.find(id); it != d.byId.end()) return it->second;
    if (d.whole || !d.db || d.absent.contains(id)) return nullptr;
    d.readIds({id});
    const auto it = d.byId.find(id);
    return it == d.byId.end() ? nullptr : it->second;
}

const CatalogueRow* CatalogueSnapshot::masterOf(const CatalogueRow& row) {
    if (!row.isReference()) return &row;
    const CatalogueRow* master = byId(row.masterID);
    return master && !master->isReference() ? master : nullptr;
}

const CatalogueRow* CatalogueSnapshot::named(std::string_view container, std::string_view name) {
    Data& d = *d_;
    d.needContainer(container);
    const auto c = d.containerByKey.find(container);
    if (c == d.containerByKey.end()) return nullptr;
    const auto it = d.byName.find(NameKey{c->second, name});
    return it == d.byName.end() ? nullptr : it->second;
}

std::vector<const CatalogueRow*> CatalogueSnapshot::inside(std::string_view containerPath) {
    Data& d = *d_;
    d.needContainer(containerPath);
    const auto c = d.containerByKey.find(containerPath);
    return c == d.containerByKey.end() ? std::vector<const CatalogueRow*>() : d.containers[c->second].rows;
}

QList<const CatalogueRow*> CatalogueSnapshot::cabinets() const {
    QList<std::pair<QString, const CatalogueRow*>> found;
    for (const CatalogueRow& r : d_->rows) {
        if (r.kind == CatalogueRow::Kind::Cabinet) found.append({TextOf(r.name), &r});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (const int c = QString::compare(a.first, b.first, Qt::CaseInsensitive)) return c < 0;
        return a.second->ObjectID < b.second->ObjectID;
    });
    QList<const CatalogueRow*> out;
    for (const auto& f : found) out << f.second;
    return out;
}

QList<AnnotationRecord> CatalogueSnapshot::annotationsOf(qint32 masterId) {
    Data& d = *d_;
    if (!d.whole && d.db && !d.annotated.contains(masterId)) d.readAnnotations({masterId});
    return d.annotations.value(masterId);
}

const QString& CatalogueSnapshot::containerOf(const CatalogueRow& row) const {
    return d_->spellings[row.container].text;
}

std::string_view CatalogueSnapshot::containerKey(const CatalogueRow& row) const {
    return d_->containers[d_->spellings[row.container].container].key;
}

std::string CatalogueSnapshot::insideKey(const CatalogueRow& row) const {
    std::string key(containerKey(row));
    key += row.folded;
    key += '\\';
    return key;
}

namespace {

struct FileSide {
    QString path;
    QString unreachable;  // the stored path, when it names no place here
    bool exists = false;
    QDateTime time;
    QString stored;  // the stored file found
    qint64 size = 0;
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
    QString stored = f.path;
    struct stat st {};
    bool found = ::stat(QFile::encodeName(stored).constData(), &st) == 0 && S_ISREG(st.st_mode);
    if (!found) {
        stored = FindStoredFile(f.path);
        found = !stored.isEmpty() && ::stat(QFile::encodeName(stored).constData(), &st) == 0;
    }
    if (found) {
        f.exists = true;
        f.time = QDateTime::fromMSecsSinceEpoch(
            qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, Qt::UTC);
        f.stored = stored;
        f.size = st.st_size;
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
        if (!tf.path.isEmpty() && (!s || copiesHere)) {
            if (const QString why = otherOriginConcern(tf); !why.isEmpty()) {
                for (DiffRow& r : entry.rows)
                    if (!s || r.kind == DiffKind::File) r.otherOriginWhy = why;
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
        side.date = storedDate(r->modified);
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

    // Why a document the other catalogue names is not proposed for copying here; empty when it is
    // a file of that catalogue's own folder. Judged on the file the run would read (the stored
    // form found), links followed to the end: a file outside the folder, one reached through a
    // link (even a link back into it), and one with a hidden name on its way below the folder
    // are not. A catalogue kept in the home folder itself, or above it, has no folder of its own:
    // any file of the user's would be inside it. Each folder of documents is resolved once.
    QString otherOriginConcern(const FileSide& f) {
        const QString why = QStringLiteral("Not checked: its document ") + f.path;
        const QString& catalogue = tgt.dbFile();
        if (otherFolder.isEmpty()) {
            otherSpelled = QDir::cleanPath(QFileInfo(catalogue).absolutePath());
            otherFolder = QFileInfo(otherSpelled).canonicalFilePath();
            if (otherFolder.isEmpty()) otherFolder = otherSpelled;
            const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
            otherFolderOwn = home.isEmpty() || !volumes::IsUnder(home, otherFolder);
        }
        if (!otherFolderOwn) {
            return QStringLiteral("Not checked: ") + catalogue +
                   QStringLiteral(" lies in your home folder itself, so its document ") + f.path +
                   QStringLiteral(" may be any file of yours.");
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
            return why + QStringLiteral(" lies outside the folder of ") + catalogue + QLatin1Char('.');
        if (linked) {
            return why + QStringLiteral(" is reached through a link, to ") + real + QStringLiteral(".");
        }
        const QStringView below =
            QStringView(real).mid(otherFolder.size() + (otherFolder.endsWith(u'/') ? 0 : 1));
        for (const QStringView part : below.split(u'/'))
            if (part.startsWith(u'.'))
                return why + QStringLiteral(" is hidden in the folder of ") + catalogue + QLatin1Char('.');
        return {};
    }

    CatalogueSnapshot& src;
    CatalogueSnapshot& tgt;
    CompareOptions options;
    // The other catalogue's folder: as its path spells it, and its real path.
    QString otherSpelled;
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
        if (master->isContainer())
            subtrees << TextOf(source.insideKey(*master));
        else
            containers << TextOf(source.containerKey(*master));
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
    // The mounted volumes and the host name, read once for every path the step resolves.
    const volumes::HeldTable held;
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
