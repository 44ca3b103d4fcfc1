// The rows of one catalogue a comparison reads, and their lookups.
#include "app/sync/CatalogueSnapshot.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <unordered_map>

#include <QSet>

#include "app/database/ObjectTypes.h"
#include "app/database/QueryStrings.h"
#include "platform/dao/Database.h"
#include "platform/dao/IdList.h"
#include "platform/dao/JetText.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/ValueCodec.h"

namespace klv {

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

QDateTime StoredDate(std::string_view text) {
    if (text.empty()) return {};
    return dao::codec::textToDate(text.data(), int(text.size()));
}

QString TextOf(std::string_view utf8) { return dao::jettext::textFromUtf8(utf8.data(), int(utf8.size())); }

namespace {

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
    // Whether the rows of a container are still to be read (one below a subtree held is complete).
    bool containerMissing(std::string_view key);
    void readContainer(std::string_view key);
    void needContainer(std::string_view key) {
        if (containerMissing(key)) readContainer(key);
    }
    // A lookup's own read: handed to through when there is one. read holds this by pointer and
    // its keys by value.
    void lookupRead(std::function<void()> read) {
        if (through)
            through(std::move(read));
        else
            read();
    }
    ReadsThrough through;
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
        a.AnnoCreation = StoredDate(Utf8View(v.Utf8(2)));
        a.AnnoModification = StoredDate(Utf8View(v.Utf8(3)));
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

bool CatalogueSnapshot::Data::containerMissing(std::string_view key) {
    if (whole || !db) return false;
    Container& c = containers[containerByFolded(key)];
    if (c.complete) return false;
    for (const std::string& s : subtrees) {
        if (key.starts_with(s)) {
            c.complete = true;
            return false;
        }
    }
    return true;
}

void CatalogueSnapshot::Data::readContainer(std::string_view key) {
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

void CatalogueSnapshot::readsThrough(ReadsThrough through) { d_->through = std::move(through); }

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
    d.lookupRead([data = &d, id] { data->readIds({id}); });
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
    if (d.containerMissing(container))
        d.lookupRead([data = &d, key = std::string(container)] { data->readContainer(key); });
    const auto c = d.containerByKey.find(container);
    if (c == d.containerByKey.end()) return nullptr;
    const auto it = d.byName.find(NameKey{c->second, name});
    return it == d.byName.end() ? nullptr : it->second;
}

std::vector<const CatalogueRow*> CatalogueSnapshot::inside(std::string_view containerPath) {
    Data& d = *d_;
    if (d.containerMissing(containerPath))
        d.lookupRead([data = &d, key = std::string(containerPath)] { data->readContainer(key); });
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
    if (!d.whole && d.db && !d.annotated.contains(masterId))
        d.lookupRead([data = &d, masterId] { data->readAnnotations({masterId}); });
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

}  // namespace klv
