#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/dao/Connection.h"
#include "platform/dao/DaoTypes.h"
#include "platform/dao/JetSqlTranslator.h"
#include "platform/dao/TableDef.h"

namespace dao::detail {

// The work behind Recordset. Two shapes: over one table the row ids are fixed at open and each
// row is read fresh when visited (so it can be changed and deleted); any other result is read
// whole at open and is read-only. A whole table (no WHERE or ORDER BY) fixes its row ids as the
// cursor reaches them, in row id order, up to the last row at open.
class RecordsetImpl {
public:
    static std::unique_ptr<RecordsetImpl> open(const std::shared_ptr<Connection>& conn,
                                               const TranslatedQuery& q, const QList<QVariant>& values,
                                               const QList<bool>* set);

    void moveFirst();
    void moveNext();
    void movePrevious();
    void moveLast();
    bool isEOF() const;
    bool isBOF() const;
    long long recordCount() const;
    long long absolutePosition() const;

    QVariant field(const QString& name) const;
    QVariant field(int index) const;
    void setField(const QString& name, const QVariant& value);
    QStringList fieldNames() const { return names_; }
    int fieldCount() const { return static_cast<int>(names_.size()); }
    bool hasField(const QString& name) const { return indexOf(name) >= 0; }

    void addNew();
    void edit();
    void update();
    void cancelUpdate();
    void remove();
    EditMode editMode() const { return mode_; }
    bool updatable() const { return updatable_; }
    void moveToLastModified();
    void close();
    ~RecordsetImpl();
    bool isOpen() const { return !closed_ && conn_->isOpen(); }

private:
    RecordsetImpl() = default;
    void checkOpen() const;
    int indexOf(const QString& name) const;
    int requireIndex(const QString& name) const;
    long long size() const { return lazy_ ? static_cast<long long>(rowids_.size()) : rowCount_; }
    void requireCurrent() const;
    const QVariant& currentValue(int index) const;
    // Reads the current row (3167 when it is gone). Moving to it asks the file whether anyone
    // committed since the row was read; reading more of the same row asks only about our own work.
    void loadCurrent() const;
    // Whether the id at position p still names the row it named when it joined the set.
    bool rowGone(size_t p) const;
    qint64 epochAt(size_t p) const;
    void requireUpdatable() const;
    void setNames(const QString& sql, sqlite3_stmt* stmt, int first);
    void openWholeTable(const QString& from);
    void giveBackStatements();
    // Reads kWindow rows from start; local and file are the stamps taken before.
    void fillWindow(long long start, long long local, quint32 file) const;
    // Reads the next chunk of a whole table's row ids (all of the rest when all).
    void readMoreIds(bool all);
    void invalidate() {
        windowLocal_ = -1;
        loadedPos_ = -1;
    }

    std::shared_ptr<Connection> conn_;
    bool closed_ = false;
    bool lazy_ = false;
    bool updatable_ = false;
    long long pos_ = -1;

    QStringList names_;
    QHash<QString, int> exact_;
    mutable QHash<QString, int> folded_;
    mutable int lastIndex_ = -1;
    QList<DataType> types_;
    QList<bool> known_;

    // Whole result.
    std::vector<QVariant> rows_;
    long long rowCount_ = 0;

    // One table.
    QString table_;
    std::optional<TableDef> def_;
    QList<int> defIndex_;  // result column -> table column, -1 when none
    std::vector<qint64> rowids_;
    int tableId_ = -1;
    // A whole table read in part: ids up to fetched_ came from the table, those after it were added
    // through the set; the table's ids after lastRead_ up to lastAtOpen_ are still to be read.
    bool partial_ = false;
    size_t fetched_ = 0;
    qint64 lastRead_ = 0;
    qint64 lastAtOpen_ = 0;
    long long chunk_ = kWindow;
    static constexpr long long kMaxChunk = 65536;
    QString moreSql_;
    QSet<qint64> addedIds_;  // added through the set while it is read in part
    bool counted_ = false;   // counted among the connection's open recordsets
    // Epochs of the ids (see RowIdentity.h) as they joined the set, by position, where not 0.
    QHash<size_t, qint64> epochs_;
    // Rows are read a window at a time: one statement (and one file lock) per window, not per row.
    static constexpr int kWindow = 64;
    static constexpr int kFirstWindow = 256;  // rows read with the row ids when the recordset opens
    QString fetchSql_;
    mutable Statement fetch_;
    mutable std::vector<QVariant> window_;   // kWindow rows of values
    mutable QHash<qint64, int> windowSlot_;  // rowid -> row of window_
    mutable long long windowStart_ = -1;     // position of the window's first row
    mutable long long windowSize_ = 0;
    // When the window was read: the connection's local stamp and the file's version.
    mutable long long windowLocal_ = -1;
    mutable quint32 windowFile_ = 0;
    mutable int currentSlot_ = -1;
    mutable long long loadedPos_ = -1;  // position whose slot currentSlot_ holds
    struct WriteStatement {
        QString sql;
        Statement stmt;
    };
    std::map<QString, WriteStatement> writeCache_;  // by the kind of write and its columns
    qint64 lastModified_ = -1;

    EditMode mode_ = EditMode::None;
    std::vector<QVariant> buffer_;
    std::vector<bool> dirty_;
};

// Binds the declared parameters a statement uses (3061 when one has no value).
void bindParameters(sqlite3_stmt* stmt, const TranslatedQuery& q, const QList<QVariant>& values,
                    const QList<bool>* set);

}  // namespace dao::detail
