// Whether two paths name one file: spellings and links of a file that exists, and paths of
// files that are gone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/common/FileIdentity.h"
#include "support/QtPrint.h"

TEST(FileIdentity, SpellingsAndLinksOfOneFileAreTheSameFile) {
    QTemporaryDir dir;
    const QString db = dir.filePath("open.klv");
    const QString other = dir.filePath("other.klv");
    for (const QString& p : {db, other}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(db, dir.filePath("link.klv")));
    ASSERT_EQ(
        ::link(QFile::encodeName(db).constData(), QFile::encodeName(dir.filePath("hard.klv")).constData()),
        0);
    ASSERT_TRUE(QDir().mkpath(dir.filePath("sub")));
    struct Row {
        QString a, b;
        bool same;
    };
    const Row rows[] = {
        {db, db, true},
        {db, dir.path() + "/sub/../open.klv", true},
        {db, dir.filePath("link.klv"), true},
        {db, dir.filePath("hard.klv"), true},
        {db, other, false},
        // A file that is gone is only ever itself, spelled out again.
        {dir.filePath("gone.klv"), dir.path() + "/./gone.klv", true},
        {dir.filePath("gone.klv"), dir.filePath("also-gone.klv"), false},
        {dir.filePath("gone.klv"), db, false},
        {QString(), QString(), false},
        {QString(), db, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(klv::IsSameFile(r.a, r.b), r.same) << r.a.toStdString() << " / " << r.b.toStdString();
        EXPECT_EQ(klv::IsSameFile(r.b, r.a), r.same) << r.b.toStdString() << " / " << r.a.toStdString();
    }
}

// A further catalogue (a published one, the other side of a synchronization) is guarded as the
// open one is: its own file and every journal beside it, under any spelling or link, even a
// journal that only appears after the check was made.
TEST(FileIdentity, AFurtherCatalogueAndItsJournalsAreCatalogueFiles) {
    QTemporaryDir dir;
    const QString pub = dir.filePath("pub/out.klv");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("pub")));
    {
        QFile f(pub);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(pub, dir.filePath("link.klv")));
    const klv::CatalogueFiles files({pub});
    {
        QFile journal(pub + "-journal");  // made after the check was built
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    }
    // Further names of that journal, made later still: a hard link and a symbolic link.
    ASSERT_EQ(::link(QFile::encodeName(pub + "-journal").constData(),
                     QFile::encodeName(dir.filePath("pub/hard.doc")).constData()),
              0);
    ASSERT_TRUE(QFile::link(pub + "-journal", dir.filePath("soft.doc")));
    struct Row {
        QString path;
        bool catalogue;
    };
    const Row rows[] = {
        {pub, true},
        {dir.path() + "/pub/../pub/out.klv", true},
        {dir.filePath("link.klv"), true},
        {pub + "-journal", true},
        {pub + "-wal", true},
        {pub + "-shm", true},
        {dir.filePath("pub/hard.doc"), true},
        {dir.filePath("soft.doc"), true},
        {dir.filePath("pub/out.doc"), false},
        {dir.filePath("pub/other.klv"), false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(files.contains(r.path), r.catalogue) << r.path.toStdString();
        EXPECT_EQ(klv::IsCatalogueFile(r.path, {pub}), r.catalogue) << r.path.toStdString();
    }
    EXPECT_FALSE(klv::CatalogueFiles().contains(pub));
}
