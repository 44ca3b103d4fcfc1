#include "app/explorer/ContainerRows.h"

#include <QSet>

#include "app/database/QueryStrings.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/ValueCodec.h"
#include "platform/error/NumberedError.h"

namespace klv {

namespace {

QString direction(bool descending) { return descending ? QStringLiteral("DESC") : QStringLiteral("ASC"); }

ComposedQuery folderQuery(const QString& container, bool descending) {
    return {
        QStringLiteral("PARAMETERS [pContainer] string, [pObjType] string;"
                       "select ObjectID, MasterID, ObjectType, ObjectName, RegisteredOn, Description "
                       "from Object where ObjectContainer = [pContainer] and ObjectType = [pObjType] "
                       "order by ObjectName ") +
            direction(descending),
        {{QStringLiteral("pContainer"), container}, {QStringLiteral("pObjType"), QStringLiteral("Folder")}}};
}

// The items with the columns of their master records beside their own ("m" + column), so no
// row costs a query of its own. Dates come as their stored text, only those a row of its kind
// may show: Modified, RegisteredOn or a memo's first date, and a memo's second date; the
// builders pick one by the row's exact kind and type. The Show Items kinds are joined as the menu lists them:
// each further kind wraps what came before, "(" + text + ") OR " + its condition.
ComposedQuery itemQuery(const QString& container, const ShowItemsFilter& filter, bool descending) {
    QString head = QStringLiteral("PARAMETERS [pContainer] string");
    QList<std::pair<QString, QVariant>> bindings{{QStringLiteral("pContainer"), container}};
    QString conditions;
    for (int kind = 1; kind <= 7; ++kind) {
        if (filter.all() || !filter.kinds.contains(kind)) continue;
        const KindCondition c = ConditionOf(kind);
        const QString name = QStringLiteral("pKind%1").arg(kind);
        head += QStringLiteral(", [") + name + QStringLiteral("] string");
        bindings.append({name, c.value});
        const QString condition =
            QStringLiteral("o.") + c.column + QStringLiteral(" = [") + name + QLatin1Char(']');
        conditions = conditions.isEmpty()
                         ? condition
                         : QStringLiteral("(") + conditions + QStringLiteral(") OR ") + condition;
    }
    QString sql =
        head +
        QStringLiteral(
            ";select o.ObjectID, o.ObjectType, o.Type, m.ObjectID as mObjectID, m.ObjectType as mObjectType, "
            "m.ObjectName as mObjectName, m.FilePath as mFilePath, m.Description as mDescription, "
            "m.Status as mStatus, m.Restored as mRestored, m.Published as mPublished, "
            "(case when o.ObjectType = \"Memo\" then m.ObjDate1 "
            "when o.ObjectType = \"Electronic Files\" then m.Modified else m.RegisteredOn end) & \"\" as "
            "ShownDate, "
            "(case when o.ObjectType = \"Memo\" then m.ObjDate2 end) & \"\" as MemoDate2 "
            "from Object as o inner join Object as m on m.ObjectID = o.MasterID "
            "where o.ObjectContainer = [pContainer] and o.ObjectType <> \"Folder\"");
    if (!conditions.isEmpty()) sql += QStringLiteral(" AND (") + conditions + QStringLiteral(") ");
    sql += QStringLiteral(" order by o.ObjectName ") + direction(descending);
    return {sql, bindings};
}

// The master records of the container's rows that take part in an association, either side,
// in one query over the association table.
ComposedQuery associatedQuery(const QString& container) {
    return {QStringLiteral("PARAMETERS [pContainer] string;"
                           "select PObjID, AObjID from Associate where "
                           "PObjID in (select MasterID from Object where ObjectContainer = [pContainer]) or "
                           "AObjID in (select MasterID from Object where ObjectContainer = [pContainer])"),
            {{QStringLiteral("pContainer"), container}}};
}

QSet<qint32> associatedIn(const dao::DatabasePtr& db, const QString& container) {
    QSet<qint32> ids;
    try {
        const dao::RecordsetPtr rs = RunComposed(db, associatedQuery(container));
        for (; !rs->IsEOF(); rs->MoveNext()) {
            ids.insert(rs->Field(0).toInt());
            ids.insert(rs->Field(1).toInt());
        }
    } catch (const NumberedError&) {
        // A database without associations (no table yet) marks nothing.
    }
    return ids;
}

void addFolders(const dao::DatabasePtr& db, const QString& container, bool descending,
                QVector<ItemRow>& rows) {
    try {
        const dao::RecordsetPtr rs = RunComposed(db, folderQuery(container, descending));
        const ObjectColumns columns(*rs);
        QVector<ObjectRecord> folders;
        for (; !rs->IsEOF(); rs->MoveNext()) folders.append(columns.read(*rs));
        AddFolderRows(folders, rows);
    } catch (const NumberedError&) {
        // The folders are left out; the items still come.
    }
}

QString text(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// A stored date read straight from its text ("yyyy-MM-dd HH:mm:ss", local time) into a value
// that keeps its day and time without a zone: the row shows just those, and converting every
// row's date to the local zone would cost more than reading the rows.
QDateTime storedDate(const QVariant& v) {
    if (v.isNull()) return QDateTime();
    const QString t = v.toString();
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

void addItems(const dao::DatabasePtr& db, const QString& container, const RowContext& context,
              bool descending, QVector<ItemRow>& rows) {
    const QSet<qint32> associated = associatedIn(db, container);
    try {
        const dao::RecordsetPtr rs = RunComposed(db, itemQuery(container, context.filter, descending));
        enum {
            cID,
            cType,
            cSubtype,
            cMID,
            cMType,
            cName,
            cPath,
            cDescription,
            cStatus,
            cRestored,
            cPublished,
            cShown,
            cMemoDate2
        };
        rows.reserve(rows.size() + rs->RecordCount());
        for (; !rs->IsEOF(); rs->MoveNext()) {
            ObjectRecord row;
            row.ObjectID = rs->Field(cID).toInt();
            row.ObjectType = text(rs->Field(cType));
            row.Type = text(rs->Field(cSubtype));
            ObjectRecord master;
            master.ObjectID = master.masterID = rs->Field(cMID).toInt();
            row.masterID = master.ObjectID;
            master.ObjectType = text(rs->Field(cMType));
            master.ObjectName = text(rs->Field(cName));
            master.FilePath = text(rs->Field(cPath));
            master.Description = text(rs->Field(cDescription));
            master.Status = rs->Field(cStatus).toInt();
            master.Restored = text(rs->Field(cRestored));
            master.Published = text(rs->Field(cPublished));
            // Only the date the row shows is made a date.
            const auto shown = ShownDate(row.ObjectType, row.Type);
            master.*shown = storedDate(rs->Field(shown == &ObjectRecord::ObjDate2 ? cMemoDate2 : cShown));
            AddItemRow(row, master, associated.contains(master.ObjectID), context, rows);
        }
    } catch (const NumberedError&) {
        // The rows read so far stay.
    }
}

}  // namespace

QVector<ItemRow> LoadContainerRows(const dao::DatabasePtr& db, const QString& containerPath,
                                   const RowContext& context, bool descending) {
    QVector<ItemRow> rows;
    if (!db) return rows;
    if (descending) {
        addItems(db, containerPath, context, true, rows);
        addFolders(db, containerPath, true, rows);
    } else {
        addFolders(db, containerPath, false, rows);
        addItems(db, containerPath, context, false, rows);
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
