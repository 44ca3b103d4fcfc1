#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <cstdlib>
#include <ctime>

#include "DaoTestSupport.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/JetSqlTranslator.h"
#include "platform/dao/ValueCodec.h"

using namespace dao;
using daotest::DaoFixture;

namespace {

class Dates : public DaoFixture {
protected:
    QVariant stored(const QString& field, int id = 1) {
        return db->OpenRecordset(QString("select %1 from Object where ObjectID = %2").arg(field).arg(id))
            ->Field(0);
    }
    QString storedText(const QString& field, int id = 1) {
        return db
            ->OpenRecordset(QString("select %1 & '' as t from Object where ObjectID = %2").arg(field).arg(id))
            ->Field(0)
            .toString();
    }
};

// Runs the process, and the layer's dates, in another time zone while it lives.
class ScopedZone {
public:
    explicit ScopedZone(const char* id) : previous_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", id);
        tzset();
        codec::setTimeZone(QTimeZone(id));
    }
    ~ScopedZone() {
        if (had_)
            qputenv("TZ", previous_);
        else
            qunsetenv("TZ");
        tzset();
        codec::setTimeZone(QTimeZone());
    }

private:
    QByteArray previous_;
    bool had_;
};

class ScopedLocale {
public:
    explicit ScopedLocale(const QLocale& l) { QLocale::setDefault(l); }
    ~ScopedLocale() { QLocale::setDefault(QLocale::system()); }
};

}  // namespace

TEST(DateTexts, TwoDigitYearsFollowTheEngineWindow) {
    const ScopedLocale us(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        const char* text;
        int year;
    };
    const Case cases[] = {{"1/2/05", 2005}, {"1/2/00", 2000},   {"1/2/29", 2029},
                          {"1/2/30", 1930}, {"12/31/99", 1999}, {"1/2/1905", 1905}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A literal of a query text.
        const detail::TranslatedQuery q = JetSqlTranslator::translate(
            QStringLiteral("select * from Object where ObjDate1 = #%1#").arg(QLatin1String(c.text)));
        EXPECT_TRUE(q.sql.endsWith(QStringLiteral("'%1-%2-%3 00:00:00'")
                                       .arg(c.year)
                                       .arg(QString(c.text).section('/', 0, 0).toInt(), 2, 10, QChar('0'))
                                       .arg(QString(c.text).section('/', 1, 1).toInt(), 2, 10, QChar('0'))))
            << q.sql.toStdString();
        // A text given for a Date parameter or field, in the user's short form.
        QDateTime dt;
        ASSERT_TRUE(codec::toDateTime(QString::fromLatin1(c.text), dt));
        EXPECT_EQ(dt.date().year(), c.year);
    }
    const detail::TranslatedQuery withTime =
        JetSqlTranslator::translate("select * from Object where ObjDate1 < #1/2/05 10:20:30#");
    EXPECT_TRUE(withTime.sql.endsWith("'2005-01-02 10:20:30'")) << withTime.sql.toStdString();
}

TEST_F(Dates, StoredIsoTextsKeepTheirTime) {
    addObject(1, "a", "C\\");
    struct Case {
        const char* text;
        QDateTime expected;
    };
    const Case cases[] = {
        {"2005-01-31T10:20:30", QDateTime(QDate(2005, 1, 31), QTime(10, 20, 30))},
        {"2005-01-31 10:20:30", QDateTime(QDate(2005, 1, 31), QTime(10, 20, 30))},
        {"2005-01-31", QDateTime(QDate(2005, 1, 31), QTime(0, 0))},
        {"2005-01-31T10:20", QDateTime(QDate(2005, 1, 31), QTime(10, 20))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        db->Execute(QString("update Object set ObjDate1 = '%1'").arg(c.text));
        const QVariant v = stored("ObjDate1");
        EXPECT_EQ(v.typeId(), QMetaType::QDateTime);
        EXPECT_EQ(v.toDateTime(), c.expected);
    }
    // What is no date at all stays the text it is.
    db->Execute("update Object set ObjDate1 = '2005-01-31 at ten'");
    EXPECT_EQ(stored("ObjDate1"), QVariant(QString("2005-01-31 at ten")));
}

TEST_F(Dates, DaysWhoseMidnightDaylightSavingSkipsAreDates) {
    struct Case {
        const char* zone;
        QDate day;
    };
    const Case cases[] = {{"America/Sao_Paulo", QDate(2018, 11, 4)},
                          {"Africa/Cairo", QDate(2023, 4, 28)},
                          {"America/Santiago", QDate(2019, 9, 8)}};
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        const ScopedZone zone(c.zone);
        ++id;
        addObject(id, "a", "C\\", "Folder", {{"ObjDate1", c.day}, {"ObjDate2", c.day.startOfDay()}});
        EXPECT_EQ(stored("ObjDate1", id).toDateTime().date(), c.day);
        EXPECT_EQ(stored("ObjDate2", id).toDateTime(), c.day.startOfDay());
        QueryDefPtr q = db->CreateQueryDef(
            "PARAMETERS [d] Date, [e] Date;select * from Object where ObjDate1 >= [d] and ObjDate1 < [e]");
        q->SetParameter("d", c.day);
        q->SetParameter("e", c.day.addDays(1));
        EXPECT_EQ(names(q->OpenRecordset(), "ObjectID"), QStringList{QString::number(id)});
        // A time the change skips, as another program may have written it, reads as a date of that day.
        db->Execute(QString("update Object set ObjDate1 = '%1 00:30:00' where ObjectID = %2")
                        .arg(c.day.toString(Qt::ISODate))
                        .arg(id));
        const QVariant v = stored("ObjDate1", id);
        EXPECT_EQ(v.typeId(), QMetaType::QDateTime);
        EXPECT_EQ(v.toDateTime().date(), c.day);
    }
}

TEST_F(Dates, AStoredTextIsReadAgainAfterTheTimeZoneChanged) {
    addObject(1, "a", "C\\");
    db->Execute("update Object set ObjDate1 = '2024-05-06 12:00:00'");
    const QDate day(2024, 5, 6);
    for (const char* id : {"Pacific/Chatham", "America/New_York", "Pacific/Chatham"}) {
        SCOPED_TRACE(id);
        const ScopedZone zone(id);
        // The same text, read in each zone in turn: noon there, not the moment read before.
        EXPECT_EQ(stored("ObjDate1").toDateTime().toSecsSinceEpoch(),
                  QDateTime(day, QTime(12, 0), QTimeZone(id)).toSecsSinceEpoch());
    }
}
