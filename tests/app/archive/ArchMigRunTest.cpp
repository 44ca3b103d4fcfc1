// The run's read-ahead of the documents its next jobs copy.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/archive/ArchMigRun.h"

using namespace klv;

TEST(SourceReadAhead, NeverWaitsOnASourceThatIsNoRegularFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath("pipe.doc");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(dir.filePath("folder.doc")));
    QFile plain(dir.filePath("plain.doc"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write(QByteArray(100000, 'x'));
    plain.close();
    QList<ArchMigItem> jobs;
    for (const QString& path : {fifo, dir.filePath("missing.doc"), dir.filePath("folder.doc"),
                                dir.filePath("plain.doc"), QString()}) {
        ArchMigItem job;
        job.SourcePath = path;
        jobs << job;
    }
    // A FIFO without a writer would hold an opening that waits for one for ever.
    ::alarm(20);
    SourceReadAhead readAhead;
    for (int i = 0; i < jobs.size(); ++i) readAhead.advance(jobs, i);
    ::alarm(0);
    QFile again(dir.filePath("plain.doc"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray(100000, 'x'));
}
