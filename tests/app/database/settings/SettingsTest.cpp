/*
 * Checks stored settings, their parsers, the recent database list, the auto-start entry and the
 * date formats. Settings are written as text and read back through typed readers, which parse the
 * text and use a default, or give no value, when it does not fit. The recent list is one shared
 * object that changes in memory and reaches the store through SaveMRUList, while LoadMRUList
 * brings it back. Date formats are kept for the run, so a new locale needs InitDateFormats before
 * they follow it. The table of date pictures at the end tests a plain text conversion and needs no
 * fixture.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/database/settings/AutoStart.h"
#include "app/database/settings/KlvSettings.h"
#include "app/database/settings/LocaleObj.h"
#include "app/database/settings/MRUdbs.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "platform/registry/Registry.h"
#include "platform/shell/SpecialFolders.h"
#include "support/CleanState.h"
#include "support/QtPrint.h"

using namespace klv;

namespace {

const QString kMRU = QStringLiteral("MRUFiles");
// The full registry key of the section kMRU names, used to list the value names directly instead
// of going through GetUserSetting.
const QString kMRUKey = QStringLiteral("Software\\Velmora\\KLV\\MRUFiles");

// A fresh settings folder, an empty recent list and a scripted prompt per test.
class SettingsTest : public klvtest::CleanState {
protected:
    void SetUp() override {
        CleanState::SetUp();
        // Messages raised by the tested code go to this prompt, where a test can queue the answer
        // and read the text afterwards.
        Prompt::install(&prompt);
    }
    void TearDown() override {
        // A text returned by verify() fails the test and is printed as the reason, so tests need
        // no such check of their own.
        EXPECT_TRUE(prompt.verify().isEmpty()) << prompt.verify().toStdString();
        CleanState::TearDown();
    }

    ScriptedPrompt prompt;
};

// The list as it stands in memory, newest first; the store may differ until it is saved.
QStringList recent() { return MRUdbs::instance().entries(); }

}  // namespace

TEST_F(SettingsTest, GetUserSettingGivesTheDefaultForMissingAndEmptyValues) {
    EXPECT_EQ(GetUserSetting(QStringLiteral("Options"), QStringLiteral("Show Tips at Startup"),
                             QStringLiteral("1")),
              QStringLiteral("1"));
    // The value now exists but is empty, and reading treats that like a missing one.
    ASSERT_TRUE(
        SaveUserSetting(QStringLiteral("Options"), QStringLiteral("Show Tips at Startup"), QString()));
    EXPECT_EQ(GetUserSetting(QStringLiteral("Options"), QStringLiteral("Show Tips at Startup"),
                             QStringLiteral("1")),
              QStringLiteral("1"));
    ASSERT_TRUE(SaveUserSetting(QStringLiteral("Options"), QStringLiteral("Show Tips at Startup"),
                                QStringLiteral("0")));
    // "0" is a real value and beats the default. Section and name are found although both are
    // spelled in lower case here.
    EXPECT_EQ(GetUserSetting(QStringLiteral("options"), QStringLiteral("show tips at startup"),
                             QStringLiteral("1")),
              QStringLiteral("0"));
    // Written as "Wndstate", read as "WndState".
    ASSERT_TRUE(
        SaveUserSetting(QStringLiteral("WndSetting"), QStringLiteral("Wndstate"), QStringLiteral("0")));
    // The default is 2, so a 0 can only come from the stored value.
    EXPECT_EQ(ReadWndState(), 0);
    // No length limit: a long path survives.
    const QString longPath =
        QStringLiteral("/data/") + QString(300, QLatin1Char('d')) + QStringLiteral("/x.klv");
    // The path is 312 characters long: 6, then 300, then 6. Reading it back through "MRUfiles"
    // also finds the section in another case.
    ASSERT_TRUE(SaveUserSetting(kMRU, QStringLiteral("0"), longPath));
    EXPECT_EQ(GetUserSetting(QStringLiteral("MRUfiles"), QStringLiteral("0")), longPath);
}

TEST_F(SettingsTest, CatalogDefaultsAndTheDatabaseConnectText) {
    // Each definition with the text ReadSetting gives while nothing is stored. An empty text marks
    // a setting without a default.
    const std::pair<const SettingDef*, QString> defaults[] = {
        {&settings::WndState, QStringLiteral("2")},
        {&settings::WndPos, QString()},
        {&settings::PaneWidth, QString()},
        {&settings::ShowTipsAtStartup, QStringLiteral("1")},
        {&settings::CurrentTip, QStringLiteral("0")},
        {&settings::DatabasePassword, QStringLiteral("Kp314657MRvd")},
        {&settings::CurDB, QString()},
    };
    for (const auto& [def, value] : defaults) EXPECT_EQ(ReadSetting(*def), value) << def->name;
    EXPECT_EQ(DatabaseConnectText(), QStringLiteral(";pwd=Kp314657MRvd"));

    // The connect text follows the stored password at once, and deleting the setting brings the
    // default back.
    ASSERT_TRUE(WriteSetting(settings::DatabasePassword, QStringLiteral("Other1")));
    EXPECT_EQ(DatabaseConnectText(), QStringLiteral(";pwd=Other1"));
    DeleteSetting(settings::DatabasePassword);
    EXPECT_EQ(DatabasePassword(), QStringLiteral("Kp314657MRvd"));

    // "CurDB" lives in the machine-wide store only.
    ASSERT_TRUE(WriteSetting(settings::CurDB, QStringLiteral("/srv/a.klv")));
    EXPECT_EQ(RegReadString(RegRoot::LocalMachine, QStringLiteral("Software\\Velmora\\KLV"),
                            QStringLiteral("CurDB")),
              QStringLiteral("/srv/a.klv"));
    EXPECT_EQ(RegReadString(RegRoot::CurrentUser, QStringLiteral("Software\\Velmora\\KLV"),
                            QStringLiteral("CurDB")),
              QString());
}

TEST_F(SettingsTest, ParsersAcceptOnlyTheirForm) {
    // One stored text and what three parsers make of it; nullopt means the text is rejected.
    struct Row {
        QString text;
        std::optional<int> state, pane;
        std::optional<bool> tips;
    };
    // "2" is a window state and a width but no tips flag, "3" only a width. "99999999999" does not
    // fit a 32-bit int and is rejected rather than wrapped, while blanks around " 4000 " are
    // ignored.
    const Row rows[] = {
        {"0", 0, 0, false},
        {"1", 1, 1, true},
        {"2", 2, 2, std::nullopt},
        {"3", std::nullopt, 3, std::nullopt},
        {"-1", std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"x", std::nullopt, std::nullopt, std::nullopt},
        {"2.5", std::nullopt, std::nullopt, std::nullopt},
        {"99999999999", std::nullopt, std::nullopt, std::nullopt},
        {" 4000 ", std::nullopt, 4000, std::nullopt},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ParseWndState(r.text), r.state) << r.text.toStdString();
        EXPECT_EQ(ParsePaneWidth(r.text), r.pane) << r.text.toStdString();
        EXPECT_EQ(ParseShowTips(r.text), r.tips) << r.text.toStdString();
    }

    // Four whole numbers in braces, with blanks allowed around each part. Left and top may be
    // negative, but width and height must be above zero, so "{1,2,0,4}" fails on its width and
    // "{1,2,3,-4}" on its height.
    const std::pair<QString, std::optional<QRect>> positions[] = {
        {"{1200,2790,6000,4800}", QRect(1200, 2790, 6000, 4800)},
        {"{-300,0,6000,4800}", QRect(-300, 0, 6000, 4800)},
        {" { 1 , 2 , 3 , 4 } ", QRect(1, 2, 3, 4)},
        {"{1200,2790,6000}", std::nullopt},
        {"1200,2790,6000,4800", std::nullopt},
        {"{1200,2790,6000,4800", std::nullopt},
        {"{a,b,c,d}", std::nullopt},
        {"{1,2,0,4}", std::nullopt},
        {"{1,2,3,-4}", std::nullopt},
        {"{1,2,3,4,5}", std::nullopt},
        {"{1,2,99999999999,4}", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, rect] : positions) EXPECT_EQ(ParseWndPos(text), rect) << text.toStdString();
    // The numbers are left, top, width and height, not the right and bottom edges, and the text
    // written is one ParseWndPos accepts.
    EXPECT_EQ(FormatWndPos(QRect(1200, 2790, 6000, 4800)), QStringLiteral("{1200,2790,6000,4800}"));
}

// A bad stored text must not reach the caller: readers with a default return it, the others return
// no value.
TEST_F(SettingsTest, MalformedStoredValuesFallBackToDefaults) {
    ASSERT_TRUE(WriteSetting(settings::WndState, QStringLiteral("7")));
    ASSERT_TRUE(WriteSetting(settings::WndPos, QStringLiteral("{12,34}")));
    ASSERT_TRUE(WriteSetting(settings::PaneWidth, QStringLiteral("wide")));
    ASSERT_TRUE(WriteSetting(settings::ShowTipsAtStartup, QStringLiteral("yes")));
    ASSERT_TRUE(WriteSetting(settings::CurrentTip, QStringLiteral("-3")));
    // 7 parses as a number but is no window state, so the default 2 applies.
    EXPECT_EQ(ReadWndState(), 2);
    EXPECT_FALSE(ReadWndPos().has_value());
    EXPECT_FALSE(ReadPaneWidth().has_value());
    // "yes" is not a form of the flag; the default "1" gives true.
    EXPECT_TRUE(ReadShowTipsAtStartup());
    EXPECT_EQ(ReadCurrentTip(), 0);

    // The same readers with well-formed texts, to show that the defaults above came from the
    // content and not from the reading.
    ASSERT_TRUE(WriteSetting(settings::WndPos, QStringLiteral("{1200,2790,6000,4800}")));
    ASSERT_TRUE(WriteSetting(settings::ShowTipsAtStartup, QStringLiteral("0")));
    ASSERT_TRUE(WriteSetting(settings::CurrentTip, QStringLiteral("12")));
    EXPECT_EQ(ReadWndPos(), QRect(1200, 2790, 6000, 4800));
    EXPECT_FALSE(ReadShowTipsAtStartup());
    EXPECT_EQ(ReadCurrentTip(), 12);
}

TEST_F(SettingsTest, RecentListKeepsTheNewestFourAndMovesAnExistingEntryInAnyCase) {
    // MruCount gives the index of the last entry, not the number of entries: -1 for an empty list,
    // 3 for four.
    EXPECT_EQ(MruCount(), -1);
    EXPECT_FALSE(MRUdbs::instance().separatorVisible());
    QSignalSpy changed(&MRUdbs::instance(), &MRUdbs::changed);

    // Each path goes to the front, so E ends up first and A, the oldest of the five, falls off.
    for (const char* p : {"/d/A.klv", "/d/B.klv", "/d/C.klv", "/d/D.klv", "/d/E.klv"})
        AddToMRUList(QString::fromLatin1(p));
    EXPECT_EQ(recent(), (QStringList{"/d/E.klv", "/d/D.klv", "/d/C.klv", "/d/B.klv"}));
    EXPECT_EQ(MruCount(), 3);
    EXPECT_TRUE(MRUdbs::instance().separatorVisible());
    // One signal per added path, including the one that pushed A out.
    EXPECT_EQ(changed.count(), 5);

    // An older entry again, spelled in another case: moved, spelled as now given.
    AddToMRUList(QStringLiteral("/D/c.KLV"));
    EXPECT_EQ(recent(), (QStringList{"/D/c.KLV", "/d/E.klv", "/d/D.klv", "/d/B.klv"}));
    // The moved entry took place 0, which puts E at 1. The search ignores case as well.
    EXPECT_EQ(FindMRUEntry(QStringLiteral("/d/e.klv")), 1);
    EXPECT_EQ(FindMRUEntry(QStringLiteral("/d/A.klv")), -1);

    // The newest again: nothing moves.
    AddToMRUList(QStringLiteral("/D/c.KLV"));
    EXPECT_EQ(MruCount(), 3);
    EXPECT_EQ(recent().first(), QStringLiteral("/D/c.KLV"));
    // No path: nothing is added.
    AddToMRUList(QString());
    EXPECT_EQ(recent(), (QStringList{"/D/c.KLV", "/d/E.klv", "/d/D.klv", "/d/B.klv"}));
}

TEST_F(SettingsTest, RemovingKeepsTheOrderAndTheSeparator) {
    // Added from last to first, so the list reads A to D.
    for (const char* p : {"/d/D", "/d/C", "/d/B", "/d/A"}) AddToMRUList(QString::fromLatin1(p));
    ASSERT_EQ(recent(), (QStringList{"/d/A", "/d/B", "/d/C", "/d/D"}));

    // Removal matches in any case and closes the gap: C and D move up by one.
    RemoveFromMRUList(QStringLiteral("/D/b"));
    EXPECT_EQ(recent(), (QStringList{"/d/A", "/d/C", "/d/D"}));
    EXPECT_EQ(MruCount(), 2);
    // A path that is not listed leaves the list as it is.
    RemoveFromMRUList(QStringLiteral("/d/not-listed"));
    EXPECT_EQ(MruCount(), 2);

    MRUdbs::instance().reset();
    AddToMRUList(QStringLiteral("/only"));
    RemoveFromMRUList(QStringLiteral("/only"));
    EXPECT_EQ(MruCount(), -1);
    // The list is empty again, yet the separator stays visible, unlike in a list that never had an
    // entry.
    EXPECT_TRUE(MRUdbs::instance().separatorVisible());
}

TEST_F(SettingsTest, LoadAndSaveRoundTripAndRemovedEntriesStayRemoved) {
    // Nothing stored: an empty list with its separator hidden.
    LoadMRUList();
    EXPECT_EQ(MruCount(), -1);
    EXPECT_FALSE(MRUdbs::instance().separatorVisible());

    for (const char* p : {"/d/D", "/d/C", "/d/B", "/d/A"}) AddToMRUList(QString::fromLatin1(p));
    SaveMRUList();
    // Values are named by position: "0" holds the newest path and "3" the oldest of four.
    EXPECT_EQ(GetUserSetting(kMRU, QStringLiteral("0")), QStringLiteral("/d/A"));
    EXPECT_EQ(GetUserSetting(kMRU, QStringLiteral("3")), QStringLiteral("/d/D"));

    // Loading over the filled list gives the same four entries in the same order, neither doubled
    // nor reversed.
    LoadMRUList();
    EXPECT_EQ(recent(), (QStringList{"/d/A", "/d/B", "/d/C", "/d/D"}));

    // The oldest goes (its file vanished); after saving it must not return.
    RemoveFromMRUList(QStringLiteral("/d/D"));
    SaveMRUList();
    // Saving three entries has to delete the leftover value "3"; otherwise the next load would
    // bring the removed path back.
    EXPECT_EQ(GetUserSetting(kMRU, QStringLiteral("3")), QString());
    EXPECT_EQ(RegValueNames(RegRoot::CurrentUser, kMRUKey).size(), 3);
    LoadMRUList();
    EXPECT_EQ(recent(), (QStringList{"/d/A", "/d/B", "/d/C"}));

    // Everything removed: the section is emptied.
    MRUdbs::instance().reset();
    // The list in memory is empty, so saving has nothing to write and only old names to delete.
    SaveMRUList();
    EXPECT_TRUE(RegValueNames(RegRoot::CurrentUser, kMRUKey).isEmpty());
}

TEST_F(SettingsTest, LoadCollapsesDuplicatesAndSkipsUnusableValues) {
    // Position 2 is a relative path and position 0 contains a line break, so both are skipped.
    // Positions 3 and 1 are the same path in different case, which leaves one entry.
    const std::pair<const char*, QString> stored[] = {
        {"3", QStringLiteral("/x/Old.klv")},
        {"2", QStringLiteral("relative/path.klv")},
        {"1", QStringLiteral("/x/old.KLV")},
        {"0", QStringLiteral("/x/new\n.klv")},
    };
    for (const auto& [name, value] : stored)
        ASSERT_TRUE(SaveUserSetting(QStringLiteral("MRUfiles"), name, value));
    LoadMRUList();
    // The spelling of position 1 wins, because it is the newer of the two.
    EXPECT_EQ(recent(), QStringList{QStringLiteral("/x/old.KLV")});
    EXPECT_TRUE(MRUdbs::instance().separatorVisible());
}

TEST_F(SettingsTest, AutoStartEntryFollowsTheMenuCommand) {
    // The folder name contains a space, so the command only works with quotes around it.
    SetSpecialFolder(SpecialFolder::App, QStringLiteral("/opt/klv dir"));
    EXPECT_EQ(AutoStartEntryPath(), settingsFolder() + QStringLiteral("/autostart/klv.desktop"));
    EXPECT_EQ(ReadAutoStart(), QString());

    ApplyAutoStart(true);
    // This program's own file in its folder, quoted.
    const QString command = QStringLiteral("\"/opt/klv dir/settings_tests\"");
    // The file name is that of the running test program, so renaming the program changes this
    // expectation.
    EXPECT_EQ(AutoStartCommand(), command);
    EXPECT_EQ(ReadAutoStart(), command);

    // Checked while an entry holds another command: that command stays.
    ASSERT_TRUE(WriteAutoStart(QStringLiteral("\"/usr/local/bin/other\"")));
    // Switching on writes the program's own command only where no entry exists yet.
    ApplyAutoStart(true);
    EXPECT_EQ(ReadAutoStart(), QStringLiteral("\"/usr/local/bin/other\""));

    // Unchecked: whatever entry is there goes.
    ApplyAutoStart(false);
    // The entry file itself is deleted, not just emptied.
    EXPECT_FALSE(QFile::exists(AutoStartEntryPath()));
    EXPECT_EQ(ReadAutoStart(), QString());
    ApplyAutoStart(false);  // nothing there: nothing happens
}

TEST_F(SettingsTest, AutoStartCommandQuotingSurvivesTheEntryFile) {
    // The folder holds the characters that need care in a command: dollar sign, double quote,
    // backslash, percent sign and backtick.
    SetSpecialFolder(SpecialFolder::App, QStringLiteral("/opt/a$b\"c\\d 100%`e"));
    const QString command = AutoStartCommand();
    // A percent sign is doubled, the other four get a backslash in front: a$b becomes a\$b and
    // 100% becomes 100%%. The literal here doubles each backslash once more for C++.
    EXPECT_TRUE(command.contains(QStringLiteral("a\\$b\\\"c\\\\d 100%%\\`e"))) << command.toStdString();
    ASSERT_TRUE(WriteAutoStart(command));
    // The entry file adds escapes of its own, and reading has to undo exactly those, leaving the
    // command's quoting in place.
    EXPECT_EQ(ReadAutoStart(), command);
    // A line break in the command stays inside the one value.
    ASSERT_TRUE(WriteAutoStart(QStringLiteral("\"/opt/two\nlines/klv\"")));
    EXPECT_EQ(ReadAutoStart(), QStringLiteral("\"/opt/two\nlines/klv\""));

    // A hidden entry is one the desktop switched off.
    QFile f(AutoStartEntryPath());
    // Appending keeps the Exec line, so the empty result below is due to the Hidden line alone.
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("Hidden=true\n");
    f.close();
    EXPECT_EQ(ReadAutoStart(), QString());
}

TEST_F(SettingsTest, AutoStartEntriesWrittenByOtherProgramsAreRead) {
    // The text of an entry file and the command read from it. An empty command stands for an entry
    // that is hidden or has no Exec line.
    const std::pair<const char*, QString> entries[] = {
        {"[Desktop Entry]\nExec=/opt/klv/klv\n", "/opt/klv/klv"},
        // Only the entry's own group counts.
        {"[Desktop Action Quit]\nExec=/bin/other\n[Desktop Entry]\nExec=/opt/klv/klv\n", "/opt/klv/klv"},
        {"[Desktop Entry]\nExec=/opt/klv/klv\n[Desktop Action Quit]\nExec=/bin/other\n", "/opt/klv/klv"},
        {"[Desktop Entry]\nExec=/opt/my\\sfolder/klv\n", "/opt/my folder/klv"},
        // Switched off in the desktop's settings, whatever the spelling of true.
        {"[Desktop Entry]\nExec=/opt/klv/klv\nHidden=True\n", ""},
        {"[Desktop Entry]\nType=Application\n", ""},
    };
    // Nothing has been written by WriteAutoStart in this test, so the folder has to be made before
    // the files can be opened.
    QDir().mkpath(QFileInfo(AutoStartEntryPath()).absolutePath());
    for (const auto& [text, command] : entries) {
        QFile f(AutoStartEntryPath());
        // Truncating makes each case replace the one before it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        EXPECT_EQ(ReadAutoStart(), command) << text;
    }
}

TEST_F(SettingsTest, AnAutoStartEntryThatCannotBeWrittenIsReported) {
    // A file where the autostart folder should be.
    QFile blocker(QFileInfo(AutoStartEntryPath()).absolutePath());
    // Opening for writing creates the file, and a folder of the same name can then not be made.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    prompt.answer(MsgResult::OK);
    EXPECT_FALSE(WriteAutoStart(QStringLiteral("\"/opt/klv/klv\"")));
    // Asserted before question(0) is read. The failure is told to the user and also returned as
    // false.
    ASSERT_EQ(prompt.messageTexts(), QStringList{QStringLiteral("Error in updating the Registry.")});
    EXPECT_EQ(prompt.question(0).icon, MsgIcon::Critical);
    EXPECT_EQ(ReadAutoStart(), QString());
}

TEST_F(SettingsTest, DatesAreWrittenInTheUserLocalesFormsAndDigits) {
    struct Row {
        const char* locale;
        QString shortDate, longDate, general, currency;
    };
    // The expected texts rest on the locale data that comes with Qt, so a Qt version with other
    // data can need other texts here.
    const Row rows[] = {
        {"en_US", "3/5/24", "Tuesday, March 5, 2024", "3/5/24 2:30:05 PM", "$"},
        {"de_DE", "05.03.24", "Dienstag, 5. März 2024", "05.03.24 14:30:05", "€"},
        // Native digits, and the marks that keep the order right to left.
        {"ar_EG", "٥\u200f/٣\u200f/٢٠٢٤", "الثلاثاء، ٥ مارس ٢٠٢٤", "٥\u200f/٣\u200f/٢٠٢٤ ٢:٣٠:٠٥ م",
         "ج.م.\u200f"},
    };
    const QDate day(2024, 3, 5);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.locale);
        SetUserLocale(QLocale(QString::fromLatin1(r.locale)));
        // Has to follow SetUserLocale, because the formats are taken from the locale at this
        // point.
        InitDateFormats();
        EXPECT_EQ(FormatShortDate(day), r.shortDate);
        EXPECT_EQ(UserLocale().toString(day, LongDateFormat()), r.longDate);
        EXPECT_EQ(FormatGeneralDate(QDateTime(day, QTime(14, 30, 5))), r.general);
        // The pattern from LocaleObj, applied by hand, has to give the same text as
        // FormatGeneralDate.
        EXPECT_EQ(UserLocale().toString(QDateTime(day, QTime(14, 30, 5)), LocaleObj().GetDateTimeFormat()),
                  r.general);
        EXPECT_EQ(LocaleObj().GetCurrencySymbol(), r.currency);
    }
}

TEST_F(SettingsTest, TheTimeFormatLeavesOutTheZoneWithItsBracketsAndComma) {
    // The pattern beside a row is the locale's own, with t for the zone. Taking the zone out of
    // "H:mm:ss (t)" must also take the brackets and the blank, leaving "H:mm:ss".
    const std::pair<const char*, QString> rows[] = {
        {"en_US", "2:30:05 PM"},        // "h:mm:ss AP t"
        {"es_ES", "14:30:05"},          // "H:mm:ss (t)"
        {"be_BY", "14:30:05"},          // "HH:mm:ss, t"
        {"zh_CN", "14:30:05"},          // "t HH:mm:ss"
        {"fr_CA", "14 h 30 min 05 s"},  // quoted letters stay
        {"fa_IR", "۱۴:۳۰:۰۵"},
    };
    for (const auto& [locale, time] : rows) {
        SCOPED_TRACE(locale);
        SetUserLocale(QLocale(QString::fromLatin1(locale)));
        // No InitDateFormats here: the time format follows the user locale at the time of the
        // call, unlike the run's date formats.
        EXPECT_EQ(UserLocale().toString(QTime(14, 30, 5), LocaleObj().GetTimeFormat()), time);
    }
}

TEST_F(SettingsTest, RunFormatsAreReadOnceAndUsedForDates) {
    SetUserLocale(QLocale(QStringLiteral("en_US")));
    InitDateFormats();
    EXPECT_EQ(FormatShortDate(QDate(2024, 3, 5)), QStringLiteral("3/5/24"));
    // Kept for the whole run: another locale takes effect at the next start only.
    SetUserLocale(QLocale(QStringLiteral("de_DE")));
    // The user locale is German by now, but the patterns are still the American ones until
    // InitDateFormats runs again.
    EXPECT_EQ(ShortDateFormat(), QStringLiteral("M/d/yy"));
    EXPECT_EQ(LongDateFormat(), QStringLiteral("dddd, MMMM d, yyyy"));
    InitDateFormats();
    EXPECT_EQ(ShortDateFormat(), QStringLiteral("dd.MM.yy"));

    SetUserLocale(QLocale(QStringLiteral("en_US")));
    // Sets the run's patterns directly, independent of the locale. The times below still take
    // their form from en_US.
    SetDateFormats(QStringLiteral("dd.MM.yyyy"), QStringLiteral("dddd, d MMMM yyyy"));
    const QDate day(2024, 3, 5);
    // Midnight exactly drops the time, one second later shows it as 12:00:01 AM. An invalid date
    // and time gives an empty text.
    const std::pair<QDateTime, QString> general[] = {
        {QDateTime(day, QTime(0, 0)), "05.03.2024"},
        {QDateTime(day, QTime(0, 0, 1)), "05.03.2024 12:00:01 AM"},
        {QDateTime(day, QTime(14, 30)), "05.03.2024 2:30:00 PM"},
        {QDateTime(), ""},
    };
    for (const auto& [when, text] : general) EXPECT_EQ(FormatGeneralDate(when), text) << text.toStdString();
    // The run's pattern, written in the user's digits.
    SetUserLocale(QLocale(QStringLiteral("ar_EG")));
    EXPECT_EQ(FormatShortDate(day), QStringLiteral("٠٥.٠٣.٢٠٢٤"));
}

TEST(DatePicture, TranslatedIntoQtPatterns) {
    // Picture on the left, Qt pattern on the right. A single y becomes yy, runs longer than four
    // are cut to four, g is dropped, and t or tt becomes AP. Letters Qt would take for a field,
    // such as z or ap, are put in quotes, and an open quote is closed at the end.
    const std::pair<const char*, const char*> table[] = {
        {"dd/MM/yyyy", "dd/MM/yyyy"},
        {"M/d/yy", "M/d/yy"},
        {"M/d/y", "M/d/yy"},
        {"yyyyy-MM-dd", "yyyy-MM-dd"},
        {"dddd, MMMM dd, yyyy", "dddd, MMMM dd, yyyy"},
        {"ddddd MMMMM", "dddd MMMM"},
        {"d' de 'MMMM' de 'yyyy", "d' de 'MMMM' de 'yyyy"},
        {"'Today is' dddd", "'Today is' dddd"},
        {"dd 'o''clock'", "dd 'o''clock'"},
        {"gg yyyy", " yyyy"},
        {"h:mm:ss tt", "h:mm:ss AP"},
        {"hh:mm t", "hh:mm AP"},
        {"HH:mm:ss", "HH:mm:ss"},
        {"yyyy.MM.dd z", "yyyy.MM.dd 'z'"},
        {"d. MMM yyyy (ap)", "d. MMM yyyy ('ap')"},
        {"'unterminated", "'unterminated'"},
        {"", ""},
    };
    for (const auto& [picture, qt] : table)
        EXPECT_EQ(DatePictureToQt(QString::fromUtf8(picture)), QString::fromUtf8(qt)) << picture;

    // What Qt makes of a translated picture.
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
    // The C locale has fixed names and digits, so the results do not depend on the machine's
    // language.
    const QLocale c = QLocale::c();
    // AP turns the clock to twelve hours, so hour 14 is written as 2 with PM.
    EXPECT_EQ(c.toString(when, DatePictureToQt(QStringLiteral("M/d/yyyy h:mm:ss tt"))),
              QStringLiteral("3/5/2024 2:07:09 PM"));
    // Without the quotes Qt would replace z by the milliseconds, and the text would end in 0.
    EXPECT_EQ(c.toString(when, DatePictureToQt(QStringLiteral("yyyy.MM.dd z"))),
              QStringLiteral("2024.03.05 z"));
}
