// The item list's model: rows keyed "O:" + ObjectID in the columns "Name", "Status", "Date",
// "Type", "Description", a blank one and "ID", sorted by value where a column holds one.
#pragma once

// A list of any length is held compactly: for every row its keys and what its "Date" and
// "Type" columns sort by; the texts, previews and icons of a row are built when the row is
// first shown (or asked for) and kept for the rows shown last. A list filled from a source
// shows its first rows at once and takes the rest a moment later, once a view has drawn them,
// in steps short enough that the window never stops answering, or at once when a sort needs
// them. (A view asks canFetchMore as it lays the rows out, before it draws any: the rest is not
// offered that way.)

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <QVector>
#include <deque>
#include <future>
#include <memory>
#include <unordered_map>

#include "app/explorer/ItemRows.h"
#include "app/explorer/RowRefresh.h"

namespace klv {

class ImageList;

// Each row's place in the order of a column's texts, by ObjectID: texts that differ only in case
// share a place; a row not among them takes the empty text's place.
struct ColumnRanks {
    QHash<qint32, int> byId;
    int empty = 0;
    // The rows asked about in the order of their ranks (new row i = row order[i] of those asked
    // about); empty when no rows were given.
    QVector<int> order;
};
ColumnRanks RankColumnTexts(const QHash<qint32, QString>& texts);
// The order of these rows by their ranks, smaller first for order 0, larger first otherwise;
// equal ranks keep their order.
QVector<int> OrderByRanks(const ColumnRanks& ranks, const QVector<qint32>& ids, int order);

// Where a list filled in steps gets its rows (a folder's: ContainerRowSource). Errors are the
// source's own: what fails is left out.
class ItemRowSource {
public:
    virtual ~ItemRowSource() = default;
    // The list's first rows in order, at most max; complete says whether they are all its rows.
    virtual QVector<ListEntry> firstRows(int max, bool& complete) = 0;
    // The rows that follow those given last, in order, reading about max rows (fewer may be
    // kept, none while they are still being read elsewhere); complete says whether the list
    // ends with them.
    virtual QVector<ListEntry> nextRows(int max, bool& complete) = 0;
    // Returns once nextRows has rows to give or the list is complete.
    virtual void waitForRows() {}
    // How far reading is: the rows read so far, and about how many there are (-1: not known yet).
    virtual int rowsRead() const { return -1; }
    virtual int expectedRows() { return -1; }
    // All the list's rows in order.
    virtual QVector<ListEntry> allRows() = 0;
    // These rows as a fill builds them, in any order; a row whose records are gone is left out.
    virtual QVector<ItemRow> buildRows(const QVector<qint32>& ids) = 0;
    // What the "Name", "Status" or "Description" column shows for each row of the list, by
    // ObjectID.
    virtual QHash<qint32, QString> columnTexts(int column) = 0;
    // The same texts ranked (RankColumnTexts) and these rows put in their order (OrderByRanks),
    // read and ordered off the caller's thread; no value (an invalid future) when this source
    // cannot read elsewhere.
    virtual std::future<ColumnRanks> columnRanksAhead(int column, QVector<qint32> ids = {}, int order = 0) {
        Q_UNUSED(column);
        Q_UNUSED(ids);
        Q_UNUSED(order);
        return {};
    }
};

class ItemListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, Status, Date, Type, Description, Blank, ID, ColumnCount };
    enum Role {
        SortRole = Qt::UserRole,  // dates as QDateTime, the ID as a number, other columns as text
        KeyRole,                  // "O:" + ObjectID
        IconKeyRole,
        ObjectIdRole,
    };
    // The rows a source fills at once; the rest follow.
    static constexpr int kFirstRows = 256;

    // images gives each row its picture by its icon key; it must outlive the model.
    explicit ItemListModel(ImageList* images = nullptr, QObject* parent = nullptr);
    ~ItemListModel() override;

    // Replaces every row with these, built already.
    void setRows(QVector<ItemRow> rows);
    // Replaces every row with the source's: its first rows now, the rest a moment later or when
    // a sort or fetchAll asks for them.
    void setSource(std::unique_ptr<ItemRowSource> source);
    void clear();
    // Whether every row of the list is held (false while the rest of a source's rows is to come).
    bool complete() const { return !pending_; }
    // Takes the rest of the source's rows now.
    void fetchAll();
    // Rows a source reads in one query while the list fills in steps; each step takes them
    // until about kStepBudget has passed.
    static constexpr int kStepRows = 512;
    static constexpr int kStepBudgetMs = 40;
    // Rows one step takes at most, however fast they come (read ahead, they are all there).
    static constexpr int kStepMaxRows = 16384;
    // The row as built for showing; built now when it was not. The reference holds until the
    // rows change or many other rows are built.
    const ItemRow& row(int r) const;
    // The row as built for showing when it is, else nothing; never builds it.
    const ItemRow* builtRow(int r) const;
    qint32 objectIdAt(int r) const { return slots_.at(r).id; }
    qint32 masterIdAt(int r) const { return slots_.at(r).masterId; }
    // What the row is, from what the list holds of it: reading it builds nothing.
    RowKind kindAt(int r) const { return slots_.at(r).kind; }
    // The row of the key, or -1.
    int rowOfKey(const QString& key) const;
    int rowOfId(qint32 objectId) const;
    // Puts new contents into a row; its key stays.
    void replaceRow(int r, const ItemRow& row);
    void removeRowAt(int r);

    // Orders the rows by their dates, earlier first for order 0, later first otherwise. A row
    // without a date counts as the zero date (30 December 1899). Equal dates keep their order.
    void sortByDate(int order);
    // Orders the rows by the text of a column, without regard to case (the "ID" column by
    // number). Equal texts keep their order. A long list whose source reads the texts elsewhere
    // is reordered a moment later, once they are read (sorting() meanwhile), so the window
    // goes on answering.
    void sortByText(int column, int order);
    // Lists longer than this are sorted by text with the texts read off this thread.
    static constexpr int kSortElsewhereRows = 4096;
    // Whether a sort waits for texts read elsewhere.
    bool sorting() const { return sortRanks_.valid(); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // By SortRole: "Date" by date, "ID" by number, the rest by text.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    static const QStringList& Headers();

signals:
    // The list goes on filling: rows read of about expected (-1 when not known); done once
    // every row is held.
    void filling(int read, int expected, bool done);

public:
    // The row refresh by key: the row is built again as a fill builds it, its key kept; a key
    // without a row changes nothing.
    void refreshObjectRow(const QString& key, const RefreshedObject& object);
    void removeObjectRow(const QString& key) { removeRowAt(rowOfKey(key)); }
    // Removes the rows of these objects, however many, in one pass.
    void removeObjectRows(const QList<qint32>& ids);

private:
    // What the list holds of every row: 24 bytes.
    struct Slot {
        qint32 id = 0;
        qint32 masterId = 0;
        qint64 date = 0;  // the date's value; the zero date for none
        qint32 type = 0;  // in types_
        RowKind kind = RowKind::Item;
    };
    Slot slotOf(qint32 id, qint32 masterId, const ListDate& date, const QString& type, RowKind kind);
    Slot slotOf(const ListEntry& e) { return slotOf(e.id, e.masterId, e.date, e.type, e.kind); }
    void resetRows();
    // One step of taking the rest: pages until the step's time is up, then the next step later.
    void fetchStep();
    // Appends the entries not held already (a row renamed past the place reading had reached
    // comes again).
    void appendEntries(const QVector<ListEntry>& entries);
    // Builds the not yet built rows of the block of rows around r.
    void buildAround(int r) const;
    void keepBuilt(ItemRow row) const;
    // Reorders the rows into the order of permutation (new row i = old row permutation[i]).
    void reorder(const QVector<int>& permutation);
    QVector<int> textRanks(int column) const;
    // Applies the sort whose texts were read elsewhere once they are there.
    void takeSortRanks();
    // The rows built whose restored mark these looks decide show what they found.
    void followLooks(const QStringList& looks);

    ImageList* images_;
    QVector<Slot> slots_;
    QStringList types_;
    QHash<QString, qint32> typeIndex_;
    std::unique_ptr<ItemRowSource> source_;
    bool pending_ = false;
    quint64 generation_ = 0;
    std::future<ColumnRanks> sortRanks_;
    int sortColumn_ = 0;
    int sortOrder_ = 0;
    // Counts every change of which rows stand where, so an order worked out elsewhere is used
    // only on the rows it was worked out for.
    quint64 rowsVersion_ = 0;
    quint64 sortRowsVersion_ = 0;
    // The rows built for showing, by ObjectID, and the order they were built in: with a source,
    // the oldest go when there are too many.
    mutable std::unordered_map<qint32, ItemRow> built_;
    mutable std::deque<qint32> builtOrder_;
    mutable QHash<qint32, int> rowOf_;
    mutable bool rowOfStale_ = false;
};

}  // namespace klv
