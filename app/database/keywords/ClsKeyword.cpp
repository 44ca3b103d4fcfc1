#include "app/database/keywords/ClsKeyword.h"

#include "app/common/HandlerGuard.h"
#include "app/common/WriteTransaction.h"
#include "app/database/DbSchema.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "platform/dao/Database.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/Recordset.h"
#include "platform/error/NumberedError.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

const QString kTable = QStringLiteral("GKeywords");
const QString kColumn = QStringLiteral("GKeyword");
const QString kParam = QStringLiteral("pKeyword");

ComposedQuery findKeyword(const QString& keyword) {
    return {QStringLiteral("PARAMETERS [pKeyword] string;select GKeyword from GKeywords where GKeyword = "
                           "[pKeyword]"),
            {{kParam, keyword}}};
}

ComposedQuery insertKeyword(const QString& keyword) {
    return {
        QStringLiteral("PARAMETERS [pKeyword] string;insert into GKeywords (GKeyword) values ([pKeyword])"),
        {{kParam, keyword}}};
}

ComposedQuery deleteKeyword(const QString& keyword) {
    return {
        QStringLiteral("PARAMETERS [pKeyword] string;DELETE * from GKeywords where GKeyword = [pKeyword]"),
        {{kParam, keyword}}};
}

// Rows without a value fail the LIKE test and are left out.
const QString kAllKeywords =
    QStringLiteral("Select * from GKeywords where GKeyword LIKE '*' order by GKeyword ASC");

void showReadOnly(const NumberedError& e) {
    Quietly([&] { MsgBox(e.description(), MsgButtons::OK); });
}

}  // namespace

KeywordTableChange KeepGKeywords(const QString& path, const QStringList& keywords) {
    KeywordTableChange change;
    const dao::DatabasePtr db = OpenKlvDatabase(path);
    if (!db) return change;
    change.opened = true;
    try {
        if (!db->HasTable(kTable)) db->AppendTable(schema::GKeywordsTable());
        for (const QString& keyword : keywords) {
            // An empty fragment of typed text is no keyword, and the column refuses it.
            if (keyword.isEmpty()) continue;
            // The look and the insert as one step, so two processes cannot both add it.
            InWriteTransaction(db, [&] {
                if (RunComposed(db, findKeyword(keyword))->IsEOF())
                    ExecuteComposed(db, insertKeyword(keyword));
            });
            change.accepted << keyword;
        }
        change.complete = true;
    } catch (const NumberedError& e) {
        if (e.number() == dao::jet::ReadOnly) showReadOnly(e);
    }
    return change;
}

KeywordTableChange DropGKeywords(const QString& path, const QStringList& keywords) {
    KeywordTableChange change;
    const dao::DatabasePtr db = OpenKlvDatabase(path);
    if (!db) return change;
    change.opened = true;
    for (const QString& keyword : keywords) {
        try {
            ExecuteComposed(db, deleteKeyword(keyword));
        } catch (const NumberedError& e) {
            if (e.number() == dao::jet::ReadOnly) {
                showReadOnly(e);
                break;
            }
            // Without the table the keyword is not kept anywhere: the list may drop it.
            if (e.number() != dao::jet::TableNotFound) continue;
        }
        change.accepted << keyword;
    }
    change.complete = change.accepted.size() == keywords.size();
    return change;
}

bool ClsKeyword::AddKeywordsToGKeywordList(const QString& DBPath, const QString& DBPassword,
                                           const QStringList& Keywords) {
    (void)DBPassword;
    return KeepGKeywords(DBPath, Keywords).complete;
}

QStringList ClsKeyword::GetGKeywordList(const QString& DBPath, const QString& DBPassword) {
    (void)DBPassword;
    QStringList keywords;
    const dao::DatabasePtr db = OpenKlvDatabase(DBPath);
    if (!db) return keywords;
    try {
        const dao::RecordsetPtr rs = OpenQuery(db, kAllKeywords);
        for (; !rs->IsEOF(); rs->MoveNext()) keywords << rs->Field(kColumn).toString();
        rs->Close();
    } catch (const NumberedError& e) {
        // A database that never kept a keyword has no table: an empty list, silently.
        if (e.number() != dao::jet::TableNotFound) {
            Quietly([&] {
                MsgBox(QString::number(e.number()) + QStringLiteral(":") + e.description(), MsgButtons::OK);
            });
        }
    }
    return keywords;
}

bool ClsKeyword::RemoveKeywordsFromGKeywordList(const QString& DBPath, const QString& DBPassword,
                                                const QStringList& Keywords) {
    (void)DBPassword;
    return DropGKeywords(DBPath, Keywords).opened;
}

}  // namespace klv
