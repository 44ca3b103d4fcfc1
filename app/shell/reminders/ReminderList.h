// What the two reminder list windows show: their configurations, the rows of a list and the
// model over them, and the details of one memo. Logic only; the window is app/shell/ui/frmReminder.
#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "app/database/ObjectRecord.h"
#include "platform/dao/DaoTypes.h"

namespace klv {

// How the main window configures one list window: 1 the Reminders window, 2 the To Do List.
struct ReminderListConfig {
    QString SubType;
    QString ColHeader1;
    QString ColHeader2;
    QString caption;
    QString startCaption;  // lbStartDate
    QString endCaption;    // lbEndDate
    QString textCaption;   // LbReminder
    QString iconKey;       // "remcap" or "todocap"
    QStringList Status;    // the values offered in the status combo, the empty one first
};

// The configuration of window index 1 or 2 (any other index gives the To Do List's).
ReminderListConfig ReminderListConfigFor(int index);

// One listed memo, always a master row.
struct ReminderRow {
    qint32 id = 0;
    QDateTime start;
    QString name;
};

// The row a memo's record shows: its ID, its start (ObjDate1) and its name.
ReminderRow ReminderRowOf(const ObjectRecord& memo);

// The memos a list window lists, by end date: reminders between start and end; started to-dos
// that are not "Completed" (nor without status). Reference rows are left out. Each listed
// reminder whose status is present and neither "Stopped" nor "Active" is made "Active". The rows
// are appended to `rows`; engine errors go to the caller with the rows read so far in it.
void LoadReminderRows(const dao::DatabasePtr& db, const QString& subtype, QList<ReminderRow>& rows);

// What the window shows of one memo.
struct ReminderDetails {
    QDateTime start;
    QDateTime end;
    QString description;
    QVariant status;  // invalid when the row has none
};

// The record from the current database; nothing when it does not open or has no such row.
// Engine errors go to the caller.
std::optional<ObjectRecord> ReadCurrentObject(qint32 objectId);
// The memo's details from the current database; nothing when it does not open or has no such
// row. Engine errors go to the caller.
std::optional<ReminderDetails> ReadReminderDetails(qint32 objectId);
// Whether the current database still holds the row; true when it cannot be asked, so a row is
// never dropped from a list on a guess.
bool ObjectRowExists(qint32 objectId);

// A memo still belongs to its current period when its start has come and its end has not passed.
bool StillCurrent(const QDateTime& start, const QDateTime& end, const QDateTime& now);

// The rows of a list window: the start in the general date format, the name, and the ID in a
// zero-width third column. Rows carry no keys of their own; rowOf finds an ID's row.
class ReminderListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ReminderListModel(QObject* parent = nullptr);

    void setHeaders(const QString& first, const QString& second);
    void setRows(const QList<ReminderRow>& rows);
    void removeRowAt(int row);
    // Shows a new start for the row.
    void setStart(int row, const QDateTime& start);
    // Shows new contents in the row.
    void setRow(int row, const ReminderRow& contents);
    const ReminderRow& rowAt(int row) const { return rows_.at(row); }
    int rowOf(qint32 objectId) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<ReminderRow> rows_;
    QString headers_[2];
};

}  // namespace klv
