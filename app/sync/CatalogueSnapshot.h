// The Object and Annotation rows of one catalogue as a comparison reads them: compact rows,
// looked up by ObjectID, by container path and name and by the container they lie in.
#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dao/DaoTypes.h"

namespace klv {

// The columns of an Object row that the comparison reads, kept compact: numbers as numbers and
// texts as the engine's UTF-8 bytes (held by the snapshot), made into strings only for the rows
// a difference shows.
struct CatalogueRow {
    enum class Kind : quint8 { Other, Cabinet, Folder, Document };
    qint32 ObjectID = 0;
    qint32 masterID = 0;
    Kind kind = Kind::Other;
    bool namesake = false;      // another row of the snapshot has the same container and name
    int container = 0;          // ObjectContainer as the row spells it, kept by the snapshot
    std::string_view name;      // ObjectName
    std::string_view folded;    // ObjectName folded as the engine ignores case
    std::string_view filePath;  // FilePath
    std::string_view modified;  // Modified as the engine keeps it; empty: Null
    // The next row of the same container and name: masters first, each group in ObjectID order.
    const CatalogueRow* nextNamed = nullptr;

    bool isReference() const { return masterID != ObjectID; }
    bool isContainer() const { return kind == Kind::Cabinet || kind == Kind::Folder; }
};

struct AnnotationRecord {
    qint32 ObjectID = 0;
    qint32 AnnoID = 0;
    QDateTime AnnoCreation;
    QDateTime AnnoModification;
    QString body;  // as stored; its plain-text preview is made only for the annotations compared
};

// The Object and Annotation rows of one catalogue, with lookups by ObjectID, by container path
// and name and by the container a row lies in; paths and names are looked up folded, as the
// engine compares text without regard to case. Either every row is read at once (read), or only
// the parts a comparison names (part, then readIds and readBelow): a lookup beyond them reads
// what it needs through the connection, so every lookup answers as if the whole catalogue had
// been read. dbFile is the file the rows were read from; document paths resolve against it.
// Rows keep their place in memory while the snapshot lives. Engine errors go to the caller.
class CatalogueSnapshot {
public:
    static CatalogueSnapshot read(const dao::DatabasePtr& db, const QString& dbFile);
    // Nothing read yet; db must stay open until release().
    static CatalogueSnapshot part(const dao::DatabasePtr& db, const QString& dbFile);
    CatalogueSnapshot();
    ~CatalogueSnapshot();
    CatalogueSnapshot(CatalogueSnapshot&&) noexcept;
    CatalogueSnapshot& operator=(CatalogueSnapshot&&) noexcept;

    // The rows of these ids, and the masters of those that are references.
    void readIds(const QList<qint32>& ids);
    // Every row inside the container paths and their sub-folders, and in the containers of
    // exactly these paths; then the masters of the references among them and the annotations
    // of the items.
    void readBelow(const QStringList& subtrees, const QStringList& containers);
    // Lets the connection go; lookups then answer from what was read.
    void release();
    // How a lookup makes the read it needs beyond what was read: at once on its thread (empty), or
    // handed to through, which runs read (on a reading thread, say) and returns once it ran, or
    // throws when it gave read up; the snapshot is then never used again, but read may still run
    // later: whoever owns the snapshot must keep it alive for read (read holds nothing else).
    using ReadsThrough = std::function<void(std::function<void()> read)>;
    void readsThrough(ReadsThrough through);

    const QString& dbFile() const;
    bool whole() const;  // every row is held
    const CatalogueRow* byId(qint32 id);
    // The row's master; nullptr when the master row no longer exists.
    const CatalogueRow* masterOf(const CatalogueRow& row);
    // The first row of this folded container path and folded name; the others follow it
    // through nextNamed.
    const CatalogueRow* named(std::string_view container, std::string_view name);
    // The rows directly inside a folded container path, in ObjectID order.
    std::vector<const CatalogueRow*> inside(std::string_view containerPath);
    QList<const CatalogueRow*> cabinets() const;  // ordered by name; only of a whole read
    QList<AnnotationRecord> annotationsOf(qint32 masterId);

    // The row's texts.
    const QString& containerOf(const CatalogueRow& row) const;     // ObjectContainer as stored
    std::string_view containerKey(const CatalogueRow& row) const;  // folded
    // The folded path of the rows inside the row: its container, its name and "\".
    std::string insideKey(const CatalogueRow& row) const;

private:
    struct Data;
    std::unique_ptr<Data> d_;
};

// Text folded as the engine compares it, case ignored.
std::string FoldedUtf8(std::string_view text);
inline std::string_view Utf8View(QByteArrayView bytes) { return {bytes.data(), std::size_t(bytes.size())}; }
QString TextOf(std::string_view utf8);
// A date as the engine keeps it ("yyyy-MM-dd HH:mm:ss", local time); invalid when empty.
QDateTime StoredDate(std::string_view text);

}  // namespace klv
