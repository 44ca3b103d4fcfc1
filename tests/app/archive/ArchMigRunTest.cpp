// The run's read-ahead of the documents its next jobs copy.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/archive/ArchMigRun.h"
#include "app/storage/files/DocumentEntry.h"
#include "platform/fileio/Fd.h"
#include "support/BlockedRead.h"
#include "support/FileOpens.h"

using namespace klv;
using namespace std::chrono_literals;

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

namespace {

// Reads a document as a job does, on a reading thread.
class JobRead : public WatchedWork {
public:
    explicit JobRead(QString path) : path_(std::move(path)) {}
    void run() override {
        try {
            struct stat st {};
            const fileio::Fd fd(OpenDocumentForReading(path_, st));
            char buffer[4096];
            while (CurrentDocumentFileCalls().read(fd.get(), buffer, sizeof buffer) > 0) advance(1);
        } catch (...) {
        }
    }

private:
    QString path_;
};

}  // namespace

// The read-ahead never reads beside another read of a document: not the job about to run, which
// reads its own, and not a document whose read stalled, through whatever path a later job names
// it. The documents after them are read.
TEST(SourceReadAhead, ReadsNeitherTheJobAboutToRunNorADocumentWhoseReadStalled) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const QString& name) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(50000, 'x'));
        return f.fileName();
    };
    const QString running = write("running.doc"), stalled = write("stalled.doc"), next = write("next.doc");
    const QString link = dir.filePath("stalled link.doc");
    ASSERT_EQ(::link(QFile::encodeName(stalled).constData(), QFile::encodeName(link).constData()), 0);
    const auto jobs = [](const QStringList& sources) {
        QList<ArchMigItem> out;
        for (const QString& s : sources) {
            ArchMigItem job;
            job.SourcePath = s;
            out << job;
        }
        return out;
    };

    // A read of the stalled document, given up at Stop and still under way.
    klvtest::BlockedRead blocked(stalled);
    ReadWatch stop;
    stop.stop = [] { return true; };
    klvtest::FileOpens opensOfStalled(stalled);
    ASSERT_EQ(RunWatched(std::make_shared<JobRead>(stalled), stop), ReadGivenUp::Stopped);
    // Taken now: the system tells a second open like the first as one while neither was read.
    EXPECT_EQ(opensOfStalled.opened(), 1);

    klvtest::FileOpens opensOfRunning(running), opensOfNext(next);
    SourceReadAhead readAhead;
    readAhead.advance(jobs({running, link, next}), 0);
    // The documents are read in turn: once the last is, the others were passed over or read.
    EXPECT_TRUE(opensOfNext.closed(1));
    EXPECT_EQ(opensOfRunning.opened(), 0);
    EXPECT_EQ(opensOfStalled.opened(), 1);

    blocked.release();
    EXPECT_TRUE(klvtest::ReadsReturned());
}
