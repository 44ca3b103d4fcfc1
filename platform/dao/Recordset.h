#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "platform/dao/DaoTypes.h"

namespace dao {

namespace detail {
class Connection;
class RecordsetImpl;
}  // namespace detail

// A cursor over the rows of a query, fixed when it opens. Rows of an updatable result (a select
// from one table without DISTINCT, grouping or aggregates) are read fresh from the table, so
// changes made elsewhere are seen and a row deleted meanwhile reads as deleted (3167): what this
// connection writes or rolls back at once, what other connections and processes commit from the
// next move a few milliseconds later. A row of the set that is gone stays gone, even when a new
// row takes its id; no member ever reads or writes a row outside the set. Edit starts from the
// row's current values. A whole table (a select without WHERE or ORDER BY) is read in row id order
// as the cursor reaches its rows, so opening one costs the same for any size: its set is the rows
// up to the table's last row at open, less those deleted before the cursor reached them.
// Values: Null is an invalid QVariant; Boolean -> bool, Byte/Integer/Long -> int, Date ->
// QDateTime (local time, built in the system time zone), Text/Memo -> QString. Every member
// throws DaoError.
class Recordset {
public:
    explicit Recordset(std::unique_ptr<detail::RecordsetImpl> impl);
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    void MoveFirst();
    void MoveNext();
    void MovePrevious();
    void MoveLast();
    bool IsEOF() const;
    bool IsBOF() const;
    // The number of rows (0 when there are none). Rows added through this recordset count. Of a
    // whole table, the rows read so far: at least 1 when it has any, all once MoveLast was called.
    long long RecordCount() const;
    // Position of the current row counted from 0; -1 at BOF or EOF.
    long long AbsolutePosition() const;

    // Column value by name without regard to case (3265 for an unknown name, 3021 without a
    // current row). While an edit or addition is in progress, the edited value.
    QVariant Field(const QString& name) const;
    QVariant Field(int index) const;
    // Sets a column of the edit buffer (3020 without Edit or AddNew).
    void SetField(const QString& name, const QVariant& value);
    QStringList FieldNames() const;
    int FieldCount() const;
    bool HasField(const QString& name) const;

    void AddNew();
    void Edit();
    // Writes the edit buffer. After AddNew the new row joins the end of the recordset and the
    // row that was current before stays current.
    void Update();
    void CancelUpdate();
    // Deletes the current row; it stays current and reads as deleted until the cursor moves (and
    // reads again should the deletion be rolled back).
    void Delete();
    EditMode GetEditMode() const;
    bool Updatable() const;
    // Moves to the row last added or changed through this recordset.
    void MoveToLastModified();

    void Close();
    bool IsOpen() const;

private:
    std::unique_ptr<detail::RecordsetImpl> impl_;
};

}  // namespace dao
