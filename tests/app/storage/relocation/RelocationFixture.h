// The relocation tests' fixture: documents of a fixed disk registered in a catalogue, a labelled
// removable medium to move them to, and the run driven as the window drives it.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>

#include "app/common/Temporaries.h"
#include "app/storage/relocation/Relocation.h"
#include "tests/app/storage/MediaDbSupport.h"

namespace relocationtest {

using namespace klv;
using mediatest::MediaDbTest;

class Relocate : public MediaDbTest {
protected:
    void SetUp() override {
        MediaDbTest::SetUp();
        mount("src", DriveType::Fixed, "DATA");
        mount("usb", DriveType::Removable, "STICK");
        label("usb", "STICK:Box 1");
        writeFile("src/Tax/a.doc", "tax a");
        writeFile("src/Mail/a.doc", "mail a");
        writeFile("src/Tax/b.doc", "tax b");
        addFile(1, "Tax a", "src/Tax/a.doc", "DATA", "Disk", 0, {{"Description", "the first"}});
        addFile(2, "Tax a, a reference", "src/Tax/a.doc", "DATA", "Disk", 1);
        addFile(3, "Mail a", "src/Mail/a.doc");
        addFile(4, "Tax b", "src/Tax/b.doc");
        addRow("Object",
               {{"ObjectID", 5}, {"masterID", 5}, {"ObjectName", "A note"}, {"ObjectType", "Memo"}});
        addFile(6, "Gone", "src/gone.doc");
    }
    // A batch a row, or every row in one batch, whatever the time.
    static constexpr BatchRun::Limits kRowAtATime{1, -1, -1, false};
    static constexpr BatchRun::Limits kOneBatch{std::numeric_limits<int>::max(), -1, -1, false};
    // Runs every row, as the loop's driver does; each row's report as last told.
    QList<RowReport> runAll(RelocationRun& run) {
        QMap<int, RowReport> told;
        run.itemEnded = [&](int index, const RowReport& report) { told[index] = report; };
        for (int position = 0; position < run.count();) position = run.runFrom(position);
        run.itemEnded = {};
        return told.values();
    }
    QString where(int id) const { return objectField(id, "FilePath"); }
    // The program's temporaries left below folder.
    static QStringList temporariesIn(const QString& folder) {
        QStringList left;
        for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            if (const QString f = it.next(); IsProgramFileName(QFileInfo(f).fileName())) left << f;
        return left;
    }
    void setWhere(int id, const QString& path) {
        db()->Execute(
            QString("update Object set FilePath = '%1' where ObjectID = %2").arg(stored(path)).arg(id));
    }
    QString identity(int id) const { return objectField(id, "VolName") + ":" + objectField(id, "Label"); }
};

}  // namespace relocationtest
