// Which row a row id names over time, for the recordsets of one connection.
#pragma once

#include <QByteArray>
#include <QHash>
#include <cstddef>
#include <vector>

namespace dao::detail {

// SQLite hands the id of a deleted last row to the next new row, and a rollback takes back rows it
// added. So a recordset keeps with each row id of its set the id's epoch: a number that changes
// whenever the row the id names goes away (deleted, or added in a transaction that was rolled back)
// or comes back (its deletion rolled back). An id whose epoch moved names another row, or none.
class RowIdentity {
public:
    // A small number for a table name, the same for the life of the connection.
    int tableId(const char* name);
    // 0 for an id that never changed while it was watched.
    qint64 epoch(int table, qint64 rowid) const {
        if (table < 0 || size_t(table) >= epochs_.size() || epochs_[size_t(table)].isEmpty()) return 0;
        return epochs_[size_t(table)].value(rowid, 0);
    }

    // What SQLite reports of each row; deletions only count while someone watches.
    void deleted(int table, qint64 rowid);
    void inserted(int table, qint64 rowid);

    // Statements and transactions: what a failed statement or a rollback took back is taken back
    // here too. A statement outside a transaction starts with nothing left to take back.
    size_t startStatement(bool inTransaction);
    void undoTo(size_t mark);
    void beginLevel(bool outermost);
    void releaseLevel();
    void rollbackLevel();
    void rollbackAll();
    void commitAll();

    // Forgets the epochs once no recordset holds an id any more.
    void forgetEpochs() {
        for (auto& e : epochs_) e.clear();
    }
    void clear();

private:
    struct Event {
        int table;
        qint64 rowid;
        qint64 before;  // the epoch before a deletion
        bool insert;
    };
    std::vector<QByteArray> tables_;
    std::vector<QHash<qint64, qint64>> epochs_;
    std::vector<Event> log_;
    std::vector<size_t> levels_;  // log_ position where each transaction level began
    qint64 seq_ = 0;
    int lastTable_ = -1;
};

}  // namespace dao::detail
