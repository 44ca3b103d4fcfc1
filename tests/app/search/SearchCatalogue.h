// A small catalogue for the quick search's tests: names, keywords, plain and rich-text
// descriptions, a reference, annotations (one of a deleted item), folders whose names hold the
// engine's pattern characters and quotes, and dates on both sides of a range.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDateTime>
#include <algorithm>

#include "app/common/CurrentDatabase.h"
#include "platform/dao/Database.h"
#include "support/DbFixture.h"

namespace klvtest {

inline const QString kRtfNote = QStringLiteral(
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Groceries for the caf\\'e9\\par weekend\\par}");

// Writes through SQLite alone, as another program would.
inline void RawExec(const QString& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    // The catalogue's text order, as any program that writes it has it.
    sqlite3_create_collation(
        db, "JETCI", SQLITE_UTF8, nullptr, [](void*, int na, const void* a, int nb, const void* b) {
            const int n = std::min(na, nb);
            const int c = sqlite3_strnicmp(static_cast<const char*>(a), static_cast<const char*>(b), n);
            return c != 0 ? c : na - nb;
        });
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

class SearchCatalogue : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        file = makeDb(QStringLiteral("search.klv"));
        db = klv::dbstate().CurrentDb;
        ASSERT_TRUE(db);
        fill(db);
    }

    static QDateTime at(int day, int hour = 12) { return QDateTime(QDate(2024, 3, day), QTime(hour, 0)); }

    static void fill(const dao::DatabasePtr& db) {
        const QString files = QStringLiteral("Electronic Files");
        addObject(db, 1, "Tax", QVariant(), "Cabinet");
        addObject(db, 2, "Odd*?#['%", "Tax\\", "Folder");
        addObject(db, 3, "Odd-x", "Tax\\", "Folder");
        addObject(
            db, 10, "tax bill 2004", "Tax\\Odd*?#['%\\", files,
            {{"Type", ".pdf"}, {"FilePath", "bill.pdf"}, {"Keywords", "tax,bill"}, {"Modified", at(5)}});
        addObject(db, 11, "gas bill", "Tax\\Odd-x\\", files,
                  {{"Type", ".pdf"}, {"FilePath", "gas.pdf"}, {"Keywords", "energy"}, {"Modified", at(9)}});
        addObject(db, 12, "O'Neil letter", "Tax\\", "Memo",
                  {{"Type", "Notes"}, {"Description", kRtfNote}, {"RegisteredOn", at(5, 0)}});
        addObject(db, 13, "Bank site", "Tax\\Odd-x\\", "Internet Links",
                  {{"Type", "Internet Links"},
                   {"Description", "Arial fonts par excellence"},
                   {"RegisteredOn", at(6)}});
        // A reference filed in the odd folder whose own name matches where its master's does not.
        addObject(db, 14, "Receipt copy", "Tax\\Odd*?#['%\\", files, {{"MasterID", 11}, {"Type", ".pdf"}});
        addObject(db, 15, "Straße Ärger", "Tax\\", "Memo", {{"Type", "PaperDocs"}, {"RegisteredOn", at(20)}});
        addRow(db, "Annotation",
               {{"ObjectID", 10}, {"AnnoID", 1}, {"Annotation", "{\\rtf1 check the \\b amount\\b0\\par}"}});
        addRow(db, "Annotation", {{"ObjectID", 10}, {"AnnoID", 2}, {"Annotation", "amount paid"}});
        addRow(db, "Annotation", {{"ObjectID", 11}, {"AnnoID", 3}, {"Annotation", "amount due"}});
        // The item of this annotation was deleted.
        addRow(db, "Annotation", {{"ObjectID", 99}, {"AnnoID", 4}, {"Annotation", "amount lost"}});
    }

    QString file;
    dao::DatabasePtr db;
};

}  // namespace klvtest
