// The lock of a stored document within one process: a transform that calls another takes it
// again, and it is released only when the last of them lets go, whatever the order.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <memory>

#include "app/common/Temporaries.h"
#include "app/storage/files/StoredFileLock.h"
#include "support/CleanState.h"

using namespace klv;

namespace {

class StoredFileLockTest : public klvtest::CleanState {};

}  // namespace

TEST_F(StoredFileLockTest, HeldTwiceItGoesOnlyWithTheLastRelease) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString doc = dir.filePath("report.doc");
    QFile file(doc);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString lockPath = dir.filePath(StoredFileLockName("report.doc"));

    auto first = std::make_unique<StoredFileLock>(doc);
    // Taken again under a layered name of the same document.
    auto second = std::make_unique<StoredFileLock>(doc + ".klc");
    QLockFile other(lockPath);
    EXPECT_FALSE(other.tryLock(0));

    // The first holder lets go before the second.
    first.reset();
    EXPECT_TRUE(QFileInfo::exists(lockPath));
    EXPECT_FALSE(other.tryLock(0)) << "still held by the second";

    second.reset();
    EXPECT_FALSE(QFileInfo::exists(lockPath));
    EXPECT_TRUE(other.tryLock(0));
    other.unlock();
}
