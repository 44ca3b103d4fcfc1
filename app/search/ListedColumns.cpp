#include "app/search/ListedColumns.h"

#include <QStringList>

#include "platform/dao/QueryDef.h"
#include "platform/dao/ValueCodec.h"

namespace klv {

namespace {

const char* const kColumns[] = {"ObjectID", "MasterID",     "ObjectType",  "ObjectName", "ObjectContainer",
                                "Type",     "FilePath",     "Description", "Restored",   "Published",
                                "Status",   "RegisteredOn", "Modified"};

QDateTime dateOf(const dao::RowValues& v, int c) {
    const QByteArrayView t = v.Utf8(c);
    return t.isEmpty() ? QDateTime() : dao::codec::textToDate(t.data(), int(t.size()));
}

}  // namespace

ObjectRecord ListedColumns::record() const {
    ObjectRecord r;
    r.ObjectID = ObjectID;
    r.masterID = masterID;
    r.ObjectType = ObjectType;
    r.ObjectName = ObjectName;
    r.ObjectContainer = ObjectContainer;
    r.Type = Type;
    r.TypeIsNull = TypeIsNull;
    r.FilePath = FilePath;
    r.FilePathIsNull = FilePathIsNull;
    r.Description = Description;
    r.Restored = Restored;
    r.Published = Published;
    r.Status = Status;
    r.StatusIsNull = StatusIsNull;
    r.RegisteredOn = RegisteredOn;
    r.Modified = Modified;
    return r;
}

QString ListedColumnsOf(const QString& alias) {
    QStringList columns;
    for (const char* c : kColumns) columns << alias + u'.' + QLatin1String(c);
    return columns.join(QStringLiteral(", "));
}

ListedColumns ReadListedColumns(const dao::RowValues& v) {
    ListedColumns c;
    c.ObjectID = v.Int(0);
    c.masterID = v.Int(1);
    c.ObjectType = v.Text(2);
    c.ObjectName = v.Text(3);
    c.ObjectContainer = v.Text(4);
    c.Type = v.Text(5);
    c.TypeIsNull = v.IsNull(5);
    c.FilePath = v.Text(6);
    c.FilePathIsNull = v.IsNull(6);
    c.Description = v.Text(7);
    c.Restored = v.Text(8);
    c.Published = v.Text(9);
    c.Status = v.Int(10);
    c.StatusIsNull = v.IsNull(10);
    c.RegisteredOn = dateOf(v, 11);
    c.Modified = dateOf(v, 12);
    c.read = true;
    return c;
}

}  // namespace klv
