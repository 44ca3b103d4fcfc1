// The result rows of both search windows: found items in the columns the window asks for,
// keyed by catalogue and ObjectID, following item news.
#pragma once

// A row is keyed by its catalogue's full path and its ObjectID, so the same ID of two
// catalogues, or two catalogues with one file name, never meet. A search of the current
// database may find tens of thousands of items: such rows can be listed by ObjectID alone and
// are read a screenful at a time, in one query each; sorting reads the rest. Sorting compares
// dates as dates and IDs as numbers. Rows of the current database follow item news: a changed
// item is read again, a removed one leaves the list; other catalogues are never changed by the
// program. A row listed by ObjectID whose item, once read, is gone or is not what the reader lists
// leaves the list (at the next turn of the event loop, not while it is drawn), and the list says so.
// A search that read the rows it found may hand their shown columns with them: such a row is made
// from them when shown rather than read again, unless its item had news since the list began (the
// search may have read it before the change), when it is read as any other.

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/common/CurrentDatabase.h"
#include "app/search/ListedColumns.h"
#include "app/search/MultiDatabaseSearch.h"

namespace klv {

class ImageList;
struct ObjectRecord;

namespace detail {
// A row once read: the item's fields and its icon.
struct MadeRow {
    AdvancedResultRow item;
    QString iconKey;
};
// A row of the list: the item it lists; once read, where its fields are kept; until then, where a
// search handed its columns (a batch and a place in it), if it did. Small, so that a search that
// hands tens of thousands of rows lists them at once and only the rows shown are made.
struct ResultListRow {
    QString dbPath;
    qint32 ObjectID = 0;
    qint32 made = -1;  // its place among the rows read; -1 until it is read
    qint32 listedBatch = -1;
    qint32 listedAt = -1;
    bool ofCurrent = false;
    bool built() const { return made >= 0; }
};
}  // namespace detail

class SearchResultRows : public QAbstractTableModel {
    Q_OBJECT
public:
    // What a column shows; Blank shows nothing under an empty title.
    enum Field { Name, Status, Date, Location, Description, Database, ID, Blank };
    enum Role { IconKeyRole = Qt::UserRole, SortRole, KeyRole, ObjectIdRole };
    // Rows read at a time: a screenful where reading starts (the top of a list, or a row scrolled
    // to), more as it goes on down the list.
    static constexpr int kFirstRead = 64;
    static constexpr int kBatch = 256;
    // How a window shows an item of the current database (nothing: not listed).
    using Reader =
        std::function<std::optional<AdvancedResultRow>(const ObjectRecord&, const QString& dbPath)>;

    SearchResultRows(QList<Field> columns, Reader reader, ImageList* images = nullptr,
                     QObject* parent = nullptr);
    ~SearchResultRows() override;

    void clear();
    // Adds the rows whose key is not listed yet.
    void append(const QList<AdvancedResultRow>& rows);
    // Lists items of the current database by ObjectID, read when shown.
    void setIds(const QList<qint32>& ids);
    void appendIds(const QList<qint32>& ids);
    // Lists items of the current database with the columns a search read of them (those it did
    // not read are read when shown).
    void appendListed(const QList<ListedColumns>& rows);
    // Rows let go by clear() or setIds() are still held or being freed (a list of thousands is
    // freed off the window's thread a moment after the next search began).
    bool lettingGo() const;
    // The row, read now when it was not.
    const AdvancedResultRow& at(int row) const;
    // The icon key of a row: the file type's for a file, else its kind's.
    QString iconKey(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    // Rows listed by ObjectID whose items, read to be shown, were gone or not what the reader
    // lists: they leave the list.
    void notListed(const QList<qint32>& ids);

private:
    using Row = detail::ResultListRow;
    void onObjectsChanged(const QList<qint32>& ids, ItemChange what);
    // Empties what it is handed: a list of thousands is kept until freeLater_ fires.
    template <typename... Held>
    void letGo(Held&... held);
    // Frees what was let go on a thread of its own.
    void freeLetGo();
    // The rows built whose restored mark these looks decide show what they found.
    void followLooks(const QStringList& looks);
    // Reads the items of these rows (positions) from the current database in one query;
    // returns the rows whose item is gone or no longer listed.
    QList<int> build(const QList<int>& positions) const;
    void addIds(const QList<qint32>& ids);
    // Appends rows of the current database for the ids not listed yet; with batch, ids[i]'s
    // columns are listed_[batch][i].
    void appendCurrent(const QList<qint32>& ids, qint32 batch);
    // Makes the row at p, of the current database, from its item's columns; false when the reader
    // does not list it.
    bool make(int p, const ObjectRecord& record) const;
    void removeRow(int p);
    // Takes the rows at these positions out at the next turn of the event loop.
    void dropLater(const QList<int>& positions) const;
    void dropMarked();
    void reindex();
    // The place of a row, -1 when it is not listed.
    int placeOf(const QString& dbPath, qint32 id) const;
    QString textOf(const AdvancedResultRow& r, int column) const;
    // The fields of a row read, made bare (its key only) when it was not.
    detail::MadeRow& madeOf(int p) const;
    detail::MadeRow& made(qint32 at) const { return made_[at / kMadeBlock][at % kMadeBlock]; }

    QList<Field> columns_;
    Reader reader_;
    ImageList* images_;
    mutable QList<Row> rows_;
    // The fields of the rows read, where their rows say, in blocks of kMadeBlock that never move:
    // a row handed out by at() stays where it is while others are read, and reading thousands of
    // rows asks for memory a block at a time.
    static constexpr qint32 kMadeBlock = 128;
    mutable std::vector<std::unique_ptr<detail::MadeRow[]>> made_;
    mutable qint32 madeCount_ = 0;
    // Each row's place by catalogue, then by ObjectID: a search of tens of thousands of rows
    // hashes their IDs, not a key of path and ID each.
    QHash<QString, QHash<qint32, int>> index_;
    // Rows of the current catalogue found not listed, by ObjectID, to be taken out.
    mutable QList<qint32> dropping_;
    // The batches of columns a search handed for rows of the current catalogue.
    QList<QList<ListedColumns>> listed_;
    // The items of the current catalogue that had news since the list began.
    QSet<qint32> touched_;
    // Lists let go and not freed yet, and the threads freeing them.
    std::vector<std::shared_ptr<void>> letGo_;
    QTimer freeLater_;
    std::shared_ptr<std::atomic<int>> freeing_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace klv

// A row holds a string and numbers only: a list of them grows by moving its memory, not each row.
Q_DECLARE_TYPEINFO(klv::detail::ResultListRow, Q_RELOCATABLE_TYPE);
