/*
 * Checks the registry functions against files in a temporary folder, by writing, reading, listing
 * and deleting entries. The fixture points KLV_CONFIG_DIR at that folder before each test body, so
 * the calls resolve to KLV.ini files below it, one for the user and one for the machine. A
 * scripted prompt stands in for message boxes and is checked when each fixture test ends. The last
 * test uses no fixture: it computes paths from the XDG variables and puts the environment back
 * itself.
 */
#include <gtest/gtest.h>

#include "support/QtPrint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/prompt/ScriptedPrompt.h"
#include "platform/registry/Registry.h"

using namespace klv;

namespace {

const QString kOptions = QStringLiteral("Software\\Velmora\\KLV\\Options");

// Each test works in its own settings folder.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The old value must be read before the next line overwrites it, since TearDown puts it
        // back from here.
        saved_ = qgetenv("KLV_CONFIG_DIR");
        qputenv("KLV_CONFIG_DIR", dir.path().toLocal8Bit());
    }
    void TearDown() override {
        qputenv("KLV_CONFIG_DIR", saved_);
        // The text that verify() returns is both the condition and the failure message, so a
        // failing test shows what the prompt had to report.
        EXPECT_TRUE(prompt.verify().isEmpty()) << prompt.verify().toStdString();
    }

    QTemporaryDir dir;
    ScriptedPrompt prompt;
    // Declared after prompt because it is built from a reference to it: members are built in this
    // order and destroyed in reverse, so prompt outlives it.
    ScopedPrompt usePrompt{prompt};

private:
    QByteArray saved_;
};

}  // namespace

TEST_F(RegistryTest, NamesMatchWithoutCaseAcrossBothSpellings) {
    struct Spelling {
        QString writeKey, writeName, readKey, readName;
    };
    // The rows vary the case of the last key part, the value name and the whole path, then use
    // forward slashes with a trailing one. The last two rows reach the same key under different
    // value names.
    const Spelling rows[] = {
        {"Software\\Velmora\\KLV\\MRUFiles", "0", "Software\\Velmora\\KLV\\MRUfiles", "0"},
        {"Software\\Velmora\\KLV\\WndSetting", "Wndstate", "Software\\Velmora\\KLV\\WndSetting", "WndState"},
        {"software\\velmora\\klv\\options", "Show Tips at Startup", kOptions, "SHOW TIPS AT STARTUP"},
        {"Software/Velmora/KLV/Options/", "Current Tip", kOptions, "current tip"},
    };
    int i = 0;
    for (const Spelling& r : rows) {
        // Each row gets its own text, "value 0" to "value 3", so a read that landed on another
        // row's entry would not match.
        const QString value = QStringLiteral("value %1").arg(i++);
        ASSERT_TRUE(RegWriteString(RegRoot::CurrentUser, r.writeKey, r.writeName, value));
        EXPECT_EQ(RegReadString(RegRoot::CurrentUser, r.readKey, r.readName), value)
            << r.readName.toStdString();
        // Writing through the other spelling changes the same entry.
        ASSERT_TRUE(RegWriteString(RegRoot::CurrentUser, r.readKey, r.readName, value + QStringLiteral("b")));
        EXPECT_EQ(RegReadString(RegRoot::CurrentUser, r.writeKey, r.writeName), value + QStringLiteral("b"));
    }
    // One entry per name, spelled as first written.
    QStringList sections = RegSubkeyNames(RegRoot::CurrentUser, QStringLiteral("Software\\Velmora\\KLV"));
    // Sorting removes any dependence on the order of listing. The sort is case-sensitive, so
    // "options" follows the capitalised names; it is lower case because the third row wrote that
    // key first.
    sections.sort();
    EXPECT_EQ(sections, (QStringList{QStringLiteral("MRUFiles"), QStringLiteral("WndSetting"),
                                     QStringLiteral("options")}));
    // The later write as "WndState" must have changed "Wndstate" in place and not added a second
    // name.
    EXPECT_EQ(RegValueNames(RegRoot::CurrentUser, QStringLiteral("Software\\Velmora\\KLV\\WndSetting")),
              QStringList{QStringLiteral("Wndstate")});
    // The two values are "Show Tips at Startup" and "Current Tip", reached through the backslash
    // and the slash spelling of one key.
    EXPECT_EQ(RegValueNames(RegRoot::CurrentUser, kOptions).size(), 2);
}

TEST_F(RegistryTest, ValuesHaveNoLengthLimitAndKeepTheirText) {
    // Lengths run from 254 and 255 to 5015 characters (11 + 5000 + 4). The other texts hold
    // commas, semicolons, equals signs, brackets, non-ASCII letters and outer spaces, which an INI
    // file could split, cut or trim if they were stored bare.
    const QString values[] = {
        QString(254, QLatin1Char('a')),
        QString(255, QLatin1Char('b')),
        QStringLiteral("/very/long/") + QString(5000, QLatin1Char('c')) + QStringLiteral(".klv"),
        QStringLiteral("{1200,2790,6000,4800}"),
        QStringLiteral("a, b ; c=d [e] #f"),
        QStringLiteral("@Variant(not really)"),
        QStringLiteral("/home/usér/Dokumente/Größe.klv"),
        QStringLiteral("  padded  "),
    };
    for (const QString& v : values) {
        // All the texts go to one entry, written as "X" and read as "x", so each read must also
        // show that the previous text was fully replaced.
        ASSERT_TRUE(RegWriteString(RegRoot::CurrentUser, kOptions, QStringLiteral("X"), v));
        EXPECT_EQ(RegReadString(RegRoot::CurrentUser, kOptions, QStringLiteral("x")), v)
            << v.left(40).toStdString();
    }
}

TEST_F(RegistryTest, MissingStoreKeyOrValueReadsEmpty) {
    // This read has to come before the first write: the folder is still empty, so it covers the
    // case without a store file. A null and an empty QString compare equal, so either result
    // passes.
    EXPECT_EQ(RegReadString(RegRoot::CurrentUser, kOptions, QStringLiteral("Nothing")), QString());
    ASSERT_TRUE(RegWriteString(RegRoot::CurrentUser, kOptions, QStringLiteral("A"), QStringLiteral("1")));
    EXPECT_EQ(RegReadString(RegRoot::CurrentUser, kOptions, QStringLiteral("B")), QString());
    // "A" exists under Options at this point, so the read shows that a value is not picked up from
    // a neighbouring key.
    EXPECT_EQ(RegReadString(RegRoot::CurrentUser, QStringLiteral("Software\\Velmora\\KLV\\None"),
                            QStringLiteral("A")),
              QString());
    // A value name is not a subkey and the other way round.
    EXPECT_EQ(RegReadString(RegRoot::CurrentUser, QStringLiteral("Software\\Velmora\\KLV"),
                            QStringLiteral("Options")),
              QString());
}

TEST_F(RegistryTest, HandEditedListValueReadsAsText) {
    const QString file = RegistryFilePath(RegRoot::CurrentUser);
    // Nothing has written to the store yet, so its Velmora folder does not exist, and QFile::open
    // creates no folders.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The section is named after the last key part alone. The braces and commas are left unquoted,
    // so a reader that splits at commas would see four pieces, "{1", "2", "3" and "4}", and the
    // value has to come back as one text.
    f.write("[WndSetting]\nWndPos={1,2,3,4}\nPaneWidth=3000\n");
    f.close();
    EXPECT_EQ(RegReadString(RegRoot::CurrentUser, QStringLiteral("Software\\Velmora\\KLV\\WndSetting"),
                            QStringLiteral("WndPos")),
              QStringLiteral("{1,2,3,4}"));
    EXPECT_EQ(RegReadString(RegRoot::CurrentUser, QStringLiteral("Software\\Velmora\\KLV\\WndSetting"),
                            QStringLiteral("panewidth")),
              QStringLiteral("3000"));
}

TEST_F(RegistryTest, DeleteEntryRemovesASubkeyWithItsTreeElseTheValue) {
    const QString base = QStringLiteral("Software\\Velmora\\KLV");
    // The three writes give base a subkey Options with a value and a nested subkey, and beside it
    // a value that is also called "options".
    ASSERT_TRUE(RegWriteString(RegRoot::CurrentUser, base + QStringLiteral("\\Options"), QStringLiteral("A"),
                               QStringLiteral("1")));
    ASSERT_TRUE(RegWriteString(RegRoot::CurrentUser, base + QStringLiteral("\\Options\\Deep"),
                               QStringLiteral("B"), QStringLiteral("2")));
    ASSERT_TRUE(
        RegWriteString(RegRoot::CurrentUser, base, QStringLiteral("options"), QStringLiteral("value too")));

    // A subkey of that name wins over a value of that name.
    RegDeleteEntry(RegRoot::CurrentUser, base, QStringLiteral("OPTIONS"));
    // Options was the only subkey of base, so the list must now be empty. The next two reads show
    // that the nested value went with it and that the value of the same name stayed.
    EXPECT_TRUE(RegSubkeyNames(RegRoot::CurrentUser, base).isEmpty());
    EXPECT_EQ(
        RegReadString(RegRoot::CurrentUser, base + QStringLiteral("\\Options\\Deep"), QStringLiteral("B")),
        QString());
    EXPECT_EQ(RegReadString(RegRoot::CurrentUser, base, QStringLiteral("options")),
              QStringLiteral("value too"));

    // The same request now reaches the value, because the subkey that took precedence is gone.
    RegDeleteEntry(RegRoot::CurrentUser, base, QStringLiteral("Options"));
    EXPECT_EQ(RegReadString(RegRoot::CurrentUser, base, QStringLiteral("options")), QString());
    // Nothing there: nothing happens, nothing is reported.
    RegDeleteEntry(RegRoot::CurrentUser, base, QStringLiteral("Options"));
    RegDeleteEntry(RegRoot::LocalMachine, QStringLiteral("No\\Such"), QStringLiteral("X"));
}

TEST_F(RegistryTest, MachineStoreIsSeparate) {
    const QString key = QStringLiteral("Software\\Velmora\\KLV");
    ASSERT_TRUE(
        RegWriteString(RegRoot::LocalMachine, key, QStringLiteral("CurDB"), QStringLiteral("/m/a.klv")));
    // Read before the user store gets a CurDB of its own, so a fallback from the user to the
    // machine store would show here.
    EXPECT_EQ(RegReadString(RegRoot::CurrentUser, key, QStringLiteral("CurDB")), QString());
    ASSERT_TRUE(
        RegWriteString(RegRoot::CurrentUser, key, QStringLiteral("CurDB"), QStringLiteral("/u/b.klv")));
    EXPECT_EQ(RegReadString(RegRoot::LocalMachine, key, QStringLiteral("curdb"), RegAccess::Full),
              QStringLiteral("/m/a.klv"));
    EXPECT_EQ(RegistryFilePath(RegRoot::LocalMachine),
              dir.path() + QStringLiteral("/machine/Velmora/KLV.ini"));
    EXPECT_EQ(RegistryFilePath(RegRoot::CurrentUser), dir.path() + QStringLiteral("/Velmora/KLV.ini"));
    EXPECT_TRUE(QFile::exists(RegistryFilePath(RegRoot::LocalMachine)));
    // Both stores hold CurDB by now, so the two reads that follow show that deleting from one
    // leaves the other alone.
    RegDeleteEntry(RegRoot::LocalMachine, key, QStringLiteral("CurDB"));
    EXPECT_EQ(RegReadString(RegRoot::LocalMachine, key, QStringLiteral("CurDB")), QString());
    EXPECT_EQ(RegReadString(RegRoot::CurrentUser, key, QStringLiteral("CurDB")), QStringLiteral("/u/b.klv"));
}

TEST_F(RegistryTest, UnwritableStoreShowsTheUpdateError) {
    // A file where the store's folder should be: the store cannot be created.
    QFile blocker(dir.filePath(QStringLiteral("Velmora")));
    // Opening for writing creates the empty file that takes the folder's name.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The answer has to be queued before the write, which asks its question while it runs.
    prompt.answer(MsgResult::OK);
    EXPECT_FALSE(RegWriteString(RegRoot::CurrentUser, kOptions, QStringLiteral("A"), QStringLiteral("1")));
    // An ASSERT, because question(0) below needs an entry to look at.
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.question(0).text, QStringLiteral("Error in updating the Registry."));
    EXPECT_EQ(prompt.question(0).icon, MsgIcon::Critical);
    EXPECT_EQ(prompt.question(0).buttons, MsgButtons::OK);
    EXPECT_EQ(RegReadString(RegRoot::CurrentUser, kOptions, QStringLiteral("A")), QString());
}

TEST(RegistryPaths, WithoutTheProgramsFolderTheStoresFollowTheSystemsConfigurationFolders) {
    struct Row {
        QByteArray configHome, configDirs;
        QString user, machine;
    };
    // The first row expects the first folder of a colon-separated list. The second leaves
    // XDG_CONFIG_DIRS unset and expects /etc/xdg.
    const Row rows[] = {
        {"/home/u/.cfg", "/etc/site:/etc/xdg", "/home/u/.cfg/Velmora/KLV.ini", "/etc/site/Velmora/KLV.ini"},
        {"/home/u/.cfg", "", "/home/u/.cfg/Velmora/KLV.ini", "/etc/xdg/Velmora/KLV.ini"},
    };
    const char* names[] = {"KLV_CONFIG_DIR", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"};
    QByteArray saved[3];
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        // qgetenv returns an empty array both for an unset and for an empty variable, so this flag
        // is what lets the last loop tell them apart.
        had[i] = qEnvironmentVariableIsSet(names[i]);
        saved[i] = qgetenv(names[i]);
    }
    for (const Row& r : rows) {
        // With this variable set, the stores would lie in its folder and the XDG variables would
        // not show in the paths.
        qunsetenv("KLV_CONFIG_DIR");
        qputenv("XDG_CONFIG_HOME", r.configHome);
        if (r.configDirs.isEmpty())
            qunsetenv("XDG_CONFIG_DIRS");
        else
            qputenv("XDG_CONFIG_DIRS", r.configDirs);
        EXPECT_EQ(RegistryFilePath(RegRoot::CurrentUser), r.user);
        EXPECT_EQ(RegistryFilePath(RegRoot::LocalMachine), r.machine);
    }
    for (int i = 0; i < 3; ++i) {
        if (had[i])
            qputenv(names[i], saved[i]);
        else
            qunsetenv(names[i]);
    }
}
