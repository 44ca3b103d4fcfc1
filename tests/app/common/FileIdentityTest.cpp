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
