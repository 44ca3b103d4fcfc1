// Bulk registration: a generated tree is collected, files registered already are left out, and
// the pending files are stored in one transaction, each medium with its own volume name and label.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "RegistrationFixture.h"
#include "app/common/Temporaries.h"
#include "app/registration/clsRegister.h"
#include "app/storage/files/FileDetails.h"

using namespace klv;
using registrationtest::RegistrationFixture;

namespace {

// Pending files are read through FilesToRegister(), not from reg, and they outlive a single call.
// A test that collects therefore starts with reg.InitRegister(), which also empties
// reg.RegisteredNames and reg.WalkErrors. Without it the lists of an earlier collection would mix
// with the new one.
class BulkRegistration : public RegistrationFixture {
protected:
    // a/tree/dN/fM.txt for N < folders, M < files, and a/tree/top.txt.
    QStringList makeTree(int folders, int files) {
        // The result holds folders * files + 1 paths with top.txt first, so makeTree(3, 4) gives
        // 13. File names repeat from folder to folder, f1.txt standing in d0, d1 and d2, so a
        // single file can be told apart only by its path.
        QStringList made{put("a/tree/top.txt")};
        for (int n = 0; n < folders; ++n)
            for (int m = 0; m < files; ++m) made << put(QString("a/tree/d%1/f%2.txt").arg(n).arg(m));
        return made;
    }
    // The location is a container key and ends with a backslash. The volume name and label stand
    // for what a user types, and a medium that has a label file already overrides them.
    RegisterRequest request(const QString& location = "Home\\Letters\\") {
        RegisterRequest r;
        r.dblocation = location;
        r.Keywords = "kw";
        r.Comments = "c";
        r.VolName = "VOLA";
        r.VolLabel = "Shelf A";
        return r;
    }
    // Sorted, so that comparisons do not depend on the order in which the walk met the files.
    // Equal names from different folders are kept, so the length still equals the number of
    // pending files.
    QStringList pendingNames() {
        QStringList names;
        for (const FileDetails& f : FilesToRegister()) names << f.Name;
        names.sort();
        return names;
    }

    clsRegister reg;
};

}  // namespace

TEST_F(BulkRegistration, ATreeIsRegisteredRowByRowAndASecondCollectionFindsItAllRegistered) {
    const QStringList files = makeTree(3, 4);
    // A whole-second time, far from the moment the test runs, lets ObjDate1 be compared exactly
    // and cannot be confused with the time of registration.
    const QDateTime modified(QDate(2023, 3, 4), QTime(5, 6, 7));
    for (const QString& f : files) {
        QFile touched(f);
        // setFileTime needs an open file, and ReadWrite opens it without truncating the content.
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        ASSERT_TRUE(touched.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    dbstate().CurrentLoginName = "ann";
    // One file of the tree is registered already, under its stored form.
    addObject(db, 50, "f1.txt", "Home\\", "Electronic Files",
              {{"FilePath", storedOf(path("a/tree/d2/f1.txt"))}});

    reg.InitRegister();
    reg.AddFilesInFolder(path("a/tree"), true);
    // d0 and d1 hold an f1.txt too, yet one name is reported: the match is made on the stored
    // path, not on the file name.
    EXPECT_EQ(reg.RegisteredNames, QStringList{"f1.txt"});
    EXPECT_TRUE(reg.WalkErrors.isEmpty());
    // 13 files less the registered one leaves 12 pending. Had the two other f1.txt files been
    // dropped as well, this would be 10.
    ASSERT_EQ(FilesToRegister().size(), files.size() - 1);

    // Taken after row 50 was added, so ObjectID >= first selects the rows of this pass and leaves
    // out the one registered by hand.
    const qint32 first = maxId() + 1;
    RegisterRequest r = request();
    r.addtofav = true;
    r.AsTemplate = false;
    const RegisterOutcome out = reg.RegisterFilesInDatabase(r);
    ASSERT_TRUE(out.error.isEmpty()) << out.error.toStdString();
    EXPECT_EQ(out.added.size(), files.size() - 1);
    EXPECT_TRUE(out.notStored.isEmpty());
    EXPECT_TRUE(FilesToRegister().isEmpty());
    EXPECT_EQ(out.lastContainer, "Home\\Letters\\");
    // The request is handed over as a variable and looked at again after the call: the pass must
    // leave the typed volume name in it as it was.
    EXPECT_EQ(r.VolName, "VOLA");
    EXPECT_EQ(ReadLabelFile(path("a")).value_or(""), "VOLA:Shelf A") << "the typed identity is written";

    // The tree's paths without d2/f1.txt, which has its row already. Whole stored paths are
    // compared because the names alone repeat and would hide a file stored twice in place of
    // another.
    QStringList expected;
    for (const QString& f : files)
        if (!f.endsWith("d2/f1.txt")) expected << storedOf(f);
    expected.sort();
    QStringList stored = rows(QString("ObjectID >= %1").arg(first), "FilePath");
    stored.sort();
    EXPECT_EQ(stored, expected);
    for (qint32 id : out.added) {
        SCOPED_TRACE(id);
        auto rs = db->OpenRecordset(QString("SELECT * FROM Object WHERE ObjectID = %1").arg(id));
        ASSERT_FALSE(rs->IsEOF());
        const QString name = rs->Field("ObjectName").toString();
        EXPECT_TRUE(rs->Field("FilePath").toString().endsWith("/" + name));
        // A newly registered document is its own master, so MasterID must repeat the id that the
        // row was given during the pass.
        EXPECT_EQ(rs->Field("MasterID").toInt(), id);
        EXPECT_EQ(rs->Field("ObjectType").toString(), "Electronic Files");
        EXPECT_EQ(rs->Field("ObjectContainer").toString(), "Home\\Letters\\");
        EXPECT_EQ(rs->Field("VolName").toString(), "VOLA");
        EXPECT_EQ(rs->Field("Label").toString(), "Shelf A");
        EXPECT_EQ(rs->Field("Keywords").toString(), "kw");
        EXPECT_EQ(rs->Field("Creator").toString(), "ann");
        EXPECT_EQ(rs->Field("StoreType").toString(), "Fixed");
        // The whole tree consists of .txt files, so the type name of top.txt is the expected one
        // for each row.
        EXPECT_EQ(rs->Field("Type").toString(), GetFileTypeName(files.first()));
        EXPECT_EQ(rs->Field("Status").toInt(), 1);
        EXPECT_EQ(rs->Field("Favourite").toString(), "Yes");
        EXPECT_EQ(rs->Field("Arguments").toString(), "No") << "not registered as a template";
        EXPECT_EQ(rs->Field("ObjDate1").toDateTime(), modified) << "the file's last change";
        // A date value at midnight, never text in a locale's format.
        const QDateTime on = rs->Field("RegisteredOn").toDateTime();
        EXPECT_TRUE(on.isValid());
        EXPECT_EQ(on.time(), QTime(0, 0));
    }
    ASSERT_EQ(added.size(), 1) << "one announcement for the pass";
    // The signal's first argument carries the ids in the same order as out.added, so a listener
    // can use either list.
    EXPECT_EQ(added.at(0).at(0).value<QList<qint32>>(), out.added);

    reg.InitRegister();
    reg.AddFilesInFolder(path("a/tree"), true);
    EXPECT_TRUE(FilesToRegister().isEmpty());
    // The second collection reports all 13: the 12 rows just written and the one added by hand.
    EXPECT_EQ(reg.RegisteredNames.size(), files.size());
}

TEST_F(BulkRegistration, AFileStoredRelativeToTheCatalogueIsNotOfferedAgain) {
    // The catalogue lies in a folder of a removable medium, beside the documents' folder.
    volumes.add(QFileInfo(dir.path()).absolutePath(), DriveType::Removable);
    const QString one = put("c/near/one.txt");
    put("c/near/two.txt");
    // MakeStoredPath gets a string of its own, since one is const and is still needed below as the
    // absolute path.
    QString copy = one;
    const QString relative = MakeStoredPath(file, copy, true);
    ASSERT_FALSE(relative.isEmpty());
    // These two checks guard the set-up. If the relative form were empty or equal to the usual
    // stored form, the rest would pass without testing a relative path at all.
    ASSERT_NE(relative, storedOf(one));
    addObject(db, 50, "one.txt", "Home\\", "Electronic Files", {{"FilePath", relative}});

    // Found by a folder's walk and when named alone.
    reg.InitRegister();
    reg.AddFilesInFolder(path("c/near"), false);
    EXPECT_EQ(reg.RegisteredNames, QStringList{"one.txt"});
    EXPECT_EQ(pendingNames(), QStringList{"two.txt"});
    reg.InitRegister();
    // False means that the file was not taken into the pending list. The reason shows in
    // RegisteredNames, as it does for a folder's walk.
    EXPECT_FALSE(reg.AddFileNameToRegister(one));
    EXPECT_EQ(reg.RegisteredNames, QStringList{"one.txt"});
    EXPECT_TRUE(FilesToRegister().isEmpty());
}

TEST_F(BulkRegistration, AFailingInsertWritesNothingAndLeavesEveryFilePending) {
    makeTree(2, 3);
    reg.InitRegister();
    reg.AddFilesInFolder(path("a/tree"), true);
    // The tree has 2 * 3 + 1 = 7 files, and f2.txt occurs in both folders, so two of the seven
    // inserts are set to be refused.
    const QStringList before = pendingNames();
    refuseInserts("f2.txt");
    // The condition matches any row, so the count covers the whole Object table. Rows inserted
    // before the refused one must have been rolled back for it to be unchanged.
    const int rowsBefore = count("1 = 1");
    RegisterRequest r = request();
    const RegisterOutcome out = reg.RegisterFilesInDatabase(r);
    EXPECT_FALSE(out.error.isEmpty());
    EXPECT_TRUE(out.added.isEmpty());
    EXPECT_EQ(count("1 = 1"), rowsBefore);
    // The pending list may be shortened only once the transaction has succeeded. Otherwise a user
    // could not repeat the pass after removing the cause.
    EXPECT_EQ(pendingNames(), before);
    EXPECT_TRUE(added.isEmpty());
}

// Three media meet in one pass: a takes the typed identity, b has a label file that says
// VOLB:Shelf B, and c is added here as a fixed drive without a label file.
TEST_F(BulkRegistration, EachMediumTakesItsOwnIdentityAndADeclinedOneStaysPending) {
    put("a/one.txt");
    put("b/two.txt");
    ASSERT_TRUE(QDir(dir.path()).mkpath("c"));
    volumes.add(path("c"), DriveType::Fixed);
    put("c/three.txt");
    reg.InitRegister();
    for (const char* f : {"a/one.txt", "b/two.txt", "c/three.txt"})
        EXPECT_TRUE(reg.AddFileNameToRegister(path(f)));

    QStringList asked;
    RegisterRequest r = request();
    // The callback is asked for the identity of a further medium and is given the path of a file
    // on it. An empty optional declines, which holds back that medium's files but not the rest of
    // the pass.
    const RegisterOutcome out = reg.RegisterFilesInDatabase(r, [&](const QString& onMedium) {
        asked << onMedium;
        return std::optional<MediumIdentity>();
    });
    EXPECT_EQ(asked, QStringList{path("c/three.txt")}) << "the medium with a label file is not asked about";
    EXPECT_EQ(out.added.size(), 2);
    // A declined file is reported in notStored with its name and a reason, while out.added still
    // holds the files of the other two media.
    ASSERT_EQ(out.notStored.size(), 1);
    EXPECT_TRUE(out.notStored.at(0).startsWith("three.txt: "));
    EXPECT_EQ(pendingNames(), QStringList{"three.txt"});
    EXPECT_EQ(rows("ObjectName = 'one.txt'", "Label"), QStringList{"Shelf A"});
    EXPECT_EQ(rows("ObjectName = 'two.txt'", "Label"), QStringList{"Shelf B"});
    EXPECT_EQ(ReadLabelFile(path("b")).value_or(""), "VOLB:Shelf B") << "a label file is never rewritten";
    EXPECT_FALSE(ReadLabelFile(path("c"))) << "a declined medium gets no label file";
}

// A label file whose line ends, as other programs write it, names the medium it names without the
// break: no conflict is said and the rows take the label as typed.
TEST_F(BulkRegistration, ALabelFileWithALineEndNamesItsMediumWithoutTheBreak) {
    // Both common line ends are tried, since stripping just the line feed would still leave a
    // carriage return at the end of the label.
    for (const char* end : {"\n", "\r\n"}) {
        // The trace shows the line end as hex, 0a or 0d0a, because the raw characters would only
        // break the message.
        SCOPED_TRACE(QByteArray(end).toHex().toStdString());
        const QString lbl = path("b/klv.lbl");
        // Owner write permission is set first, as opening with WriteOnly would fail on a label
        // file that is read-only.
        QFile::setPermissions(lbl, QFile::ReadOwner | QFile::WriteOwner);
        {
            // The inner block closes the file, so the new content is flushed to disk before the
            // pass reads the label.
            QFile f(lbl);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray("VOLB:Shelf B") + end);
        }
        // The length of the line end gives ends1.txt and ends2.txt. With one name for both rounds,
        // the second would find its file registered already.
        const QString name = QString("b/ends%1.txt").arg(qstrlen(end));
        put(name);
        reg.InitRegister();
        ASSERT_TRUE(reg.AddFileNameToRegister(path(name)));
        RegisterRequest r = request();
        // The typed identity equals the one in the label file, so a message could come only from
        // the line break being counted as part of the label.
        r.VolName = "VOLB";
        r.VolLabel = "Shelf B";
        prompt.clear();
        const RegisterOutcome out = reg.RegisterFilesInDatabase(r);
        EXPECT_EQ(out.added.size(), 1);
        EXPECT_EQ(prompt.messageTexts(), QStringList{});
        EXPECT_EQ(rows("ObjectName = '" + QFileInfo(name).fileName() + "'", "Label"), QStringList{"Shelf B"});
    }
}

// Directories below a become folders below the chosen location, so a/x/y/one.txt goes to
// Archive\x\y\. Three files need just two new folders, because one.txt and two.txt share theirs.
TEST_F(BulkRegistration, AutoCreateFoldersMirrorsTheDirectoriesOnce) {
    // A document of the first folder's name stands where it goes: the folder is made all the same.
    addObject(db, 60, "x", "Archive\\", "Electronic Files");
    put("a/x/y/one.txt");
    put("a/x/y/two.txt");
    put("a/x/three.txt");
    reg.InitRegister();
    reg.AddFilesInFolder(path("a/x"), true);
    RegisterRequest r = request("Archive\\");
    r.AutoCreateFolders = true;
    const RegisterOutcome out = reg.RegisterFilesInDatabase(r);
    ASSERT_TRUE(out.error.isEmpty()) << out.error.toStdString();
    EXPECT_EQ(out.foldersAdded.size(), 2);
    // The filter on Folder leaves out the document x that stands in the same container. A single x
    // here also shows that the folder was not made again for each file.
    EXPECT_EQ(rows("ObjectType = 'Folder' AND ObjectContainer = 'Archive\\'"), QStringList{"x"});
    EXPECT_EQ(rows("ObjectType = 'Folder' AND ObjectContainer = 'Archive\\x\\'"), QStringList{"y"});
    EXPECT_EQ(rows("ObjectName = 'one.txt'", "ObjectContainer"), QStringList{"Archive\\x\\y\\"});
    EXPECT_EQ(rows("ObjectName = 'three.txt'", "ObjectContainer"), QStringList{"Archive\\x\\"});
}

// The location is a condition for the pass as a whole, so it is reported in out.error and not file
// by file in notStored.
TEST_F(BulkRegistration, AGoneLocationRefusesThePassAndKeepsTheFiles) {
    put("a/one.txt");
    reg.InitRegister();
    reg.AddFileNameToRegister(path("a/one.txt"));
    RegisterRequest r = request("Gone\\");
    const RegisterOutcome out = reg.RegisterFilesInDatabase(r);
    EXPECT_EQ(out.error, "Folder: 'Gone\\' does not exist.");
    EXPECT_EQ(pendingNames(), QStringList{"one.txt"});
}

TEST_F(BulkRegistration, OnlyRegularFilesAreCollectedAndEveryOtherEntryIsToldWhy) {
    const QString doc = put("a/mixed/doc.txt");
    const auto fifo = [&](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; };
    // bind creates the directory entry, and closing the descriptor does not remove it, so the walk
    // still meets a socket. A path that does not fit sun_path with its terminating zero makes the
    // helper return false, and the set-up then fails visibly.
    const auto socketAt = [&](const QString& p) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(p);
        if (fd < 0 || native.size() >= qsizetype(sizeof address.sun_path)) return false;
        std::memcpy(address.sun_path, native.constData(), native.size());
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return bound;
    };
    // The name is passed as bytes and opened directly, because a QString cannot carry the byte
    // 0xff through to the file system. O_EXCL makes the call fail if the entry exists already.
    const auto rawName = [&](const QByteArray& name) {
        const QByteArray native = QFile::encodeName(path("a/mixed/")) + name;
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        return fd >= 0 && ::close(fd) == 0;
    };
    struct Case {
        const char* name;  // as listed
        // Makes the entry at the given full path and tells whether that worked. Null stands for
        // the lock file, whose name is computed in the loop below.
        std::function<bool(const QString&)> make;
        const char* why;
    };
    // The link to /dev/null is judged by its target and told as a device. The mid calls turn a
    // full path back into the relative one that put expects: with /tmp/t as the directory,
    // /tmp/t/a/mixed/klv.lbl becomes a/mixed/klv.lbl. The last case is listed with U+FFFD where
    // the name on disk has the byte 0xff.
    const Case cases[] = {
        {"pipe", fifo, "it is a FIFO, not a regular file"},
        {"sock", socketAt, "it is a socket, not a regular file"},
        {"null", [](const QString& p) { return QFile::link("/dev/null", p); },
         "it is a device, not a regular file"},
        {"nowhere.txt", [&](const QString& p) { return QFile::link(path("a/missing.txt"), p); },
         "it is a link to nothing"},
        {"klv.lbl", [&](const QString& p) { return !put(p.mid(dir.path().size() + 1)).isEmpty(); },
         "it is a file Klv keeps for itself"},
        {".klv-4242-0a1b2c3d.tmp",
         [&](const QString& p) { return !put(p.mid(dir.path().size() + 1)).isEmpty(); },
         "it is a file Klv keeps for itself"},
        {"lock", nullptr, "it is a file Klv keeps for itself"},
        {"bad\uFFFD.txt", [&](const QString&) { return rawName("bad\xff.txt"); },
         "its name is not valid in the file system's encoding"},
    };
    QStringList expected;
    for (const Case& c : cases) {
        QString name = QString::fromUtf8(c.name);
        if (!c.make) {
            // The lock name is derived from the document's name by the program's own function, so
            // the test follows if the scheme changes.
            name = StoredFileLockName("doc.txt");
            put("a/mixed/" + name);
        } else {
            ASSERT_TRUE(c.make(path("a/mixed/" + name))) << c.name;
        }
        expected << path("a/mixed/" + name) + ": " + c.why;
    }
    // A link to a document is the document.
    ASSERT_TRUE(QFile::link(doc, path("a/mixed/alias.txt")));

    reg.InitRegister();
    // The result is false although two files are collected, so a caller must look at the pending
    // list and WalkErrors, not at this value alone.
    EXPECT_FALSE(reg.AddFilesInFolder(path("a/mixed"), false));
    EXPECT_EQ(pendingNames(), QStringList({"alias.txt", "doc.txt"}));
    QStringList told = reg.WalkErrors;
    told.sort();
    expected.sort();
    EXPECT_EQ(told, expected);

    // Chosen one by one, each is told too, and nothing is collected.
    reg.InitRegister();
    for (const char* name : {"pipe", "nowhere.txt", "klv.lbl"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(reg.AddFileNameToRegister(path("a/mixed/") + name));
    }
    EXPECT_TRUE(FilesToRegister().isEmpty());
    // Not sorted here: the reasons gather in the order of the three calls.
    EXPECT_EQ(reg.WalkErrors, QStringList({path("a/mixed/pipe") + ": it is a FIFO, not a regular file",
                                           path("a/mixed/nowhere.txt") + ": it is a link to nothing",
                                           path("a/mixed/klv.lbl") + ": it is a file Klv keeps for itself"}));
    // Qt cannot name it to remove it with the folder.
    ::unlink((QFile::encodeName(path("a/mixed/")) + "bad\xff.txt").constData());
}

// makeTree(1, 3) gives four files: top.txt and f0 to f2. Two are spoiled after collection, so the
// pass must look at each file again and store the remaining two.
TEST_F(BulkRegistration, AFileGoneOrReplacedSinceItWasListedStaysPendingWithItsReason) {
    makeTree(1, 3);
    reg.InitRegister();
    reg.AddFilesInFolder(path("a/tree"), true);
    ASSERT_EQ(FilesToRegister().size(), 4);
    // Between the listing and Add, one file goes and another becomes a FIFO.
    ASSERT_TRUE(QFile::remove(path("a/tree/d0/f0.txt")));
    // The regular file has to go first, since mkfifo fails when the name exists.
    ASSERT_TRUE(QFile::remove(path("a/tree/d0/f1.txt")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("a/tree/d0/f1.txt")).constData(), 0600), 0);
    RegisterRequest r = request();
    const RegisterOutcome out = reg.RegisterFilesInDatabase(r);
    // A file that cannot be stored is no failure of the pass: error stays empty and nothing is
    // rolled back, unlike with a refused insert.
    ASSERT_TRUE(out.error.isEmpty()) << out.error.toStdString();
    EXPECT_EQ(out.added.size(), 2);
    QStringList notStored = out.notStored;
    notStored.sort();
    EXPECT_EQ(notStored, QStringList({"f0.txt: it is gone", "f1.txt: it is a FIFO, not a regular file"}));
    EXPECT_EQ(pendingNames(), QStringList({"f0.txt", "f1.txt"}));
    EXPECT_EQ(count("ObjectName IN ('f0.txt', 'f1.txt')"), 0);
}

TEST_F(BulkRegistration, APathTooLongForTheCatalogueLeavesJustThatFilePending) {
    // Three levels of 90 characters: the stored path, and the folders made for it, pass 255.
    const QString deep =
        "a/" + QString(90, 'x') + "/" + QString(90, 'y') + "/" + QString(90, 'z') + "/long.txt";
    for (const bool autoCreate : {false, true}) {
        SCOPED_TRACE(autoCreate);
        put(deep);
        put("a/short/one.txt");
        put("a/short/two.txt");
        reg.InitRegister();
        reg.AddFilesInFolder(path("a"), true);
        ASSERT_EQ(FilesToRegister().size(), 3);
        // Counted before the pass, so that folders the fixture brings along do not matter.
        const int folders = count("ObjectType = 'Folder'");
        RegisterRequest r = request("Archive\\");
        r.AutoCreateFolders = autoCreate;
        const RegisterOutcome out = reg.RegisterFilesInDatabase(r);
        ASSERT_TRUE(out.error.isEmpty()) << out.error.toStdString();
        EXPECT_EQ(out.added.size(), 2);
        ASSERT_EQ(out.notStored.size(), 1);
        EXPECT_EQ(out.notStored.at(0), autoCreate
                                           ? "long.txt: its folder path is longer than 255 characters"
                                           : "long.txt: its stored path is longer than 255 characters");
        EXPECT_EQ(pendingNames(), QStringList{"long.txt"});
        // Only the short files' folder was made, no part of the long path.
        EXPECT_EQ(count("ObjectType = 'Folder'"), folders + (autoCreate ? 1 : 0));
        // Removes what this round stored. Otherwise the second round would find the short files
        // registered and collect one file instead of three.
        db->Execute("DELETE FROM Object WHERE ObjectName IN ('one.txt', 'two.txt', 'short')");
    }
}

TEST_F(BulkRegistration, UpToTenAlreadyRegisteredNamesAreToldInTheTextItself) {
    // One name, the largest number still told in the text, and the first that moves to the list.
    for (int n : {1, 10, 11}) {
        SCOPED_TRACE(n);
        QStringList names;
        for (int i = 0; i < n; ++i) names << QString("file%1.txt").arg(i);
        prompt.clear();
        // The answer is queued before the call, because the message is shown and answered inside
        // ShowAlreadyRegistered.
        prompt.answer(MsgResult::OK);
        ShowAlreadyRegistered(names);
        ASSERT_EQ(prompt.questions().size(), 1);
        const auto& q = prompt.question(0);
        EXPECT_EQ(q.icon, MsgIcon::Information);
        if (n <= 10) {
            // The separator follows the last name too, so a single name reads "file0.txt; " before
            // the line break.
            EXPECT_EQ(q.text, names.join("; ") + "; \r\nare already registered and will not be registered.");
            EXPECT_TRUE(q.list.isEmpty());
        } else {
            EXPECT_EQ(q.text, "These 11 files are already registered and will not be registered.");
            EXPECT_EQ(q.list, names);
        }
    }
}

TEST_F(BulkRegistration, ManyAlreadyRegisteredNamesAreListedNotJoinedIntoOneText) {
    QStringList names;
    for (int i = 0; i < 500; ++i) names << QString("file%1.txt").arg(i);
    prompt.answer(MsgResult::OK);
    ShowAlreadyRegistered(names);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.question(0).list, names);
    // Joined with their separators, the 500 names would make a text of over 6000 characters, so
    // the limit of 200 shows that none of the list has leaked into it.
    EXPECT_LT(prompt.question(0).text.size(), 200);
}

TEST_F(BulkRegistration, TheOpenCatalogueIsNeverRegisteredUnderAnyName) {
    put("a/one.txt");
    // The link has another name and folder than the catalogue, so comparing paths as text would
    // not recognise it.
    ASSERT_TRUE(QFile::link(file, path("a/link.klv")));
    reg.InitRegister();
    reg.AddFilesInFolder(path("a"), false);
    // Collecting does not refuse the catalogue. It becomes pending like other files, and
    // RegisterFilesInDatabase turns it away, so of three pending files one is stored.
    EXPECT_TRUE(reg.AddFileNameToRegister(file));
    RegisterRequest r = request();
    const RegisterOutcome out = reg.RegisterFilesInDatabase(r);
    EXPECT_EQ(out.added.size(), 1);
    EXPECT_EQ(rows("ObjectName = 'one.txt'", "ObjectName"), QStringList{"one.txt"});
    QStringList refused = out.notStored;
    refused.sort();
    // The expected list is not sorted itself, so it relies on the catalogue's file name sorting
    // before link.klv.
    EXPECT_EQ(refused, QStringList({QFileInfo(file).fileName() + ": it is the open catalogue",
                                    "link.klv: it is the open catalogue"}));
}
