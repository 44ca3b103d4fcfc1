#include "support/DbFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/database/dbclass.h"
#include "app/database/settings/KlvSettings.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/prompt/Prompt.h"
#include "platform/shell/SpecialFolders.h"

namespace klvtest {

QByteArray FileDigest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

DbFixture::DbFixture() = default;
DbFixture::~DbFixture() = default;

void DbFixture::SetUp() {
    CleanState::SetUp();
    ASSERT_TRUE(dir.isValid());
    tempFolder = dir.filePath("tmp");
    ASSERT_TRUE(QDir().mkpath(tempFolder));
    previousTmp_ = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tempFolder));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("docs")));
    klv::SetSpecialFolder(klv::SpecialFolder::Documents, dir.filePath("docs"));
    klv::Prompt::install(&prompt);
    klv::installDbHost(&host);
    klv::fso::installAttributes(&attributes);
}

void DbFixture::TearDown() {
    EXPECT_EQ(prompt.verify(), QString());
    CleanState::TearDown();
    if (previousTmp_.isNull()) {
        qunsetenv("TMPDIR");
    } else {
        qputenv("TMPDIR", previousTmp_);
    }
}

QString DbFixture::makeDb(const QString& name) {
    const QString file = path(name);
    const int asked = int(prompt.questions().size());
    klv::dbclass().createDB(file);
    EXPECT_EQ(prompt.questions().size(), asked) << prompt.messageTexts().join(" | ").toStdString();
    EXPECT_TRUE(QFile::exists(file));
    return file;
}

QString DbFixture::makeDatabase(const QString& name, const QList<UserRow>& users, int objects) {
    const QString p = path(name);
    klv::dbclass().createDB(p);
    klv::ResetDbState();
    dao::DatabasePtr db = rawOpen(p);
    dao::RecordsetPtr rs = klv::OpenTable(db, QStringLiteral("UserTab"));
    for (const UserRow& u : users) {
        rs->AddNew();
        rs->SetField(QStringLiteral("LoginName"), u.name);
        rs->SetField(QStringLiteral("LoginPassword"), u.password);
        rs->Update();
    }
    rs->Close();
    if (objects > 0) {
        db->BeginTrans();
        for (int i = 1; i <= objects; ++i) {
            addObject(db, i, QStringLiteral("Item %1").arg(i), QStringLiteral("Cabinet\\"),
                      QStringLiteral("Memo"),
                      {{"Type", "Notes"}, {"Description", QString(200, QLatin1Char('a' + i % 26))}});
        }
        db->CommitTrans();
    }
    db->Close();
    return p;
}

QString DbFixture::makeRawDb(const QString& name, const QList<dao::TableDef>& tables) {
    const QString file = path(name);
    dao::DatabasePtr db = dao::DBEngine::CreateDatabase(file, dao::DBEngine::kLangGeneral, 34);
    for (const dao::TableDef& t : tables) db->AppendTable(t);
    db->NewPassword(QString(), klv::DatabasePassword());
    db->Close();
    return file;
}

void DbFixture::makeCurrent(const QString& p) { ASSERT_TRUE(klv::OpenKlvDatabase(p)) << p.toStdString(); }

dao::DatabasePtr DbFixture::reopenReadOnly(const QString& p) {
    klv::ResetDbState();
    attributes.setAttributes(p, klv::attr::ReadOnly);
    makeCurrent(p);
    return klv::OpenKlvDatabase(p);
}

dao::DatabasePtr DbFixture::rawOpen(const QString& file, bool readOnly) {
    return dao::DBEngine::OpenDatabase(file, false, readOnly, klv::DatabaseConnectText());
}

QList<UserRow> DbFixture::users(const QString& file) {
    QList<UserRow> out;
    dao::DatabasePtr db = rawOpen(file, true);
    dao::RecordsetPtr rs = klv::OpenTable(db, QStringLiteral("UserTab"));
    for (; !rs->IsEOF(); rs->MoveNext()) {
        out << UserRow{rs->Field(QStringLiteral("LoginName")), rs->Field(QStringLiteral("LoginPassword"))};
    }
    rs->Close();
    db->Close();
    return out;
}

int DbFixture::loginPasswordWidth(const QString& file) {
    dao::DatabasePtr db = rawOpen(file, true);
    const int width = db->GetTableDef(QStringLiteral("UserTab")).field(QStringLiteral("LoginPassword"))->size;
    db->Close();
    return width;
}

void DbFixture::addRow(const dao::DatabasePtr& db, const QString& table, const QVariantMap& values) {
    dao::RecordsetPtr rs = db->OpenRecordset(table);
    rs->AddNew();
    for (auto it = values.begin(); it != values.end(); ++it) rs->SetField(it.key(), it.value());
    rs->Update();
    rs->Close();
}

void DbFixture::addObject(const dao::DatabasePtr& db, int id, const QString& name, const QVariant& container,
                          const QString& type, const QVariantMap& more) {
    QVariantMap values = more;
    values.insert("ObjectID", id);
    if (!values.contains("MasterID")) values.insert("MasterID", id);
    values.insert("ObjectName", name);
    values.insert("ObjectContainer", container);
    values.insert("ObjectType", type);
    addRow(db, "Object", values);
}

QStringList DbFixture::column(const dao::RecordsetPtr& rs, const QString& field) {
    QStringList out;
    if (rs->RecordCount() == 0) return out;
    rs->MoveFirst();
    for (; !rs->IsEOF(); rs->MoveNext()) {
        const QVariant v = rs->Field(field);
        out << (v.isNull() ? QStringLiteral("<null>") : v.toString());
    }
    return out;
}

QByteArray DbFixture::readAll(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void DbFixture::expectMessages(const QStringList& texts) {
    EXPECT_EQ(prompt.messageTexts(), texts);
    EXPECT_TRUE(prompt.errors().isEmpty()) << prompt.errors().join(" | ").toStdString();
}

}  // namespace klvtest
