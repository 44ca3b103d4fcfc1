/*
 * Keeps the scanned folders in a database table, reading them as a list and either stamping or
 * adding a row when one is scanned. Both paths settle folder identity by comparing QStrings, which
 * respects case, because the engine's own comparison does not.
 */
#include "app/scan/WatchedFolders.h"

#include "app/common/WriteTransaction.h"
#include "app/database/QueryStrings.h"
#include "platform/clock/Clock.h"
#include "platform/dao/Recordset.h"

namespace klv {

namespace {

// Not DISTINCT: that compares without regard to case, and folder names here do not.
const QString kWatchedQuery =
    QStringLiteral("select filepath from scandirs where objecttype = \"ScannedDirs\"");

}  // namespace

QStringList WatchedFolders(const dao::DatabasePtr& db) {
    QStringList folders;
    const dao::RecordsetPtr rs = OpenQuery(db, kWatchedQuery);
    for (; !rs->IsEOF(); rs->MoveNext()) {
        const QString folder = rs->Field(0).toString();
        // Keeps the first of equal spellings: "/Docs", "/docs", "/Docs" gives two folders.
        if (!folders.contains(folder)) folders.append(folder);
    }
    return folders;
}

void RecordScannedFolder(const dao::DatabasePtr& db, const QString& folder) {
    // The lookup, the highest ID and the insert belong in one transaction: apart, two writers
    // could both read 7 and both add 8.
    InWriteTransaction(db, [&] {
        bool found = false;
        const dao::RecordsetPtr rows = RunParamQuery(
            db, QStringLiteral("PARAMETERS [pPath] string;select * from ScanDirs where FilePath = [pPath]"),
            {folder});
        for (; !rows->IsEOF(); rows->MoveNext()) {
            // The query also returns rows that differ in case or hold another object type; these
            // must stay untouched.
            if (rows->Field(QStringLiteral("ObjectType")).toString() != QLatin1String(kScannedDirsType) ||
                rows->Field(QStringLiteral("FilePath")).toString() != folder)
                continue;
            // The loop goes on after a match, so duplicate rows of one folder all get the new
            // time.
            found = true;
            rows->Edit();
            rows->SetField(QStringLiteral("LastScanned"), Clock::now());
            rows->Update();
        }
        // Leaves only the lambda, with the existing rows updated and no new one added.
        if (found) return;
        const dao::RecordsetPtr maxRs =
            OpenQuery(db, QStringLiteral("select MAX(ObjectID) as MaxObjId from ScanDirs"));
        // MAX over an empty table yields one row holding Null, so the end-of-rows test alone is
        // not enough. A highest ID of 41 gives 42, and no value gives 1.
        const QVariant max = maxRs->IsEOF() ? QVariant() : maxRs->Field(QStringLiteral("MaxObjID"));
        const qint32 id = max.isValid() ? max.toInt() + 1 : 1;
        const dao::RecordsetPtr table = OpenTable(db, QStringLiteral("ScanDirs"));
        table->AddNew();
        table->SetField(QStringLiteral("ObjectID"), id);
        table->SetField(QStringLiteral("MasterID"), id);
        table->SetField(QStringLiteral("ObjectName"), folder);
        table->SetField(QStringLiteral("FilePath"), folder);
        for (const char* column :
             {"RegisteredOn", "Modified", "LastScanned", "NextScanned", "ObjDate1", "ObjDate2"})
            table->SetField(QLatin1String(column), Clock::now());
        // One space is neither Null nor empty text, so code testing these columns for blank has to
        // trim first.
        for (const char* column : {"VolName", "Label", "Type"})
            table->SetField(QLatin1String(column), QStringLiteral(" "));
        table->SetField(QStringLiteral("ObjectType"), QLatin1String(kScannedDirsType));
        table->Update();
    });
}

}  // namespace klv
