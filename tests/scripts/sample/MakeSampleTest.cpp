// The sample catalogue scripts/run opens: made whole through the program's add paths, and never
// written over an existing file.
#include <gtest/gtest.h>

#include <QDir>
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

int RunSampleTool(const QStringList& arguments, QByteArray* errors = nullptr, const QString& in = QString()) {
    QProcess p;
    p.setWorkingDirectory(in);
    p.start(QStringLiteral(KLV_SAMPLE_TOOL), arguments);
    if (!p.waitForFinished(60000)) return -1;
    if (errors) *errors = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

class MakeSample : public klvtest::CleanState {};

TEST_F(MakeSample, MakesACatalogueWithEveryKindOfMemoAndNeverOverwritesOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Sample.klv");
    ASSERT_EQ(RunSampleTool({path}), 0);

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
    // Documents to open, archive, migrate, restore and publish, and a link, beside the catalogue.
    EXPECT_EQ(kinds.value(klv::objtype::ElectronicFiles), 3);
    EXPECT_EQ(kinds.value(klv::objtype::InternetLinks), 1);
    const QDir documents(dir.filePath("Sample documents"));
    EXPECT_EQ(documents.entryList(QDir::Files, QDir::Name),
              (QStringList{"Budget.csv", "Minutes.html", "Project plan.txt"}));
    {
        const dao::DatabasePtr db = klv::OpenKlvDatabase(path);
        ASSERT_TRUE(db);
        dao::RecordsetPtr rs = db->OpenRecordset(
            "select ObjectName, ObjectContainer from Object where ObjectType = 'Electronic Files' order by "
            "ObjectName collate binary");
        QStringList registered;
        for (; !rs->IsEOF(); rs->MoveNext()) registered << rs->Field(1).toString() + rs->Field(0).toString();
        EXPECT_EQ(registered, (QStringList{"Office\\Projects\\Budget.csv", "Office\\Projects\\Minutes.html",
                                           "Office\\Projects\\Project plan.txt"}));
    }
    // Nothing but the catalogue and its documents: no label file beside them.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"Sample documents", "Sample.klv"}));

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    EXPECT_NE(RunSampleTool({path}), 0);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// A script that calls it wrongly must notice: the usage is told and the exit is a failure. An
// option asked for is such a call, not the name of a catalogue to make where it runs.
TEST_F(MakeSample, AWrongCallSaysHowToCallItFailsAndWritesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a = dir.filePath("a.klv");
    for (const QStringList& arguments :
         {QStringList{}, QStringList{a, dir.filePath("b.klv")}, QStringList{"--help"}, QStringList{"-h"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QByteArray errors;
        EXPECT_EQ(RunSampleTool(arguments, &errors, dir.path()), 2);
        EXPECT_TRUE(errors.startsWith("usage: klv_sample")) << errors.constData();
        EXPECT_TRUE(QDir(dir.path()).isEmpty());
    }
}

}  // namespace

namespace {

// Each bad argument gets one plain line of its own, and nothing is written: an empty name, a
// place the catalogue cannot be made in, a documents folder that is there already.
TEST_F(MakeSample, EachBadArgumentIsOneLineAndNothingIsWritten) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("Taken documents"));
    const struct {
        QString argument;
        QByteArray line;
    } cases[] = {
        {"", "klv_sample: the name of the new catalogue is empty; nothing written\n"},
        {dir.filePath("Taken.klv"), "klv_sample: " + QFile::encodeName(dir.filePath("Taken documents")) +
                                        " exists already; nothing written\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        QByteArray errors;
        EXPECT_EQ(RunSampleTool({c.argument}, &errors), 1);
        EXPECT_EQ(errors, c.line);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"Taken documents"});
    // A place of the kernel's, which takes no catalogue: one line that names it.
    QByteArray errors;
    EXPECT_EQ(RunSampleTool({"/proc/x.klv"}, &errors), 1);
    EXPECT_EQ(errors.count('\n'), 1) << errors.constData();
    EXPECT_TRUE(errors.startsWith("klv_sample: ")) << errors.constData();
    EXPECT_TRUE(errors.contains("/proc")) << errors.constData();
    EXPECT_TRUE(errors.endsWith("nothing written\n")) << errors.constData();
}

// A catalogue asked for in a folder that is not there says which folder and why, in one line.
TEST_F(MakeSample, AFolderThatIsNotThereIsNamedAndNothingIsWritten) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const struct {
        QString folder;
        QByteArray why;
    } cases[] = {{dir.filePath("none/deeper"), " does not exist"},
                 {dir.filePath("plain"), " is not a folder"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        QByteArray errors;
        EXPECT_EQ(RunSampleTool({c.folder + "/Sample.klv"}, &errors), 1);
        EXPECT_EQ(errors,
                  "klv_sample: the folder " + QFile::encodeName(c.folder) + c.why + "; nothing written\n");
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"plain"});
}

}  // namespace
