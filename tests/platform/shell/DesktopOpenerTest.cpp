// The desktop's opener, played by a script: it is handed the document's path (or the address),
// not waited for, and what it says by its exit status comes back once it ends.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "platform/shell/DesktopOpener.h"

using namespace klv;

namespace {

class DesktopOpener : public ::testing::Test {
protected:
    void TearDown() override { SetDesktopOpenerProgram(QString()); }

    // An opener that writes what it was given into a file, then ends with status.
    QString opener(int status) {
        const QString script = dir.filePath(QStringLiteral("opener%1").arg(status));
        QFile f(script);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n")
                    .arg(given(), QString::number(status))
                    .toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return script;
    }
    QString given() const { return dir.filePath(QStringLiteral("given")); }

    QTemporaryDir dir;
};

TEST_F(DesktopOpener, WhatTheOpenerSaysComesBackOnceItEnds) {
    const QString document = dir.filePath(QStringLiteral("odd name <b>.xyz"));
    const struct {
        int status;
        QUrl url;
        QString given;
        bool noApplication;
    } cases[] = {
        {3, QUrl::fromLocalFile(document), document, true},
        {0, QUrl::fromLocalFile(document), document, false},
        // The application it ran ended badly: that is not a missing application.
        {4, QUrl::fromLocalFile(document), document, false},
        {3, QUrl(QStringLiteral("https://example.org/a b?q=1&r=2")), "https://example.org/a%20b?q=1&r=2",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        QFile::remove(given());
        SetDesktopOpenerProgram(opener(c.status));
        std::optional<bool> said;
        ASSERT_TRUE(StartDesktopOpener(c.url, [&](bool noApplication) { said = noApplication; }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return said.has_value(); }, 60000));
        EXPECT_EQ(*said, c.noApplication);
        QFile f(given());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(f.readAll()), c.given);
    }
}

TEST_F(DesktopOpener, NoOpenerStartsNothing) {
    SetDesktopOpenerProgram(dir.filePath(QStringLiteral("none")));
    bool called = false;
    EXPECT_FALSE(StartDesktopOpener(QUrl::fromLocalFile(dir.filePath(QStringLiteral("a.txt"))),
                                    [&](bool) { called = true; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

}  // namespace
