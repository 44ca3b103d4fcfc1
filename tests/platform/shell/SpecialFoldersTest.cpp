#include <gtest/gtest.h>

#include "support/QtPrint.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/fso/Fso.h"
#include "platform/shell/SpecialFolders.h"

using namespace klv;

TEST(SpecialFolders, AppFolderIsTheProgramFolderWithOneTrailingSlash) {
    ResetSpecialFolders();
    EXPECT_EQ(AppFolder(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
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
    EXPECT_EQ(AppFolder(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    ResetSpecialFolders();
    EXPECT_NE(DocumentsFolder(), a.path() + QStringLiteral("/Docs/"));
}

TEST(SpecialFolders, TempFolderIsThePrivateOne) {
    ResetSpecialFolders();
    QTemporaryDir base;
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", base.path().toLocal8Bit());
    const QString temp = TempFolder();
    const QString priv = fso::PrivateTempFolder();
    if (saved.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", saved);
    EXPECT_TRUE(temp.startsWith(base.path()));
    EXPECT_EQ(temp, priv + QLatin1Char('/'));
}
