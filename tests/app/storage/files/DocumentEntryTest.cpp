// Opening a document to read it: only a regular file is opened, and never by waiting for
// someone else (a FIFO's open waits for a writer), whatever stands under the document's name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "app/storage/files/DocumentEntry.h"
#include "platform/fso/Fso.h"
#include "support/CleanState.h"
#include "support/RaisedError.h"

using namespace klv;

namespace {

class DocumentEntryTest : public klvtest::CleanState {
protected:
    QString at(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(DocumentEntryTest, OnlyARegularFileIsOpenedAndNothingWaitsForAWriter) {
    ASSERT_TRUE(dir.isValid());
    QFile doc(at("report.doc"));
    ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    doc.write("the report");
    doc.close();
    struct Case {
        const char* what;
        QString name;
        std::function<bool()> make;
        int error;    // 0: opened
        QString why;  // the description ends so
    };
    const Case cases[] = {
        {"a regular file", "report.doc", [] { return true; }, 0, {}},
        {"a link to one",
         "linked.doc",
         [&] { return QFile::link(at("report.doc"), at("linked.doc")); },
         0,
         {}},
        {"a FIFO", "pipe.doc",
         [&] { return ::mkfifo(QFile::encodeName(at("pipe.doc")).constData(), 0600) == 0; },
         fsoerr::PathFileAccessError, ": it is a FIFO, not a regular file"},
        {"a link to a FIFO", "to-pipe.doc", [&] { return QFile::link(at("pipe.doc"), at("to-pipe.doc")); },
         fsoerr::PathFileAccessError, ": it is a FIFO, not a regular file"},
        {"a folder", "folder.doc", [&] { return QDir().mkdir(at("folder.doc")); },
         fsoerr::PathFileAccessError, ": it is a folder"},
        {"a device", "/dev/null", [] { return true; }, fsoerr::PathFileAccessError,
         ": it is a device, not a regular file"},
        {"gone", "gone.doc", [] { return true; }, fsoerr::PathNotFound, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.make());
        const QString path = c.name.startsWith('/') ? c.name : at(c.name);
        int fd = -1;
        struct stat st {};
        QString description;
        EXPECT_EQ(klvtest::NumberRaised<NumberedError>([&] { fd = OpenDocumentForReading(path, st); },
                                                       &description),
                  c.error);
        if (c.error != 0) {
            EXPECT_TRUE(description.contains(path)) << description.toStdString();
            EXPECT_TRUE(description.endsWith(c.why)) << description.toStdString();
            continue;
        }
        ASSERT_GE(fd, 0);
        // The document, to read as it is.
        char buffer[32] = {};
        EXPECT_EQ(::read(fd, buffer, sizeof buffer), 10);
        EXPECT_STREQ(buffer, "the report");
        EXPECT_EQ(st.st_size, 10);
        ::close(fd);
    }
}
