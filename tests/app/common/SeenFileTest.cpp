// What a look saw of a file against what lies there now: a new name or link leaves it unwritten
// but changed; a write, or another file at its name, is neither.
#include "app/common/SeenFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>

using namespace klv;

TEST(SeenFile, AWriteOrAnotherFileIsNoLongerTheFileSeenANewNameOnlyChangesIt) {
    struct Case {
        const char* what;
        std::function<void(const QString& path, const QString& other)> since;
        bool notWritten, unchanged;
    };
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const auto native = [](const QString& path) { return QFile::encodeName(path); };
    // Timestamps of a fast write may fall in the same tick: the times are set apart by hand.
    const auto moveTimes = [&](const QString& path) {
        const struct timespec later[2] = {{0, UTIME_OMIT}, {1234567, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, native(path).constData(), later, 0), 0);
    };
    for (const Case& c : {
             Case{"nothing", [](const QString&, const QString&) {}, true, true},
             Case{"a second name",
                  [&](const QString&p, const QString&o) {
                      ASSERT_EQ(::link(native(p).constData(), native(o).constData()), 0);
                  },
                  true, false},
             Case{"written, the same size",
                  [&](const QString&p, const QString&) {
                      write(p, "bytes 2");
                      moveTimes(p);
                  },
                  false, false},
             Case{"another file put at its name",
                  [&](const QString&p, const QString&o) {
                      write(o, "bytes 1");
                      ASSERT_EQ(::rename(native(o).constData(), native(p).constData()), 0);
                  },
                  false, false},
         }) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("a.doc"), other = dir.filePath("b.doc");
        write(path, "bytes 1");
        const SeenFile seen = LookAtFile(path);
        ASSERT_TRUE(seen.seen());
        // Changes within one clock tick would pass unseen; the look is made to lie in the past.
        ::usleep(20000);
        c.since(path, other);
        struct stat st {};
        ASSERT_EQ(::stat(native(path).constData(), &st), 0);
        EXPECT_EQ(NotWrittenSince(seen, st), c.notWritten);
        EXPECT_EQ(UnchangedSince(seen, st), c.unchanged);
        EXPECT_EQ(UnchangedSince(seen, path), c.unchanged);
    }
}
