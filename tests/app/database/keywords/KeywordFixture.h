// The keyword tests' fixture: a current catalogue, the global keyword table read and filled on
// connections of their own, and the catalogue made read-only.
#pragma once

#include "app/common/CurrentDatabase.h"
#include "app/database/DbSchema.h"
#include "app/database/OpenKlvDatabase.h"
#include "platform/dao/Database.h"
#include "platform/fso/Fso.h"
#include "support/DbFixture.h"

namespace klvtest {

class KeywordFixture : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        file = makeDatabase(QStringLiteral("cab.klv"));
        makeCurrent(file);
    }
    // The table's rows in the order they were written.
    QStringList stored() {
        dao::DatabasePtr db = rawOpen(file, true);
        if (!db->HasTable(QStringLiteral("GKeywords"))) return {QStringLiteral("<no table>")};
        return column(db->OpenRecordset(QStringLiteral("select GKeyword from GKeywords order by rowid")),
                      QStringLiteral("GKeyword"));
    }
    void keep(const QStringList& keywords) {
        dao::DatabasePtr db = rawOpen(file);
        if (!db->HasTable(QStringLiteral("GKeywords"))) db->AppendTable(klv::schema::GKeywordsTable());
        for (const QString& k : keywords) addRow(db, QStringLiteral("GKeywords"), {{"GKeyword", k}});
    }
    void makeReadOnly() {
        klv::ResetDbState();
        attributes.setAttributes(file, klv::attr::ReadOnly);
        makeCurrent(file);
        ASSERT_TRUE(klv::dbstate().CurrentDb->ReadOnly());
    }

    QString file;
};

}  // namespace klvtest
