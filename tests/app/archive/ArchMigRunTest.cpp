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
// reads its own, not a document whose read stalled, through whatever path a later job names it,
// and not one another read still holds (a job's copy of it). It never waits for either: the
// documents after them are read while that read still holds its own.
TEST(SourceReadAhead, PassesOverTheJobAboutToRunAndADocumentAnotherReadHolds) {
    for (const bool givenUp : {true, false}) {
        SCOPED_TRACE(givenUp ? "a read that stalled and was given up" : "a read still under way");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const auto write = [&](const QString& name) {
            QFile f(dir.filePath(name));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(50000, 'x'));
            return f.fileName();
        };
        const QString running = write("running.doc"), held = write("held.doc"), next = write("next.doc");
        const QString link = dir.filePath("held link.doc");
        ASSERT_EQ(::link(QFile::encodeName(held).constData(), QFile::encodeName(link).constData()), 0);
        const auto jobs = [](const QStringList& sources) {
            QList<ArchMigItem> out;
            for (const QString& s : sources) {
                ArchMigItem job;
                job.SourcePath = s;
                out << job;
            }
            return out;
        };

        klvtest::BlockedRead blocked(held);
        klvtest::FileOpens opensOfHeld(held);
        // Not waited for while the read ahead runs: nothing gives it up meanwhile.
        WatchedReads underWay(ReadWatch{std::chrono::minutes(1), {}, {}});
        if (givenUp) {
            ReadWatch stop;
            stop.stop = [] { return true; };
            ASSERT_EQ(RunWatched(std::make_shared<JobRead>(held), stop), ReadGivenUp::Stopped);
        } else {
            underWay.start(std::make_shared<JobRead>(held));
            for (int i = 0; i < 500 && blocked.holding() == 0; ++i) ::usleep(10000);
            ASSERT_EQ(blocked.holding(), 1);
        }
        // Taken now: the system tells a second open like the first as one while neither was read.
        EXPECT_EQ(opensOfHeld.opened(), 1);

        klvtest::FileOpens opensOfRunning(running), opensOfNext(next);
        SourceReadAhead readAhead;
        readAhead.advance(jobs({running, link, next}), 0);
        // The documents are read in turn: once the last is, the others were passed over or read.
        EXPECT_TRUE(opensOfNext.closed(1));
        EXPECT_EQ(blocked.holding(), 1);
        EXPECT_EQ(opensOfRunning.opened(), 0);
        EXPECT_EQ(opensOfHeld.opened(), 1);

        blocked.release();
        EXPECT_TRUE(klvtest::ReadsReturned());
    }
}
