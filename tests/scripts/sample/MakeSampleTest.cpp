// The sample catalogue scripts/run opens: made whole through the program's add paths, and never
// written over an existing file.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "support/CleanState.h"

namespace {

int RunSampleTool(const QString& target) {
    QProcess p;
    p.start(QStringLiteral(KLV_SAMPLE_TOOL), {target});
    if (!p.waitForFinished(60000)) return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

class MakeSample : public klvtest::CleanState {};

TEST_F(MakeSample, MakesACatalogueWithEveryKindOfMemoAndNeverOverwritesOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Sample.klv");
    ASSERT_EQ(RunSampleTool(path), 0);

    QMap<QString, int> kinds;
    QSet<QString> memoTypes;
    {
        const dao::DatabasePtr db = klv::OpenKlvDatabase(path);
        ASSERT_TRUE(db);
        for (dao::RecordsetPtr rs = db->OpenRecordset("select ObjectType, Type from Object"); !rs->IsEOF();
             rs->MoveNext()) {
            ++kinds[rs->Field(0).toString()];
            if (rs->Field(0).toString() == klv::objtype::Memo) memoTypes << rs->Field(1).toString();
        }
    }
    EXPECT_EQ(kinds.value(klv::objtype::Cabinet), 2);
    EXPECT_EQ(kinds.value(klv::objtype::Folder), 4);
    EXPECT_EQ(kinds.value(klv::objtype::Memo), 7);
    EXPECT_EQ(memoTypes, (QSet<QString>{klv::memotype::Notes, klv::memotype::Reminder, klv::memotype::ToDo,
                                        klv::memotype::PaperDocs, klv::memotype::MiscItems}));

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    EXPECT_NE(RunSampleTool(path), 0);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

}  // namespace
