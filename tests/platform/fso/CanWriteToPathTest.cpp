// The write probe: which places count as writable, and that it leaves nothing behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/fso/CanWriteToPath.h"
#include "platform/fso/Fso.h"
#include "support/CleanState.h"

using namespace klv;

namespace {

// A table of attributes that also notes every entry deleted through the file layer, so the
// probe files show even though they are gone again.
class RecordingAttributes : public FakeFileAttributes {
public:
    int get(const QString& path) override {
        const int a = FakeFileAttributes::get(path);
        // A place where every new file comes out read-only.
        if (newFilesReadOnly && a >= 0 && QFileInfo(path).fileName().startsWith("rad"))
            return a | attr::ReadOnly;
        return a;
    }
    void forget(const QString& path) override {
        deleted << path;
        FakeFileAttributes::forget(path);
    }
    QStringList deleted;
    bool newFilesReadOnly = false;
};

class CanWrite : public klvtest::CleanState {
protected:
    void SetUp() override {
        CleanState::SetUp();
        ASSERT_TRUE(dir.isValid());
        fso::installAttributes(&attributes);
        folder = dir.filePath("folder");
        QDir().mkpath(folder);
        QFile f(folder + "/file.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QStringList entries() const {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir dir;
    QString folder;
    RecordingAttributes attributes;
};

}  // namespace

TEST_F(CanWrite, PlacesAndResults) {
    struct Case {
        const char* label;
        QString path;
        bool readOnlyFile;
        bool expected;
        int probes;
        bool newFilesReadOnly = false;
        bool unwritableFolder = false;  // the system refuses writes there (a read-only mount)
    };
    const QList<Case> cases = {
        {"existing writable file: no probe", folder + "/file.txt", false, true, 0},
        {"read-only file: its folder is probed", folder + "/file.txt", true, true, 1},
        {"missing file in a writable folder", folder + "/new.doc", false, true, 1},
        {"existing folder", folder, false, true, 1},
        {"existing folder with a trailing separator", folder + "/", false, true, 1},
        {"a bare name lies in the working folder", "new.doc", false, true, 1},
        {"missing folder", dir.filePath("nowhere/new.doc"), false, false, 0},
        {"a file in place of the folder", folder + "/file.txt/new.doc", false, false, 0},
        {"empty path", QString(), false, false, 0},
        {"new files come out read-only", folder, false, false, 1, true},
        {"read-only mount: a file without the read-only attribute", folder + "/file.txt", false, false, 0,
         false, true},
        {"read-only mount: the folder", folder, false, false, 0, false, true},
        {"read-only mount: a new file", folder + "/new.doc", false, false, 0, false, true},
    };
    const QString workingFolder = QDir::currentPath();
    QDir::setCurrent(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        attributes.clear(folder + "/file.txt");
        attributes.deleted.clear();
        attributes.newFilesReadOnly = c.newFilesReadOnly;
        attributes.setUnwritable(folder, c.unwritableFolder);
        if (c.readOnlyFile) attributes.setAttributes(folder + "/file.txt", attr::ReadOnly);
        EXPECT_EQ(CanWriteToPath(c.path), c.expected);
        ASSERT_EQ(attributes.deleted.size(), c.probes) << attributes.deleted.join(" ").toStdString();
        for (const QString& probe : attributes.deleted) {
            // A name of its own in the probed folder, with one separator before it.
            EXPECT_EQ(QFileInfo(probe).absolutePath(), folder);
            EXPECT_FALSE(probe.contains("//"));
            EXPECT_TRUE(QFileInfo(probe).fileName().startsWith("rad"));
        }
        // No probe is left behind, and the file is untouched.
        EXPECT_EQ(entries(), QStringList{"file.txt"});
    }
    QDir::setCurrent(workingFolder);
}
