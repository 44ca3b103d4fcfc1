// Reminder and to-do rows for tests: added to a database with the columns the reminder code
// reads, and single columns read back.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include "app/common/CurrentDatabase.h"
#include "app/database/QueryStrings.h"
#include "platform/clock/Clock.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "support/DbFixture.h"

namespace klvtest {

// The moment the reminder tests stand at, and times around it.
inline const QDateTime kNow(QDate(2024, 5, 6), QTime(12, 0));
inline constexpr qint64 kHour = 3600;
inline constexpr qint64 kDay = 24 * kHour;
inline QDateTime in(qint64 seconds) { return kNow.addSecs(seconds); }

struct Memo {
    int id = 0;
    QString type = QStringLiteral("Reminder");
    QVariant status = QString();  // FilePath; QVariant() for Null
    int code = 0;                 // the repeat code, in Status
    QDateTime start;
    QDateTime end;
    QString name;         // default "Memo <id>"
    QString description;  // default "About <id>"
    int master = 0;       // default: its own ID
    QString arguments;
    QString objectType = QStringLiteral("Memo");
    QString container = QStringLiteral("MyCabinet\\Reminders\\");
};

// A memo with the columns most tests set; the others keep their defaults.
inline Memo MakeMemo(int id, const QString& type, const QVariant& status, int code, const QDateTime& start,
                     const QDateTime& end) {
    Memo m;
    m.id = id;
    m.type = type;
    m.status = status;
    m.code = code;
    m.start = start;
    m.end = end;
    return m;
}

inline void AddMemo(const dao::DatabasePtr& db, const Memo& m) {
    dao::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("Object"));
    rs->AddNew();
    rs->SetField("ObjectID", m.id);
    rs->SetField("MasterID", m.master ? m.master : m.id);
    rs->SetField("ObjectName", m.name.isEmpty() ? QStringLiteral("Memo %1").arg(m.id) : m.name);
    rs->SetField("ObjectContainer", m.container);
    rs->SetField("ObjectType", m.objectType);
    rs->SetField("Type", m.type);
    rs->SetField("FilePath", m.status);
    rs->SetField("Status", m.code);
    rs->SetField("ObjDate1", m.start.isValid() ? QVariant(m.start) : QVariant());
    rs->SetField("ObjDate2", m.end.isValid() ? QVariant(m.end) : QVariant());
    rs->SetField("Description",
                 m.description.isNull() ? QStringLiteral("About %1").arg(m.id) : m.description);
    rs->SetField("Arguments", m.arguments);
    rs->Update();
    rs->Close();
}

// One column of a row; an invalid QVariant for Null, and "<gone>" when the row does not exist.
inline QVariant ObjectField(const dao::DatabasePtr& db, int id, const char* field) {
    dao::RecordsetPtr rs = klv::QueryObjectByID(db, id);
    if (rs->IsEOF()) return QStringLiteral("<gone>");
    return rs->Field(QLatin1String(field));
}

// The status text as a test compares it: "<null>" for Null.
inline QString StatusOf(const dao::DatabasePtr& db, int id) {
    const QVariant v = ObjectField(db, id, "FilePath");
    return v.isValid() ? v.toString() : QStringLiteral("<null>");
}

// A current database of its own with the clock stopped at kNow.
class MemoFixture : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        file = makeDb("memos.klv");
        db = klv::dbstate().CurrentDb;
        ASSERT_TRUE(db);
        klv::Clock::setFixed(kNow);
    }

    QString file;
    dao::DatabasePtr db;
};

}  // namespace klvtest
