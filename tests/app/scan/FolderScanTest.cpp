/*
 * Tests the search of a folder for files that no catalogue row holds and for files whose time
 * differs from the one a row records, then the list that shows the finds and the renaming of a
 * listed file. Most tests write real files and register rows, run CollectCandidateFiles through
 * scan(), and compare relative paths. What a volume is, such as a FAT stick or a share, comes from
 * a fake, so the files themselves stay in the test's own folder. Tests of the list and of rename
 * call ScanListModel and RenameListedFile directly.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <functional>
#include <utility>

#include "ScanFixture.h"
#include "app/database/QueryStrings.h"
#include "app/database/settings/LocaleObj.h"
#include "app/scan/FileTimes.h"
#include "app/scan/FolderScan.h"
#include "app/scan/ScanListModel.h"
#include "app/scan/ScanRows.h"
#include "app/scan/WatchedFolders.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/clock/Clock.h"
#include "platform/dao/Recordset.h"
#include "platform/fso/Fso.h"
#include "support/DiskCalls.h"
#include "support/PinnedLocale.h"
#include "support/ToolTipText.h"

using namespace klv;

namespace {

class FolderScanTest : public scantest::ScanFixture {
protected:
    // Gives the finds as paths relative to the test folder, with "#" and the row's ID added when a
    // row stands behind the file: docs/a.txt of row 1 becomes "docs/a.txt#1", a new file stays
    // "docs/new.doc".
    QStringList scan(const QString& folder, ScanMode mode, bool subFolders = false) {
        QList<ScanCandidate> out;
        // No pace is passed, so nothing can stop the scan early and it must report that it was
        // whole.
        EXPECT_TRUE(CollectCandidateFiles(db, dbPath, ScanRequest{folder, mode, subFolders}, out));
        QStringList paths;
        for (const ScanCandidate& c : out) {
            EXPECT_EQ(c.Name(), QFileInfo(c.Path).fileName());
            // The extra 1 drops the slash after the test folder, so each candidate has to lie
            // below that folder for the result to make sense.
            paths.append(c.Path.mid(dir.path().size() + 1) +
                         (c.ObjectID ? "#" + QString::number(c.ObjectID) : ""));
        }
        // Sorted so that expectations do not depend on the order of the walk. A test of that order
        // has to call CollectCandidateFiles itself.
        paths.sort();
        return paths;
    }
};

TEST_F(FolderScanTest, NewFilesAreThoseNoRowHoldsWithOrWithoutSubFolders) {
    registerFile(1, stored(writeFile("docs/known.txt")));
    // Uses at(), not writeFile(), so no plain packed.pdf exists. The walk meets packed.pdf.klc and
    // must look it up without its suffix to find this row.
    registerFile(2, stored(at("docs/sub/packed.pdf")));  // on disk only compressed
    registerFile(3, at("docs/raw.txt"));                 // recorded as found, not in its stored form
    writeFile("docs/raw.txt");
    writeFile("docs/new.doc");
    // Begins with a known name in other letters. Only a whole name counts as known, so this one is
    // new.
    writeFile("docs/KNOWN.TXT.bak");
    writeFile("docs/.hidden");
    // The label file a registration wrote at a medium's root, in any letters, is no new file.
    writeFile("docs/klv.lbl");
    writeFile("docs/sub/deep/KLV.LBL");
    writeFile("docs/sub/packed.pdf.klc");
    writeFile("docs/sub/deep/c.txt");
    // The sibling's name begins with "docs", so a scan that compared bare path beginnings would
    // take this file in.
    writeFile("docs2/elsewhere.txt");

    // No row holds .hidden either, yet it is not expected: hidden files are left out of the new
    // ones.
    EXPECT_EQ(scan(at("docs"), ScanMode::NewFiles), QStringList({"docs/KNOWN.TXT.bak", "docs/new.doc"}));
    EXPECT_EQ(scan(at("docs"), ScanMode::NewFiles, true),
              QStringList({"docs/KNOWN.TXT.bak", "docs/new.doc", "docs/sub/deep/c.txt"}));
}

// A link to a file is listed under the link's own name, while a link to a folder, a link to
// nothing and a pipe give no entry. Without the rule for folders, far.txt would appear under
// t/linkedfolder.
TEST_F(FolderScanTest, TheListingTypesDecideWhatIsAFileAndLinkedFoldersAreNotFollowed) {
    writeFile("t/plain.txt");
    writeFile("t/sub/inner.txt");
    writeFile("elsewhere/target.txt");
    writeFile("elsewhere/folder/far.txt");
    ASSERT_TRUE(QFile::link(at("elsewhere/target.txt"), at("t/link.txt")));
    ASSERT_TRUE(QFile::link(at("elsewhere/folder"), at("t/linkedfolder")));
    ASSERT_TRUE(QFile::link(at("t"), at("t/sub/up")));  // a loop, were links followed
    ASSERT_TRUE(QFile::link(at("elsewhere/missing.txt"), at("t/dangling.txt")));
    // A pipe is neither file nor folder. Opening one for reading waits for a writer, so it has to
    // be told apart by its type and not by trying to read it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("t/pipe")).constData(), 0600), 0);
    // A name the file system's encoding does not give back would be listed as a file that is not
    // there; so would a folder of such a name, with what lies in it.
    const QByteArray raw = QFile::encodeName(at("t/")) + "bad\xff";
    // The byte 0xff occurs in no valid UTF-8 text, so the name is handed to the system as raw
    // bytes. QFile would take a QString, which cannot carry it.
    const int made = ::open((raw + ".txt").constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(made, 0);
    ::close(made);
    ASSERT_EQ(::mkdir(raw.constData(), 0700), 0);
    EXPECT_EQ(scan(at("t"), ScanMode::NewFiles, true),
              QStringList({"t/link.txt", "t/plain.txt", "t/sub/inner.txt"}));
    ::unlink((raw + ".txt").constData());
    ::rmdir(raw.constData());
}

TEST(KnownFilePaths, AFileIsKnownByItsWholePathWithoutRegardToCase) {
    KnownFilePaths known;
    for (const char* p :
         {"file://h/Docs/B.txt", "rel.txt", "/root.txt", "sub/rel.txt", "file://h/Docs/b.TXT"})
        known.insert(p);
    // Five paths go in and four remain, because Docs/B.txt and Docs/b.TXT differ only in case and
    // count as one.
    EXPECT_EQ(known.size(), 4);
    // The near misses matter here: a folder of a known file is not itself known, with or without
    // its slash, a name alone does not match in another folder, and "rel.txt" and "/rel.txt" are
    // different paths.
    const struct {
        const char* path;
        bool known;
    } cases[] = {{"file://h/docs/b.txt", true}, {"FILE://H/DOCS/B.TXT", true}, {"file://h/Docs", false},
                 {"file://h/Docs/", false},     {"file://h/b.txt", false},     {"rel.txt", true},
                 {"/rel.txt", false},           {"root.txt", false},           {"/root.txt", true},
                 {"sub/REL.txt", true},         {"other/rel.txt", false}};
    for (const auto& c : cases) EXPECT_EQ(known.contains(c.path), c.known) << c.path;
    // The folder is given with its closing slash and compared without regard to case. Its names
    // are looked up in small letters, though they were inserted as B.txt and b.TXT. A folder with
    // no known file gives null, so callers must check before use.
    ASSERT_TRUE(known.namesIn("FILE://h/docs/"));
    EXPECT_TRUE(known.namesIn("file://h/Docs/")->contains("b.txt"));
    EXPECT_EQ(known.namesIn("file://h/nothing/"), nullptr);
}

TEST_F(FolderScanTest, SubFoldersComeBeforeTheFolderOwnFiles) {
    writeFile("docs/z.txt");
    writeFile("docs/a/b.txt");
    QList<ScanCandidate> out;
    // Called directly because scan() would sort the result and hide the order being tested.
    ASSERT_TRUE(CollectCandidateFiles(db, dbPath, ScanRequest{at("docs"), ScanMode::NewFiles, true}, out));
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0].Name(), "b.txt");
    EXPECT_EQ(out[1].Name(), "z.txt");
}

// Files written without a time get the present one and so differ from the recorded past time. Left
// out are docs2, whose name only begins alike, same.txt with an equal time, gone.txt, which is not
// on disk, and the row without a time.
TEST_F(FolderScanTest, ModifiedTakesTheFolderTreeButNeverASiblingThatExtendsItsName) {
    const QDateTime old = scantest::Past();
    registerFile(1, stored(writeFile("docs/a.txt")), old);
    registerFile(2, stored(writeFile("docs/sub/b.txt")), old);
    registerFile(3, stored(writeFile("docs2/c.txt")), old);
    registerFile(4, stored(writeFile("docs/same.txt", old)), old);
    registerFile(5, stored(at("docs/gone.txt")), old);
    registerFile(6, stored(writeFile("docs/undated.txt")));  // no time recorded: never modified
    // subFolders is false here, yet docs/sub/b.txt is expected: looking for modified files takes
    // in the whole tree below the folder even so.
    EXPECT_EQ(scan(at("docs"), ScanMode::Modified), QStringList({"docs/a.txt#1", "docs/sub/b.txt#2"}));
    EXPECT_EQ(scan(at("docs") + "/", ScanMode::Modified), QStringList({"docs/a.txt#1", "docs/sub/b.txt#2"}));
}

TEST_F(FolderScanTest, ModifiedTellsFoldersApartByLetterCaseOnlyWhereTheFileSystemDoes) {
    const QDateTime old = scantest::Past();
    QDir().mkpath(at("fat"));
    // Only the reported file system changes. The folder stays on the test's own disk, which does
    // tell Docs from docs, so the comparison must go by the volume's type.
    fake.add(at("fat"), DriveType::Removable, "STICK").fsType = "vfat";
    registerFile(1, stored(writeFile("Docs/a.txt")), old);
    registerFile(2, stored(writeFile("docs/b.txt")), old);
    registerFile(3, stored(writeFile("fat/Docs/c.txt")), old);
    const struct {
        const char* folder;
        QStringList found;
    } cases[] = {
        {"Docs", {"Docs/a.txt#1"}},  // ext4: "docs" is another folder
        {"docs", {"docs/b.txt#2"}},  //
        {"fat/Docs", {"fat/Docs/c.txt#3"}},
        {"fat/DOCS", {"fat/Docs/c.txt#3"}},  // FAT: the same folder, as the medium names it
    };
    for (const auto& c : cases) EXPECT_EQ(scan(at(c.folder), ScanMode::Modified), c.found) << c.folder;
}

TEST_F(FolderScanTest, WildcardsAndQuotesInTheFolderNameMatchOnlyThemselves) {
    const QDateTime old = scantest::Past();
    int id = 0;
    // In a Like pattern [x], *, # and ? have meanings of their own, and in SQL a single quote ends
    // a text. The other folders have names close to the first, so a pattern that is not escaped
    // could miss row 1 or bring in a neighbour.
    for (const QString& folder : QStringList{"it's [x]*#?", "it's [x]*#?more", "it's [x]a#b", "it's_x"}) {
        registerFile(++id, stored(writeFile(folder + "/f.txt")), old);
    }
    EXPECT_EQ(scan(at("it's [x]*#?"), ScanMode::Modified), QStringList({"it's [x]*#?/f.txt#1"}));
    writeFile("it's [x]*#?/new \"q\".txt");
    // f.txt in the same folder has a row and is not listed again, so the quote and the wildcards
    // do not spoil the lookup of known files either.
    EXPECT_EQ(scan(at("it's [x]*#?"), ScanMode::NewFiles), QStringList({"it's [x]*#?/new \"q\".txt"}));
}

TEST_F(FolderScanTest, ALayeredFileIsComparedThroughItsStoredFormAndListedUnderIt) {
    const QDateTime old = scantest::Past();
    writeFile("docs/kept.doc.klc", old);
    // The time compared is that of the layered file on disk. Here it is 600 seconds past the
    // recorded one, so row 2 is modified, while kept.doc.klc has the recorded time and is not. The
    // rows hold the plain names, but the result names the file as it lies on disk.
    writeFile("docs/changed.doc.klc.kle", old.addSecs(600));
    registerFile(1, stored(at("docs/kept.doc")), old);
    registerFile(2, stored(at("docs/changed.doc")), old);
    EXPECT_EQ(scan(at("docs"), ScanMode::Modified), QStringList({"docs/changed.doc.klc.kle#2"}));
}

// FAT keeps modification times in steps of two seconds and in local time, so a change to or from
// summer time can move every time on the medium by an hour without any file having changed.
TEST_F(FolderScanTest, FatTimesAllowTwoSecondsAndAWholeHourShift) {
    const QDateTime old = scantest::Past();
    QDir().mkpath(at("fat"));
    fake.add(at("fat"), DriveType::Removable, "STICK").fsType = "vfat";
    struct Case {
        const char* name;
        int offset;
        bool onFat;
        bool modified;
    };
    // On FAT an offset passes when it is within 2 seconds of zero or of one hour either way: -3601
    // is 1 second off the hour and passes, 3603 is 3 off and counts as modified, and so does 7200,
    // as only one hour is allowed. Elsewhere 2 seconds still pass, but a whole hour does not.
    const Case cases[] = {
        {"a", 2, true, false},     {"b", -2, true, false},  {"c", 3, true, true},    {"d", 3600, true, false},
        {"e", -3601, true, false}, {"f", 3603, true, true}, {"g", 7200, true, true}, {"h", 2, false, false},
        {"i", 3600, false, true},  {"j", 0, false, false},
    };
    int id = 0;
    QStringList expected;
    for (const Case& c : cases) {
        const QString rel = QString(c.onFat ? "fat/" : "docs/") + c.name + ".txt";
        registerFile(++id, stored(writeFile(rel, old.addSecs(c.offset))), old);
        if (c.modified) expected.append(rel + "#" + QString::number(id));
        // The rule is checked on its own as well as through the scan below, so a failure shows
        // whether the comparison or the choice of the volume's rule is at fault.
        EXPECT_EQ(!SameFileTime(old, old.addSecs(c.offset), c.onFat), c.modified) << c.name;
    }
    QStringList found = scan(at("fat"), ScanMode::Modified) + scan(at("docs"), ScanMode::Modified);
    found.sort();
    expected.sort();
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(HasFatTimes(at("fat/a.txt")));
    EXPECT_FALSE(HasFatTimes(at("docs/a.txt")));
}

TEST_F(FolderScanTest, StoredFormOfAFileInAFolderIsTheOneMakeStoredPathGives) {
    fake.add(dir.path(), DriveType::Removable, "CATDISK");  // the catalogue's own medium
    QDir().mkpath(at("share"));
    fake.addShare(at("share"), "smb", "srv", "/Docs");
    // Covers the root of a medium and of a share as well as a folder below each, since joining a
    // name to a root is where a slash is easily lost or doubled. If the two forms differed,
    // registered files would be taken for new ones.
    for (const QString& folder : QStringList{dir.path(), at("docs/sub"), at("share"), at("share/x")}) {
        QString f = folder;
        QString file = folder + "/n.txt";
        EXPECT_EQ(StoredPathInFolder(MakeStoredPath(dbPath, f, false), "n.txt"),
                  MakeStoredPath(dbPath, file, false))
            << folder.toStdString();
    }
}

TEST_F(FolderScanTest, ARemovableMediumRootScanTakesOnlyItsRelativeRows) {
    fake.add(dir.path(), DriveType::Removable, "CATDISK");
    const QDateTime old = scantest::Past();
    writeFile("docs/a.txt");
    registerFile(1, "docs/a.txt", old);
    // This file was changed too and lies on the same medium, so only the form of its recorded path
    // keeps it out of the result.
    registerFile(2, stored(writeFile("other.txt")), old);  // not relative: another form
    EXPECT_EQ(scan(dir.path(), ScanMode::Modified), QStringList({"docs/a.txt#1"}));
}

// The walk goes on off the window's thread while the pace is asked on it: on a disk slow enough
// that the walk is still under way, a pace that says stop ends it with what was found so far.
TEST_F(FolderScanTest, AStoppedPaceEndsTheScan) {
    // Spreads 600 files over 100 folders, six in each: d0 gets f0, f100 and so on up to f500.
    for (int i = 0; i < 600; ++i) writeFile(QString("big/d%1/f%2.txt").arg(i % 100).arg(i));
    klvtest::DiskCalls disk(at("big"));
    disk.slow(5);
    QList<ScanCandidate> out;
    int calls = 0;
    // The pace answers true the first time and false the second, which asks the scan to stop. The
    // return value then says that the list is not whole, and the list keeps what was found.
    const bool whole = CollectCandidateFiles(db, dbPath, ScanRequest{at("big"), ScanMode::NewFiles, true},
                                             out, [&](qint64) { return ++calls < 2; });
    EXPECT_FALSE(whole);
    EXPECT_LT(out.size(), 600);
    disk.slow(0);
    // Drops the partial list, so the 600 counted below come from the second scan alone.
    out.clear();
    EXPECT_TRUE(CollectCandidateFiles(db, dbPath, ScanRequest{at("big"), ScanMode::NewFiles, true}, out,
                                      [](qint64) { return true; }));
    EXPECT_EQ(out.size(), 600);
}

TEST_F(FolderScanTest, AScanRecordsItsFolderOnceAndMovesLastScannedOn) {
    ScopedClock first(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    RecordScannedFolder(db, "/data/Docs");
    // Moves the clock on between two scans of the same folder, so that the time of registering and
    // the time of the last scan can be told apart.
    Clock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    RecordScannedFolder(db, "/data/Docs");
    RecordScannedFolder(db, "/data/docs");  // another folder here
    // Three calls leave two rows: the repeated path updates its row, and the path in other letters
    // gets one of its own.
    EXPECT_EQ(WatchedFolders(db), QStringList({"/data/Docs", "/data/docs"}));
    const auto rs = OpenQuery(db, "select * from ScanDirs order by ObjectID");
    ASSERT_FALSE(rs->IsEOF());
    EXPECT_EQ(rs->Field("ObjectID").toInt(), 1);
    EXPECT_EQ(rs->Field("RegisteredOn").toDateTime(), QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    EXPECT_EQ(rs->Field("LastScanned").toDateTime(), QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    EXPECT_EQ(rs->Field("VolName").toString(), " ");
    rs->MoveNext();
    EXPECT_EQ(rs->Field("ObjectID").toInt(), 2);
    EXPECT_EQ(rs->Field("FilePath").toString(), "/data/docs");
}

TEST_F(FolderScanTest, ListingPassesOverExcludedTypesAndTheListReadsDatesWhenShown) {
    klvtest::PinnedLocale locale;
    const QDate day(2026, 2, 3);
    const auto noon = [](const QDate& d) { return QDateTime(d, QTime(12, 0)); };
    writeFile("l/e.pdf.klc", noon(day.addDays(2)));  // listed under its plain name, on disk compressed
    // Each candidate is a path, a row ID and a time. Only d.txt comes with a time already read;
    // the others leave it empty and their dates have to be read from disk later.
    const QList<ScanCandidate> candidates{{writeFile("l/a.doc"), 0, {}},
                                          {writeFile("l/b.DOC"), 0, {}},
                                          {writeFile("l/c", noon(day.addDays(5))), 0, {}},
                                          {writeFile("l/d.txt"), 4, day.addDays(1)},
                                          {at("l/gone.txt"), 0, {}},
                                          {at("l/e.pdf"), 0, {}}};
    // "DOC" takes out both a.doc and b.DOC, so types are compared without regard to case. The
    // empty entry takes out nothing: c has no extension and stays.
    const QList<ScanRow> rows = ListCandidates(candidates, {"DOC", ""});
    QStringList names;
    for (const ScanRow& r : rows) names.append(r.Name());
    EXPECT_EQ(names, QStringList({"c", "d.txt", "gone.txt", "e.pdf"}));
    EXPECT_EQ(ListCandidates(candidates, {}).size(), 6);

    ScanListModel model;
    model.showScan(rows);
    // Read when the row is first shown, not when the list was filled.
    QFile c(at("l/c"));
    ASSERT_TRUE(c.open(QIODevice::ReadWrite));
    // The file's date goes from five days after the chosen day to the day itself once the list is
    // filled. A date read while filling would show the later one.
    ASSERT_TRUE(c.setFileTime(noon(day), QFileDevice::FileModificationTime));
    c.close();
    // A row shown asks for its date, which is read right after, off the window's thread.
    const auto date = [&](int r) {
        // The first call finds no date and asks for it, the event loop then lets the answer
        // arrive, and the second call returns it. Without processEvents() the cell would still be
        // empty.
        model.data(model.index(r, 2));
        QCoreApplication::processEvents();
        return model.data(model.index(r, 2)).toString();
    };
    // Must come before date(0), since this checks the very first look at the cell, when the date
    // has not been read.
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), "") << "never read while the view paints";
    EXPECT_EQ(date(0), FormatShortDate(day));
    // d.txt was written just now, so this date can come only from the time handed over with the
    // candidate and not from the disk.
    EXPECT_EQ(date(1), FormatShortDate(day.addDays(1)));  // as the scan read it
    EXPECT_EQ(date(2), "");                               // gone
    // Only e.pdf.klc exists, so the date is read from the layered file while the row keeps its
    // plain path. No data() call has asked for this row's date before.
    EXPECT_EQ(model.row(3).third, FormatShortDate(day.addDays(2)));
    EXPECT_EQ(model.row(3).path, at("l/e.pdf"));

    // A sort by the date column reads every row's date.
    ScanListModel unseen;
    unseen.showScan(rows);
    // Uses a model whose cells nobody has looked at, so the sort cannot rely on dates read
    // earlier. The missing file has no date and comes first, before c, d.txt and e.pdf on three
    // days in a row.
    unseen.sort(2, Qt::AscendingOrder);
    QStringList sorted;
    for (int r = 0; r < unseen.rowCount(); ++r) sorted.append(unseen.nameAt(r));
    EXPECT_EQ(sorted, QStringList({"gone.txt", "c", "d.txt", "e.pdf"}));
}

TEST_F(FolderScanTest, RenameKeepsTheFileInItsFolderAndNeverReplacesAnother) {
    const QString file = writeFile("r/sub/a.txt");
    writeFile("r/sub/taken.txt");
    // A link to nothing holds its name: writing through it would put the file outside the folder.
    ASSERT_TRUE(QFile::link(at("r/outside.txt"), at("r/sub/link.txt")));
    struct Case {
        QString name;
        RenameRefusal refusal;
    };
    // Names that could lead out of the folder or cannot be written as typed are refused as bad,
    // and names already held as taken. The long one passes both checks and fails only in the
    // system, as common file systems allow 255 bytes for a name.
    const Case refused[] = {
        {"", RenameRefusal::BadName},
        {".", RenameRefusal::BadName},
        {"..", RenameRefusal::BadName},
        {"../x.txt", RenameRefusal::BadName},
        {"x\\y.txt", RenameRefusal::BadName},
        {"/tmp/x.txt", RenameRefusal::BadName},
        // The file system would be given U+FFFD for it, not the name typed.
        {QStringLiteral("a") + QChar(0xD800) + QStringLiteral(".txt"), RenameRefusal::BadName},
        {"taken.txt", RenameRefusal::TargetExists},
        {"link.txt", RenameRefusal::TargetExists},
        // The system refuses a name this long: reported, and nothing copied.
        {QString(300, QLatin1Char('n')), RenameRefusal::Failed}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name.toStdString());
        const RenameResult r = RenameListedFile(file, c.name);
        EXPECT_EQ(r.refusal, c.refusal);
        // After a refusal newPath is the old path, so a caller can take it over without looking at
        // the outcome first.
        EXPECT_EQ(r.newPath, file);
        EXPECT_EQ(readAll(file), "content");
        // Only a refusal by the system carries an error text. The other refusals are told by their
        // code alone, and RenameFailureText stays empty for them.
        EXPECT_EQ(r.error.isEmpty(), c.refusal != RenameRefusal::Failed) << r.error.toStdString();
        EXPECT_EQ(RenameFailureText(r, file).isEmpty(), c.refusal != RenameRefusal::Failed);
    }
    EXPECT_EQ(readAll(at("r/sub/taken.txt")), "content");
    EXPECT_FALSE(QFileInfo::exists(at("r/outside.txt")));
    EXPECT_TRUE(QFileInfo(at("r/sub/link.txt")).isSymLink());
    // QDir::System is needed for the link to nothing to be listed. The full listing also shows
    // that no half-made copy was left by the failed rename.
    EXPECT_EQ(QDir(at("r/sub")).entryList(QDir::Files | QDir::System, QDir::Name),
              QStringList({"a.txt", "link.txt", "taken.txt"}));
    const RenameResult ok = RenameListedFile(file, "b 'q'.txt");
    EXPECT_EQ(ok.refusal, RenameRefusal::None);
    EXPECT_EQ(ok.newPath, at("r/sub/b 'q'.txt"));
    EXPECT_EQ(readAll(ok.newPath), "content");
    EXPECT_FALSE(QFile::exists(file));
}

// The attributes a rename reads of its file just before it renames it: the moment another
// program may act between the rename's look at the new name and the rename itself.
class ActingAttributes : public FakeFileAttributes {
public:
    // Runs at the next read of attributes, once only; a test sets it again for each case.
    std::function<void()> whileRenaming;
    int get(const QString& path) override {
        // The hook is emptied before it is called, so a read of attributes from inside it, or a
        // later one in the same rename, does not run it again.
        if (whileRenaming) std::exchange(whileRenaming, {})();
        return FakeFileAttributes::get(path);
    }
};

// The name chosen is looked at once, when the user gives it; whatever comes or goes under it
// afterwards, the rename never replaces an entry and answers for the name as it was seen.
TEST_F(FolderScanTest, ANameThatChangesWhileTheRenameRunsIsNeverReplaced) {
    const QString file = writeFile("r/sub/a.txt");
    ActingAttributes acting;
    // The replaced object is kept because acting lives only as long as this test. It has to be put
    // back before the end, or later code would use an object that is gone.
    FileAttributes* previous = fso::installAttributes(&acting);
    struct Case {
        const char* what;
        bool takenFirst;
        RenameRefusal refusal;
        QByteArray left;  // what b.txt holds afterwards
    };
    // In the first case b.txt is free when looked at and appears just before the rename, which
    // must then leave it alone. In the second it is taken from the start, and the rename is
    // refused for that.
    const Case cases[] = {
        {"a file another program writes under the name meanwhile", false, RenameRefusal::TargetExists,
         "theirs"},
        {"a name taken when given and freed meanwhile", true, RenameRefusal::TargetExists, "content"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString target = at("r/sub/b.txt");
        if (c.takenFirst) writeFile("r/sub/b.txt");
        acting.whileRenaming = [&] {
            if (c.takenFirst) {
                QFile::remove(target);
            } else {
                QFile theirs(target);
                // NewOnly fails if the file exists, so this also proves that the rename had not
                // yet made b.txt when the hook ran. A failed ASSERT here leaves only the lambda,
                // not the test.
                ASSERT_TRUE(theirs.open(QIODevice::NewOnly));
                theirs.write("theirs");
            }
        };
        const RenameResult r = RenameListedFile(file, "b.txt");
        EXPECT_EQ(r.refusal, c.refusal);
        EXPECT_EQ(r.newPath, file);
        EXPECT_EQ(readAll(file), "content") << "the file keeps its name";
        // A missing file counts as empty. That "content" is expected in the second case means
        // b.txt is still there: the refusal came before the attributes were read, so the hook that
        // removes it did not run.
        EXPECT_EQ(QFile::exists(target) ? readAll(target) : QByteArray(), c.left);
        QFile::remove(target);
        // Clears a hook that the refused rename left unused, since it refers to variables of this
        // turn of the loop.
        acting.whileRenaming = {};
    }
    fso::installAttributes(previous);
}

TEST_F(FolderScanTest, TheFoldersTipShowsItsPathAsItIs) {
    ScanListModel model;
    // Qt shows a tool tip that looks like markup as rich text. The tag, the two spaces and the
    // "&amp;" would each come out changed if the path were not escaped first.
    const QString path = "/x/<img src=/dev/zero>/a  &amp; b.txt";
    model.showScan({ScanRow{path, 0, {}}});
    const QModelIndex folder = model.index(0, 1);
    EXPECT_EQ(folder.data().toString(), path);
    EXPECT_EQ(klvtest::ToolTipText(folder.data(Qt::ToolTipRole).toString()), path);
    EXPECT_FALSE(model.index(0, 0).data(Qt::ToolTipRole).isValid());
}

TEST_F(FolderScanTest, ExcludeRemovesEveryRowOfTheTypesInOneStepAndSortFlips) {
    ScanListModel model;
    QList<ScanRow> rows;
    for (const char* n : {"b.doc", "a.DOC", "c.txt", "d"}) rows.append(ScanRow{"/x/" + QString(n), 0, {}});
    model.showScan(rows);
    int resets = 0;
    // Connected after showScan(), so that filling the list is not counted among the resets.
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    // The key made from a.DOC also removes b.doc. Two rows go, but the view is told once, and
    // c.txt and d remain.
    model.removeTypes({ExcludedTypeKey("a.DOC")});
    EXPECT_EQ(resets, 1);
    ASSERT_EQ(model.rowCount(), 2);
    // Sorts down and then up over the two rows left, so d comes first and then c.txt, which shows
    // that the order asked for is the one applied.
    model.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(model.row(0).name, "d");
    model.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(model.row(0).name, "c.txt");
}

}  // namespace
