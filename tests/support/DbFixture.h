// The fixture of the document-database tests: a private folder, a scripted prompt, a
// recording host, a table of file attributes, fast login digests, and databases made for the test.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantMap>

#include "app/database/logins/LoginDigest.h"
#include "platform/dao/DaoTypes.h"
#include "platform/dao/TableDef.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "support/CleanState.h"
#include "support/QtPrint.h"
#include "support/RecordingHost.h"

namespace klvtest {

struct UserRow {
    QVariant name;
    QVariant password;
};

// The SHA-256 of a file's bytes; empty when it cannot be read.
QByteArray FileDigest(const QString& path);

// The process's temporary folder (working copies) and the documents folder lie in the
// test's folder; nothing is current at the start.
class DbFixture : public CleanState {
protected:
    DbFixture();
    ~DbFixture() override;
    void SetUp() override;
    void TearDown() override;

    QString path(const QString& name) const { return dir.filePath(name); }
    // A new document database made by createDB; it is current afterwards when none was before.
    QString makeDb(const QString& name);
    // A new document database with the given UserTab rows and as many memo rows; nothing is
    // current afterwards.
    QString makeDatabase(const QString& name, const QList<UserRow>& users = {}, int objects = 0);
    // A file with the tables given, made with the engine alone, password set: an older or
    // odd database for the upgrade rules.
    QString makeRawDb(const QString& name, const QList<dao::TableDef>& tables);
    // Makes p the current database through the open routine.
    void makeCurrent(const QString& p);
    // Starts afresh with p current and read-only for the program, as a write-protected file
    // is; returns its connection. Connections held before are closed.
    dao::DatabasePtr reopenReadOnly(const QString& p);
    // Opens a database directly (not through the open routine) for a look inside.
    dao::DatabasePtr rawOpen(const QString& file, bool readOnly = false);
    // The UserTab rows of a file, and the width of its LoginPassword, read on a connection of their own.
    QList<UserRow> users(const QString& file);
    int loginPasswordWidth(const QString& file);
    // Adds a row to a table; unset columns stay Null.
    static void addRow(const dao::DatabasePtr& db, const QString& table, const QVariantMap& values);
    static void addObject(const dao::DatabasePtr& db, int id, const QString& name, const QVariant& container,
                          const QString& type, const QVariantMap& more = {});
    // The values of one column over every row of a recordset.
    static QStringList column(const dao::RecordsetPtr& rs, const QString& field = "ObjectID");
    static QByteArray readAll(const QString& file);
    // Expects the prompt to have been asked exactly these message texts, and nothing unscripted.
    void expectMessages(const QStringList& texts);

    QTemporaryDir dir;
    QString tempFolder;
    klv::ScriptedPrompt prompt;
    RecordingHost host;
    klv::FakeFileAttributes attributes;

private:
    QByteArray previousTmp_;
    // Real digests cost most of a second; the count is part of the stored form, so checks
    // work the same with fewer rounds.
    klv::ScopedLoginDigestIterations fastDigests_{1000};
};

}  // namespace klvtest
