// Rows read straight from a table's pages: every kind of value the file format holds, long values
// on overflow pages, trees of several levels, rows older than a column, and pages whose cell
// pointers or header were damaged.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "platform/dao/TablePages.h"

using namespace dao;

namespace {

// A file made by the engine itself, and what it reads of its table t.
class MadeFile {
public:
    explicit MadeFile(const char* encoding = "UTF-8", bool secureDelete = true) {
        path_ = dir_.filePath("made.db");
        sqlite3_open(QFile::encodeName(path_).constData(), &db_);
        exec(QByteArray("PRAGMA encoding = '") + encoding + "'");
        exec(QByteArray("PRAGMA secure_delete = ") + (secureDelete ? "ON" : "OFF"));
    }
    ~MadeFile() { sqlite3_close(db_); }

    void exec(const QByteArray& sql) {
        ASSERT_EQ(sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sql.constData();
    }

    int intOf(const char* sql) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db_, sql, -1, &s, nullptr);
        const int v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
        sqlite3_finalize(s);
        return v;
    }

    // Each row of t as the engine reads it: "rowid: value|value|...", values as kind and text.
    QStringList engineRows() {
        QStringList out;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db_, "select rowid, * from t order by rowid", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            QStringList values;
            for (int i = 1; i < sqlite3_column_count(s); ++i) {
                switch (sqlite3_column_type(s, i)) {
                    case SQLITE_NULL:
                        values << "null";
                        break;
                    case SQLITE_INTEGER:
                        values << "int " + QString::number(sqlite3_column_int64(s, i));
                        break;
                    case SQLITE_FLOAT:
                        values << "real " + QString::number(sqlite3_column_double(s, i), 'g', 17);
                        break;
                    case SQLITE_TEXT:
                        values << "text " + QString::fromUtf8(
                                                reinterpret_cast<const char*>(sqlite3_column_text(s, i)));
                        break;
                    default:
                        values << "blob " + QByteArray(static_cast<const char*>(sqlite3_column_blob(s, i)),
                                                       sqlite3_column_bytes(s, i))
                                                .toHex();
                }
            }
            out << QString::number(sqlite3_column_int64(s, 0)) + ": " + values.join('|');
        }
        sqlite3_finalize(s);
        return out;
    }

    // The same read from the pages: the rowid column's null as the rowid, as the engine shows it,
    // and a value the row does not hold as "missing".
    QStringList pageRows(TablePageRows* found = nullptr) {
        const int root = intOf("select rootpage from sqlite_master where name = 't'");
        const int columns = intOf("select count(*) from pragma_table_info('t')");
        QFile f(path_);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const PageFile file(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
        EXPECT_TRUE(file.valid());
        const TablePageRows rows = file.tableRows(quint32(root), columns);
        if (found) *found = rows;
        QStringList out;
        for (const PageRow& r : rows.rows) {
            QStringList values;
            for (int i = 0; i < columns; ++i) {
                if (i >= int(r.values.size())) {
                    values << "missing";
                    continue;
                }
                const PageValue& v = r.values[std::size_t(i)];
                switch (v.kind) {
                    case PageValue::Kind::Null:
                        values << (i == 0 ? "int " + QString::number(r.rowid) : "null");
                        break;
                    case PageValue::Kind::Integer:
                        values << "int " + QString::number(v.integer);
                        break;
                    case PageValue::Kind::Real:
                        values << "real " + QString::number(v.real, 'g', 17);
                        break;
                    case PageValue::Kind::Text:
                        values << "text " + QString::fromUtf8(v.bytes);
                        break;
                    case PageValue::Kind::Blob:
                        values << "blob " + v.bytes.toHex();
                        break;
                }
            }
            out << QString::number(r.rowid) + ": " + values.join('|');
        }
        return out;
    }

    // Overwrites bytes of the file's page at offset within it.
    void damage(int page, int offset, const QByteArray& bytes) {
        const int size = intOf("pragma page_size");
        QFile f(path_);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(qint64(page - 1) * size + offset);
        f.write(bytes);
    }
    int root() { return intOf("select rootpage from sqlite_master where name = 't'"); }

private:
    QTemporaryDir dir_;
    QString path_;
    sqlite3* db_ = nullptr;
};

}  // namespace

// What the pages hold reads as the engine reads it, value for value.
TEST(TablePages, ReadEveryKindOfValueAsTheEngineDoes) {
    for (const char* encoding : {"UTF-8", "UTF-16le", "UTF-16be"}) {
        SCOPED_TRACE(encoding);
        MadeFile f(encoding);
        f.exec("create table t (id integer primary key, a, b)");
        f.exec(
            "insert into t values (1, null, 0), (2, 1, -1), (3, 127, -128), (4, 32767, -32768),"
            "(5, 8388607, -8388608), (6, 2147483647, -2147483648), (7, 140737488355327, -140737488355328),"
            "(8, 9223372036854775807, -9223372036854775808), (9, 1.5, -2.25e300), (10, '', x''),"
            "(11, 'Gr\xc3\xbc\xc3\x9f"
            "e \xe2\x82\xac', x'00ff10'), (12, 'text', 3)");
        // Long values end on chains of overflow pages.
        f.exec("insert into t values (13, replace(hex(zeroblob(4500)), '00', 'xx'), randomblob(20000))");
        // Rows written before a column was added hold fewer values.
        f.exec("alter table t add column c default 'later'");
        f.exec("insert into t values (14, 'new', 'row', 'c')");
        // Many rows: a tree of interior pages above the leaves.
        f.exec(
            "with recursive n(v) as (select 1 union all select v + 1 from n where v < 2000) "
            "insert into t select 100 + v, 'row ' || v, v * 3, null from n");
        // The engine gives the older rows' missing value the column's default.
        QStringList expected = f.engineRows();
        for (int i = 0; i < 13; ++i) expected[i].replace("|text later", "|missing");
        EXPECT_EQ(f.pageRows(), expected);
    }
}

// A leaf page whose cell pointers or header were overwritten still gives every row; a record
// whose overflow chain is broken is seen but not read; a deleted row does not come back.
TEST(TablePages, FindTheCellsOfADamagedPage) {
    struct Case {
        const char* what;
        int offset;
        QByteArray bytes;
        QList<qint64> unread;
        bool secureDelete = true;  // off: a deleted row's bytes stay in the page's free space
    };
    for (const Case& c :
         {Case{"cell pointers", 8, QByteArray(20, '\x07'), {}},
          Case{"cell pointers zeroed", 8, QByteArray(20, '\0'), {}},
          Case{"the header", 0, QByteArray("\x00\xff\xff\x00\x00\x00\x00", 7), {}},
          Case{"the overflow chain", -1, QByteArray("\x7f\xff\xff\xff", 4), {3}},
          Case{"cell pointers, a deleted row's bytes left", 8, QByteArray(20, '\x07'), {}, false},
          Case{"the header, a deleted row's bytes left",
               0,
               QByteArray("\x00\xff\xff\x00\x00\x00\x00", 7),
               {},
               false}}) {
        SCOPED_TRACE(c.what);
        MadeFile f("UTF-8", c.secureDelete);
        // Columns enough that a few zeros after the damage could read as a row of nulls.
        f.exec("create table t (id integer primary key, name, note, c1, c2, c3, c4, c5)");
        f.exec(
            "insert into t (id, name, note) values (6, 'gone', 'f'), (1, 'one', 'a'), (2, 'two', 'b'),"
            "(3, 'three', replace(hex(zeroblob(4500)), '00', 'nn')), (4, 'four', 'd'), (5, 'five', 'e'),"
            "(7, 'gone too', 'g'), (8, 'and this', 'h')");
        f.exec("delete from t where id in (6, 7, 8)");
        const QStringList whole = f.engineRows();
        if (c.offset >= 0) {
            f.damage(f.root(), c.offset, c.bytes);
        } else {
            const int first = f.intOf(
                "select pageno from dbstat where name = 't' and pagetype = 'overflow' "
                "order by path limit 1");
            ASSERT_GT(first, 1);
            f.damage(first, 0, c.bytes);
        }
        TablePageRows found;
        QStringList expected = whole;
        for (qint64 id : c.unread) expected.removeAt(int(id) - 1);
        EXPECT_EQ(f.pageRows(&found), expected);
        EXPECT_EQ(found.seen, (QSet<qint64>{1, 2, 3, 4, 5}));
    }
}

// Bytes that are not a database file's, or a root beyond the file, give nothing.
TEST(TablePages, NothingFromWhatIsNoDatabaseFile) {
    const QByteArray text(8192, 'x');
    EXPECT_FALSE(PageFile(reinterpret_cast<const uchar*>(text.constData()), text.size()).valid());
    MadeFile f;
    f.exec("create table t (a)");
    f.exec("insert into t values (1)");
    EXPECT_EQ(f.pageRows().size(), 1);
    QByteArray header("SQLite format 3\0", 16);
    header += QByteArray(496, '\0');
    header[16] = 0x03;  // a page size that is no power of two
    EXPECT_FALSE(PageFile(reinterpret_cast<const uchar*>(header.constData()), header.size()).valid());
}
