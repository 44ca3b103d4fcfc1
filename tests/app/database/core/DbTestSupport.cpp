#include "DbTestSupport.h"

#include <QDir>
#include <QFile>

#include "app/database/DbState.h"
#include "app/database/KlvSettings.h"
#include "app/database/MRUdbs.h"
#include "app/database/WorkingCopy.h"
#include "app/database/dbclass.h"
#include "platform/clock/Clock.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"

namespace dbtest {

DbFixture::DbFixture() = default;
DbFixture::~DbFixture() = default;

void DbFixture::SetUp() {
    ASSERT_TRUE(dir.isValid());
    // The program's private temporary folder (working copies) lives under this test's folder.
    tempFolder = dir.filePath("tmp");
    ASSERT_TRUE(QDir().mkpath(tempFolder));
    previousTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tempFolder));
    previousPrompt_ = klv::Prompt::install(&prompt);
    previousHost_ = klv::installDbHost(&host);
    previousAttributes_ = klv::fso::installAttributes(&attributes);
    klv::ResetDbState();
    klv::MRUdbs::instance().reset();
    klv::dbclass::setYieldHook({});
}

void DbFixture::TearDown() {
    klv::ResetDbState();
    dao::DBEngine::DefaultWorkspace()->Close();
    klv::dbclass::setYieldHook({});
    klv::SetWorkingCopyFolder(QString());
    klv::Clock::reset();
    klv::fso::installAttributes(previousAttributes_);
    klv::installDbHost(previousHost_);
    klv::Prompt::install(previousPrompt_);
    if (previousTmp.isNull()) {
        qunsetenv("TMPDIR");
    } else {
        qputenv("TMPDIR", previousTmp);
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

QString DbFixture::makeRawDb(const QString& name, const QList<dao::TableDef>& tables) {
    const QString file = path(name);
    dao::DatabasePtr db = dao::DBEngine::CreateDatabase(file, dao::DBEngine::kLangGeneral, 34);
    for (const dao::TableDef& t : tables) db->AppendTable(t);
    db->NewPassword(QString(), klv::DatabasePassword());
    db->Close();
    return file;
}

dao::DatabasePtr DbFixture::rawOpen(const QString& file, bool readOnly) {
    return dao::DBEngine::OpenDatabase(file, false, readOnly, klv::DatabaseConnectText());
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

}  // namespace dbtest
