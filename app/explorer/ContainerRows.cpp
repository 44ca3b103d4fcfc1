#include "app/explorer/ContainerRows.h"

#include <QCoreApplication>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/database/ObjectTypes.h"
#include "app/database/QueryStrings.h"
#include "app/database/associations/ClsAssociate.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"
#include "platform/dao/IdList.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/ValueCodec.h"
#include "platform/error/NumberedError.h"

namespace klv {

namespace {

const QString kFolder = QString::fromLatin1(objtype::Folder);
// Objects asked for in one query when rows are built.
constexpr int kIdsPerQuery = 500;

QString direction(bool descending) { return descending ? QStringLiteral("DESC") : QStringLiteral("ASC"); }

bool isFolder(const QString& objectType) { return objectType.compare(kFolder, Qt::CaseInsensitive) == 0; }

// The dates a row may show, as their stored text: Modified, RegisteredOn or a memo's first
// date, and a memo's second date; ShownDate picks one by the row's exact kind and type.
const QString kShownDates = QStringLiteral(
    "(case when o.ObjectType = \"Memo\" then m.ObjDate1 "
    "when o.ObjectType = \"Electronic Files\" then m.Modified else m.RegisteredOn end) & \"\" as ShownDate, "
    "(case when o.ObjectType = \"Memo\" then m.ObjDate2 end) & \"\" as MemoDate2");

// A stored date read straight from its text ("yyyy-MM-dd HH:mm:ss", local time) into a value
// that keeps its day and time without a zone: the row shows just those, and converting every
// row's date to the local zone would cost more than reading the rows.
QDateTime storedDate(const QString& t) {
    if (t.isEmpty()) return QDateTime();
    auto num = [&](int at, int len) {
        int n = 0;
        for (int i = at; i < at + len; ++i) {
            const int digit = t.at(i).digitValue();
            if (digit < 0 || digit > 9) return -1;
            n = n * 10 + digit;
        }
        return n;
    };
    if (t.size() == 19 && t.at(4) == u'-' && t.at(7) == u'-' && t.at(10) == u' ' && t.at(13) == u':' &&
        t.at(16) == u':') {
        const QDate day(num(0, 4), num(5, 2), num(8, 2));
        const QTime time(num(11, 2), num(14, 2), num(17, 2));
        if (day.isValid() && time.isValid()) return QDateTime(day, time, Qt::UTC);
    }
    // Another writer's form: the database layer reads it.
    const QByteArray bytes = t.toUtf8();
    const QDateTime local = dao::codec::textToDate(bytes.constData(), int(bytes.size()));
    return local.isValid() ? QDateTime(local.date(), local.time(), Qt::UTC) : QDateTime();
}

// The date a row shows, from the two date columns of kShownDates at shown and shown + 1.
QDateTime shownDate(const dao::RowValues& v, int shown, const QString& objectType, const QString& type) {
    return storedDate(v.Text(ShownDate(objectType, type) == &ObjectRecord::ObjDate2 ? shown + 1 : shown));
}

// The folders directly in the container: ObjectID, MasterID, ObjectType, the date.
ComposedQuery folderQuery(const QString& container, bool descending) {
    const QString dir = direction(descending);
    return {QStringLiteral("PARAMETERS [pContainer] string, [pObjType] string;"
                           "select ObjectID, MasterID, ObjectType, RegisteredOn & \"\" as ShownDate "
                           "from Object where ObjectContainer = [pContainer] and ObjectType = [pObjType] "
                           "order by ObjectName ") +
                dir + QStringLiteral(", ObjectID ") + dir,
            {{QStringLiteral("pContainer"), container}, {QStringLiteral("pObjType"), kFolder}}};
}

// The columns an item's entry is read from, the master joined for the date.
const QString kItemColumns = QStringLiteral("o.ObjectID as ObjectID, o.MasterID, o.ObjectType, o.Type, ") +
                             kShownDates + QStringLiteral(", o.ObjectName as ObjectName");
const QString kItemJoin =
    QStringLiteral(" from Object as o inner join Object as m on m.ObjectID = o.MasterID ");

// Every item directly in the container, whatever its kind: the rows are taken in the order
// they lie and sorted once, which beats walking a large folder in name order.
ComposedQuery allItemsQuery(const QString& container, bool descending) {
    const QString dir = direction(descending);
    return {QStringLiteral("PARAMETERS [pContainer] string;select ") + kItemColumns + kItemJoin +
                QStringLiteral("where o.ObjectContainer = [pContainer] and o.ObjectType <> \"Folder\" "
                               "order by o.ObjectName ") +
                dir + QStringLiteral(", o.ObjectID ") + dir,
            {{QStringLiteral("pContainer"), container}}};
}

// One part of a container's rows in list order (its folders, or its items): a select for each
// kind, read along the index of type, container and name and merged by the engine. Each arm is
// the text after "select ".
struct PartQuery {
    QString head;  // the PARAMETERS clause, without its ";"
    QList<std::pair<QString, QVariant>> bindings;
    QStringList arms;
};

PartQuery folderPart(const QString& container) {
    return {QStringLiteral("PARAMETERS [pContainer] string"),
            {{QStringLiteral("pContainer"), container}},
            {QStringLiteral("o.ObjectID as ObjectID, o.MasterID, o.ObjectType, o.RegisteredOn & \"\" as "
                            "ShownDate, o.ObjectName as ObjectName from Object as o where o.ObjectType = "
                            "\"Folder\" and o.ObjectContainer = [pContainer]")}};
}

// One arm per kind the filter shows; nothing when it shows none.
PartQuery itemPart(const QString& container, const ShowItemsFilter& filter) {
    PartQuery part{
        QStringLiteral("PARAMETERS [pContainer] string"), {{QStringLiteral("pContainer"), container}}, {}};
    QStringList memoTypes;
    for (int kind = showitems::Notes; kind <= showitems::MiscItems; ++kind) {
        if (filter.all() || !filter.kinds.contains(kind)) continue;
        const QString name = QStringLiteral("pKind%1").arg(kind);
        part.head += QStringLiteral(", [") + name + QStringLiteral("] string");
        part.bindings.append({name, ConditionOf(kind).value});
        memoTypes << QStringLiteral("o.Type = [") + name + QLatin1Char(']');
    }
    auto arm = [&](const char* objectType, const QString& more) {
        part.arms << kItemColumns + kItemJoin + QStringLiteral("where o.ObjectType = \"") +
                         QLatin1String(objectType) +
                         QStringLiteral("\" and o.ObjectContainer = [pContainer]") + more;
    };
    if (filter.shows(showitems::EDocs)) arm(objtype::ElectronicFiles, QString());
    if (filter.shows(showitems::ILinks)) arm(objtype::InternetLinks, QString());
    if (filter.all())
        arm(objtype::Memo, QString());
    else if (!memoTypes.isEmpty())
        arm(objtype::Memo,
            QStringLiteral(" and (") + memoTypes.join(QStringLiteral(" or ")) + QLatin1Char(')'));
    return part;
}

// The rows in the container, whatever their kind: along the container index alone.
ComposedQuery countQuery(const QString& container) {
    return {QStringLiteral("PARAMETERS [pContainer] string;select count(*) as n from Object "
                           "where ObjectContainer = [pContainer]"),
            {{QStringLiteral("pContainer"), container}}};
}

// Which rows of a part a page takes, in list order.
enum class PageFrom {
    Start,     // from the part's first row
    SameName,  // the rows named as the last one read, after it
    After,     // the rows whose names come after the last one read
};

// At most top rows of a part from a place in list order (names, then ObjectIDs, both reversed
// when descending). Every arm keeps to a range of the index, so a page costs what its rows do.
ComposedQuery pageQuery(const PartQuery& part, PageFrom from, const QString& lastName, qint32 lastId,
                        bool descending, int top) {
    QString head = part.head;
    QList<std::pair<QString, QVariant>> bindings = part.bindings;
    const QString beyond = descending ? QStringLiteral(" < ") : QStringLiteral(" > ");
    QString condition;
    if (from != PageFrom::Start) {
        head += QStringLiteral(", [pName] string");
        bindings.append({QStringLiteral("pName"), lastName});
        condition = from == PageFrom::SameName
                        ? QStringLiteral(" and o.ObjectName = [pName]")
                        : QStringLiteral(" and o.ObjectName") + beyond + QStringLiteral("[pName]");
    }
    if (from == PageFrom::SameName) {
        head += QStringLiteral(", [pId] long");
        bindings.append({QStringLiteral("pId"), lastId});
        condition += QStringLiteral(" and o.ObjectID") + beyond + QStringLiteral("[pId]");
    }
    QStringList arms;
    for (const QString& arm : part.arms) {
        arms << QStringLiteral("select ") +
                    (arms.isEmpty() ? QStringLiteral("top %1 ").arg(top) : QString()) + arm + condition;
    }
    const QString dir = direction(descending);
    const QString order = from == PageFrom::SameName ? QStringLiteral(" order by ObjectID ") + dir
                                                     : QStringLiteral(" order by ObjectName ") + dir +
                                                           QStringLiteral(", ObjectID ") + dir;
    return {head + QLatin1Char(';') + arms.join(QStringLiteral(" union all ")) + order, bindings};
}

// Reads the entries of items, the filter applied as the builders apply it; counts every row read.
int readItems(const dao::DatabasePtr& db, const ComposedQuery& query, const ShowItemsFilter& filter,
              QVector<ListEntry>& entries) {
    int read = 0;
    ReadComposed(db, query, [&](const dao::RowValues& v) {
        ++read;
        const QString objectType = v.Text(2);
        const QString type = v.Text(3);
        if (!ListsItem(filter, objectType, type)) return;
        entries.append(ListEntry{v.Int(0), v.Int(1), ListDate::of(shownDate(v, 4, objectType, type)),
                                 ListTypeText(objectType, type), RowKind::Item});
    });
    return read;
}

void addFolders(const dao::DatabasePtr& db, const QString& container, bool descending,
                QVector<ListEntry>& entries) {
    try {
        ReadComposed(db, folderQuery(container, descending), [&](const dao::RowValues& v) {
            entries.append(ListEntry{v.Int(0), v.Int(1), ListDate::of(storedDate(v.Text(3))), v.Text(2),
                                     RowKind::Folder});
        });
    } catch (const NumberedError&) {
        // The folders are left out; the items still come.
    }
}

void addAllItems(const dao::DatabasePtr& db, const QString& container, const ShowItemsFilter& filter,
                 bool descending, QVector<ListEntry>& entries) {
    try {
        readItems(db, allItemsQuery(container, descending), filter, entries);
    } catch (const NumberedError&) {
        // The rows read so far stay.
    }
}

// Whether the Object table has the index the first rows are read along; without it the
// engine would read them by type alone.
bool hasTypeContainerNameIndex(const dao::DatabasePtr& db) {
    const QStringList wanted{QStringLiteral("objecttype"), QStringLiteral("objectcontainer"),
                             QStringLiteral("objectname")};
    for (const dao::IndexDef& index : db->GetTableDef(QStringLiteral("Object")).indexes) {
        QStringList fields;
        for (const QString& f : index.fields) fields << f.toLower();
        if (fields == wanted) return true;
    }
    return false;
}

ComposedQuery idsQuery(const QString& columns, const QVector<qint32>& ids) {
    return {QStringLiteral("PARAMETERS [pIds] string;select ") + columns +
                QStringLiteral(" from Object as o left join Object as m on m.ObjectID = o.MasterID "
                               "where o.ObjectID in ") +
                dao::IdListIn(QStringLiteral("pIds")),
            {{QStringLiteral("pIds"), dao::IdListText(ids)}}};
}

// Everything a row is built from: the row's own columns, then its master's.
const QString kBuildColumns =
    QStringLiteral("o.ObjectID, o.MasterID, o.ObjectType, o.Type, ") + kShownDates +
    QStringLiteral(
        ", o.ObjectName, o.RegisteredOn & \"\" as OwnDate, o.Description, m.ObjectID as mObjectID, "
        "m.ObjectType as mObjectType, m.ObjectName as mObjectName, m.FilePath as mFilePath, "
        "m.Description as mDescription, m.Status as mStatus, m.Restored as mRestored, "
        "m.Published as mPublished");
enum BuildColumn {
    bID,
    bMasterID,
    bType,
    bSubtype,
    bShown,
    bMemoDate2,
    bName,
    bOwnDate,
    bDescription,
    bMID,
    bMType,
    bMName,
    bMPath,
    bMDescription,
    bMStatus,
    bMRestored,
    bMPublished
};

// The container's rows with one query over the records, each row's text for the column.
ComposedQuery columnQuery(const QString& container, const QString& columns) {
    return {QStringLiteral("PARAMETERS [pContainer] string;select o.ObjectID, o.ObjectType, ") + columns +
                QStringLiteral(" from Object as o left join Object as m on m.ObjectID = o.MasterID "
                               "where o.ObjectContainer = [pContainer]"),
            {{QStringLiteral("pContainer"), container}}};
}

QSet<qint32> associatedIn(const dao::DatabasePtr& db, const QString& container) {
    QSet<qint32> ids;
    try {
        const dao::RecordsetPtr rs = RunComposed(
            db,
            {QStringLiteral("PARAMETERS [pContainer] string;"
                            "select PObjID, AObjID from Associate where "
                            "PObjID in (select MasterID from Object where ObjectContainer = [pContainer]) or "
                            "AObjID in (select MasterID from Object where ObjectContainer = [pContainer])"),
             {{QStringLiteral("pContainer"), container}}});
        for (; !rs->IsEOF(); rs->MoveNext()) {
            ids.insert(rs->Field(0).toInt());
            ids.insert(rs->Field(1).toInt());
        }
    } catch (const NumberedError&) {
        // A database without associations (no table yet) marks nothing.
    }
    return ids;
}

// What the "Name", "Status" or "Description" column shows for each row of the container, by
// ObjectID; the rows not read (a query that fails) are left out.
QHash<qint32, QString> readColumnTexts(const dao::DatabasePtr& db, const QString& container, int column,
                                       const QString& dbPath) {
    QHash<qint32, QString> texts;
    try {
        if (column == ItemListModel::Name) {
            const QSet<qint32> associated = associatedIn(db, container);
            ReadComposed(db, columnQuery(container, QStringLiteral("o.ObjectName, m.ObjectID, m.ObjectName")),
                         [&](const dao::RowValues& v) {
                             texts.insert(v.Int(0),
                                          isFolder(v.Text(1))
                                              ? v.Text(2)
                                              : ListNameText(v.Text(4), associated.contains(v.Int(3))));
                         });
        } else if (column == ItemListModel::Status) {
            ReadComposed(
                db,
                columnQuery(container, QStringLiteral("m.ObjectType, m.FilePath, m.Status, m.Restored, "
                                                      "m.Published")),
                [&](const dao::RowValues& v) {
                    const QString objectType = v.Text(1);
                    if (objectType == QLatin1String(objtype::Memo)) {
                        texts.insert(v.Int(0), v.Text(3));
                    } else if (objectType == QLatin1String(objtype::ElectronicFiles)) {
                        ObjectRecord master;
                        master.ObjectType = v.Text(2);
                        master.FilePath = v.Text(3);
                        master.Status = v.Int(4);
                        master.Restored = v.Text(5);
                        master.Published = v.Text(6);
                        texts.insert(v.Int(0), ItemStatusText(master, dbPath));
                    }
                });
        } else if (column == ItemListModel::Description) {
            ReadComposed(db, columnQuery(container, QStringLiteral("o.Description, m.Description")),
                         [&](const dao::RowValues& v) {
                             const QString objectType = v.Text(1);
                             texts.insert(v.Int(0), isFolder(objectType)
                                                        ? v.Text(2)
                                                        : ListDescriptionText(objectType, v.Text(3)));
                         });
        }
    } catch (const NumberedError&) {
        // The rows not read sort as empty texts.
    }
    return texts;
}

}  // namespace

// What the list's thread and the reader of the rows ahead share.
struct ContainerRowSource::ReadAhead {
    std::mutex mutex;
    dao::DatabasePtr reader;  // while it reads
    bool cancelled = false;
    std::atomic<int> read{0};
    std::atomic<int> expected{-1};
};

ContainerRowSource::ContainerRowSource(std::function<dao::DatabasePtr()> database, QString containerPath,
                                       RowContext context, bool descending, bool readAhead)
    : database_(std::move(database)),
      container_(std::move(containerPath)),
      context_(std::move(context)),
      descending_(descending),
      readAhead_(readAhead) {}

ContainerRowSource::~ContainerRowSource() {
    // The readers stop at once; what they read is dropped with their threads.
    std::vector<std::shared_ptr<ReadAhead>> readers = textReaders_;
    if (ahead_) readers.push_back(ahead_);
    for (const std::shared_ptr<ReadAhead>& r : readers) {
        const std::lock_guard lock(r->mutex);
        r->cancelled = true;
        if (r->reader) r->reader->Interrupt();
    }
}

namespace {

// Readers ahead run on threads nobody joins, so a list that goes never waits for one; but one
// must not outlive the application and the libraries it reads with. Each is counted, and the
// application waits for the (interrupted) rest as it goes down.
struct RunningReaders {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
};

RunningReaders& runningReaders() {
    // Never destroyed: a reader may end while statics are torn down.
    static auto* readers = new RunningReaders;
    return *readers;
}

void waitForRunningReaders() {
    RunningReaders& readers = runningReaders();
    std::unique_lock lock(readers.mutex);
    readers.ended.wait(lock, [&] { return readers.count == 0; });
}

void readerStarted() {
    static std::once_flag waitAtExit;
    std::call_once(waitAtExit, [] { qAddPostRoutine(waitForRunningReaders); });
    const std::lock_guard lock(runningReaders().mutex);
    ++runningReaders().count;
}

void readerEnded() {
    RunningReaders& readers = runningReaders();
    {
        const std::lock_guard lock(readers.mutex);
        --readers.count;
    }
    readers.ended.notify_all();
}

}  // namespace

struct ContainerRowSource::ReadAheadJob {
    std::shared_ptr<ReadAhead> ahead;
    std::promise<QVector<ListEntry>> promise;
    QString path;
    dao::detail::Connection::Proof proof;
    QString container;
    ShowItemsFilter filter;
    bool descending = false;

    void run();
};

void ContainerRowSource::startReadAhead(const dao::DatabasePtr& db) {
    const std::shared_ptr<dao::detail::Connection>& connection = db->connection();
    // A catalogue opened for this connection alone cannot be read by another.
    if (!connection || !connection->isOpen() || connection->exclusive()) return;
    ahead_ = std::make_shared<ReadAhead>();
    auto job = std::make_unique<ReadAheadJob>();
    job->ahead = ahead_;
    aheadRows_ = job->promise.get_future();
    job->path = connection->path();
    job->proof = connection->proof();
    job->container = container_;
    job->filter = context_.filter;
    job->descending = descending_;
    readerStarted();
    std::thread([job = std::move(job)]() mutable {
        {
            // Everything the reader holds is released before it counts as ended.
            const std::unique_ptr<ReadAheadJob> mine = std::move(job);
            mine->run();
        }
        readerEnded();
    }).detach();
}

void ContainerRowSource::ReadAheadJob::run() {
    try {
        const dao::DatabasePtr reader =
            std::make_shared<dao::Database>(dao::detail::Connection::openBeside(path, true, proof));
        {
            const std::lock_guard lock(ahead->mutex);
            if (ahead->cancelled) throw std::runtime_error("cancelled");
            ahead->reader = reader;
        }
        // How many rows there are to read, for the list to say how far it is.
        ReadComposed(reader, countQuery(container),
                     [&](const dao::RowValues& v) { ahead->expected = v.Int(0); });
        QVector<ListEntry> rows;
        auto folders = [&] {
            ReadComposed(reader, folderQuery(container, descending), [&](const dao::RowValues& v) {
                ++ahead->read;
                rows.append(ListEntry{v.Int(0), v.Int(1), ListDate::of(storedDate(v.Text(3))), v.Text(2),
                                      RowKind::Folder});
            });
        };
        auto items = [&] {
            ReadComposed(reader, allItemsQuery(container, descending), [&](const dao::RowValues& v) {
                ++ahead->read;
                const QString objectType = v.Text(2);
                const QString type = v.Text(3);
                if (!ListsItem(filter, objectType, type)) return;
                rows.append(ListEntry{v.Int(0), v.Int(1), ListDate::of(shownDate(v, 4, objectType, type)),
                                      ListTypeText(objectType, type), RowKind::Item});
            });
        };
        if (descending) {
            items();
            folders();
        } else {
            folders();
            items();
        }
        {
            const std::lock_guard lock(ahead->mutex);
            ahead->reader.reset();
        }
        promise.set_value(std::move(rows));
    } catch (...) {
        {
            const std::lock_guard lock(ahead->mutex);
            ahead->reader.reset();
        }
        promise.set_exception(std::current_exception());
    }
}

bool ContainerRowSource::takeReadAhead() {
    QVector<ListEntry> all;
    try {
        all = aheadRows_.get();
    } catch (...) {
        // Read page by page instead.
        return false;
    }
    // The first rows given are the first of all, unless the folder changed in between; then
    // the list takes whatever it does not hold yet.
    bool prefix = all.size() >= given_.size();
    for (qsizetype i = 0; prefix && i < given_.size(); ++i) prefix = all.at(i).id == given_.at(i);
    aheadAt_ = prefix ? given_.size() : 0;
    aheadLeft_ = std::move(all);
    handingOn_ = true;
    read_ = std::max(read_, ahead_ ? ahead_->read.load() : 0);
    return true;
}

void ContainerRowSource::waitForRows() {
    if (aheadRows_.valid()) aheadRows_.wait();
}

int ContainerRowSource::rowsRead() const { return std::max(read_, ahead_ ? ahead_->read.load() : 0); }

QVector<ListEntry> ContainerRowSource::firstRows(int max, bool& complete) {
    part_ = descending_ ? Part::Items : Part::Folders;
    from_ = Start;
    lastName_.clear();
    lastId_ = 0;
    read_ = 0;
    stepped_ = false;
    if (const dao::DatabasePtr db = database_()) {
        try {
            stepped_ = hasTypeContainerNameIndex(db);
        } catch (const NumberedError&) {
        }
    }
    if (!stepped_) {
        // Without the index every page would read the whole folder: it is read once.
        part_ = Part::Done;
        complete = true;
        QVector<ListEntry> all = allRows();
        read_ = int(all.size());
        return all;
    }
    QVector<ListEntry> first = nextPages(max, complete);
    if (!complete && readAhead_) {
        given_.clear();
        for (const ListEntry& e : first) given_ << e.id;
        if (const dao::DatabasePtr db = database_()) startReadAhead(db);
    }
    return first;
}

QVector<ListEntry> ContainerRowSource::nextRows(int max, bool& complete) {
    if (aheadRows_.valid()) {
        if (aheadRows_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            complete = false;
            return {};
        }
        if (takeReadAhead()) part_ = Part::Done;
    }
    if (handingOn_) {
        // A slice at a time: a list takes a large folder's rows in steps, not in one turn.
        const qsizetype n = std::min<qsizetype>(std::max(1, max), aheadLeft_.size() - aheadAt_);
        QVector<ListEntry> slice = aheadLeft_.mid(aheadAt_, n);
        aheadAt_ += n;
        complete = aheadAt_ >= aheadLeft_.size();
        if (complete) {
            handingOn_ = false;
            aheadLeft_ = {};
        }
        return slice;
    }
    return nextPages(max, complete);
}

QVector<ListEntry> ContainerRowSource::nextPages(int max, bool& complete) {
    QVector<ListEntry> entries;
    const dao::DatabasePtr db = database_();
    if (!db) part_ = Part::Done;
    // The budget counts the rows read, kept or not, so a narrow filter still reads in steps.
    int budget = std::max(1, max);
    while (budget > 0 && part_ != Part::Done) {
        const bool folders = part_ == Part::Folders;
        const PartQuery part = folders ? folderPart(container_) : itemPart(container_, context_.filter);
        bool partDone = part.arms.isEmpty();
        try {
            if (!partDone && from_ == Continue) {
                const int read =
                    readPage(db, pageQuery(part, PageFrom::SameName, lastName_, lastId_, descending_, budget),
                             folders, entries);
                budget -= read;
            }
            if (!partDone && budget > 0) {
                const int read = readPage(db,
                                          pageQuery(part, from_ == Start ? PageFrom::Start : PageFrom::After,
                                                    lastName_, lastId_, descending_, budget),
                                          folders, entries);
                partDone = read < budget;
                budget -= read;
            }
        } catch (const NumberedError&) {
            // The rest of the part is left out.
            partDone = true;
        }
        if (partDone) {
            part_ = folders == descending_ ? Part::Done : (folders ? Part::Items : Part::Folders);
            from_ = Start;
            lastName_.clear();
            lastId_ = 0;
        }
    }
    complete = part_ == Part::Done;
    return entries;
}

int ContainerRowSource::readPage(const dao::DatabasePtr& db, const ComposedQuery& query, bool folders,
                                 QVector<ListEntry>& entries) {
    int read = 0;
    ReadComposed(db, query, [&](const dao::RowValues& v) {
        ++read;
        from_ = Continue;
        lastId_ = v.Int(0);
        if (folders) {
            lastName_ = v.Text(4);
            entries.append(ListEntry{v.Int(0), v.Int(1), ListDate::of(storedDate(v.Text(3))), v.Text(2),
                                     RowKind::Folder});
            return;
        }
        lastName_ = v.Text(6);
        const QString objectType = v.Text(2);
        const QString type = v.Text(3);
        if (!ListsItem(context_.filter, objectType, type)) return;
        entries.append(ListEntry{v.Int(0), v.Int(1), ListDate::of(shownDate(v, 4, objectType, type)),
                                 ListTypeText(objectType, type), RowKind::Item});
    });
    read_ += read;
    return read;
}

int ContainerRowSource::expectedRows() { return ahead_ ? ahead_->expected.load() : -1; }

QVector<ListEntry> ContainerRowSource::allRows() {
    QVector<ListEntry> entries;
    const dao::DatabasePtr db = database_();
    if (!db) return entries;
    if (descending_) {
        addAllItems(db, container_, context_.filter, true, entries);
        addFolders(db, container_, true, entries);
    } else {
        addFolders(db, container_, false, entries);
        addAllItems(db, container_, context_.filter, false, entries);
    }
    return entries;
}

QVector<ItemRow> ContainerRowSource::buildRows(const QVector<qint32>& ids) {
    try {
        return BuildListRows(database_(), ids, context_);
    } catch (const NumberedError&) {
        return {};
    }
}

QHash<qint32, QString> ContainerRowSource::columnTexts(int column) {
    const dao::DatabasePtr db = database_();
    if (!db) return {};
    return readColumnTexts(db, container_, column, context_.dbPath);
}

std::future<ColumnRanks> ContainerRowSource::columnRanksAhead(int column, QVector<qint32> ids, int order) {
    if (!readAhead_) return {};
    const dao::DatabasePtr db = database_();
    if (!db) return {};
    const std::shared_ptr<dao::detail::Connection>& connection = db->connection();
    if (!connection || !connection->isOpen() || connection->exclusive()) return {};
    auto job = std::make_shared<ReadAhead>();
    textReaders_.push_back(job);
    std::promise<ColumnRanks> promise;
    std::future<ColumnRanks> ranks = promise.get_future();
    auto read = [job, promise = std::move(promise), path = connection->path(), proof = connection->proof(),
                 container = container_, dbPath = context_.dbPath, column, ids = std::move(ids),
                 order]() mutable {
        try {
            const dao::DatabasePtr reader =
                std::make_shared<dao::Database>(dao::detail::Connection::openBeside(path, true, proof));
            {
                const std::lock_guard lock(job->mutex);
                if (job->cancelled) throw std::runtime_error("cancelled");
                job->reader = reader;
            }
            const QHash<qint32, QString> texts = readColumnTexts(reader, container, column, dbPath);
            {
                const std::lock_guard lock(job->mutex);
                job->reader.reset();
            }
            ColumnRanks ranks = RankColumnTexts(texts);
            if (!ids.isEmpty()) ranks.order = OrderByRanks(ranks, ids, order);
            promise.set_value(std::move(ranks));
        } catch (...) {
            {
                const std::lock_guard lock(job->mutex);
                job->reader.reset();
            }
            promise.set_exception(std::current_exception());
        }
    };
    readerStarted();
    std::thread([read = std::move(read)]() mutable {
        {
            // Everything the reader holds is released before it counts as ended.
            auto mine = std::move(read);
            mine();
        }
        readerEnded();
    }).detach();
    return ranks;
}

QVector<ItemRow> BuildListRows(const dao::DatabasePtr& db, const QVector<qint32>& ids,
                               const RowContext& context) {
    QVector<ItemRow> rows;
    if (!db || ids.isEmpty()) return rows;
    // The rows are built whatever the filter: they are listed already.
    const RowContext build{context.images, context.dbPath, {}};
    for (qsizetype start = 0; start < ids.size(); start += kIdsPerQuery) {
        QVector<std::pair<ObjectRecord, ObjectRecord>> items;
        ReadComposed(db, idsQuery(kBuildColumns, ids.mid(start, kIdsPerQuery)), [&](const dao::RowValues& v) {
            ObjectRecord row;
            row.ObjectID = v.Int(bID);
            row.masterID = v.Int(bMasterID);
            row.ObjectType = v.Text(bType);
            row.Type = v.Text(bSubtype);
            row.TypeIsNull = v.IsNull(bSubtype);
            if (isFolder(row.ObjectType)) {
                row.ObjectName = v.Text(bName);
                row.RegisteredOn = storedDate(v.Text(bOwnDate));
                row.Description = v.Text(bDescription);
                AddFolderRows({row}, rows);
                return;
            }
            if (v.IsNull(bMID)) return;  // the master is gone
            ObjectRecord master;
            master.ObjectID = master.masterID = v.Int(bMID);
            master.ObjectType = v.Text(bMType);
            master.ObjectName = v.Text(bMName);
            master.FilePath = v.Text(bMPath);
            master.FilePathIsNull = v.IsNull(bMPath);
            master.Description = v.Text(bMDescription);
            master.Status = v.Int(bMStatus);
            master.Restored = v.Text(bMRestored);
            master.Published = v.Text(bMPublished);
            // Only the date the row shows is made a date.
            master.*ShownDate(row.ObjectType, row.Type) = shownDate(v, bShown, row.ObjectType, row.Type);
            items.append({row, master});
        });
        QList<qint32> masters;
        for (const auto& [row, master] : items) masters << master.ObjectID;
        QSet<qint32> associated;
        try {
            associated = QueryAssociatedAmong(db, masters);
        } catch (const NumberedError&) {
            // No associations in this database.
        }
        for (const auto& [row, master] : items)
            AddItemRow(row, master, associated.contains(master.ObjectID), build, rows);
    }
    return rows;
}

QVector<ItemRow> LoadContainerRows(const dao::DatabasePtr& db, const QString& containerPath,
                                   const RowContext& context, bool descending) {
    ContainerRowSource source([db] { return db; }, containerPath, context, descending);
    const QVector<ListEntry> entries = source.allRows();
    QVector<qint32> ids;
    ids.reserve(entries.size());
    for (const ListEntry& e : entries) ids << e.id;
    QHash<qint32, ItemRow> built;
    for (ItemRow& r : source.buildRows(ids)) built.insert(r.id, std::move(r));
    QVector<ItemRow> rows;
    rows.reserve(entries.size());
    for (const ListEntry& e : entries) {
        auto it = built.find(e.id);
        if (it != built.end()) rows.append(std::move(*it));
    }
    return rows;
}

bool ReadRowAndMaster(const dao::DatabasePtr& db, qint32 objectId, ObjectRecord& row, ObjectRecord& master) {
    const std::optional<ObjectRecord> own = ReadObjectByID(db, objectId);
    if (!own) return false;
    row = *own;
    if (!row.isReference()) {
        master = row;
        return true;
    }
    const std::optional<ObjectRecord> shown = ReadObjectByID(db, row.masterID);
    if (!shown) return false;
    master = *shown;
    return true;
}

}  // namespace klv
