// Bulk registration: a generated tree is collected, files registered already are left out, and
// the pending files are stored in one transaction, each medium with its own volume name and label.
#include "RegistrationFixture.h"
#include "app/registration/clsRegister.h"
#include "app/storage/files/FileDetails.h"

using namespace klv;
using registrationtest::RegistrationFixture;

namespace {

class BulkRegistration : public RegistrationFixture {
protected:
    // a/tree/dN/fM.txt for N < folders, M < files, and a/tree/top.txt.
    QStringList makeTree(int folders, int files) {
        QStringList made{put("a/tree/top.txt")};
        for (int n = 0; n < folders; ++n)
            for (int m = 0; m < files; ++m) made << put(QString("a/tree/d%1/f%2.txt").arg(n).arg(m));
        return made;
    }
    RegisterRequest request(const QString& location = "Home\\Letters\\") {
        RegisterRequest r;
        r.dblocation = location;
        r.Keywords = "kw";
        r.Comments = "c";
        r.VolName = "VOLA";
        r.VolLabel = "Shelf A";
        return r;
    }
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
    const QDateTime modified(QDate(2023, 3, 4), QTime(5, 6, 7));
    for (const QString& f : files) {
        QFile touched(f);
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        ASSERT_TRUE(touched.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    dbstate().CurrentLoginName = "ann";
    // One file of the tree is registered already, under its stored form.
    addObject(db, 50, "f1.txt", "Home\\", "Electronic Files",
              {{"FilePath", storedOf(path("a/tree/d2/f1.txt"))}});

    reg.InitRegister();
    reg.AddFilesInFolder(path("a/tree"), true);
    EXPECT_EQ(reg.RegisteredNames, QStringList{"f1.txt"});
    EXPECT_TRUE(reg.WalkErrors.isEmpty());
    ASSERT_EQ(FilesToRegister().size(), files.size() - 1);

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
    EXPECT_EQ(r.VolName, "VOLA");
    EXPECT_EQ(ReadLabelFile(path("a")).value_or(""), "VOLA:Shelf A") << "the typed identity is written";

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
        EXPECT_EQ(rs->Field("MasterID").toInt(), id);
        EXPECT_EQ(rs->Field("ObjectType").toString(), "Electronic Files");
        EXPECT_EQ(rs->Field("ObjectContainer").toString(), "Home\\Letters\\");
        EXPECT_EQ(rs->Field("VolName").toString(), "VOLA");
        EXPECT_EQ(rs->Field("Label").toString(), "Shelf A");
        EXPECT_EQ(rs->Field("Keywords").toString(), "kw");
        EXPECT_EQ(rs->Field("Creator").toString(), "ann");
        EXPECT_EQ(rs->Field("StoreType").toString(), "Fixed");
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
    EXPECT_EQ(added.at(0).at(0).value<QList<qint32>>(), out.added);

    reg.InitRegister();
    reg.AddFilesInFolder(path("a/tree"), true);
    EXPECT_TRUE(FilesToRegister().isEmpty());
    EXPECT_EQ(reg.RegisteredNames.size(), files.size());
}

TEST_F(BulkRegistration, AFileStoredRelativeToTheCatalogueIsNotOfferedAgain) {
    // The catalogue lies in a folder of a removable medium, beside the documents' folder.
    volumes.add(QFileInfo(dir.path()).absolutePath(), DriveType::Removable);
    const QString one = put("c/near/one.txt");
    put("c/near/two.txt");
    QString copy = one;
    const QString relative = MakeStoredPath(file, copy, true);
    ASSERT_FALSE(relative.isEmpty());
    ASSERT_NE(relative, storedOf(one));
    addObject(db, 50, "one.txt", "Home\\", "Electronic Files", {{"FilePath", relative}});

    // Found by a folder's walk and when named alone.
    reg.InitRegister();
    reg.AddFilesInFolder(path("c/near"), false);
    EXPECT_EQ(reg.RegisteredNames, QStringList{"one.txt"});
    EXPECT_EQ(pendingNames(), QStringList{"two.txt"});
    reg.InitRegister();
    EXPECT_FALSE(reg.AddFileNameToRegister(one));
    EXPECT_EQ(reg.RegisteredNames, QStringList{"one.txt"});
    EXPECT_TRUE(FilesToRegister().isEmpty());
}

TEST_F(BulkRegistration, AFailingInsertWritesNothingAndLeavesEveryFilePending) {
    makeTree(2, 3);
    reg.InitRegister();
    reg.AddFilesInFolder(path("a/tree"), true);
    const QStringList before = pendingNames();
    refuseInserts("f2.txt");
    const int rowsBefore = count("1 = 1");
    RegisterRequest r = request();
    const RegisterOutcome out = reg.RegisterFilesInDatabase(r);
    EXPECT_FALSE(out.error.isEmpty());
    EXPECT_TRUE(out.added.isEmpty());
    EXPECT_EQ(count("1 = 1"), rowsBefore);
    EXPECT_EQ(pendingNames(), before);
    EXPECT_TRUE(added.isEmpty());
}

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
    const RegisterOutcome out = reg.RegisterFilesInDatabase(r, [&](const QString& onMedium) {
        asked << onMedium;
        return std::optional<MediumIdentity>();
    });
    EXPECT_EQ(asked, QStringList{path("c/three.txt")}) << "the medium with a label file is not asked about";
    EXPECT_EQ(out.added.size(), 2);
    ASSERT_EQ(out.notStored.size(), 1);
    EXPECT_TRUE(out.notStored.at(0).startsWith("three.txt: "));
    EXPECT_EQ(pendingNames(), QStringList{"three.txt"});
    EXPECT_EQ(rows("ObjectName = 'one.txt'", "Label"), QStringList{"Shelf A"});
    EXPECT_EQ(rows("ObjectName = 'two.txt'", "Label"), QStringList{"Shelf B"});
    EXPECT_EQ(ReadLabelFile(path("b")).value_or(""), "VOLB:Shelf B") << "a label file is never rewritten";
    EXPECT_FALSE(ReadLabelFile(path("c"))) << "a declined medium gets no label file";
}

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
    EXPECT_EQ(rows("ObjectType = 'Folder' AND ObjectContainer = 'Archive\\'"), QStringList{"x"});
    EXPECT_EQ(rows("ObjectType = 'Folder' AND ObjectContainer = 'Archive\\x\\'"), QStringList{"y"});
    EXPECT_EQ(rows("ObjectName = 'one.txt'", "ObjectContainer"), QStringList{"Archive\\x\\y\\"});
    EXPECT_EQ(rows("ObjectName = 'three.txt'", "ObjectContainer"), QStringList{"Archive\\x\\"});
}

TEST_F(BulkRegistration, AGoneLocationRefusesThePassAndKeepsTheFiles) {
    put("a/one.txt");
    reg.InitRegister();
    reg.AddFileNameToRegister(path("a/one.txt"));
    RegisterRequest r = request("Gone\\");
    const RegisterOutcome out = reg.RegisterFilesInDatabase(r);
    EXPECT_EQ(out.error, "Folder: 'Gone\\' does not exist.");
    EXPECT_EQ(pendingNames(), QStringList{"one.txt"});
}

TEST_F(BulkRegistration, UpToTenAlreadyRegisteredNamesAreToldInTheTextItself) {
    for (int n : {1, 10, 11}) {
        SCOPED_TRACE(n);
        QStringList names;
        for (int i = 0; i < n; ++i) names << QString("file%1.txt").arg(i);
        prompt.clear();
        prompt.answer(MsgResult::OK);
        ShowAlreadyRegistered(names);
        ASSERT_EQ(prompt.questions().size(), 1);
        const auto& q = prompt.question(0);
        EXPECT_EQ(q.icon, MsgIcon::Information);
        if (n <= 10) {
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
    EXPECT_LT(prompt.question(0).text.size(), 200);
}

TEST_F(BulkRegistration, TheOpenCatalogueIsNeverRegisteredUnderAnyName) {
    put("a/one.txt");
    ASSERT_TRUE(QFile::link(file, path("a/link.klv")));
    reg.InitRegister();
    reg.AddFilesInFolder(path("a"), false);
    EXPECT_TRUE(reg.AddFileNameToRegister(file));
    RegisterRequest r = request();
    const RegisterOutcome out = reg.RegisterFilesInDatabase(r);
    EXPECT_EQ(out.added.size(), 1);
    EXPECT_EQ(rows("ObjectName = 'one.txt'", "ObjectName"), QStringList{"one.txt"});
    QStringList refused = out.notStored;
    refused.sort();
    EXPECT_EQ(refused, QStringList({QFileInfo(file).fileName() + ": it is the open catalogue",
                                    "link.klv: it is the open catalogue"}));
}
