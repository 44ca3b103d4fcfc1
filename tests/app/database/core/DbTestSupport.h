#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <functional>
#include <ostream>

#include "app/database/DbHost.h"
#include "platform/dao/DaoTypes.h"
#include "platform/dao/TableDef.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/ScriptedPrompt.h"

// Readable values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{';
    for (int i = 0; i < l.size(); ++i) *os << (i ? ", \"" : "\"") << l.at(i).toStdString() << '"';
    *os << '}';
}

namespace dbtest {

// Records what the database layer asks of the main window, in order.
class RecordingHost : public klv::DbHost {
public:
    void UnloadExplorer() override { events << "UnloadExplorer"; }
    void UpdateCommandState() override { events << "UpdateCommandState"; }
    void UpdateMainCaption() override { events << "UpdateMainCaption"; }
    void UpdateTrayIcon(const QString& tip) override { events << "UpdateTrayIcon:" + tip; }
    void SetPasswordMenuCaption(const QString& caption) override { events << "PasswordMenu:" + caption; }
    void InitExplorerDisplay() override { events << "InitExplorerDisplay"; }
    void ShowNewDialog() override { events << "ShowNewDialog"; }
    void SetBusyPointer(bool busy) override { busyNow = busy; }
    QString ChooseDatabaseToOpen() override {
        events << "ChooseDatabaseToOpen";
        return chosen;
    }
    // The login window: the queued entries in order, then the answer of a closed window.
    klv::LoginEntry ShowLoginWindow(const QString& caption) override {
        events << "LoginWindow:" + caption;
        if (onLoginWindow) onLoginWindow();
        return logins.isEmpty() ? klv::LoginEntry{} : logins.takeFirst();
    }

    QStringList events;
    QString chosen;
    bool busyNow = false;
    QList<klv::LoginEntry> logins;
    // Runs while the login window is up, to look at the state the user sees it in.
    std::function<void()> onLoginWindow;
};

// A private folder (also the temporary folder of the process), a scripted prompt, a
// recording host and a table of file attributes; the database state starts empty.
class DbFixture : public ::testing::Test {
protected:
    DbFixture();
    ~DbFixture() override;
    void SetUp() override;
    void TearDown() override;

    QString path(const QString& name) const { return dir.filePath(name); }
    // A new document database made by createDB; it is current afterwards when none was before.
    QString makeDb(const QString& name);
    // A file with the tables given, made with the engine alone, password set: an older or
    // odd database for the upgrade rules.
    QString makeRawDb(const QString& name, const QList<dao::TableDef>& tables);
    // Opens a database directly (not through the open routine) for a look inside.
    dao::DatabasePtr rawOpen(const QString& file, bool readOnly = false);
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
    QByteArray previousTmp;
    klv::ScriptedPrompt prompt;
    RecordingHost host;
    klv::FakeFileAttributes attributes;

private:
    klv::Prompt* previousPrompt_ = nullptr;
    klv::DbHost* previousHost_ = nullptr;
    klv::FileAttributes* previousAttributes_ = nullptr;
};

}  // namespace dbtest
