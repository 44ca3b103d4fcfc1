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

    // An opener that writes what it was given into a file, says lines on its error output, then
    // ends with status.
    QString opener(int status, const QString& errors = QString()) {
        const QString script = dir.filePath(QStringLiteral("opener%1-%2").arg(status).arg(++made));
        QFile f(script);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nprintf '%3' >&2\nexit %2\n")
                    .arg(given(), QString::number(status), errors)
                    .toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return script;
    }
    QString given() const { return dir.filePath(QStringLiteral("given")); }

    QTemporaryDir dir;
    int made = 0;
};

TEST_F(DesktopOpener, WhatTheOpenerSaysComesBackOnceItEnds) {
    const QString document = dir.filePath(QStringLiteral("odd name <b>.xyz"));
    const QUrl address(QStringLiteral("https://example.org/a b?q=1&r=2"));
    const struct {
        int status;
        QString errors;
        QUrl url;
        QString given;
        OpenerEnd::What what;
        QString said;
    } cases[] = {
        {3, "", QUrl::fromLocalFile(document), document, OpenerEnd::NoApplication, ""},
        {0, "a warning\\n", QUrl::fromLocalFile(document), document, OpenerEnd::Opened, ""},
        // The application it chose could not start: the opener's last line says why.
        {4, "xdg-open: 813: x-terminal-emulator: not found\\n", QUrl::fromLocalFile(document), document,
         OpenerEnd::NotStarted, "xdg-open: 813: x-terminal-emulator: not found"},
        {4, "first\\n  gio: Failed to execute child process\\t\\n\\n", address,
         "https://example.org/a%20b?q=1&r=2", OpenerEnd::NotStarted, "gio: Failed to execute child process"},
        // Without a word, the application it ran ended badly: that is its own business.
        {4, "", QUrl::fromLocalFile(document), document, OpenerEnd::Opened, ""},
        {3, "", address, "https://example.org/a%20b?q=1&r=2", OpenerEnd::NoApplication, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        QFile::remove(given());
        SetDesktopOpenerProgram(opener(c.status, c.errors));
        std::optional<OpenerEnd> said;
        ASSERT_TRUE(StartDesktopOpener(c.url, [&](const OpenerEnd& end) { said = end; }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return said.has_value(); }, 60000));
        EXPECT_EQ(said->what, c.what);
        EXPECT_EQ(said->said, c.said);
        QFile f(given());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(f.readAll()), c.given);
    }
}

TEST_F(DesktopOpener, NoOpenerStartsNothing) {
    SetDesktopOpenerProgram(dir.filePath(QStringLiteral("none")));
    bool called = false;
    EXPECT_FALSE(StartDesktopOpener(QUrl::fromLocalFile(dir.filePath(QStringLiteral("a.txt"))),
                                    [&](const OpenerEnd&) { called = true; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

}  // namespace
