#pragma once

// What the login, file dialog and maintenance tests share: a private folder, a scripted
// prompt, a recording host, fast digests and document databases made for the test.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <ostream>

#include "app/database/DbHost.h"
#include "app/database/DbState.h"
#include "app/database/KlvSettings.h"
#include "app/database/LoginDigest.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/database/dbclass.h"
#include "app/database/frmdlgconnectDB.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "platform/shell/SpecialFolders.h"

// Readable failure messages for Qt's strings.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << "{";
    for (const QString& s : l) *os << " \"" << s.toStdString() << "\"";
    *os << " }";
}

namespace klvtest {

class RecordingHost : public klv::DbHost {
public:
    QStringList menuCaptions;
    int explorerInits = 0;
    void SetPasswordMenuCaption(const QString& caption) override { menuCaptions << caption; }
    void InitExplorerDisplay() override { ++explorerInits; }
};

struct UserRow {
    QVariant name;
    QVariant password;
};

inline QByteArray FileDigest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        klv::ResetDbState();
        klv::ResetRememberedFolders();
        klv::SetSpecialFolder(klv::SpecialFolder::Documents, dir_.path() + QStringLiteral("/docs"));
        QDir().mkpath(dir_.path() + QStringLiteral("/docs"));
    }

    void TearDown() override {
        EXPECT_EQ(prompt_.verify(), QString());
        klv::ResetDbState();
        klv::ResetRememberedFolders();
        klv::ResetSpecialFolders();
    }

    QString path(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }

    // A new document database with the given UserTab rows; nothing is current afterwards.
    QString makeDatabase(const QString& name, const QList<UserRow>& users = {}, int objects = 0) {
        const QString p = path(name);
        klv::dbclass().createDB(p);
        klv::ResetDbState();
        auto db = dao::DBEngine::OpenDatabase(p, false, false, klv::DatabaseConnectText());
        auto rs = klv::OpenTable(db, QStringLiteral("UserTab"));
        for (const UserRow& u : users) {
            rs->AddNew();
            rs->SetField(QStringLiteral("LoginName"), u.name);
            rs->SetField(QStringLiteral("LoginPassword"), u.password);
            rs->Update();
        }
        rs->Close();
        if (objects > 0) {
            auto obj = klv::OpenTable(db, QStringLiteral("Object"));
            db->BeginTrans();
            for (int i = 1; i <= objects; ++i) {
                obj->AddNew();
                obj->SetField(QStringLiteral("ObjectID"), i);
                obj->SetField(QStringLiteral("masterID"), i);
                obj->SetField(QStringLiteral("ObjectName"), QStringLiteral("Item %1").arg(i));
                obj->SetField(QStringLiteral("ObjectType"), QStringLiteral("Memo"));
                obj->SetField(QStringLiteral("Type"), QStringLiteral("Notes"));
                obj->SetField(QStringLiteral("ObjectContainer"), QStringLiteral("Cabinet\\"));
                obj->SetField(QStringLiteral("Description"), QString(200, QLatin1Char('a' + i % 26)));
                obj->Update();
            }
            db->CommitTrans();
            obj->Close();
        }
        db->Close();
        return p;
    }

    // Makes p the current database.
    void makeCurrent(const QString& p) { ASSERT_TRUE(klv::OpenKlvDatabase(p)) << p.toStdString(); }

    // The UserTab rows of a file, read on a connection of their own.
    QList<UserRow> users(const QString& p) {
        QList<UserRow> out;
        auto db = dao::DBEngine::OpenDatabase(p, false, true, klv::DatabaseConnectText());
        auto rs = klv::OpenTable(db, QStringLiteral("UserTab"));
        for (; !rs->IsEOF(); rs->MoveNext()) {
            out << UserRow{rs->Field(QStringLiteral("LoginName")),
                           rs->Field(QStringLiteral("LoginPassword"))};
        }
        rs->Close();
        db->Close();
        return out;
    }

    int loginPasswordWidth(const QString& p) {
        auto db = dao::DBEngine::OpenDatabase(p, false, true, klv::DatabaseConnectText());
        const int width =
            db->GetTableDef(QStringLiteral("UserTab")).field(QStringLiteral("LoginPassword"))->size;
        db->Close();
        return width;
    }

    QTemporaryDir dir_;
    klv::ScriptedPrompt prompt_;
    klv::ScopedPrompt scopedPrompt_{prompt_};
    RecordingHost host_;
    klv::ScopedDbHost scopedHost_{host_};
    // Real digests cost most of a second; the count is part of the stored form, so checks
    // work the same with fewer rounds.
    klv::ScopedLoginDigestIterations fastDigests_{1000};
};

}  // namespace klvtest
