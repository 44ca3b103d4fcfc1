// Stored paths made and resolved over a fake mount table: a removable medium holding the
// database, mounted shares of this and other computers, and this computer's own paths.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/storage/paths/Network.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/volumes/FakeVolumeTable.h"
#include "support/CleanState.h"

using namespace klv;

namespace {

// Runs the functions that make, parse and resolve stored paths against mounts that exist only in a
// fake volume table, with their mount points under one temporary folder. SetUp fills and installs
// that table. The tests then pass strings to the functions and compare the returned paths, mostly
// from tables of cases. Files are made only where a result depends on existence, so a mount point
// may have no folder on disk. Tests may change the table as they go, and each gets its own fixture
// object, so later tests start from SetUp's mounts.
class StoredPaths : public klvtest::CleanState {
protected:
    void SetUp() override {
        CleanState::SetUp();
        // A failure here also keeps the test body from running. Without a valid folder the mount
        // points below would no longer lie in a place of the test's own.
        ASSERT_TRUE(dir.isValid());
        t = dir.path();
        fake.setHostName("OFFICE1");
        fake.add("/", DriveType::Fixed);
        fake.add(t + "/usb", DriveType::Removable, "STICK");
        fake.add(t + "/cd", DriveType::CDRom, "DISC");
        fake.addShare(t + "/z", "smb", "SERVER", "Share");
        // OFFICE2 has two mounts so that both ways of finding its files can be told apart. For
        // /Letters/a.doc the share Letters takes the place of the top folder and gives
        // office2/a.doc, while the share C keeps the whole path and gives office2c/Letters/a.doc.
        fake.addShare(t + "/office2", "smb", "OFFICE2", "Letters");
        fake.addShare(t + "/office2c", "smb", "OFFICE2", "C");
        fake.addShare(t + "/office22", "smb", "OFFICE22", "Letters");
        // The database lies one folder below the medium's root, so a path relative to its folder
        // differs from one relative to the root.
        db = t + "/usb/Db/cat.klv";
        volumes::install(&fake);
    }
    // Makes an empty file with its parent folders, since only existence matters to these tests. A
    // failed assertion returns from this helper alone; the calling test goes on.
    void make(const QString& relative) {
        const QString file = t + "/" + relative;
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Empties the listed mounts between the cases of one test. Files directly in the temporary
    // folder, such as secret.doc, stay, so a later case must not count on their absence.
    void clearFiles() {
        for (const char* sub : {"usb", "z", "office2", "office2c", "office22", "local"})
            QDir(t + "/" + sub).removeRecursively();
    }
    QString at(const QString& relative) const { return relative.isEmpty() ? QString() : t + "/" + relative; }
    // The temporary path already begins with a slash, so it follows the host name directly.
    QString here(const QString& relative) const { return "file://OFFICE1" + t + "/" + relative; }

    QTemporaryDir dir;
    QString t;
    QString db;
    FakeVolumeTable fake;
};

}  // namespace

TEST_F(StoredPaths, FormsAreToldApartByOneRule) {
    struct Case {
        const char* stored;
        StoredPathForm form;
        const char* host;
        const char* path;
    };
    // The scheme is recognised in any case, but the host keeps the case it was stored with. A
    // share's path keeps the share name as its first part, and a scheme that is not known, such as
    // https, leaves the whole text as a plain path.
    const QList<Case> cases = {
        {"Letters/2004/a.doc", StoredPathForm::Relative, "", "Letters/2004/a.doc"},
        {"file://OFFICE1/home/a.doc", StoredPathForm::ComputerQualified, "OFFICE1", "/home/a.doc"},
        {"smb://server/Docs/a.doc", StoredPathForm::Share, "server", "/Docs/a.doc"},
        {"NFS://srv/srv/export/a.doc", StoredPathForm::Share, "srv", "/srv/export/a.doc"},
        {"/home/a.doc", StoredPathForm::Plain, "", "/home/a.doc"},
        {"https://example.org/a", StoredPathForm::Plain, "", "https://example.org/a"},
        // A colon or a backslash in a name means nothing.
        {"a:b\\\\c.doc", StoredPathForm::Relative, "", "a:b\\\\c.doc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const StoredPath sp = StoredPathOf(c.stored);
        EXPECT_EQ(sp.form, c.form);
        EXPECT_EQ(sp.host, QString(c.host));
        EXPECT_EQ(sp.path, QString(c.path));
    }
}

TEST_F(StoredPaths, ResolvePath) {
    struct Case {
        const char* label;
        // A document may be present only under a name with a layer's suffix. With a.doc.klc on
        // disk, the stored Letters/a.doc still resolves, and the result carries no suffix.
        QStringList files;  // under the temporary folder
        QString stored;
        QString expected;
    };
    // In the case that climbs out, a file exists at both places "../secret.doc" could reach, from
    // the database folder and from the medium's root. The empty result therefore comes from the
    // refusal and not from a missing file.
    const QList<Case> cases = {
        {"relative: the database folder first",
         {"usb/Db/Letters/a.doc.klc", "usb/Letters/a.doc"},
         "Letters/a.doc",
         at("usb/Db/Letters/a.doc")},
        {"relative: then the medium's root", {"usb/Letters/a.doc"}, "Letters/a.doc", at("usb/Letters/a.doc")},
        {"relative: neither", {}, "Letters/a.doc", ""},
        {"relative: climbing out is refused", {"usb/secret.doc", "secret.doc"}, "../secret.doc", ""},
        {"this computer, any case, no existence test", {}, "file://office1/nowhere/a.doc", "/nowhere/a.doc"},
        {"another computer: its share named after the top folder",
         {"office2/a.doc.kle", "office2c/Letters/a.doc"},
         "file://OFFICE2/Letters/a.doc",
         at("office2/a.doc")},
        {"another computer: then each mounted network volume",
         {"office2c/Letters/a.doc"},
         "file://OFFICE2/Letters/a.doc",
         at("office2c/Letters/a.doc")},
        {"another computer: nowhere", {}, "file://OFFICE2/Letters/a.doc", ""},
        {"a mounted share", {}, "smb://server/share/Docs/a.doc", at("z/Docs/a.doc")},
        {"a share nobody mounted stays as stored", {}, "smb://NAS/Docs/a.doc", "smb://NAS/Docs/a.doc"},
        {"a plain path stays", {}, "/home/a.doc", "/home/a.doc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Files of an earlier case would otherwise satisfy a later one that expects nothing to be
        // found.
        clearFiles();
        for (const QString& f : c.files) make(f);
        EXPECT_EQ(ResolvePath(db, c.stored), c.expected);
    }
}

TEST_F(StoredPaths, AnUnreadableMountTableEmptiesOnlyOtherComputersPaths) {
    // The file is really there, so the empty results below come from the unreadable table alone.
    make("office2/a.doc");
    fake.setReadable(false);
    EXPECT_EQ(ResolveStoredPath("file://OFFICE2/Letters/a.doc"), QString());
    EXPECT_EQ(ResolveStoredPath("smb://SERVER/Share/a.doc"), "smb://SERVER/Share/a.doc");
    EXPECT_EQ(ResolveStoredPath("file://OFFICE1/x/a.doc"), "/x/a.doc");
    EXPECT_EQ(GetCandidatePaths("file://OFFICE2/Letters/a.doc"), QStringList());
}

TEST_F(StoredPaths, MakeStoredPath) {
    struct Case {
        const char* label;
        QString dbPath;
        QString path;
        bool folderRelative;
        QString expected;
        // The path argument is also an output: for a file on a mounted share it becomes the share
        // form, and in the other cases it stays as it was.
        QString pathAfter;
    };
    const QString cdDb = t + "/cd/cat.klv";
    const QString localDb = t + "/local/cat.klv";
    // With folderRelative set, a file on the medium but outside the database folder gives an empty
    // result; it does not fall back to the medium's root. Dbx beside Db shows that the folder is
    // compared by whole names and not by leading characters.
    const QList<Case> cases = {
        {"removable: to the medium's root", db, at("usb/Db/Letters/a.doc"), false, "Db/Letters/a.doc",
         at("usb/Db/Letters/a.doc")},
        {"removable: to the database folder", db, at("usb/Db/Letters/a.doc"), true, "Letters/a.doc",
         at("usb/Db/Letters/a.doc")},
        {"removable: outside the database folder", db, at("usb/Other/a.doc"), true, "",
         at("usb/Other/a.doc")},
        {"removable: a sibling folder whose name starts alike", db, at("usb/Dbx/a.doc"), true, "",
         at("usb/Dbx/a.doc")},
        {"a mounted share", db, at("z/Docs/a.doc"), false, "smb://SERVER/Share/Docs/a.doc",
         "smb://SERVER/Share/Docs/a.doc"},
        {"a local disk", db, at("local/Docs/a.doc"), false, here("local/Docs/a.doc"), at("local/Docs/a.doc")},
        {"a database on a fixed disk makes nothing relative", localDb, at("local/a.doc"), true,
         here("local/a.doc"), at("local/a.doc")},
        {"a database on a disc makes nothing relative", cdDb, at("cd/a.doc"), false, here("cd/a.doc"),
         at("cd/a.doc")},
        {"no database", "", at("usb/Db/a.doc"), false, here("usb/Db/a.doc"), at("usb/Db/a.doc")},
        {"a stored form stays", db, "file://OFFICE1/x/a.doc", false, "file://OFFICE1/x/a.doc",
         "file://OFFICE1/x/a.doc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A copy, because the call may rewrite its argument and the case is const.
        QString path = c.path;
        EXPECT_EQ(MakeStoredPath(c.dbPath, path, c.folderRelative), c.expected);
        EXPECT_EQ(path, c.pathAfter);
    }
    // Without a host name no computer-qualified form can be built, so the plain path comes back.
    // This stays last because it changes the table for the rest of the test.
    fake.setHostName(QString());
    QString local = at("local/a.doc");
    EXPECT_EQ(MakeStoredPath(db, local, false), at("local/a.doc"));
}

TEST_F(StoredPaths, WhatMakeStoredPathMakesResolvesBack) {
    // This file must exist for the root form to resolve. Db/Letters/a.doc is first sought at
    // usb/Db/Db/Letters/a.doc, which is missing, and then found from the medium's root.
    make("usb/Db/Letters/a.doc");
    make("z/Docs/b.doc");
    for (const QString& usable : {at("usb/Db/Letters/a.doc"), at("z/Docs/b.doc"), at("local/c.doc")}) {
        for (bool folderRelative : {false, true}) {
            SCOPED_TRACE(usable.toStdString() + (folderRelative ? " folder" : " root"));
            QString path = usable;
            const QString stored = MakeStoredPath(db, path, folderRelative);
            // c.doc is never made: a path of this computer resolves without an existence test, and
            // it needs no database either.
            if (usable.endsWith("c.doc"))
                EXPECT_EQ(ResolveStoredPath(stored), usable);
            else
                EXPECT_EQ(ResolvePath(db, stored), usable);
        }
    }
}

TEST_F(StoredPaths, GetPathAfterDrive) {
    // The mount point is cut off, so usb/Docs/a.doc leaves Docs/a.doc, and a file on the root
    // mount loses only its leading slash. A share path loses server and share even when nobody
    // mounted it. The result is never absolute, so it can be joined to another root.
    const QList<std::pair<QString, QString>> cases = {
        {here("usb/Docs/a.doc"), "Docs/a.doc"},
        {here("usb/"), ""},
        {"Docs/a.doc", "Docs/a.doc"},
        {"smb://SERVER/Share/Docs/a.doc", "Docs/a.doc"},
        {"smb://NAS/Share/Docs/a.doc", "Docs/a.doc"},
        {"../../etc/passwd", ""},
        {"/home/ann/a.doc", "home/ann/a.doc"},
        {"file://OFFICE2/Letters/missing.doc", ""},
        // Doubled separators never make the rest absolute, and no ".." leaves the share.
        {"smb://NAS/Share//etc/passwd", "etc/passwd"},
        {"smb://SERVER/Share//Docs/a.doc", "Docs/a.doc"},
        {"smb://NAS/Share/../../etc/passwd", ""},
        {"smb://NAS/Share/../Other", ""},
        {"file://OFFICE2/Letters/../../secret.txt", ""},
    };
    for (const auto& [stored, after] : cases) {
        SCOPED_TRACE(stored.toStdString());
        EXPECT_EQ(GetPathAfterDrive(stored), after);
    }
}

TEST_F(StoredPaths, CandidatesComeOnlyFromMountsOfThatServer) {
    // No file is made in this test: candidates are places to look, listed without testing whether
    // they exist. A relative path comes back unchanged, as no database is given to resolve it
    // against.
    EXPECT_EQ(GetCandidatePaths("Letters/a.doc"), QStringList{"Letters/a.doc"});
    EXPECT_EQ(GetCandidatePaths("/x/a.doc"), QStringList{"/x/a.doc"});
    EXPECT_EQ(GetCandidatePaths("file://office1/x/a.doc"), QStringList{"/x/a.doc"});
    // OFFICE22 is another server, though its name begins with OFFICE2.
    EXPECT_EQ(GetCandidatePaths("file://OFFICE2/Letters/a.doc"),
              QStringList({at("office2/a.doc"), at("office2c/Letters/a.doc")}));
    EXPECT_EQ(GetCandidatePaths("smb://office2/letters/x.doc"), QStringList{at("office2/x.doc")});
    EXPECT_EQ(GetCandidatePaths("smb://NAS/Docs/a.doc"), QStringList());
}

TEST_F(StoredPaths, SharesAndOtherComputersPathsNeverLeaveTheirMount) {
    // A whole-disk export, deep enough that climbing out of it still lands in the fixture.
    fake.addShare(t + "/nsrv/a/b", "nfs", "NSRV", "/");
    // These lie where climbing paths would land if they were followed. For example,
    // /Letters/../../secret.txt below office2c reaches secret.txt in the temporary folder, and
    // /a/../../x below nsrv/a/b reaches nsrv/a/x.
    for (const char* f : {"secret.txt", "x", "nsrv/a/x", "z/x", "office2/x"}) make(f);
    struct Case {
        const char* stored;
        QString resolved;
        QStringList candidates;
    };
    // Leaving the share but not the server gives the stored text back, as for a share that is not
    // mounted; climbing above the server gives an empty path. Neither yields a candidate.
    const QList<Case> cases = {
        {"file://OFFICE2/Letters/../../secret.txt", "", {}},
        {"file://OFFICE2/../x", "", {}},
        {"smb://SERVER/Share/../x", "smb://SERVER/Share/../x", {}},
        {"smb://SERVER/Share/../../x", "", {}},
        {"nfs://NSRV/../../x", "", {}},
        {"nfs://NSRV/a/../../x", "", {}},
        // Dots that stay inside are harmless.
        {"smb://SERVER/Share/sub/../x", at("z/x"), {at("z/x")}},
        {"nfs://NSRV/a/../x", at("nsrv/a/b/x"), {at("nsrv/a/b/x")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(ResolveStoredPath(c.stored), c.resolved);
        EXPECT_EQ(GetCandidatePaths(c.stored), c.candidates);
        // Where no candidate is offered, no drive may be reported for the path either.
        if (c.candidates.isEmpty()) {
            EXPECT_FALSE(DriveOf(c.stored));
        }
    }
}

TEST_F(StoredPaths, ASharePathIsOfferedOnlyThroughAMountOfItsOwnScheme) {
    // The same server exports the same folder both ways.
    fake.addShare(t + "/office2nfs", "nfs", "OFFICE2", "/Letters");
    // Both mounts match by server and folder, so only the scheme keeps each list to one entry. The
    // smb share is named without a leading slash and the nfs export with one, yet both match
    // /Letters.
    EXPECT_EQ(GetCandidatePaths("smb://OFFICE2/Letters/x.doc"), QStringList{at("office2/x.doc")});
    EXPECT_EQ(GetCandidatePaths("nfs://OFFICE2/Letters/x.doc"), QStringList{at("office2nfs/x.doc")});
}

TEST_F(StoredPaths, UncForDrive) {
    // Only a mount point itself has a share address, with or without a trailing slash. A folder
    // below it, or a medium that is not a share, gives an empty string.
    EXPECT_EQ(UncForDrive(t + "/z"), "smb://SERVER/Share");
    EXPECT_EQ(UncForDrive(t + "/z/"), "smb://SERVER/Share");
    EXPECT_EQ(UncForDrive(t + "/usb"), QString());
    EXPECT_EQ(UncForDrive(t + "/z/Docs"), QString());
}
