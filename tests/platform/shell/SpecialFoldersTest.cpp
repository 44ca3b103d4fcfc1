#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "support/QtPrint.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/shell/SpecialFolders.h"

using namespace klv;

namespace {
// The folder the system started this program from, as the kernel names it.
QString programFolder() {
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath() +
           QLatin1Char('/');
}
}  // namespace

TEST(SpecialFolders, AppFolderIsTheProgramFolderWithOneTrailingSlash) {
    ResetSpecialFolders();
    EXPECT_EQ(AppFolder(), programFolder());
    EXPECT_TRUE(QFileInfo::exists(AppFolder() + QStringLiteral("shell_tests")));
    EXPECT_FALSE(AppFolder().endsWith(QStringLiteral("//")));
}

TEST(SpecialFolders, DocumentsFolderKeepsTheCaseTheSystemGives) {
    ResetSpecialFolders();
    QTemporaryDir config;
    const QString docs = config.path() + QStringLiteral("/My Mixed Case Docs");
    {
        QFile dirs(config.filePath(QStringLiteral("user-dirs.dirs")));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOCUMENTS_DIR=\"" + docs.toUtf8() + "\"\n");
    }
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const QString got = DocumentsFolder();
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
    EXPECT_EQ(got, docs + QLatin1Char('/'));
}

TEST(SpecialFolders, OverridesWinUntilReset) {
    QTemporaryDir a;
    SetSpecialFolder(SpecialFolder::App, a.path());
    SetSpecialFolder(SpecialFolder::Documents, a.path() + QStringLiteral("/Docs/"));
    EXPECT_EQ(AppFolder(), a.path() + QLatin1Char('/'));
    EXPECT_EQ(DocumentsFolder(), a.path() + QStringLiteral("/Docs/"));
    SetSpecialFolder(SpecialFolder::App, QString());
    EXPECT_EQ(AppFolder(), programFolder());
    ResetSpecialFolders();
    EXPECT_NE(DocumentsFolder(), a.path() + QStringLiteral("/Docs/"));
}

TEST(SpecialFolders, TempFolderIsThePrivateOne) {
    ResetSpecialFolders();
    QTemporaryDir base;
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", base.path().toLocal8Bit());
    const QString temp = TempFolder();
    if (saved.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", saved);
    // The user's own folder under the system's temporary folder, private to the user.
    EXPECT_EQ(temp, base.path() + QStringLiteral("/klv-") + QString::number(::getuid()) + QLatin1Char('/'));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(temp).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
}
