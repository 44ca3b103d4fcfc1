// Where a version's copy goes and under what name: a new version keeps the document's place or
// takes a generated name, a replacement overwrites its own, and nothing leaves the chosen folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDirIterator>
#include <optional>

#include "app/archive/VersionRecords.h"
#include "app/common/Temporaries.h"
#include "app/database/OpenKlvDatabase.h"
#include "tests/app/archive/ArchiveOrMigrateItemSupport.h"

using namespace klv;
using archivetest::Archive;
using archivetest::kKey;

namespace {

QDateTime modified(const QString& path) { return QFileInfo(path).lastModified(); }

}  // namespace

// Runs one document through six operation and suffix combinations and compares three views of the
// result: the version row, the files on the medium and the item that the run filled in. The rows
// of document 1 accumulate over the rounds, so a later round's expectations depend on the order of
// the cases.
TEST_F(Archive, NewVersionsKeepTheDocumentsPlaceOrTakeAGeneratedName) {
    struct Case {
        QString operation;
        bool compress;
        bool encrypt;
        QString suffixes;
    };
    const QList<Case> cases = {
        {"Archive", false, false, ""},    {"Archive", true, false, ".klc"},
        {"Archive", false, true, ".kle"}, {"Archive", true, true, ".klc.kle"},
        {"Migrate", false, false, ""},    {"Migrate", true, true, ".klc.kle"},
    };
    QFile::setPermissions(at("docs/Work/Plan.doc"), QFile::ReadOwner | QFile::WriteOwner);
    // A time 30 days back cannot be mistaken for the moment of copying, so the later comparison
    // passes when the copy took over the document's own time.
    const QDateTime stamp = QDateTime::currentDateTime().addDays(-30);
    {
        QFile f(at("docs/Work/Plan.doc"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE((c.operation + c.suffixes).toStdString());
        // Each round writes to a fresh medium of its own identity.
        const QString folder = QString("m%1").arg(++round);
        mount(folder, DriveType::Fixed, folder.toUpper());
        runKey = c.encrypt ? kKey : QString();
        ArchMigItem item = job(1, folder, folder.toUpper(), "Shelf", "Fixed");
        ASSERT_EQ(run(item, options(c.operation, c.compress)), 1);
        const bool archive = c.operation == "Archive";
        const QList<Version> all = versions(1);
        // The newest row is expected at the end of the list; the checks below would look at an
        // earlier round's version otherwise.
        const Version v = all.last();
        EXPECT_EQ(v.kind, archive ? "A" : "M");
        // The recorded path carries no storage suffix. In round 4 it ends in m4/Work/Plan.doc
        // while the file on the medium is Work/Plan.doc.klc.kle, which is why the time is read
        // through FindStoredFile and not from the path itself.
        const QString copy = archive ? at(folder + "/Work/Plan.doc") : at(folder + "/" + v.uniqueName);
        EXPECT_EQ(v.path, copy);
        EXPECT_EQ(files(folder),
                  QStringList{(archive ? "Work/" : "") + QFileInfo(copy).fileName() + c.suffixes});
        EXPECT_EQ(plainOf(copy), contents[1]);
        // Compared in whole seconds, so a fraction of a second lost in storing the time does not
        // fail the test.
        EXPECT_EQ(modified(FindStoredFile(copy)).toSecsSinceEpoch(), stamp.toSecsSinceEpoch());
        EXPECT_EQ(bool(v.status & statusbit::Compressed), c.compress);
        EXPECT_EQ(v.volName, folder.toUpper());
        EXPECT_EQ(v.storeType, "Fixed");
        if (!archive) {
            EXPECT_TRUE(v.uniqueName.startsWith("Pnc")) << v.uniqueName.toStdString();
            // The run writes the generated name and the version number back into the item it was
            // given, so a caller can read them afterwards.
            EXPECT_EQ(item.ItemName, v.uniqueName);
        }
        // Numbered apart by kind; both rows of the master carry the marks.
        const int ofKind =
            int(std::count_if(all.begin(), all.end(), [&](const Version& x) { return x.kind == v.kind; }));
        // The four Archive rounds give Ver1 to Ver4. Round 5 is the first Migrate and starts again
        // at Ver1, and round 6 gives Ver2 with the mark M-2, although six rows exist by then.
        EXPECT_EQ(v.version, QString("Ver%1").arg(ofKind));
        EXPECT_EQ(item.Version, v.version);
        for (int id : {1, 2}) {
            EXPECT_EQ(objectField(id, archive ? "Archived" : "Migrated"),
                      QString(archive ? "A-%1" : "M-%1").arg(ofKind));
            EXPECT_TRUE(objectField(id, "Status").toInt() &
                        (archive ? statusbit::Archived : statusbit::Migrated));
        }
        // Nothing asked of the user, the original untouched.
        EXPECT_TRUE(prompt.questions().isEmpty()) << prompt.messageTexts().join("|").toStdString();
        EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
    }
    expectNothingLost();
}

// A replacement changes the stored form as well as the content: the first run leaves
// Work/Plan.doc.klc, the second must leave Work/Plan.doc and no .klc beside it. The row count,
// version number and destination stay as they were.
TEST_F(Archive, AReplacementOverwritesTheVersionWhereItsRowSays) {
    ArchMigItem first = job(1);
    ASSERT_EQ(run(first, options("Archive", true)), 1);
    const QList<Version> before = versions(1);
    ASSERT_EQ(before.size(), 1);

    // The expected text is changed together with the file, because the checks below compare the
    // stored copy with contents.
    contents[1] = Text("the plan, revised");
    writeFile("docs/Work/Plan.doc", contents[1]);
    ArchMigItem again = job(1);
    // Replace together with the version number picks the existing row; without them a run adds a
    // new version, as the first test shows.
    again.Replace = true;
    again.Version = "Ver1";
    ASSERT_EQ(run(again, options("Archive", false)), 1);
    const QList<Version> after = versions(1);
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0].version, "Ver1");
    EXPECT_EQ(after[0].destination, before[0].destination);
    // The plain copy took the compressed one's place: one stored form, the new content.
    EXPECT_EQ(files("usb"), QStringList{"Work/Plan.doc"});
    EXPECT_EQ(plainOf(after[0].path), contents[1]);
    EXPECT_FALSE(after[0].status & statusbit::Compressed);
    EXPECT_EQ(objectField(1, "Archived"), "A-1");
    expectNothingLost();
}

// A replacement needs the old copy to be present. When it is missing the run reports it, counts
// zero items done and leaves both the medium and the version row alone, instead of writing a new
// file in its place.
TEST_F(Archive, AReplacementWhoseCopyIsGoneFailsAndWritesNothing) {
    ArchMigItem first = job(1, "disk", "BACKUP", "Shelf", "Fixed");
    ASSERT_EQ(run(first, options("Migrate")), 1);
    const Version v = versions(1).value(0);
    // This version was stored plain, so the recorded path is the file itself and can be removed
    // directly. Had the first run recorded nothing, the path would be empty and this assertion
    // would stop the test.
    ASSERT_TRUE(QFile::remove(v.path));

    ArchMigItem again = job(1, "disk", "BACKUP", "Shelf", "Fixed");
    again.Replace = true;
    again.Version = "Ver1";
    // A migrated copy is stored under its generated name, so the repeated item has to carry that
    // name and not the document's.
    again.ItemName = v.uniqueName;
    prompt.answer(MsgResult::OK);
    EXPECT_EQ(run(again, options("Migrate", false, true)), 0);
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts()[0].startsWith("Version file not found: " + v.path));
    EXPECT_EQ(files("disk"), QStringList());
    EXPECT_EQ(readFile("docs/Work/Plan.doc"), contents[1]);
    EXPECT_EQ(versions(1).size(), 1);
    expectNothingLost();
}

// Simulates a race inside a single process: the step callback creates a foreign file after the
// name was chosen and before the copy is put there. The run must then pick another name, still
// succeed, and leave the foreign file's content as it was.
TEST_F(Archive, TwoRunsIntoOneFolderNeverShareOrDeleteAName) {
    // Three names the generator could make are taken by files of other runs.
    ArchMigItem first = job(1);
    ASSERT_EQ(run(first, options("Migrate")), 1);
    QString intruder;
    ArchMigItem second = job(1);
    ArchMigJob j = options("Migrate", true);
    j.onStep = [&](ArchiveStep s) {
        // Another run puts a file at the name just made, before this copy is placed.
        if (s != ArchiveStep::Verified || !intruder.isEmpty()) return;
        intruder = at("usb/" + second.ItemName);
        // The run compresses, so the clash is on the stored name with .klc. The bare generated
        // name stays free, which means a check of that name alone would not notice the other file.
        QFile f(intruder + ".klc");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("another run's copy");
    };
    ASSERT_EQ(run(second, j), 1);
    // Proves that the callback ran; without a clash the remaining checks would say nothing about
    // one.
    ASSERT_FALSE(intruder.isEmpty());
    EXPECT_NE(at("usb/" + second.ItemName), intruder);
    // Cuts the root folder and the slash after it from the absolute path, since readFile takes a
    // path relative to that root.
    EXPECT_EQ(readFile(intruder.mid(t.size() + 1) + ".klc"), "another run's copy");
    const QList<Version> all = versions(1);
    ASSERT_EQ(all.size(), 2);
    EXPECT_NE(all[0].uniqueName, all[1].uniqueName);
    EXPECT_EQ(plainOf(all[0].path), contents[1]);
    EXPECT_EQ(plainOf(all[1].path), contents[1]);
    expectNothingLost();
}

// An archived copy would go to usb/Arch/Work/Plan.doc, which looks as if it were below the chosen
// folder but ends up in elsewhere through the link. The run has to follow links before deciding,
// and refuse with a message before anything is written.
TEST_F(Archive, ACopyNeverLeavesTheChosenFolder) {
    // A link inside the destination leads out of it.
    QDir().mkpath(at("usb/Arch"));
    QDir().mkpath(at("elsewhere"));
    ASSERT_EQ(::symlink(QFile::encodeName(at("elsewhere")).constData(),
                        QFile::encodeName(at("usb/Arch/Work")).constData()),
              0);
    prompt.answer(MsgResult::OK);
    ArchMigItem item = job(1, "usb/Arch");
    EXPECT_EQ(run(item, options("Archive")), 0);
    EXPECT_TRUE(prompt.messageTexts().value(0).contains("outside"))
        << prompt.messageTexts().join("|").toStdString();
    EXPECT_TRUE(QDir(at("elsewhere")).isEmpty());
    expectNothingLost();
}

TEST(ArchivePaths, UniqueNamesAndPathTails) {
    struct Name {
        QString object;
        QString prefix;  // empty: refused
    };
    // The prefix begins with the first character of the object name and ends with its last:
    // Plan.doc gives P and c, README gives R and E. Case is kept, and for two of the names no
    // prefix can be made, so the call throws.
    for (const Name& n : {Name{"Plan.doc", "Pnc"}, Name{"report.doc", "rtc"}, Name{"README", "RAE"},
                          Name{"abc", ""}, Name{".doc", ""}}) {
        SCOPED_TRACE(n.object.toStdString());
        QTemporaryDir dir;
        const QString db = dir.path() + "/c.klv";
        dbclass().createDB(db);
        dbstate().CurrentDbPath = db;
        if (n.prefix.isEmpty()) {
            EXPECT_THROW(MakeMigrateUniqueName(OpenKlvDatabase(db), n.object, dir.path()), NumberedError);
        } else {
            const QString name = MakeMigrateUniqueName(OpenKlvDatabase(db), n.object, dir.path());
            EXPECT_TRUE(name.startsWith(n.prefix)) << name.toStdString();
            EXPECT_FALSE(name.contains('.'));
        }
        // The connection is released before the temporary folder holding the database is deleted,
        // and the global path is cleared so that later code does not find a catalogue that is
        // gone.
        ReleaseConnection();
        dbstate().CurrentDbPath.clear();
    }
    EXPECT_EQ(CountPathSeparators("Docs/Work/Plan.doc"), 2);
    EXPECT_EQ(CountPathSeparators("Plan.doc"), 0);
    // The second argument is the number of separators to keep, counted from the end. The path has
    // two, so 2 returns it whole and 3 asks for more than there is and gives an empty string.
    EXPECT_EQ(GetPathTail("Docs/Work/Plan.doc", 0), "Plan.doc");
    EXPECT_EQ(GetPathTail("Docs/Work/Plan.doc", 1), "Work/Plan.doc");
    EXPECT_EQ(GetPathTail("Docs/Work/Plan.doc", 2), "Docs/Work/Plan.doc");
    EXPECT_EQ(GetPathTail("Docs/Work/Plan.doc", 3), "");
}

// Each limit is tested just past its edge, and the message quotes the limit. The last field
// separates the two kinds: with true an empty unique name is accepted, with false it is an error.
TEST(VersionRecordsFit, ColumnsAreCheckedBeforeTheCopy) {
    VersionValues v{"/d/a.doc", "file://h/x/", "", "Ver99", "L", "V", "Fixed", true};
    EXPECT_EQ(VersionFitError(v), "");
    // The limit applies to the mark and not to the version text: Ver99 becomes A-99 with four
    // characters and fits, Ver100 becomes A-100 with five and does not.
    v.version = "Ver100";
    EXPECT_EQ(VersionFitError(v), "Archived holds 4 characters: A-100");
    v = {"/d/a.doc", QString(256, 'd'), "Pnc1", "Ver1", "", "", "Fixed", false};
    EXPECT_EQ(VersionFitError(v), "Destination holds 255 characters: " + QString(256, 'd'));
    v = {"/d/a.doc", "d/", QString(51, 'n'), "Ver1", "", "", "Fixed", false};
    EXPECT_TRUE(VersionFitError(v).startsWith("UniqueName holds 50 characters"));
    v = {"/d/a.doc", "d/", "", "Ver1", "", "", "Fixed", false};
    EXPECT_EQ(VersionFitError(v), "UniqueName cannot be empty");
    EXPECT_EQ(VersionNumber("Ver10"), 10);
    EXPECT_EQ(VersionNumber("Verx"), std::nullopt);
}

TEST_F(Archive, ADestinationOnTheCataloguesOwnMediumResolves) {
    // The catalogue travels on the stick; its versions are recorded relative to it.
    ReleaseConnection();
    dbPath = at("usb/Catalogue/cat.klv");
    QDir().mkpath(at("usb/Catalogue"));
    dbclass().createDB(dbPath);
    ASSERT_TRUE(OpenKlvDatabase(dbPath));
    ASSERT_EQ(dbstate().CurrentDbPath, dbPath);
    // The new catalogue has no documents yet, so the expected contents are emptied and document 1
    // is added again to keep the two in step.
    contents.clear();
    addDocument(1, "Plan.doc", "docs/Work/Plan.doc", Text("the plan"));
    QDir().mkpath(at("usb/Versions"));
    for (const QString& operation : {QString("Archive"), QString("Migrate")}) {
        SCOPED_TRACE(operation.toStdString());
        ArchMigItem item = job(1, "usb/Versions");
        // A leading slash or a scheme would tie the version to one mount point. The path read back
        // from the row must nevertheless be absolute and below the chosen folder.
        EXPECT_FALSE(item.Destination.startsWith("/") || item.Destination.contains("://"))
            << item.Destination.toStdString();
        ASSERT_EQ(run(item, options(operation, true)), 1);
        const Version v = versions(1).last();
        EXPECT_TRUE(v.path.startsWith(at("usb/Versions/"))) << v.path.toStdString();
        EXPECT_EQ(plainOf(v.path), contents[1]);
    }
    expectNothingLost();
}

// Level n keeps n folders in front of the file name: level 0 is Plan.doc, level 1 is
// Work/Plan.doc. Four runs share one medium, each starting from the files the previous ones left,
// so their order matters.
TEST_F(Archive, TheSubFolderSearchTakesTheFirstFreeLevel) {
    ArchMigJob toDir = options("Archive");
    toDir.archiveToDir = true;
    // Level 0 free: the file name alone, below the chosen folder.
    ArchMigItem first = job(1);
    ASSERT_EQ(run(first, toDir), 1);
    EXPECT_EQ(files("usb"), QStringList{"Plan.doc"});
    // Taken by a version on this medium: asked, and OK tries the next level.
    prompt.answer(MsgResult::OK);
    ArchMigItem second = job(1);
    ASSERT_EQ(run(second, toDir), 1);
    EXPECT_TRUE(prompt.messageTexts().value(0).startsWith("Current Mounted Volume has an archived version."));
    // The extra parentheses are needed because the preprocessor does not treat braces as grouping
    // and would split the macro's arguments at the comma.
    EXPECT_EQ(files("usb"), (QStringList{"Plan.doc", "Work/Plan.doc"}));
    // Every level taken: the search is exhausted and nothing is written.
    prompt.clear();
    // Two answers are queued because levels 0 and 1 are both taken by now.
    prompt.answer(MsgResult::OK).answer(MsgResult::OK);
    ArchMigItem third = job(1);
    EXPECT_EQ(run(third, toDir), 0);
    ASSERT_FALSE(prompt.messageTexts().isEmpty());
    EXPECT_TRUE(prompt.messageTexts().last().startsWith("Search of all sub-directories axhausted"));
    EXPECT_EQ(versions(1).size(), 2);
    // Cancel at the question leaves everything as it was.
    prompt.clear();
    prompt.cancel();
    ArchMigItem fourth = job(1);
    EXPECT_EQ(run(fourth, toDir), 0);
    EXPECT_EQ(files("usb"), (QStringList{"Plan.doc", "Work/Plan.doc"}));
    expectNothingLost();
}

TEST_F(Archive, VersionCopiesTakeTheDocumentsModeAndNoTemporaryIsLeftBehind) {
    const archivetest::PinnedUmask mask(022);
    // Mode 0640 differs both from the 0600 used while writing and from the 0644 that a plain new
    // file would get under umask 022, so it can be seen on the copy only if it was taken from the
    // document.
    ASSERT_EQ(::chmod(QFile::encodeName(at("docs/Work/Plan.doc")).constData(), 0640), 0);
    struct Case {
        QString operation;
        bool compress;
        bool encrypt;
    };
    int round = 0;
    for (const Case& c :
         {Case{"Migrate", false, false}, Case{"Migrate", true, false}, Case{"Archive", false, false},
          Case{"Archive", true, false}, Case{"Archive", false, true}, Case{"Archive", true, true}}) {
        SCOPED_TRACE(c.operation.toStdString() + (c.compress ? " compressed" : "") +
                     (c.encrypt ? " encrypted" : ""));
        runKey = c.encrypt ? kKey : QString();
        // A medium of its own each time: a medium holds one archived version of a document.
        const QString folder = QString("m%1").arg(++round);
        mount(folder, DriveType::Fixed, folder.toUpper());
        ArchMigItem item = job(1, folder, folder.toUpper(), "Shelf", "Fixed");
        ArchMigJob o = options(c.operation, c.compress);
        // While it is written and checked the copy is the user's alone, layered or not.
        QList<int> whileWritten;
        o.onStep = [&](ArchiveStep s) {
            if (s != ArchiveStep::CopyChunk && s != ArchiveStep::Copied) return;
            // The temporaries begin with a dot, so the iterator needs the Hidden flag to list
            // them, and it searches subfolders because an archived copy is written below Work.
            QDirIterator it(at(folder), {".klv-*"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) whileWritten << archivetest::ModeOf(it.next());
        };
        ASSERT_EQ(run(item, o), 1);
        // With no temporary seen, the loop over the modes would pass without checking anything.
        EXPECT_FALSE(whileWritten.isEmpty());
        for (int mode : whileWritten) EXPECT_EQ(mode, 0600);
        const QList<Version> all = versions(1);
        ASSERT_FALSE(all.isEmpty());
        const QString copy = FindStoredFile(all.last().path);
        ASSERT_FALSE(copy.isEmpty());
        EXPECT_EQ(archivetest::ModeOf(copy), 0640) << copy.toStdString();
        for (const QString& f : files(folder)) EXPECT_FALSE(f.contains(".klv-")) << f.toStdString();
        prompt.clear();
    }
}

// Fills the name space nearly full so that a generator which did not look at the medium would
// almost surely hit a taken name.
TEST_F(Archive, AMigratedCopysGeneratedNameIsNeverOneAlreadyOnTheMedium) {
    // Every name the generator can make for "Plan.doc" but a few is taken on the medium.
    const QString prefix = "Pnc";
    QSet<QString> free;
    for (int n = 1; n < 0x10000; ++n) {
        const QString name = prefix + QString::number(n, 16).toUpper();
        // Leaves eight names free out of 65535: n is 7, 8199 and so on up to 57351, giving Pnc7,
        // Pnc2007 and finally PncE007.
        if (n % 8192 == 7) {
            free << name;
            continue;
        }
        // O_EXCL makes the call fail on an existing file, so each descriptor proves a newly
        // created, empty one. It is closed at once, as tens of thousands of open files would
        // exceed the usual process limit.
        const int fd =
            ::open(QFile::encodeName(at("usb/" + name)).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0) << name.toStdString();
        ::close(fd);
    }
    ArchMigItem item = job(1);
    ASSERT_EQ(run(item, options("Migrate")), 1);
    ASSERT_EQ(versions(1).size(), 1);
    EXPECT_TRUE(free.contains(versions(1)[0].uniqueName)) << versions(1)[0].uniqueName.toStdString();
    EXPECT_EQ(plainOf(versions(1)[0].path), contents[1]);
    // The files that were there are as they were: empty.
    qint64 bytes = 0;
    for (QDirIterator it(at("usb"), QDir::Files); it.hasNext();) {
        const QString f = it.next();
        // Skips the new copy and klv.lbl, which may have content. The rest were created empty, so
        // a sum above zero would mean that one of them had been written to.
        if (QFileInfo(f).fileName() != versions(1)[0].uniqueName && QFileInfo(f).fileName() != "klv.lbl")
            bytes += QFileInfo(f).size();
    }
    EXPECT_EQ(bytes, 0);
}
