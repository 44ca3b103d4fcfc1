#include "app/shell/reminders/ReminderList.h"

#include "app/common/CurrentDatabase.h"
#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/database/settings/LocaleObj.h"
#include "app/shell/reminders/ReminderStates.h"
#include "app/shell/reminders/Reminders.h"
#include "platform/dao/Recordset.h"

namespace klv {

ReminderListConfig ReminderListConfigFor(int index) {
    if (index == 1) {
        return {QString::fromLatin1(memotype::Reminder),
                QStringLiteral("StartDate"),
                QStringLiteral("Reminder"),
                QStringLiteral("Reminders"),
                QStringLiteral("Start Reminding"),
                QStringLiteral("Stop Reminding"),
                QStringLiteral("Reminder"),
                QStringLiteral("remcap"),
                {QString(), QStringLiteral("Active"), QStringLiteral("Stopped")}};
    }
    return {QString::fromLatin1(memotype::ToDo),
            QStringLiteral("StartDate"),
            QStringLiteral("ToDo"),
            QStringLiteral("To Do List"),
            QStringLiteral("Starting Date"),
            QStringLiteral("Completion Date"),
            QStringLiteral("To Do"),
            QStringLiteral("todocap"),
            {QString(), QStringLiteral("Pending"), QStringLiteral("In Progress"), QStringLiteral("Suspended"),
             QStringLiteral("Completed"), QStringLiteral("Late")}};
}

void LoadReminderRows(const dao::DatabasePtr& db, const QString& subtype, QList<ReminderRow>& rows) {
    const bool reminder = subtype == QLatin1String(memotype::Reminder);
    const dao::RecordsetPtr rs = QueryDueRemindersToDos(
        db, subtype, ReminderNow(), reminder ? QString() : QLatin1String(memostatus::Completed));
    const ObjectColumns columns(*rs);
    for (; !rs->IsEOF(); rs->MoveNext()) {
        const ObjectRecord memo = columns.read(*rs);
        if (memo.isReference()) continue;
        rows << ReminderRowOf(memo);
        if (!reminder) continue;
        // An "Active" one is left alone rather than written again on every load.
        if (!memo.FilePathIsNull && memo.FilePath != QLatin1String(memostatus::Stopped) &&
            memo.FilePath != QLatin1String(memostatus::Active))
            SetObjectFilePath(memo.ObjectID, QLatin1String(memostatus::Active), false, false);
    }
}

ReminderRow ReminderRowOf(const ObjectRecord& memo) {
    return ReminderRow{memo.ObjectID, memo.ObjDate1, memo.ObjectName};
}

std::optional<ObjectRecord> ReadCurrentObject(qint32 objectId) {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return std::nullopt;
    return ReadObjectByID(db, objectId);
}

std::optional<ReminderDetails> ReadReminderDetails(qint32 objectId) {
    const std::optional<ObjectRecord> memo = ReadCurrentObject(objectId);
    if (!memo) return std::nullopt;
    return ReminderDetails{memo->ObjDate1, memo->ObjDate2, memo->Description,
                           memo->FilePathIsNull ? QVariant() : QVariant(memo->FilePath)};
}

bool ObjectRowExists(qint32 objectId) {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return true;
    return ReadObjectByID(db, objectId).has_value();
}

bool StillCurrent(const QDateTime& start, const QDateTime& end, const QDateTime& now) {
    return start.isValid() && end.isValid() && start <= now && end >= now;
}

ReminderListModel::ReminderListModel(QObject* parent) : QAbstractTableModel(parent) {}

void ReminderListModel::setHeaders(const QString& first, const QString& second) {
    headers_[0] = first;
    headers_[1] = second;
    emit headerDataChanged(Qt::Horizontal, 0, 1);
}

void ReminderListModel::setRows(const QList<ReminderRow>& rows) {
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

void ReminderListModel::removeRowAt(int row) {
    if (row < 0 || row >= rows_.size()) return;
    beginRemoveRows(QModelIndex(), row, row);
    rows_.removeAt(row);
    endRemoveRows();
}

void ReminderListModel::setStart(int row, const QDateTime& start) {
    if (row < 0 || row >= rows_.size()) return;
    rows_[row].start = start;
    emit dataChanged(index(row, 0), index(row, 0));
}

void ReminderListModel::setRow(int row, const ReminderRow& contents) {
    if (row < 0 || row >= rows_.size()) return;
    rows_[row] = contents;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int ReminderListModel::rowOf(qint32 objectId) const {
    for (int i = 0; i < rows_.size(); ++i) {
        if (rows_.at(i).id == objectId) return i;
    }
    return -1;
}

int ReminderListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int ReminderListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant ReminderListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size() || role != Qt::DisplayRole) return QVariant();
    const ReminderRow& r = rows_.at(index.row());
    switch (index.column()) {
        case 0:
            return FormatGeneralDate(r.start);
        case 1:
            return r.name;
        case 2:
            return QString::number(r.id);
    }
    return QVariant();
}

QVariant ReminderListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section == 0 || section == 1) return headers_[section];
    if (section == 2) return QStringLiteral("ID");
    return QVariant();
}

}  // namespace klv
