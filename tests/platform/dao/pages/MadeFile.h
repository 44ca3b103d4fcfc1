// A database file made by the engine itself, what the engine reads of its tables, the same read
// from its pages, and damage done to its bytes.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/dao/TablePages.h"
#include "support/QtPrint.h"

namespace pagestest {

// A row as "rowid: value|value|...", each value as its kind and text; a value the row does not
// hold as "missing", the rowid's own column (rowidColumn) as the rowid, as the engine shows it.
inline QString rowText(const dao::PageRow& r, int columns, int rowidColumn = 0) {
    QStringList values;
    for (int i = 0; i < columns; ++i) {
        if (i >= int(r.values.size())) {
            values << "missing";
            continue;
        }
        const dao::PageValue& v = r.values[std::size_t(i)];
        switch (v.kind) {
            case dao::PageValue::Kind::Null:
                values << (i == rowidColumn ? "int " + QString::number(r.rowid) : "null");
                break;
            case dao::PageValue::Kind::Integer:
                values << "int " + QString::number(v.integer);
                break;
            case dao::PageValue::Kind::Real:
                values << "real " + QString::number(v.real, 'g', 17);
                break;
            case dao::PageValue::Kind::Text:
                values << "text " + QString::fromUtf8(v.bytes);
                break;
            case dao::PageValue::Kind::Blob:
                values << "blob " + v.bytes.toHex();
                break;
        }
    }
    return QString::number(r.rowid) + ": " + values.join('|');
}

inline QStringList rowTexts(const dao::TablePageRows& rows, int columns, int rowidColumn = 0) {
    QStringList out;
    for (const dao::PageRow& r : rows.rows) out << rowText(r, columns, rowidColumn);
    return out;
}

class MadeFile {
public:
    explicit MadeFile(const char* encoding = "UTF-8", bool secureDelete = true, int pageSize = 4096) {
        path_ = dir_.filePath("made.db");
        sqlite3_open(QFile::encodeName(path_).constData(), &db_);
        exec(QByteArray("PRAGMA page_size = ") + QByteArray::number(pageSize));
        exec(QByteArray("PRAGMA encoding = '") + encoding + "'");
        exec(QByteArray("PRAGMA secure_delete = ") + (secureDelete ? "ON" : "OFF"));
    }
    ~MadeFile() { sqlite3_close(db_); }
    MadeFile(const MadeFile&) = delete;
    MadeFile& operator=(const MadeFile&) = delete;

    const QString& path() const { return path_; }

    void exec(const QByteArray& sql) {
        ASSERT_EQ(sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sql.constData() << ": " << sqlite3_errmsg(db_);
    }

    // The integers of a query's rows, one column.
    QList<qint64> ints(const QByteArray& sql) {
        QList<qint64> out;
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.constData(), -1, &s, nullptr), SQLITE_OK) << sql.constData();
        while (sqlite3_step(s) == SQLITE_ROW) out << sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        return out;
    }
    int intOf(const QByteArray& sql) {
        const QList<qint64> v = ints(sql);
        return v.isEmpty() ? 0 : int(v.first());
    }

    int root(const char* table = "t") {
        return intOf(QByteArray("select rootpage from sqlite_master where name = '") + table + "'");
    }
    int columns(const char* table = "t") {
        return intOf(QByteArray("select count(*) from pragma_table_info('") + table + "')");
    }
    int pageSize() { return intOf("pragma page_size"); }
    // The pages of a table's tree of the kind dbstat names: "internal", "leaf" or "overflow".
    QList<qint64> pagesOf(const char* table, const char* kind) {
        return ints(QByteArray("select pageno from dbstat where name = '") + table + "' and pagetype = '" +
                    kind + "' order by pageno");
    }

    // Each row of a table as the engine reads it, in rowid order.
    QStringList engineRows(const char* table = "t") {
        QStringList out;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db_, QByteArray("select rowid, * from ") + table + " order by rowid", -1, &s,
                           nullptr);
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

    // The file as it is on the disk.
    QByteArray bytes() const {
        QFile f(path_);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    // The same read from the pages.
    QStringList pageRows(const char* table = "t", dao::TablePageRows* found = nullptr) {
        const int columns = this->columns(table);
        const int root = this->root(table);
        const QByteArray file = bytes();
        const dao::PageFile pages(reinterpret_cast<const uchar*>(file.constData()), file.size());
        EXPECT_TRUE(pages.valid());
        const dao::TablePageRows rows = pages.tableRows(quint32(root), columns);
        if (found) *found = rows;
        return rowTexts(rows, columns);
    }

    // Overwrites bytes of the file's page at offset within it.
    void damage(int page, int offset, const QByteArray& bytes) {
        const int size = pageSize();
        QFile f(path_);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(qint64(page - 1) * size + offset);
        f.write(bytes);
    }
    QByteArray pageBytes(int page) { return bytes().mid(qint64(page - 1) * pageSize(), pageSize()); }

    // Where the cell of a rowid starts on a table's leaf page, read by its cell pointers; -1 when
    // the page has none.
    int cellOffset(int page, qint64 rowid) {
        const QByteArray p = pageBytes(page);
        const auto* b = reinterpret_cast<const uchar*>(p.constData());
        const int count = b[3] << 8 | b[4];
        for (int i = 0; i < count; ++i) {
            const int at = b[8 + 2 * i] << 8 | b[9 + 2 * i];
            quint64 payload = 0, id = 0;
            const int a = varint(b + at, payload);
            varint(b + at + a, id);
            if (qint64(id) == rowid) return at;
        }
        return -1;
    }

    // A varint of the file format.
    static int varint(const uchar* p, quint64& value) {
        value = 0;
        for (int i = 0; i < 8; ++i) {
            value = value << 7 | (p[i] & 0x7f);
            if (!(p[i] & 0x80)) return i + 1;
        }
        value = value << 8 | p[8];
        return 9;
    }
    static QByteArray varintBytes(quint64 v) {
        if (v > 0x00ffffffffffffffULL) {
            QByteArray out(9, '\0');
            out[8] = char(v & 0xff);
            v >>= 8;
            for (int i = 7; i >= 0; --i, v >>= 7) out[i] = char((v & 0x7f) | 0x80);
            return out;
        }
        QByteArray out;
        out.prepend(char(v & 0x7f));
        for (v >>= 7; v; v >>= 7) out.prepend(char((v & 0x7f) | 0x80));
        return out;
    }

private:
    QTemporaryDir dir_;
    QString path_;
    sqlite3* db_ = nullptr;
};

}  // namespace pagestest
