// The repair of a damaged catalogue: the rows it rescues are the file's own, each with its rowid,
// its ids and every field; leaves cut off their tree and files cut short give their rows back;
// what the file held is counted from every source it still has; a rebuild that keeps no item
// never takes the catalogue's name; no damage makes the repair crash or leave an unsound file.
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <random>

#include "DaoTestSupport.h"
#include "platform/dao/Connection.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/TablePages.h"
#include "platform/dao/Workspace.h"
#include "support/QtPrint.h"

using namespace dao;
using daotest::DaoFixture;

namespace {

// Every row of a table of the file as another program reads it: rowid and every value.
QStringList rowsOf(const QString& path, const char* table) {
    QStringList out;
    sqlite3* raw = daotest::openRaw(path);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(raw, QByteArray("select rowid, * from ") + table + " order by rowid", -1, &s,
                           nullptr) != SQLITE_OK)
        ADD_FAILURE() << sqlite3_errmsg(raw);
    while (sqlite3_step(s) == SQLITE_ROW) {
        QStringList values;
        for (int i = 0; i < sqlite3_column_count(s); ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
            values << (text ? QString::number(sqlite3_column_type(s, i)) + QString::fromUtf8(text)
                            : QStringLiteral("null"));
        }
        out << values.join(QLatin1Char('|'));
    }
    sqlite3_finalize(s);
    sqlite3_close(raw);
    return out;
}

// The integers of a query on the file, one column.
QList<qint64> intsOf(const QString& path, const QByteArray& sql) {
    QList<qint64> out;
    sqlite3* raw = daotest::openRaw(path);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(raw, sql.constData(), -1, &s, nullptr) != SQLITE_OK)
        ADD_FAILURE() << sqlite3_errmsg(raw);
    while (sqlite3_step(s) == SQLITE_ROW) out << sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(raw);
    return out;
}

void execRaw(const QString& path, const char* sql) {
    sqlite3* raw = daotest::openRaw(path);
    EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    sqlite3_close(raw);
}

QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void overwrite(const QString& path, qint64 offset, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(offset));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The rows of the lines given by their rowid.
QStringList withoutRows(QStringList rows, const QSet<qint64>& lost) {
    rows.removeIf([&](const QString& r) { return lost.contains(r.section('|', 0, 0).mid(1).toLongLong()); });
    return rows;
}

const RepairReport::Table* tableIn(const RepairReport& r, const QString& name) {
    for (const RepairReport::Table& t : r.tables)
        if (t.name == name) return &t;
    return nullptr;
}

class RepairDatabase : public DaoFixture {
protected:
    // A fresh catalogue in an empty folder, for the next case of a table.
    void startOver() {
        TearDown();
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(path(name));
        SetUp();
    }

    // Items with long descriptions now and then (their ends on overflow pages), and a table keyed
    // by its rowid, in a file of small pages: trees of three levels.
    void fill(int items) {
        db->BeginTrans();
        RecordsetPtr rs = db->OpenRecordset("Object");
        for (int i = 1; i <= items; ++i) {
            rs->AddNew();
            rs->SetField("ObjectID", i * 3);
            rs->SetField("MasterID", i / 10);
            rs->SetField("ObjectName", QString("Item %1").arg(i));
            rs->SetField("ObjectContainer", QString("Cab\\F%1\\").arg(i % 10));
            rs->SetField("Description",
                         i % 40 == 0 ? QString(1200, QChar(u'a' + i % 26)) : QString("d%1").arg(i));
            rs->SetField("Status", i % 4);
            rs->SetField("RegisteredOn", QDateTime(QDate(2020, 1, 1).addDays(i), QTime(8, 30)));
            rs->Update();
        }
        db->CommitTrans();
        db->connection()->exec(QStringLiteral("CREATE TABLE Keyed (id INTEGER PRIMARY KEY, word TEXT)"));
        db->connection()->exec(
            QStringLiteral("WITH RECURSIVE s(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM s WHERE v < 300) "
                           "INSERT INTO Keyed SELECT v * 7, 'word ' || v FROM s"));
        db->Close();
        DBEngine::DefaultWorkspace()->Close();
        execRaw(dbPath, "PRAGMA page_size = 512; VACUUM");
    }

    int pageSize() { return int(intsOf(dbPath, "PRAGMA page_size").value(0)); }
    int rootOf(const char* table) {
        return int(
            intsOf(dbPath, QByteArray("SELECT rootpage FROM sqlite_master WHERE name = '") + table + "'")
                .value(0));
    }
    QList<qint64> pagesOf(const char* table, const char* kind) {
        return intsOf(dbPath, QByteArray("SELECT pageno FROM dbstat WHERE name = '") + table +
                                  "' AND pagetype = '" + kind + "' ORDER BY pageno");
    }
    void zeroPage(qint64 page) { overwrite(dbPath, (page - 1) * pageSize(), QByteArray(pageSize(), '\0')); }
    // The rowids of a leaf page of a table with `columns` columns, read from the file's pages.
    QSet<qint64> rowidsOn(qint64 page, int columns) {
        const QByteArray bytes = contentOf(dbPath);
        const PageFile file(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
        return file.leafRows({quint32(page)}, columns).seen;
    }
};

constexpr int kItems = 1200;
constexpr int kItemColumns = 31;

}  // namespace

// A damaged leaf, interior page or root of the item table: every item that is still in the file
// comes back with its rowid, ObjectID and every field; the table keyed by its rowid keeps its
// keys; the count says how many the file held, the lost ones among them.
TEST_F(RepairDatabase, RescuedRowsKeepTheirIdsAndEveryField) {
    struct Case {
        const char* what;
        std::function<QSet<qint64>()> damage;  // the rows it destroys
    };
    const auto leafBelowTheTop = [this] {
        const QList<qint64> leaves = pagesOf("Object", "leaf");
        return leaves[leaves.size() / 2];
    };
    for (const Case& c : {
             Case{"the cell pointers of a leaf",
                  [&] {
                      overwrite(dbPath, (leafBelowTheTop() - 1) * pageSize() + 8, QByteArray(6, '\x07'));
                      return QSet<qint64>{};
                  }},
             Case{"a zeroed leaf",
                  [&] {
                      const qint64 leaf = leafBelowTheTop();
                      const QSet<qint64> lost = rowidsOn(leaf, kItemColumns);
                      zeroPage(leaf);
                      return lost;
                  }},
             Case{"a zeroed interior page",
                  [this] {
                      const QList<qint64> interior = pagesOf("Object", "internal");
                      const int root = rootOf("Object");
                      for (qint64 p : interior)
                          if (p != root) {
                              zeroPage(p);
                              break;
                          }
                      return QSet<qint64>{};
                  }},
             Case{"a zeroed root",
                  [this] {
                      zeroPage(rootOf("Object"));
                      return QSet<qint64>{};
                  }},
             Case{"the root's right-most child named as the root",
                  [this] {
                      const int root = rootOf("Object");
                      QByteArray self(4, '\0');
                      qToBigEndian(quint32(root), self.data());
                      overwrite(dbPath, qint64(root - 1) * pageSize() + 8, self);
                      return QSet<qint64>{};
                  }},
             // Pointers into the zeros between the pointers and the cells, where the engine would
             // read a row of its own making unless it checks each page's cells as it reads it.
             Case{"the keyed table's cell pointers into its leaf's free space",
                  [this] {
                      const qint64 leaf = pagesOf("Keyed", "leaf").last();
                      const QByteArray page = contentOf(dbPath).mid((leaf - 1) * pageSize(), pageSize());
                      const int count = (uchar(page[3]) << 8) | uchar(page[4]);
                      const int gap = 8 + 2 * count + 2;
                      EXPECT_LT(gap + 4, (uchar(page[5]) << 8) | uchar(page[6]));
                      overwrite(dbPath, (leaf - 1) * pageSize() + 8,
                                (QByteArray(1, char(gap >> 8)) + char(gap & 0xff)).repeated(count));
                      return QSet<qint64>{};
                  }},
             Case{"the cell pointers of the keyed table's leaves",
                  [this] {
                      for (qint64 leaf : pagesOf("Keyed", "leaf"))
                          overwrite(dbPath, (leaf - 1) * pageSize() + 8, QByteArray(4, '\x07'));
                      return QSet<qint64>{};
                  }},
         }) {
        SCOPED_TRACE(c.what);
        startOver();
        fill(kItems);
        ASSERT_GT(pagesOf("Object", "internal").size(), 2);  // three levels
        const QStringList items = rowsOf(dbPath, "Object");
        const QStringList keyed = rowsOf(dbPath, "Keyed");
        ASSERT_EQ(items.size(), kItems);
        const QSet<qint64> lost = c.damage();
        const RepairReport report = DBEngine::RepairDatabase(dbPath, daotest::kConnect, "Object");
        EXPECT_FALSE(report.sound);
        EXPECT_TRUE(report.rebuilt);
        EXPECT_EQ(report.damagedCopy, path("test (damaged).klv"));
        EXPECT_EQ(rowsOf(dbPath, "Object"), withoutRows(items, lost));
        EXPECT_EQ(rowsOf(dbPath, "Keyed"), keyed);
        const RepairReport::Table* counts = tableIn(report, "Object");
        ASSERT_TRUE(counts);
        EXPECT_EQ(counts->kept, kItems - lost.size());
        EXPECT_EQ(counts->had, kItems);
        EXPECT_EQ(intsOf(dbPath, "SELECT count(*) FROM pragma_integrity_check WHERE integrity_check <> 'ok'"),
                  QList<qint64>{0});
    }
}

// A file cut short, even by a twentieth, is rebuilt from the pages that are there: every row the
// engine itself can read from them comes back, and each is the file's own.
TEST_F(RepairDatabase, AFileCutShortIsRebuiltFromThePagesThatAreThere) {
    for (const int percent : {95, 90, 60}) {
        SCOPED_TRACE(percent);
        startOver();
        fill(kItems);
        const QStringList items = rowsOf(dbPath, "Object");
        const qint64 size = QFileInfo(dbPath).size();
        ASSERT_TRUE(QFile::resize(dbPath, size * percent / 100 / pageSize() * pageSize()));
        // What the engine reads of the pages that are there, row by row.
        QStringList readable;
        {
            sqlite3* raw = daotest::openRaw(dbPath);
            sqlite3_exec(raw, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
            sqlite3_stmt* s = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT rowid FROM Object WHERE rowid = ?1", -1, &s, nullptr),
                      SQLITE_OK);
            for (const QString& row : items) {
                sqlite3_bind_int64(s, 1, row.section('|', 0, 0).mid(1).toLongLong());
                if (sqlite3_step(s) == SQLITE_ROW) readable << row;
                sqlite3_reset(s);
            }
            sqlite3_finalize(s);
            sqlite3_close(raw);
        }
        ASSERT_GT(readable.size(), 0);
        const RepairReport report = DBEngine::RepairDatabase(dbPath, daotest::kConnect, "Object");
        EXPECT_TRUE(report.rebuilt);
        const QStringList kept = rowsOf(dbPath, "Object");
        for (const QString& row : readable) EXPECT_TRUE(kept.contains(row)) << row.toStdString();
        for (const QString& row : kept) EXPECT_TRUE(items.contains(row)) << row.toStdString();
        const RepairReport::Table* counts = tableIn(report, "Object");
        ASSERT_TRUE(counts);
        EXPECT_EQ(counts->kept, kept.size());
        EXPECT_GE(counts->had, counts->kept);
        EXPECT_LE(counts->had, kItems);
    }
}

// When none of the items can be read, the rebuilt file is not put in the catalogue's place: the
// file stays as it was, with no copy beside it and nothing left behind; the report says how many
// items it held.
TEST_F(RepairDatabase, ARebuildThatKeepsNoItemIsNotPutInTheFilesPlace) {
    fill(200);
    QList<qint64> pages;
    for (const char* kind : {"internal", "leaf", "overflow"}) pages += pagesOf("Object", kind);
    for (qint64 page : pages) zeroPage(page);
    const QByteArray damaged = contentOf(dbPath);
    const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    const RepairReport report = DBEngine::RepairDatabase(dbPath, daotest::kConnect, "Object");
    EXPECT_FALSE(report.sound);
    EXPECT_FALSE(report.rebuilt);
    EXPECT_TRUE(report.damagedCopy.isEmpty());
    const RepairReport::Table* counts = tableIn(report, "Object");
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->kept, 0);
    EXPECT_EQ(counts->had, 200);
    EXPECT_TRUE(contentOf(dbPath) == damaged);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
    // Without a table named for it, the emptied rebuild takes the file's place as before.
    const RepairReport whole = DBEngine::RepairDatabase(dbPath, daotest::kConnect);
    EXPECT_TRUE(whole.rebuilt);
    EXPECT_EQ(rowsOf(dbPath, "Object"), QStringList{});
}

// A row found in the pages that the table refuses (a check it fails, a key another row has) is
// left out; the repair goes on and keeps the others.
TEST_F(RepairDatabase, ARowTheTableRefusesIsLeftOutAndTheRestKept) {
    for (int i = 1; i <= 6; ++i) addObject(i, QString("Item %1").arg(i), QString("Cab\\"));
    db->connection()->exec(QStringLiteral("CREATE TABLE Keyed (id INTEGER PRIMARY KEY, word TEXT)"));
    db->connection()->exec(QStringLiteral("INSERT INTO Keyed VALUES (1, 'one'), (2, 'two'), (3, 'three')"));
    db->Close();
    DBEngine::DefaultWorkspace()->Close();
    execRaw(dbPath, "PRAGMA page_size = 512; VACUUM");
    const QStringList good = rowsOf(dbPath, "Object");
    // Rows another program wrote past the table's checks.
    execRaw(dbPath,
            "PRAGMA ignore_check_constraints = ON;"
            "INSERT INTO Object (ObjectID, ObjectName, ObjectContainer, ObjectType, Type) "
            "VALUES (NULL, 'no id', 'Cab\\', 'Folder', 'Folder'), (90, '', 'Cab\\', 'Folder', 'Folder')");
    const int root = rootOf("Object");
    ASSERT_EQ(pagesOf("Object", "leaf"), QList<qint64>{root});  // the root is the only leaf
    overwrite(dbPath, qint64(root - 1) * pageSize() + 8, QByteArray(16, '\x07'));
    // A record that holds a blob where the engine keeps null for the rowid's own column: the
    // key column takes no blob. Its page's pointers damaged, so that it is read from the page.
    const int keyed = rootOf("Keyed");
    const QByteArray page = contentOf(dbPath).mid(qint64(keyed - 1) * pageSize(), pageSize());
    const qsizetype two = page.indexOf(QByteArray("\x03\x00\x13two", 6));
    ASSERT_GT(two, 0);
    overwrite(dbPath, qint64(keyed - 1) * pageSize() + two + 1, QByteArray(1, '\x0c'));
    overwrite(dbPath, qint64(keyed - 1) * pageSize() + 8, QByteArray(6, '\x07'));
    const RepairReport report = DBEngine::RepairDatabase(dbPath, daotest::kConnect, "Object");
    EXPECT_TRUE(report.rebuilt);
    EXPECT_EQ(rowsOf(dbPath, "Object"), good);
    EXPECT_EQ(rowsOf(dbPath, "Keyed"), (QStringList{"11|11|3one", "13|13|3three"}));
    const RepairReport::Table* counts = tableIn(report, "Object");
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->kept, 6);
    EXPECT_EQ(counts->had, 8);
}

// A leaf outside every tree may be an older copy of items that now live under other rowids: its
// rows are no items of their own, the unique index on ObjectID refuses them, and the repair keeps
// the items as they are and counts none twice.
TEST_F(RepairDatabase, AnOlderCopyOfItemsOutsideEveryTreeDoesNotComeBack) {
    fill(300);
    const QByteArray stale =
        contentOf(dbPath).mid((pagesOf("Object", "leaf")[3] - 1) * pageSize(), pageSize());
    execRaw(dbPath, "UPDATE Object SET rowid = rowid + 100000");
    const QStringList items = rowsOf(dbPath, "Object");
    // Past the end the file's header gives, where only a reader of every page finds it.
    {
        QFile f(dbPath);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(stale);
    }
    const QList<qint64> leaves = pagesOf("Object", "leaf");
    overwrite(dbPath, (leaves[leaves.size() / 2] - 1) * pageSize() + 8, QByteArray(6, '\x07'));
    const RepairReport report = DBEngine::RepairDatabase(dbPath, daotest::kConnect, "Object");
    EXPECT_TRUE(report.rebuilt);
    EXPECT_EQ(rowsOf(dbPath, "Object"), items);
    const RepairReport::Table* counts = tableIn(report, "Object");
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->kept, 300);
    EXPECT_EQ(counts->had, 300);
}

// Leaves cut off two damaged tables of the same columns could be either's: they are given to
// neither, so that no table gets the other's rows (they stay in the damaged copy).
TEST_F(RepairDatabase, ALeafThatFitsTwoDamagedTablesIsGivenToNeither) {
    db->connection()->exec(QStringLiteral("CREATE TABLE Pairs (id INTEGER PRIMARY KEY, a TEXT)"));
    db->connection()->exec(QStringLiteral("CREATE TABLE Other (id INTEGER PRIMARY KEY, c TEXT)"));
    db->connection()->exec(
        QStringLiteral("WITH RECURSIVE s(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM s WHERE v < 200) "
                       "INSERT INTO Pairs SELECT v, 'a' || v FROM s"));
    db->connection()->exec(QStringLiteral("INSERT INTO Other SELECT id + 1000, 'c' || id FROM Pairs"));
    db->Close();
    DBEngine::DefaultWorkspace()->Close();
    execRaw(dbPath, "PRAGMA page_size = 512; VACUUM");
    const QStringList pairs = rowsOf(dbPath, "Pairs");
    const QStringList other = rowsOf(dbPath, "Other");
    zeroPage(rootOf("Pairs"));
    zeroPage(rootOf("Other"));
    DBEngine::RepairDatabase(dbPath, daotest::kConnect);
    for (const QString& row : rowsOf(dbPath, "Pairs")) EXPECT_TRUE(pairs.contains(row)) << row.toStdString();
    for (const QString& row : rowsOf(dbPath, "Other")) EXPECT_TRUE(other.contains(row)) << row.toStdString();
}

// The damaged file is kept beside the catalogue, byte for byte, under a name that says so, and a
// later repair keeps its own under the next free name.
TEST_F(RepairDatabase, TheDamagedFileIsKeptUnderANameOfItsOwn) {
    fill(300);
    for (const QString& expected : {path("test (damaged).klv"), path("test (damaged 2).klv")}) {
        zeroPage(pagesOf("Object", "leaf").first());
        const QByteArray damaged = contentOf(dbPath);
        const RepairReport report = DBEngine::RepairDatabase(dbPath, daotest::kConnect, "Object");
        EXPECT_EQ(report.damagedCopy, expected);
        EXPECT_TRUE(contentOf(expected) == damaged);
    }
}

// Seeded damage of a small catalogue, each run through the whole repair: it never crashes; it
// either fails with a numbered error or leaves a sound file that holds what it reports.
TEST_F(RepairDatabase, SeededDamageNeverCrashesTheRepairOrLeavesAnUnsoundFile) {
    fill(150);
    const QByteArray original = contentOf(dbPath);
    const int page = pageSize();
    std::mt19937 rng(80);
    for (int i = 0; i < 60; ++i) {
        SCOPED_TRACE(i);
        QByteArray bytes = original;
        // Runs of random bytes, a zeroed page, or the file cut short; the header's first 100 bytes
        // are left alone, or most runs would only meet a refusal.
        for (int n = 1 + int(rng() % 3); n > 0; --n) {
            const qint64 at = 100 + qint64(rng() % quint32(bytes.size() - 100));
            switch (rng() % 3) {
                case 0:
                    for (qint64 k = at; k < std::min<qint64>(bytes.size(), at + 1 + rng() % 16); ++k)
                        bytes[k] = char(rng());
                    break;
                case 1:
                    bytes.replace(at / page * page, page, QByteArray(page, '\0'));
                    break;
                default:
                    if (bytes.size() > 4 * page) bytes.truncate(std::max<qint64>(2 * page, at));
                    break;
            }
        }
        for (const QString& name : QDir(dir.path()).entryList({"test*"}, QDir::Files))
            QFile::remove(path(name));
        {
            QFile f(dbPath);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        try {
            const RepairReport report = DBEngine::RepairDatabase(dbPath, daotest::kConnect, "Object");
            if (report.rebuilt) {
                EXPECT_EQ(intsOf(dbPath,
                                 "SELECT count(*) FROM pragma_integrity_check WHERE integrity_check <> 'ok'"),
                          QList<qint64>{0});
                for (const RepairReport::Table& t : report.tables) {
                    EXPECT_EQ(intsOf(dbPath, QByteArray("SELECT count(*) FROM \"") + t.name.toUtf8() + '"'),
                              QList<qint64>{t.kept});
                    EXPECT_LE(t.kept, t.had);
                }
            }
        } catch (const DaoError& e) {
            EXPECT_GT(e.number(), 0);
        }
    }
}

// Stop, wherever the repair asks for it: the repair ends with 3059 and the file is as it was, with
// nothing beside it (no damaged copy, no temporary, no journal). A repair left to run tells its
// progress often, never going back, and reaches its total only at the end.
TEST_F(RepairDatabase, AStoppedRepairLeavesTheFileAsItWas) {
    fill(kItems);
    const QList<qint64> leaves = pagesOf("Object", "leaf");
    zeroPage(leaves[leaves.size() / 2]);
    const QByteArray damaged = contentOf(dbPath);
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

    // How often a whole repair asks, on a copy of the file.
    int asks = 0;
    {
        const QString copy = path("copy.klv");
        ASSERT_TRUE(QFile::copy(dbPath, copy));
        RepairWatch watch;
        watch.stop = [&] {
            ++asks;
            return false;
        };
        qint64 last = -1, total = 0;
        int told = 0;
        bool wentBack = false;
        watch.progressed = [&](qint64 done, qint64 all) {
            wentBack = wentBack || done < last || done > all;
            last = done;
            total = all;
            ++told;
        };
        EXPECT_TRUE(DBEngine::RepairDatabase(copy, daotest::kConnect, "Object", watch).rebuilt);
        EXPECT_FALSE(wentBack);
        EXPECT_EQ(last, total);
        EXPECT_GT(told, 20);
        for (const QString& name : QDir(dir.path()).entryList({"copy*"}, QDir::Files))
            QFile::remove(path(name));
    }
    ASSERT_GT(asks, 20);

    for (const int at : {1, asks / 4, asks / 2, asks * 3 / 4, asks}) {
        SCOPED_TRACE(at);
        int n = 0;
        RepairWatch watch;
        watch.stop = [&] { return ++n >= at; };
        try {
            DBEngine::RepairDatabase(dbPath, daotest::kConnect, "Object", watch);
            ADD_FAILURE() << "not stopped";
        } catch (const DaoError& e) {
            EXPECT_EQ(e.number(), jet::Cancelled);
        }
        EXPECT_TRUE(contentOf(dbPath) == damaged);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), files);
    }
}

// Stop asked while the engine checks a large file ends the check where it is, not once it is over:
// nothing more is read after it.
TEST_F(RepairDatabase, StopEndsTheEnginesCheckWhereItIs) {
    fill(kItems);
    const QByteArray sound = contentOf(dbPath);
    int told = 0, toldAfterStop = 0;
    bool stopped = false;
    RepairWatch watch;
    watch.progressed = [&](qint64, qint64) { ++(stopped ? toldAfterStop : told); };
    watch.stop = [&] { return stopped = told >= 3; };
    try {
        DBEngine::RepairDatabase(dbPath, daotest::kConnect, "Object", watch);
        ADD_FAILURE() << "not stopped";
    } catch (const DaoError& e) {
        EXPECT_EQ(e.number(), jet::Cancelled);
    }
    EXPECT_TRUE(stopped);
    EXPECT_EQ(toldAfterStop, 0);
    EXPECT_TRUE(contentOf(dbPath) == sound);
}
