// The folders a destination still needs: each is flushed into its parent once made, so the
// list must hold every one that is missing and none that exists.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/storage/files/VersionFiles.h"

using namespace klv;

namespace {

TEST(MissingFoldersTest, ListsEachMissingFolderOutermostFirstAndNothingThatExists) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString r = QDir::cleanPath(root.path());
    ASSERT_TRUE(QDir().mkpath(r + "/have/deep"));
    QFile file(r + "/file");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    const struct {
        QString path;
        QStringList missing;
    } cases[] = {
        {r, {}},
        {r + "/have/deep", {}},
        {r + "/new", {r + "/new"}},
        {r + "/have/new", {r + "/have/new"}},
        {r + "/a/b/c", {r + "/a", r + "/a/b", r + "/a/b/c"}},
        {r + "/have/deep/x/y", {r + "/have/deep/x", r + "/have/deep/x/y"}},
        // A file in the way exists: nothing is made below it, so nothing to flush.
        {r + "/file", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(MissingFolders(c.path), c.missing) << c.path.toStdString();
}

}  // namespace
