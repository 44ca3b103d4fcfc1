/*
 * Runs a select and serves its rows as a cursor, in one of two ways. A query over one known table
 * keeps only row ids and reads values a window at a time, so later changes show; other results are
 * copied whole into rows_. A table read without a tail even gets its ids in chunks, as the cursor
 * reaches them. Edits collect in buffer_ between edit() or addNew() and update(), and moving the
 * cursor drops them. Row epochs from the connection tell a row of the set from a later one that
 * took its id.
 */
#include "platform/dao/RecordsetImpl.h"

#include <sqlite3.h>

#include <limits>

#include "platform/dao/DaoError.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/SchemaSql.h"
#include "platform/dao/ValueCodec.h"

namespace dao::detail {

namespace {

[[noreturn]] void noCurrentRecord() {
    throw DaoError(jet::NoCurrentRecord, QStringLiteral("No current record."));
}
[[noreturn]] void recordDeleted() {
    throw DaoError(jet::RecordDeleted, QStringLiteral("Record is deleted."));
}
[[noreturn]] void itemNotFound() {
    throw DaoError(jet::ItemNotFound, QStringLiteral("Item not found in this collection."));
}

}  // namespace

void bindParameters(sqlite3_stmt* stmt, const TranslatedQuery& q, const QList<QVariant>& values,
                    const QList<bool>* set) {
    // Only parameters the statement uses count. With three used and one set the error says
    // "Expected 2."; with a null set, each used one counts as missing.
    int missing = 0;
    for (int i = 0; i < q.params.size(); ++i) {
        if (q.params[i].used && !(set && i < set->size() && (*set)[i])) ++missing;
    }
    if (missing > 0) {
        throw DaoError(jet::TooFewParameters,
                       QStringLiteral("Too few parameters. Expected %1.").arg(missing));
    }
    const int count = sqlite3_bind_parameter_count(stmt);
    // marks gives, for each mark in the statement, the index of its parameter, so one used twice
    // is bound twice: marks {0, 1, 0} binds marks 1 and 3 to the first value and mark 2 to the
    // second.
    for (int k = 0; k < q.marks.size() && k < count; ++k) {
        const int i = q.marks[k];
        codec::bindParam(stmt, k + 1, i < values.size() ? values[i] : QVariant(), q.params[i].type);
    }
}

std::unique_ptr<RecordsetImpl> RecordsetImpl::open(const std::shared_ptr<Connection>& conn,
                                                   const TranslatedQuery& q, const QList<QVariant>& values,
                                                   const QList<bool>* set) {
    std::unique_ptr<RecordsetImpl> rs(new RecordsetImpl);
    rs->conn_ = conn;
    if (q.kind != TranslatedQuery::Kind::Select) {
        throw DaoError(jet::InvalidOperation, QStringLiteral("Invalid operation: not a select query."));
    }
    // The translation just looked at the schema.
    if (q.singleTable) rs->def_ = conn->tableDef(q.table, false);
    // Without a table definition the rows have no ids to read them again by, so the query takes
    // the copying branch below.
    if (rs->def_) {
        rs->lazy_ = true;
        rs->table_ = rs->def_->name;
        rs->updatable_ = !conn->readOnly();
        rs->tableId_ = conn->tableId(rs->table_);
        conn->recordsetOpened();
        // Set right after the connection counted this recordset, so that the destructor takes the
        // count back if a later step of the opening throws.
        rs->counted_ = true;
        // Made once: every recordset opened on a table would otherwise spell out the window's marks.
        static const QString marks = [] {
            QStringList m;
            for (int i = 1; i <= kWindow; ++i) m << QStringLiteral("?%1").arg(i);
            return m.join(QStringLiteral(", "));
        }();
        // The row id comes first, so values start at column 1. IN promises no order, which is why
        // windowSlot_ maps each id to where its values landed.
        rs->fetchSql_ = QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid IN (%3)")
                            .arg(q.selectList, q.fromClause, marks);
        if (q.tail.trimmed().isEmpty()) {
            rs->openWholeTable(q.fromClause);
            return rs;
        }
        // Fix the row set: the ids of the rows in query order; the first rows' values come along.
        const QString idsSql =
            QStringLiteral("SELECT rowid, %1 FROM %2 %3").arg(q.selectList, q.fromClause, q.tail);
        Statement ids = conn->cached(idsSql);
        bindParameters(ids.get(), q, values, set);
        rs->setNames(idsSql, ids.get(), 1);
        const size_t n = rs->names_.size();
        // Taken before the rows are read: a commit meanwhile makes them read again.
        rs->windowLocal_ = conn->localStamp();
        rs->windowFile_ = conn->fileVersion();
        int rc;
        while ((rc = sqlite3_step(ids.get())) == SQLITE_ROW) {
            const qint64 rowid = sqlite3_column_int64(ids.get(), 0);
            // Every id is kept, but values only for the first kFirstWindow rows; the others are
            // read by fillWindow() when the cursor gets there.
            if (rs->rowids_.size() < size_t(kFirstWindow)) {
                rs->windowSlot_.insert(rowid, static_cast<int>(rs->rowids_.size()));
                for (size_t c = 0; c < n; ++c) {
                    rs->window_.push_back(
                        codec::columnValue(ids.get(), static_cast<int>(c) + 1, rs->types_[c], rs->known_[c]));
                }
            }
            // Only epochs other than 0 are stored, keyed by position; epochAt() reads a missing
            // entry as 0.
            if (const qint64 e = conn->rowEpoch(rs->tableId_, rowid))
                rs->epochs_.insert(rs->rowids_.size(), e);
            rs->rowids_.push_back(rowid);
        }
        if (rc != SQLITE_DONE) conn->raise(rc);
        conn->giveBack(idsSql, std::move(ids));
        // fetched_ is the boundary between rows found in the table and rows added through this
        // recordset, which follow it.
        rs->fetched_ = rs->rowids_.size();
        rs->windowStart_ = 0;
        rs->windowSize_ = kFirstWindow;
    } else {
        Statement s = conn->cached(q.sql);
        bindParameters(s.get(), q, values, set);
        rs->setNames(q.sql, s.get(), 0);
        const int cols = static_cast<int>(rs->names_.size());
        int rc;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            for (int c = 0; c < cols; ++c)
                rs->rows_.push_back(codec::columnValue(s.get(), c, rs->types_[c], rs->known_[c]));
            ++rs->rowCount_;
        }
        if (rc != SQLITE_DONE) conn->raise(rc);
        conn->giveBack(q.sql, std::move(s));
    }
    rs->pos_ = rs->size() > 0 ? 0 : -1;
    return rs;
}

void RecordsetImpl::openWholeTable(const QString& from) {
    // Read in row id order a chunk at a time as the cursor reaches the rows, up to the last row now:
    // opening a table to add rows or to see whether it holds any costs the same for ten rows as for
    // a million. The values come when a row is first read.
    fetch_ = conn_->cached(fetchSql_);
    setNames(fetchSql_, fetch_.get(), 1);
    const QString lastSql = QStringLiteral("SELECT max(rowid) FROM %1").arg(from);
    Statement last = conn_->cached(lastSql);
    // An aggregate without GROUP BY yields one row even for an empty table, with Null in it, so
    // emptiness is told by the column's type and not by a missing row.
    const int rc = sqlite3_step(last.get());
    if (rc != SQLITE_ROW) conn_->raise(rc);
    const bool empty = sqlite3_column_type(last.get(), 0) == SQLITE_NULL;
    lastAtOpen_ = sqlite3_column_int64(last.get(), 0);
    conn_->giveBack(lastSql, std::move(last));
    moreSql_ = QStringLiteral("SELECT rowid FROM %1 WHERE rowid > ?1 AND rowid <= ?2 ORDER BY rowid LIMIT ?3")
                   .arg(from);
    partial_ = !empty;
    // SQLite row ids can be negative, so reading starts from the smallest value and not from 0.
    lastRead_ = std::numeric_limits<qint64>::min();
    chunk_ = kWindow;
    if (partial_) readMoreIds(false);
    pos_ = size() > 0 ? 0 : -1;
}

// first is the statement column where the query's own columns begin: 1 when a row id leads, 0
// otherwise. Indexes into names_, types_ and the other lists count from there.
void RecordsetImpl::setNames(const QString& sql, sqlite3_stmt* stmt, int first) {
    const ColumnsInfo& info = conn_->columns(sql, stmt, first, def_ ? &*def_ : nullptr);
    names_ = info.names;
    exact_ = info.exact;
    folded_ = info.folded;
    types_ = info.types;
    known_ = info.known;
    defIndex_ = info.defIndex;
}

void RecordsetImpl::checkOpen() const {
    if (closed_ || !conn_->isOpen())
        throw DaoError(jet::ObjectClosed, QStringLiteral("Object invalid or no longer set."));
}

int RecordsetImpl::indexOf(const QString& name) const {
    // Callers mostly read the columns in order: try the one after the last first.
    const int guess = lastIndex_ + 1;
    if (guess < names_.size() && names_[guess] == name) return lastIndex_ = guess;
    // The exact spelling wins over a match that ignores case. An unknown name leaves lastIndex_
    // alone, so the guess for the next call is kept.
    auto it = exact_.constFind(name);
    if (it != exact_.constEnd()) return lastIndex_ = *it;
    auto f = folded_.constFind(name.toCaseFolded());
    return f != folded_.constEnd() ? (lastIndex_ = *f) : -1;
}

int RecordsetImpl::requireIndex(const QString& name) const {
    const int i = indexOf(name);
    if (i < 0) itemNotFound();
    return i;
}

bool RecordsetImpl::isEOF() const {
    checkOpen();
    // An empty set is at EOF and BOF at once.
    return size() == 0 || pos_ >= size();
}

bool RecordsetImpl::isBOF() const {
    checkOpen();
    return size() == 0 || pos_ < 0;
}

long long RecordsetImpl::recordCount() const {
    checkOpen();
    return size();
}

long long RecordsetImpl::absolutePosition() const {
    checkOpen();
    return (pos_ >= 0 && pos_ < size()) ? pos_ : -1;
}

void RecordsetImpl::moveFirst() {
    checkOpen();
    if (size() == 0) noCurrentRecord();
    mode_ = EditMode::None;
    pos_ = 0;
}

void RecordsetImpl::moveLast() {
    checkOpen();
    // The remaining ids must be in before size() can name the last row; from then on the record
    // count is final but for rows added here.
    if (partial_) readMoreIds(true);
    if (size() == 0) noCurrentRecord();
    mode_ = EditMode::None;
    pos_ = size() - 1;
}

void RecordsetImpl::moveNext() {
    if (isEOF()) noCurrentRecord();
    mode_ = EditMode::None;
    // Stepping past the last id read pulls in the next chunk at that place, ahead of the added
    // rows. It takes a loop because a chunk made up only of ids in addedIds_ adds nothing while
    // more may follow.
    ++pos_;
    while (partial_ && pos_ >= static_cast<long long>(fetched_)) readMoreIds(false);
}

// Appends the next chunk of ids after lastRead_, or all that remain, to the table's part of the
// set. Rows added through the recordset are pushed back behind them.
void RecordsetImpl::readMoreIds(bool all) {
    Statement s = conn_->cached(moreSql_);
    sqlite3_bind_int64(s.get(), 1, lastRead_);
    sqlite3_bind_int64(s.get(), 2, lastAtOpen_);
    // A negative LIMIT means no limit in SQLite.
    sqlite3_bind_int64(s.get(), 3, all ? -1 : chunk_);
    std::vector<qint64> fresh;
    long long read = 0;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        // Advanced for skipped ids too, or the next chunk would start with them again.
        lastRead_ = sqlite3_column_int64(s.get(), 0);
        ++read;
        // A row added through the set may have taken the id of a deleted last row: it stays at the end.
        if (!addedIds_.contains(lastRead_)) fresh.push_back(lastRead_);
    }
    if (rc != SQLITE_DONE) conn_->raise(rc);
    conn_->giveBack(moreSql_, std::move(s));
    // Fewer rows than asked for means the range up to lastAtOpen_ is used up. addedIds_ only
    // serves to filter later chunks, so it can go.
    if (all || read < chunk_) {
        partial_ = false;
        addedIds_.clear();
    }
    // Chunks double up to kMaxChunk, so a long walk needs few queries while a short one reads
    // little.
    chunk_ = std::min(chunk_ * 2, kMaxChunk);
    if (fresh.empty()) return;
    // The rows added through the set move behind the new ones, with their epochs.
    const size_t tail = rowids_.size() - fetched_;
    // From the back, so that no entry lands on one not yet moved. With fetched_ 4, one fresh id
    // and two added rows, position 5 goes to 6 and then 4 to 5; the other way round, 4 would
    // overwrite 5.
    for (size_t k = tail; k-- > 0;) {
        if (const qint64 e = epochs_.take(fetched_ + k)) epochs_.insert(fetched_ + fresh.size() + k, e);
    }
    // pos_ needs no shift: moveNext() and moveToLastModified() read on before they leave the
    // cursor on an added row.
    rowids_.insert(rowids_.begin() + static_cast<std::ptrdiff_t>(fetched_), fresh.begin(), fresh.end());
    for (size_t k = 0; k < fresh.size(); ++k) {
        if (const qint64 e = conn_->rowEpoch(tableId_, fresh[k])) epochs_.insert(fetched_ + k, e);
    }
    fetched_ += fresh.size();
    invalidate();  // the window's positions may name other rows now
}

void RecordsetImpl::movePrevious() {
    if (isBOF()) noCurrentRecord();
    mode_ = EditMode::None;
    --pos_;
}

void RecordsetImpl::requireCurrent() const {
    if (isEOF() || isBOF()) noCurrentRecord();
}

// Reads the values of up to kWindow rows from position start into window_. local and file are the
// stamps the caller took beforehand, and loadCurrent() compares them to see whether the window
// still holds.
void RecordsetImpl::fillWindow(long long start, long long local, quint32 file) const {
    if (!fetch_) fetch_ = conn_->cached(fetchSql_);
    sqlite3_stmt* s = fetch_.get();
    const size_t n = names_.size();
    windowSlot_.clear();
    window_.assign(kWindow * n, QVariant());
    for (int k = 0; k < kWindow; ++k) {
        const long long p = start + k;
        // Marks past the end of the set are bound to Null, which IN never matches, so one
        // statement with a fixed number of marks also serves the last rows.
        if (p < size())
            sqlite3_bind_int64(s, k + 1, rowids_[static_cast<size_t>(p)]);
        else
            sqlite3_bind_null(s, k + 1);
    }
    int rc;
    int slot = 0;
    // A row that no longer exists yields nothing and gets no slot; loadCurrent() reads the missing
    // slot as deleted.
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        windowSlot_.insert(sqlite3_column_int64(s, 0), slot);
        for (size_t c = 0; c < n; ++c) {
            window_[slot * n + c] = codec::columnValue(s, static_cast<int>(c) + 1, types_[c], known_[c]);
        }
        ++slot;
    }
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) {
        // The old contents were already overwritten, so the window must not pass as current after
        // a failure.
        windowLocal_ = -1;
        conn_->raise(rc);
    }
    windowStart_ = start;
    windowSize_ = kWindow;
    windowLocal_ = local;
    windowFile_ = file;
}

qint64 RecordsetImpl::epochAt(size_t p) const { return epochs_.isEmpty() ? 0 : epochs_.value(p, 0); }

// The epoch noted when the row joined the set is compared with the one its id has now. If they
// differ, the id no longer stands for that row, even if the table holds a row under it.
bool RecordsetImpl::rowGone(size_t p) const { return conn_->rowEpoch(tableId_, rowids_[p]) != epochAt(p); }

void RecordsetImpl::loadCurrent() const {
    // The same row as the last call, nothing of ours changed since: the common case of reading its
    // columns.
    const long long local = conn_->localStamp();
    // This path does not ask for the file version, so a commit from elsewhere is not noticed while
    // the same row is being read.
    if (pos_ == loadedPos_ && windowLocal_ == local) return;
    // Cleared first, so that a throw below cannot leave the shortcut above pointing at a row that
    // was not loaded.
    loadedPos_ = -1;
    const size_t p = static_cast<size_t>(pos_);
    if (rowGone(p)) recordDeleted();
    const quint32 file = conn_->fileVersion();
    const bool current = windowLocal_ == local && windowFile_ == file;
    if (!current || pos_ < windowStart_ || pos_ >= windowStart_ + windowSize_) {
        // Walking backwards reads the rows before the current one.
        const long long start =
            (windowLocal_ >= 0 && pos_ < windowStart_) ? std::max(0LL, pos_ - kWindow + 1) : pos_;
        // Going back from a window that starts at 100 to row 99, a kWindow of 10 would give a
        // start of 90 and cover 90 to 99, so the next nine steps back need no query.
        fillWindow(start, local, file);
    }
    const qint64 rowid = rowids_[p];
    currentSlot_ = windowSlot_.value(rowid, -1);
    if (currentSlot_ < 0) recordDeleted();  // removed by another statement or process
    loadedPos_ = pos_;
}

const QVariant& RecordsetImpl::currentValue(int index) const {
    // Comes before the check for a current row, since a row being added can be read back on an
    // empty set too.
    if (mode_ != EditMode::None) return buffer_[static_cast<size_t>(index)];
    requireCurrent();
    // Copied rows lie one after another: with 3 columns, column 1 of row 2 is at 2 * 3 + 1 = 7.
    if (!lazy_) return rows_[static_cast<size_t>(pos_ * names_.size() + index)];
    loadCurrent();
    return window_[static_cast<size_t>(currentSlot_) * names_.size() + static_cast<size_t>(index)];
}

QVariant RecordsetImpl::field(const QString& name) const {
    checkOpen();
    return currentValue(requireIndex(name));
}

QVariant RecordsetImpl::field(int index) const {
    checkOpen();
    if (index < 0 || index >= names_.size()) itemNotFound();
    return currentValue(index);
}

void RecordsetImpl::requireUpdatable() const {
    checkOpen();
    if (!updatable_)
        throw DaoError(jet::ReadOnly, QStringLiteral("Cannot update. Database or object is read-only."));
}

void RecordsetImpl::setField(const QString& name, const QVariant& value) {
    checkOpen();
    const int i = requireIndex(name);
    requireUpdatable();
    if (mode_ == EditMode::None) {
        throw DaoError(jet::UpdateWithoutEdit,
                       QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    }
    // A column that maps to no field of the table, marked by a negative index, can be read but not
    // written.
    const int col = defIndex_[i];
    if (col < 0) throw DaoError(jet::ReadOnly, QStringLiteral("Field '%1' is not updatable.").arg(name));
    // Converted at once, so field() reads back during the edit the value that update() will bind.
    buffer_[static_cast<size_t>(i)] = codec::convertForField(def_->fields[col], value);
    dirty_[static_cast<size_t>(i)] = true;
}

void RecordsetImpl::addNew() {
    requireUpdatable();
    // The buffer reads as Null throughout, but columns never set stay out of the INSERT, so the
    // table's own defaults apply to them. pos_ is untouched.
    buffer_.assign(names_.size(), QVariant());
    dirty_.assign(names_.size(), false);
    mode_ = EditMode::Add;
}

void RecordsetImpl::edit() {
    requireUpdatable();
    requireCurrent();
    // An edit already under way is dropped first; should the row turn out deleted, no edit is left
    // open.
    mode_ = EditMode::None;
    invalidate();  // an edit starts from what the row holds now, read again
    loadCurrent();
    const auto first = window_.begin() + static_cast<qsizetype>(currentSlot_) * names_.size();
    buffer_.assign(first, first + names_.size());
    dirty_.assign(names_.size(), false);
    mode_ = EditMode::InProgress;
}

void RecordsetImpl::cancelUpdate() {
    checkOpen();
    if (mode_ == EditMode::None) {
        throw DaoError(jet::UpdateWithoutEdit,
                       QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    }
    mode_ = EditMode::None;
}

// Writes the columns marked dirty by an INSERT or UPDATE prepared once per combination of columns.
// If the statement fails, mode_ and the buffer stay as they are, so the caller can correct a value
// and try again or cancel.
void RecordsetImpl::update() {
    checkOpen();
    if (mode_ == EditMode::None) {
        throw DaoError(jet::UpdateWithoutEdit,
                       QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    }
    requireUpdatable();
    QList<int> cols;
    // The key names the kind of write and the table's field indexes: an edit that set fields 2 and
    // 5 gives "U,2,5", an addition that set none gives "I".
    QString key = mode_ == EditMode::Add ? QStringLiteral("I") : QStringLiteral("U");
    for (int i = 0; i < names_.size(); ++i) {
        if (dirty_[static_cast<size_t>(i)] && defIndex_[i] >= 0) {
            cols << i;
            key += QLatin1Char(',') + QString::number(defIndex_[i]);
        }
    }
    // An edit that set nothing writes nothing, yet its row still counts as the last modified one.
    if (mode_ == EditMode::InProgress && cols.isEmpty()) {
        mode_ = EditMode::None;
        lastModified_ = rowids_[static_cast<size_t>(pos_)];
        return;
    }
    auto it = writeCache_.find(key);
    if (it == writeCache_.end()) {
        QStringList names;
        QStringList marks;
        for (int c : cols) {
            names << schema::quoteIdent(def_->fields[defIndex_[c]].name);
            marks << QStringLiteral("?%1").arg(marks.size() + 1);
        }
        QString sql;
        if (mode_ == EditMode::Add) {
            sql = cols.isEmpty()
                      ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(schema::quoteIdent(table_))
                      : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(schema::quoteIdent(table_), names.join(QStringLiteral(", ")),
                                 marks.join(QStringLiteral(", ")));
        } else {
            QStringList sets;
            for (int k = 0; k < names.size(); ++k) sets << names[k] + QStringLiteral(" = ") + marks[k];
            // The row id takes the mark after the values: with two columns set they are ?1 and ?2,
            // and the id is ?3.
            sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                      .arg(schema::quoteIdent(table_), sets.join(QStringLiteral(", ")))
                      .arg(cols.size() + 1);
        }
        Statement stmt = conn_->cached(sql);
        it = writeCache_.emplace(key, WriteStatement{std::move(sql), std::move(stmt)}).first;
    }
    sqlite3_stmt* s = it->second.stmt.get();
    int k = 1;
    for (int c : cols) codec::bindPlain(s, k++, buffer_[static_cast<size_t>(c)]);
    qint64 rowid = -1;
    if (mode_ == EditMode::InProgress) {
        // Never a row that only took over the id of the one edited.
        if (rowGone(size_t(pos_))) {
            // The statement stays in writeCache_, so the values already bound are released before
            // leaving.
            sqlite3_clear_bindings(s);
            mode_ = EditMode::None;
            recordDeleted();
        }
        rowid = rowids_[static_cast<size_t>(pos_)];
        sqlite3_bind_int64(s, k, rowid);
    }
    const size_t mark = conn_->startStatement(s);
    const int rc = conn_->firstStep(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_DONE) {
        conn_->statementFailed(mark);
        conn_->raise(rc);
    }
    if (mode_ == EditMode::Add) {
        rowid = sqlite3_last_insert_rowid(conn_->db());
        // The new row joins the end of the set; the current row stays current.
        if (const qint64 e = conn_->rowEpoch(tableId_, rowid)) epochs_.insert(rowids_.size(), e);
        // Must follow the epoch line above, which uses the size before the append as the new row's
        // position.
        rowids_.push_back(rowid);
        if (partial_) addedIds_.insert(rowid);
    } else if (sqlite3_changes(conn_->db()) == 0) {
        // No row matched the id, so it was deleted without this connection's epochs telling; the
        // edit ends, as there is nothing left to write to.
        mode_ = EditMode::None;
        recordDeleted();
    }
    lastModified_ = rowid;
    invalidate();
    mode_ = EditMode::None;
}

// Deletes the row from the table but leaves its id in rowids_, so positions and the record count
// do not shift and the cursor stays on the deleted row.
void RecordsetImpl::remove() {
    requireUpdatable();
    requireCurrent();
    mode_ = EditMode::None;
    const qint64 rowid = rowids_[static_cast<size_t>(pos_)];
    if (rowGone(size_t(pos_))) recordDeleted();
    Statement s =
        conn_->prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(schema::quoteIdent(table_)));
    sqlite3_bind_int64(s.get(), 1, rowid);
    conn_->run(s);
    // From here the id reads as deleted: the connection saw the row go.
    if (sqlite3_changes(conn_->db()) == 0) recordDeleted();
    invalidate();
}

void RecordsetImpl::moveToLastModified() {
    checkOpen();
    if (!lazy_ || lastModified_ < 0) noCurrentRecord();
    // A row added through the set lies behind the rows of the table not read yet.
    if (partial_ && addedIds_.contains(lastModified_)) readMoreIds(true);
    // Searched from the end because an id can occur twice: if row 7 was deleted and an added row
    // took id 7, the added one lies further back and is the one meant.
    for (size_t i = rowids_.size(); i-- > 0;) {
        if (rowids_[i] == lastModified_) {
            mode_ = EditMode::None;
            pos_ = static_cast<long long>(i);
            return;
        }
    }
    noCurrentRecord();
}

void RecordsetImpl::giveBackStatements() {
    // The next recordset of the same shape finds them prepared.
    if (fetch_) conn_->giveBack(fetchSql_, std::move(fetch_));
    for (auto& [key, write] : writeCache_) conn_->giveBack(write.sql, std::move(write.stmt));
    writeCache_.clear();
}

// Gives back the statements and drops the values. Clearing counted_ keeps the destructor from
// reporting the same recordset closed twice, so close() may be called again or not at all.
void RecordsetImpl::close() {
    giveBackStatements();
    rows_.clear();
    window_.clear();
    addedIds_.clear();
    windowLocal_ = -1;
    closed_ = true;
    if (counted_) conn_->recordsetClosed();
    counted_ = false;
}

RecordsetImpl::~RecordsetImpl() {
    giveBackStatements();
    if (counted_) conn_->recordsetClosed();
}

}  // namespace dao::detail
