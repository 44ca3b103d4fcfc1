// Damaged catalogues made by the test, so that it knows every item it wrote and where each lies:
// Repair keeps every item whose cell is whole in the damaged file and every written item the
// engine's own reading of the table gives, never a row that was not written, and says "N of M"
// with M the items written whenever the file still says how many there were ("at least" else).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QtEndian>
#include <functional>

#include "app/database/DatabaseMaintenance.h"
#include "app/database/DbSchema.h"
#include "app/database/frmdlgconnectDB.h"
#include "app/database/settings/KlvSettings.h"
#include "platform/dao/Connection.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/TextIndex.h"
#include "support/DbFixture.h"
#include "support/QtPrint.h"

using namespace klv;

namespace {

qint64 be16(const QByteArray& b, qint64 at) { return qint64(uchar(b[at])) << 8 | uchar(b[at + 1]); }
qint64 be32(const QByteArray& b, qint64 at) { return be16(b, at) << 16 | be16(b, at + 2); }

int varint(const QByteArray& b, qint64 at, quint64& value) {
    value = 0;
    for (int i = 0; i < 8; ++i) {
        value = value << 7 | (uchar(b[at + i]) & 0x7f);
        if (!(uchar(b[at + i]) & 0x80)) return i + 1;
    }
    value = value << 8 | uchar(b[at + 8]);
    return 9;
}

// Where an item's cell lies in the file as written: its bytes on its leaf, and its overflow pages.
struct Cell {
    qint64 page = 0;
    int offset = 0;
    int length = 0;
    int record = 0;  // where its record starts on the page
    QList<qint64> overflow;
};

// Every row of a table as "value|value|..." by rowid, each value as its type and text.
QMap<qint64, QString> rowsOf(sqlite3* db, const QByteArray& sql, int* rc = nullptr) {
    QMap<qint64, QString> out;
    sqlite3_stmt* s = nullptr;
    int step = sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr);
    if (step == SQLITE_OK) {
        while ((step = sqlite3_step(s)) == SQLITE_ROW) {
            QStringList values;
            for (int i = 1; i < sqlite3_column_count(s); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
                values << (text ? QString::number(sqlite3_column_type(s, i)) + QString::fromUtf8(text)
                                : QStringLiteral("null"));
            }
            out.insert(sqlite3_column_int64(s, 0), values.join(QLatin1Char('|')));
        }
    }
    sqlite3_finalize(s);
    if (rc) *rc = step;
    return out;
}

sqlite3* openRaw(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    return db;
}

QMap<qint64, QString> tableRows(const QString& path, const char* table) {
    sqlite3* db = openRaw(path);
    const QMap<qint64, QString> rows = rowsOf(db, QByteArray("SELECT rowid, * FROM ") + table);
    sqlite3_close(db);
    return rows;
}

// The rows of the item table that the engine itself reads from a damaged file, as its shell's
// dump does: forward until a page fails, then backward from the end.
QMap<qint64, QString> engineReads(const QString& path) {
    sqlite3* db = openRaw(path);
    sqlite3_exec(db, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
    int rc = SQLITE_DONE;
    QMap<qint64, QString> rows = rowsOf(db, "SELECT rowid, * FROM Object", &rc);
    if (rc != SQLITE_DONE) rows.insert(rowsOf(db, "SELECT rowid, * FROM Object ORDER BY rowid DESC"));
    sqlite3_close(db);
    return rows;
}

QList<qint64> intsOf(const QString& path, const QByteArray& sql) {
    QList<qint64> out;
    sqlite3* db = openRaw(path);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) out << sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A catalogue as the test wrote it.
struct Written {
    QByteArray bytes;
    int pageSize = 0;
    QMap<qint64, QString> items;  // by rowid
    QMap<qint64, Cell> cells;     // by rowid
    QList<qint64> itemLeaves;     // in the order of the tree
    QList<qint64> itemIndexPages;
    QList<qint64> itemTreePages;
    QList<qint64> schemaPages;
    int objectIdColumn = -1;

    qint64 pageStart(qint64 page) const { return (page - 1) * pageSize; }
    int pages() const { return int(bytes.size() / pageSize); }

    // Whether the cell of an item is in the damaged file as it was written.
    bool whole(const QByteArray& damaged, qint64 rowid) const {
        const Cell& c = cells[rowid];
        const qint64 at = pageStart(c.page) + c.offset;
        if (damaged.size() < at + c.length || damaged.mid(at, c.length) != bytes.mid(at, c.length))
            return false;
        for (qint64 page : c.overflow) {
            if (damaged.size() < pageStart(page) + pageSize ||
                damaged.mid(pageStart(page), pageSize) != bytes.mid(pageStart(page), pageSize))
                return false;
        }
        return true;
    }
    // Whether pages are all in the damaged file as written.
    bool intact(const QByteArray& damaged, const QList<qint64>& pages) const {
        for (qint64 page : pages)
            if (damaged.size() < pageStart(page) + pageSize ||
                damaged.mid(pageStart(page), pageSize) != bytes.mid(pageStart(page), pageSize))
                return false;
        return true;
    }
    // Where the value of a column of an item lies in the file, when it lies on its leaf.
    qint64 valueAt(qint64 rowid, int column) const {
        const Cell& c = cells[rowid];
        const qint64 record = pageStart(c.page) + c.record;
        quint64 headerSize = 0, type = 0;
        qint64 at = record + varint(bytes, record, headerSize);
        qint64 value = record + qint64(headerSize);
        for (int i = 0; i <= column; ++i) {
            at += varint(bytes, at, type);
            if (i == column) return value;
            static constexpr int fixed[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
            value += type < 10 ? fixed[type] : qint64(type - 12) / 2;
        }
        return -1;
    }
};

// Reads where every item's cell lies, from the pages of the file as written.
void findCells(Written& w, const QString& path) {
    w.bytes = contentOf(path);
    w.pageSize = int(intsOf(path, "PRAGMA page_size").value(0));
    w.items = tableRows(path, "Object");
    w.objectIdColumn =
        int(intsOf(path, "SELECT cid FROM pragma_table_info('Object') WHERE name = 'ObjectID'").value(0));
    w.itemLeaves =
        intsOf(path, "SELECT pageno FROM dbstat WHERE name = 'Object' AND pagetype = 'leaf' ORDER BY path");
    w.itemTreePages =
        intsOf(path, "SELECT pageno FROM dbstat WHERE name = 'Object' AND pagetype <> 'overflow'");
    w.schemaPages = intsOf(path, "SELECT pageno FROM dbstat WHERE name = 'sqlite_schema'");
    w.itemIndexPages = intsOf(path,
                              "SELECT pageno FROM dbstat WHERE name = (SELECT name FROM sqlite_master WHERE "
                              "type = 'index' AND tbl_name = 'Object' AND sql LIKE '%UNIQUE%' LIMIT 1)");
    const int usable = w.pageSize;
    for (qint64 page : w.itemLeaves) {
        const qint64 start = w.pageStart(page);
        const int count = int(be16(w.bytes, start + 3));
        for (int i = 0; i < count; ++i) {
            Cell c;
            c.page = page;
            c.offset = int(be16(w.bytes, start + 8 + 2 * i));
            quint64 payload = 0, rowid = 0;
            int at = c.offset + varint(w.bytes, start + c.offset, payload);
            at += varint(w.bytes, start + at, rowid);
            c.record = at;
            qint64 local = qint64(payload);
            const qint64 maxLocal = usable - 35, minLocal = qint64(usable - 12) * 32 / 255 - 23;
            if (local > maxLocal) {
                const qint64 k = minLocal + (qint64(payload) - minLocal) % (usable - 4);
                local = k <= maxLocal ? k : minLocal;
            }
            c.length = int(at + local + (qint64(payload) > local ? 4 : 0) - c.offset);
            if (qint64(payload) > local) {
                for (qint64 next = be32(w.bytes, start + at + local); next != 0;
                     next = be32(w.bytes, w.pageStart(next)))
                    c.overflow << next;
            }
            w.cells.insert(qint64(rowid), c);
        }
    }
    ASSERT_EQ(w.cells.size(), w.items.size());
}

class RepairDamage : public klvtest::DbFixture {
protected:
    // A catalogue of the program's own with items; every fortieth with a description long enough
    // to end on overflow pages.
    Written make(const QString& name, int items) {
        const QString p = makeDatabase(name, {}, 0);
        {
            dao::DatabasePtr db = rawOpen(p);
            db->connection()->exec(
                QStringLiteral(
                    "WITH RECURSIVE s(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM s WHERE v < %1) "
                    "INSERT INTO Object (ObjectID, MasterID, ObjectName, ObjectContainer, ObjectType, Type, "
                    "Description) SELECT v, v, CASE v WHEN 1 THEN 'Home' ELSE 'Item ' || v END, 'Cabinet\\', "
                    "'Memo', 'Notes', CASE WHEN v % 40 = 0 THEN replace(hex(zeroblob(3000)), '00', 'L' || (v "
                    "% 10)) "
                    "ELSE 'about item ' || v END FROM s")
                    .arg(items));
            db->Close();
        }
        Written w;
        findCells(w, p);
        return w;
    }
};

// The largest input the fuzzing of the page reader takes.
constexpr qint64 kMostSeed = 262144;

struct Outcome {
    dao::RepairReport report;
    const dao::RepairReport::Table* items = nullptr;
    QMap<qint64, QString> kept;
};

// Repairs the damaged bytes at path and checks what every repair owes: the items it must keep,
// none it may not, and a count that is exact or said to be a least one. The items renumbered
// are kept with every field but their ObjectID.
Outcome repairAndCheck(const Written& w, const QString& path, const QByteArray& damaged) {
    Outcome out;
    [&] { writeFile(path, damaged); }();
    // Each case seeds the fuzzing of the page reader (fuzz/run-pages.sh), when it asks for them.
    const QString corpus = qEnvironmentVariable("KLV_PAGES_CORPUS");
    if (!corpus.isEmpty() && damaged.size() <= kMostSeed) {
        writeFile(corpus + QStringLiteral("/repair-") +
                      QCryptographicHash::hash(damaged, QCryptographicHash::Sha1).toHex(),
                  damaged);
    }
    const QMap<qint64, QString> engine = engineReads(path);
    out.report = dao::DBEngine::RepairDatabase(path, DatabaseConnectText(), QStringLiteral("Object"), {},
                                               schema::KnownTableDefs());
    for (const dao::RepairReport::Table& t : out.report.tables)
        if (t.name == QLatin1String("Object")) out.items = &t;
    EXPECT_FALSE(out.report.sound);
    if (!out.items) {
        ADD_FAILURE() << "no count of the items";
        return out;
    }
    out.kept = out.report.rebuilt ? tableRows(path, "Object") : QMap<qint64, QString>{};
    QSet<qint64> renumbered;
    for (const dao::RepairReport::NewKey& k : out.items->renumbered)
        for (auto it = out.kept.cbegin(); it != out.kept.cend(); ++it)
            if (it.value().section('|', w.objectIdColumn, w.objectIdColumn) == "1" + QString::number(k.now))
                renumbered.insert(it.key());
    const auto sameItem = [&](qint64 rowid, const QString& row) {
        if (!w.items.contains(rowid)) return false;
        if (!renumbered.contains(rowid)) return w.items[rowid] == row;
        QStringList a = w.items[rowid].split('|'), b = row.split('|');
        a[w.objectIdColumn] = b[w.objectIdColumn];
        return a == b;
    };
    for (auto it = out.kept.cbegin(); it != out.kept.cend(); ++it)
        EXPECT_TRUE(sameItem(it.key(), it.value()))
            << "a row not written: " << it.key() << ' ' << it.value().toStdString();
    for (auto it = w.items.cbegin(); it != w.items.cend(); ++it) {
        const bool owed = w.whole(damaged, it.key()) || engine.value(it.key()) == it.value();
        if (owed) {
            EXPECT_TRUE(out.kept.contains(it.key())) << "item " << it.key() << " is whole in the file";
        }
    }
    EXPECT_EQ(out.items->kept, out.kept.size());
    if (out.items->hadMore) {
        EXPECT_LE(out.items->had, w.items.size());
    } else {
        EXPECT_EQ(out.items->had, w.items.size());
    }
    // What the file still says: an index of the items whose pages are all there as written, and
    // the schema that names it.
    if (w.intact(damaged, w.itemIndexPages + w.schemaPages)) {
        EXPECT_FALSE(out.items->hadMore);
    }
    return out;
}

}  // namespace

// Cells whose pointers are gone or lead elsewhere, bytes made to read as rows, a byte that gives
// one item another's ObjectID, whole pages lost: every item still whole in the file is kept.
TEST_F(RepairDamage, KeepsEveryItemWhoseCellIsWholeAndNoRowNotWritten) {
    using Damage = std::function<void(const Written&, QByteArray&)>;
    const auto put16 = [](QByteArray& b, qint64 at, qint64 v) {
        b[at] = char(v >> 8);
        b[at + 1] = char(v & 0xff);
    };
    struct Case {
        const char* what;
        int items;
        Damage damage;
        QList<qint64> renumbered;  // ObjectIDs two items had: one of them is kept under a new one
    };
    const Damage zeroFirstPointer = [&](const Written& w, QByteArray& b) {
        put16(b, w.pageStart(w.itemLeaves.first()) + 8, 0);
    };
    const Case cases[] = {
        {"a zeroed cell pointer of the items' first page", 17, zeroFirstPointer, {}},
        {"a cell pointer moved into another cell",
         17,
         [&](const Written& w, QByteArray& b) {
             const qint64 start = w.pageStart(w.itemLeaves.first());
             put16(b, start + 8, be16(b, start + 10) + 5);
         },
         {}},
        {"every cell pointer of a page zeroed",
         300,
         [&](const Written& w, QByteArray& b) {
             const qint64 start = w.pageStart(w.itemLeaves[w.itemLeaves.size() / 2]);
             const int count = int(be16(b, start + 3));
             b.replace(start + 8, 2 * count, QByteArray(2 * count, '\0'));
         },
         {}},
        {"the cell count of an items page made larger",
         17,
         [&](const Written& w, QByteArray& b) {
             const qint64 start = w.pageStart(w.itemLeaves.first());
             put16(b, start + 3, be16(b, start + 3) + 2);
         },
         {}},
        // A cell made in the page's free space, named by one more pointer: a row of nulls.
        {"a crafted cell of nulls named by a pointer",
         17,
         [&](const Written& w, QByteArray& b) {
             const qint64 start = w.pageStart(w.itemLeaves.first());
             const int count = int(be16(b, start + 3));
             const int cell = int(be16(b, start + 5)) - 40;
             QByteArray crafted = QByteArray::fromHex("20") + QByteArray::fromHex("7f") +
                                  QByteArray(1, char(32)) + QByteArray(31, '\0');
             b.replace(start + cell, crafted.size(), crafted);
             put16(b, start + 3, count + 1);
             put16(b, start + 8 + 2 * count, cell);
             put16(b, start + 5, cell);
         },
         {}},
        {"a byte that gives an item the ObjectID of another",
         17,
         [&](const Written& w, QByteArray& b) { b[w.valueAt(9, w.objectIdColumn)] = char(3); },
         {3}},
        {"a zeroed leaf",
         300,
         [&](const Written& w, QByteArray& b) {
             b.replace(w.pageStart(w.itemLeaves[2]), w.pageSize, QByteArray(w.pageSize, '\0'));
         },
         {}},
        {"the items' root and their unique index zeroed",
         300,
         [&](const Written& w, QByteArray& b) {
             for (qint64 page : w.itemTreePages)
                 if (!w.itemLeaves.contains(page))
                     b.replace(w.pageStart(page), w.pageSize, QByteArray(w.pageSize, '\0'));
             for (qint64 page : w.itemIndexPages)
                 b.replace(w.pageStart(page), w.pageSize, QByteArray(w.pageSize, '\0'));
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("case %1.klv").arg(&c - cases);
        const Written w = make(name, c.items);
        QByteArray damaged = w.bytes;
        c.damage(w, damaged);
        const Outcome o = repairAndCheck(w, path(name), damaged);
        ASSERT_TRUE(o.items);
        EXPECT_TRUE(o.report.rebuilt);
        QList<qint64> was;
        for (const dao::RepairReport::NewKey& k : o.items->renumbered) was << k.was;
        EXPECT_EQ(was, c.renumbered);
    }
}

// A catalogue cut short at any page: every item whose cell is in what is left is kept, and the
// count says "at least" when what was cut off took the file's knowledge of how many there were.
TEST_F(RepairDamage, ACatalogueCutShortAtAnyPageIsRebuiltFromWhatIsLeft) {
    struct Catalogue {
        int items;
        QList<int> percents;  // of its pages left; none: every cut from its fourth page on
    };
    for (const Catalogue& c : {Catalogue{3000, {30, 60, 80, 95}}, Catalogue{17, {}}}) {
        SCOPED_TRACE(c.items);
        const QString name = QStringLiteral("cut %1.klv").arg(c.items);
        const Written w = make(name, c.items);
        QList<int> cuts;
        if (c.percents.isEmpty())
            for (int n = 4; n < w.pages(); ++n) cuts << n;
        for (int percent : c.percents) cuts << w.pages() * percent / 100;
        for (int pages : cuts) {
            SCOPED_TRACE(pages);
            for (const QString& f : QDir(dir.path()).entryList({"cut*"}, QDir::Files)) QFile::remove(path(f));
            const Outcome o = repairAndCheck(w, path(name), w.bytes.left(qint64(pages) * w.pageSize));
            ASSERT_TRUE(o.items);
            EXPECT_TRUE(o.report.cutShort);
            EXPECT_EQ(o.report.rebuilt, !o.kept.isEmpty());
        }
    }
}

// The message says which items were kept under a new ObjectID, and of a catalogue cut short how
// many items at least are lost, without sending the user to the damaged copy for what was cut off.
TEST_F(RepairDamage, TheMessageSaysWhatWasRenumberedAndWhatIsInNoFile) {
    struct Case {
        const char* what;
        int items;
        std::function<QByteArray(const Written&)> damage;
        QString outcome;  // after " - Repair completed.", with %1 for the damaged copy's name
    };
    const Case cases[] = {
        {"a byte that gives an item the ObjectID of another", 17,
         [](const Written& w) {
             QByteArray b = w.bytes;
             b[w.valueAt(9, w.objectIdColumn)] = char(3);
             return b;
         },
         "The catalogue was damaged and has been rebuilt: 17 of 17 items were kept.\r\n1 item had the ID of "
         "another item and was kept under a new ID: 3 is now 18.\r\nThe damaged file was kept as %1."},
        // Cut after the first leaves of the items: the rest of their tree and every index are gone.
        {"a catalogue cut short", 3000,
         [](const Written& w) {
             const qint64 last = w.itemLeaves[3];
             return w.bytes.left(last * w.pageSize);
         },
         "The catalogue was damaged and has been rebuilt: %2 items were kept; at least %3 items could not "
         "be read.\r\nThe file was cut short: what was on its missing part is in no file. What else could "
         "not "
         "be read is still in the damaged file, kept as %1."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("told %1.klv").arg(&c - cases);
        const Written w = make(name, c.items);
        const QString p = path(name);
        writeFile(p, c.damage(w));
        prompt.clear();
        prompt.answerFile(p).answer(MsgResult::OK);
        EXPECT_EQ(RepairDatabaseFile(nullptr), MaintenanceResult::Done);
        const QMap<qint64, QString> kept = tableRows(p, "Object");
        QString outcome =
            QString(c.outcome).arg(path(QStringLiteral("told %1 (damaged).klv").arg(&c - cases)));
        if (outcome.contains("%2")) {
            // Each leaf of the items holds rows; the leaves past the cut hold at least one each.
            const int leavesLeft = int(std::count_if(w.itemLeaves.cbegin(), w.itemLeaves.cend(),
                                                     [&](qint64 page) { return page < w.itemLeaves[3]; }));
            ASSERT_LT(leavesLeft, w.itemLeaves.size());
            ASSERT_GT(kept.size(), 0);
            const QRegularExpression at(QStringLiteral("at least (\\d+) items"));
            const QRegularExpressionMatch m = at.match(prompt.messageTexts().value(0));
            ASSERT_TRUE(m.hasMatch()) << prompt.messageTexts().value(0).toStdString();
            const qint64 least = m.captured(1).toLongLong();
            EXPECT_GE(least, 1);
            EXPECT_LE(least, c.items - kept.size());
            outcome = outcome.arg(kept.size()).arg(least);
        }
        EXPECT_EQ(prompt.messageTexts(),
                  QStringList{p + QStringLiteral(" - Repair completed.\r\n") + outcome});
    }
}

// A catalogue whose quick-search index was built, damaged so that items come back from leaves cut
// off their tree: every item still whole is kept with its ObjectID, the count is right, and the
// index made again afterwards finds them all.
TEST_F(RepairDamage, ACatalogueWithItsSearchIndexBuiltKeepsItsItemsAndTheirSearch) {
    const dao::TextIndexSpec spec{
        "__klv_text_object",
        "Object",
        "ObjectID",
        {QStringLiteral("ObjectName"), QStringLiteral("Keywords"), QStringLiteral("Description")},
        {QStringLiteral("Description")},
        false,
        "Object",
        "ObjectID",
        {QStringLiteral("MasterID"), QStringLiteral("ObjectType")}};
    const auto build = [&](const QString& p) {
        dao::DatabasePtr db = rawOpen(p);
        EXPECT_TRUE(dao::TextIndex::create(*db, spec));
        for (int i = 0; i < 1000 && !dao::TextIndex::step(*db, spec, 500); ++i) {
        }
        EXPECT_EQ(dao::TextIndex::state(*db, spec), dao::TextIndexState::Ready);
        return db;
    };
    const QString name = QStringLiteral("indexed.klv");
    makeDatabase(name);
    {
        dao::DatabasePtr db = build(path(name));
        db->connection()->exec(QStringLiteral(
            "WITH RECURSIVE s(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM s WHERE v < 300) "
            "INSERT INTO Object (ObjectID, MasterID, ObjectName, ObjectContainer, ObjectType, Type, "
            "Description) "
            "SELECT v, v, 'Item ' || v, 'Cabinet\\', 'Memo', 'Notes', 'about item ' || v FROM s"));
        for (int i = 0; i < 1000 && !dao::TextIndex::step(*db, spec, 500); ++i) {
        }
        db->Close();
    }
    Written w;
    findCells(w, path(name));
    ASSERT_EQ(w.items.size(), 300);
    ASSERT_GT(intsOf(path(name), "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'").value(0), 0);
    // The items' root and every interior page of their tree zeroed: their leaves are found apart.
    QByteArray damaged = w.bytes;
    for (qint64 page : w.itemTreePages)
        if (!w.itemLeaves.contains(page))
            damaged.replace(w.pageStart(page), w.pageSize, QByteArray(w.pageSize, '\0'));
    const Outcome o = repairAndCheck(w, path(name), damaged);
    ASSERT_TRUE(o.items);
    EXPECT_TRUE(o.report.rebuilt);
    EXPECT_EQ(o.kept.size(), 300);
    EXPECT_EQ(o.items->had, 300);
    dao::DatabasePtr db = build(path(name));
    const std::optional<dao::TextCandidates> found =
        dao::TextIndex::candidates(*db, spec, 0, {{QStringLiteral("*Item*")}});
    ASSERT_TRUE(found);
    QList<qint32> ids = found->found + found->pending;
    std::sort(ids.begin(), ids.end());
    QList<qint32> all;
    for (int i = 1; i <= 300; ++i) all << i;
    EXPECT_EQ(ids, all);
    db->Close();
}
