// Which database start-up connects, and the sample database it offers.
#include <QDir>
#include <QFile>

#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/database/settings/KlvSettings.h"
#include "app/database/settings/MRUdbs.h"
#include "app/shell/startup/StartupChoice.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/registry/Registry.h"
#include "platform/shell/SpecialFolders.h"
#include "support/DbFixture.h"

using namespace klv;

namespace {

const QString kQuestion =
    "Could not find a default database to open.\r\nPress 'Yes' to create a default database.";

class StartupChoice : public klvtest::DbFixture {
protected:
    void setRecent(std::initializer_list<QString> values) {
        int i = 0;
        for (const QString& v : values) SaveUserSetting("MRUFiles", QString::number(i++), v);
    }
    void setCurDb(const QString& path) { WriteSetting(settings::CurDB, path); }
    QString curDb() { return ReadSetting(settings::CurDB); }
    QString existingDb(const QString& name) {
        const QString p = path(name);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return p;
    }
};

TEST_F(StartupChoice, TheCommandLineComesFirst) {
    const QString given = existingDb("given.klv");
    setCurDb(existingDb("cur.klv"));
    const DatabaseChoice c = ChooseStartupDatabase(given);
    EXPECT_EQ(c.path, given);
    EXPECT_FALSE(c.sampleAccepted);
    EXPECT_FALSE(curDb().isEmpty()) << "the hand-over value is left for another start";
    expectMessages({});
}

TEST_F(StartupChoice, AnExistingHandOverIsTakenOnceAMissingOneIsLeft) {
    const QString cur = existingDb("cur.klv");
    setCurDb(cur);
    EXPECT_EQ(ChooseStartupDatabase(QString()).path, cur);
    EXPECT_TRUE(curDb().isEmpty());

    const QString recent = existingDb("recent.klv");
    setRecent({recent});
    setCurDb(path("gone.klv"));
    EXPECT_EQ(ChooseStartupDatabase(QString()).path, recent);
    EXPECT_EQ(curDb(), path("gone.klv"));
    expectMessages({});
}

TEST_F(StartupChoice, RecentDatabasesAreTriedInOrderAndStopAtTheFirstEmptyValue) {
    const QString one = existingDb("one.klv");
    const QString two = existingDb("two.klv");
    struct Case {
        const char* name;
        QList<QString> recent;
        QString expected;  // empty: the sample question comes
    };
    const Case cases[] = {
        {"first exists", {one, two}, one},
        {"missing first is passed over", {path("gone.klv"), two}, two},
        {"an empty value ends the scan", {QString(), two}, QString()},
        {"only missing", {path("gone.klv")}, QString()},
        {"the fourth is never read", {path("a"), path("b"), path("c"), one}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 4; ++i) SaveUserSetting("MRUFiles", QString::number(i), c.recent.value(i));
        prompt.clear();
        if (c.expected.isEmpty()) prompt.answer(MsgResult::No);
        const DatabaseChoice choice = ChooseStartupDatabase(QString());
        EXPECT_EQ(choice.path, c.expected);
        EXPECT_EQ(prompt.messageTexts(), c.expected.isEmpty() ? QStringList{kQuestion} : QStringList{});
    }
}

TEST_F(StartupChoice, TheSampleQuestionAndItsAnswers) {
    prompt.answer(MsgResult::No);
    DatabaseChoice c = ChooseStartupDatabase(QString());
    EXPECT_TRUE(c.path.isEmpty());
    EXPECT_FALSE(c.sampleAccepted);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.question(0).buttons, MsgButtons::YesNo);
    EXPECT_EQ(prompt.question(0).shownCaption(), "Klv");
    EXPECT_FALSE(QDir(DocumentsFolder() + "MyCabs").exists());

    prompt.answer(MsgResult::Yes);
    c = ChooseStartupDatabase(QString());
    EXPECT_EQ(c.path, DocumentsFolder() + "MyCabs/MyCab.KLV");
    EXPECT_TRUE(c.sampleAccepted);
    EXPECT_TRUE(QDir(DocumentsFolder() + "MyCabs").exists());
}

TEST_F(StartupChoice, TheSampleDatabaseHoldsItsCabinetAndFolders) {
    const QString sample = SampleDatabasePath();
    QDir().mkpath(QFileInfo(sample).absolutePath());
    ASSERT_TRUE(CreateSampleDatabase(sample));
    dao::DatabasePtr db = rawOpen(sample, true);
    QStringList rows;
    dao::RecordsetPtr rs =
        RunParamQuery(db, "select ObjectName, ObjectContainer from Object order by ObjectID");
    for (; !rs->IsEOF(); rs->MoveNext())
        rows << rs->Field("ObjectContainer").toString() + rs->Field("ObjectName").toString();
    rs->Close();
    db->Close();
    EXPECT_EQ(rows, QStringList({"MyCabinet", "MyCabinet\\Office", "MyCabinet\\Home",
                                 "MyCabinet\\Home\\HomeMortgage", "MyCabinet\\Home\\HomeRepairs",
                                 "MyCabinet\\Cars", "MyCabinet\\Insurance", "MyCabinet\\Reminders",
                                 "MyCabinet\\ToDo", "MyCabinet\\Family", "MyCabinet\\Investments"}));
    expectMessages({});
}

TEST_F(StartupChoice, AnExistingSampleIsUsedUnchanged) {
    const QString sample = SampleDatabasePath();
    QDir().mkpath(QFileInfo(sample).absolutePath());
    {
        QFile f(sample);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    EXPECT_TRUE(CreateSampleDatabase(sample));
    EXPECT_EQ(readAll(sample), QByteArray("keep me"));
}

}  // namespace
