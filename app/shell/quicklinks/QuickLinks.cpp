#include "app/shell/quicklinks/QuickLinks.h"

#include "app/common/AppState.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/WriteTransaction.h"
#include "app/database/ObjectRecord.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/shell/ItemCommands.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/layers/CEInterface.h"
#include "app/storage/opening/ShellOpen.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/dao/Recordset.h"

namespace klv {

namespace {

dao::DatabasePtr currentDb() { return OpenKlvDatabase(QString(dbstate().CurrentDbPath)); }

void setMark(const QList<qint32>& ids, const QString& value) {
    if (ids.isEmpty()) return;
    const dao::DatabasePtr db = currentDb();
    if (!db) return;
    // No list shows the mark but the quick links window, which reads it again on Refresh.
    InWriteTransaction(db, [&] { ExecuteComposed(db, UpdateFavourite.text(ids, value)); });
}

// A document from its plain stored file: a compressed or encrypted one through a private
// plain copy, so the stored file stays as it is.
void openDocument(const QString& dbPath, const QString& stored) {
    const QString path = ResolvePath(dbPath, stored);
    const QString found = path.isEmpty() ? QString() : FindStoredFile(path);
    if (found.isEmpty()) {
        ShellOpen(path.isEmpty() ? stored : path);  // says "File not found."
        return;
    }
    QString key;
    const QString plain = CEInterface().CEGetOriginalCopy(found, key);
    if (!plain.isEmpty()) ShellOpen(plain);
}

}  // namespace

std::optional<QVector<ItemRow>> LoadQuickLinks(ImageList* images) {
    const dao::DatabasePtr db = currentDb();
    if (!db) return std::nullopt;
    RowContext context;
    context.images = images;
    context.dbPath = dbstate().CurrentDbPath;
    QVector<ItemRow> rows;
    const dao::RecordsetPtr rs = RunParamQuery(
        db, QStringLiteral("PARAMETERS [pFavUrl] string;select * from Object where Favourite = [pFavUrl]"),
        {QStringLiteral("Yes")});
    const ObjectColumns columns(*rs);
    for (; !rs->IsEOF(); rs->MoveNext()) {
        const ObjectRecord row = columns.read(*rs);
        AddItemRow(row, row, false, context, rows);
    }
    rs->Close();
    return rows;
}

void AddToQuickLinks(const QList<qint32>& ids) { setMark(ids, QStringLiteral("Yes")); }

void RemoveQuickLinks(const QList<qint32>& ids) { setMark(ids, QString()); }

void OpenQuickLinks(const QList<qint32>& ids) {
    const dao::DatabasePtr db = currentDb();
    if (!db) return;
    const QString dbPath = dbstate().CurrentDbPath;
    QList<qint32> memos;
    for (qint32 id : ids) {
        const dao::RecordsetPtr rs = QueryObjectByID(db, id);
        if (rs->IsEOF()) continue;
        const ObjectRecord item = ReadObjectRecord(*rs);
        rs->Close();
        if (item.ObjectType == QLatin1String("Electronic Files"))
            openDocument(dbPath, item.FilePath);
        else if (item.ObjectType == QLatin1String("Internet Links"))
            ShellOpen(item.FilePath);
        else if (item.ObjectType == QLatin1String("Memo"))
            memos.append(item.ObjectID);
    }
    if (!memos.isEmpty() && HasPropertiesDialog()) {
        appstate().SelectedObjectIds = memos;
        ShowPropertiesDialog();
    }
}

}  // namespace klv
