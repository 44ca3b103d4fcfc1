// The memo page in its two hosts: what the Register dialog writes with an option and two dates
// is what the Properties dialog shows and writes back for the same option, and the reverse.
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>

#include "app/common/CurrentDatabase.h"
#include "app/properties/ui/PropertiesDialogFixture.h"
#include "app/registration/ui/Register.h"
#include "platform/clock/Clock.h"

using namespace klv;

namespace {

const char* const kOptions[] = {"ScheduleOnce",    "ScheduleDaily",     "ScheduleWeekly",
                                "ScheduleMonthly", "ScheduleQuarterly", "ScheduleYearly"};

QDateTime at(int day, int hour, int minute) { return QDateTime(QDate(2024, 3, day), QTime(hour, minute)); }

class MemoPageHosts : public propertiestest::PropertiesDialogFixture {
protected:
    void SetUp() override {
        PropertiesDialogFixture::SetUp();
        Clock::setFixed(at(1, 9, 0));
    }
    template <typename T>
    static T* in(QWidget* dialog, const char* name) {
        T* w = dialog->findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    // Registers a memo of the subtype through the Register dialog with the option and dates.
    qint32 registerMemo(const QString& name, const char* subtype, const char* option, const QDateTime& start,
                        const QDateTime& end) {
        Register reg;
        reg.AsType = "Memo";
        reg.AsSubType = subtype;
        reg.DefaultLocation = "Home\\Letters\\";
        reg.show();
        QLineEdit* box = in<QLineEdit>(&reg, "txtMiscName");
        box->setFocus();
        QTest::keyClicks(box, name);
        in<QDateEdit>(&reg, "DTPicker1Date")->setDate(start.date());
        in<QTimeEdit>(&reg, "DTPicker1Time")->setTime(start.time());
        in<QDateEdit>(&reg, "DTPicker2Date")->setDate(end.date());
        in<QTimeEdit>(&reg, "DTPicker2Time")->setTime(end.time());
        clickBox(in<QRadioButton>(&reg, option));
        QPushButton* add = in<QPushButton>(&reg, "Command7");
        EXPECT_TRUE(add->isEnabled());
        add->click();
        reg.done(0);
        return field("Object", "ObjectID", "ObjectName = '" + name + "'").toInt();
    }
    QString checkedOption() {
        QString out;
        for (const char* name : kOptions)
            if (child<QRadioButton>(name)->isChecked()) out += QLatin1String(name);
        return out;
    }
    QDateTime shown(int pair) {
        const QDateEdit* date = child<QDateEdit>(pair == 1 ? "DTPicker1Date" : "DTPicker2Date");
        const QTimeEdit* time = child<QTimeEdit>(pair == 1 ? "DTPicker1Time" : "DTPicker2Time");
        return QDateTime(date->date(), time->time());
    }
};

}  // namespace

// Each option keeps its meaning from one dialog to the other: registered with it, a memo shows
// it checked in Properties; chosen in Properties, it is stored as the code Register writes.
TEST_F(MemoPageHosts, AnOptionAndTheDatesMeanTheSameInBothDialogs) {
    const QDateTime start = at(4, 8, 15);
    const QDateTime end = at(9, 17, 40);
    for (int i = 0; i < int(std::size(kOptions)); ++i) {
        const char* option = kOptions[i];
        SCOPED_TRACE(option);
        const char* subtype = i % 2 ? "ToDo" : "Reminder";
        const qint32 id = registerMemo(QString("Hosted %1").arg(i), subtype, option, start, end);
        ASSERT_GT(id, 0);
        const QVariant registeredCode = field("Object", "Status", QString("ObjectID = %1").arg(id));

        open({id});
        showTab("Memo");
        EXPECT_EQ(checkedOption(), QString::fromLatin1(option));
        EXPECT_EQ(shown(1), start);
        EXPECT_EQ(shown(2), end);
        EXPECT_FALSE(child<QPushButton>("Apply")->isEnabled());

        // The next option round the table, chosen in Properties, is stored as Register stores it.
        const char* next = kOptions[(i + 1) % std::size(kOptions)];
        clickBox(child<QRadioButton>(next));
        apply();
        dialog.reset();
        const qint32 other = registerMemo(QString("Hosted %1 again").arg(i), subtype, next, start, end);
        EXPECT_EQ(field("Object", "Status", QString("ObjectID = %1").arg(id)),
                  field("Object", "Status", QString("ObjectID = %1").arg(other)));
        EXPECT_NE(field("Object", "Status", QString("ObjectID = %1").arg(id)), registeredCode);
        EXPECT_EQ(field("Object", "ObjDate1", QString("ObjectID = %1").arg(id)).toDateTime(), start);
        EXPECT_EQ(field("Object", "ObjDate2", QString("ObjectID = %1").arg(id)).toDateTime(), end);
    }
}
