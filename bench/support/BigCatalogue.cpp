#include "bench/support/BigCatalogue.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <iterator>
#include <vector>

#include "app/database/DbSchema.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/dbclass.h"
#include "platform/dao/Database.h"
#include "platform/dao/SqlFunctions.h"

namespace klvbench {

namespace {

constexpr int kCabinets = 10;
constexpr int kTopFolders = 10;  // per cabinet
constexpr int kSubFolders = 9;   // per top folder: 10 x (10 + 90) = 1,000 folders
// Raised when the rows made or the schema change, so an older cached file is not taken for a new one.
constexpr int kVersion = 5;
const char* const kExtensions[] = {".doc", ".pdf", ".txt", ".xls", ".jpg", ".png", ".html", ".zip",
                                   ".odt", ".csv", ".mp3", ".ppt", ".rtf", ".xml", ".gif",  ".tar"};

bool exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

QString BigFolder() { return QStringLiteral("Cabinet 0\\Top 0\\Sub 0\\"); }

int InsertCatalogueRows(sqlite3* raw, const CatalogueShape& shape) {
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(raw,
                       "insert into Object (ObjectID, MasterID, ObjectType, ObjectName, ObjectContainer, "
                       "RegisteredOn, Description, Status, Published, Modified, FilePath, Type, ObjDate1, "
                       "ObjDate2) values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
                       -1, &insert, nullptr);
    int id = 0;
    const QDateTime base(QDate(2004, 5, 6), QTime(7, 8, 0));
    auto text = [&](int column, const QString& value) {
        const QByteArray bytes = value.toUtf8();
        sqlite3_bind_text(insert, column, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    };
    auto row = [&](int master, const QString& objectType, const QString& name, const QString& container,
                   const QString& type, const QString& filePath, const QString& description, int status) {
        ++id;
        const QDateTime when = base.addSecs(qint64(id) * 3607);
        const QString date = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        sqlite3_reset(insert);
        sqlite3_clear_bindings(insert);
        sqlite3_bind_int(insert, 1, id);
        sqlite3_bind_int(insert, 2, master ? master : id);
        text(3, objectType);
        text(4, name);
        if (!container.isEmpty()) text(5, container);
        text(6, date);
        text(7, description);
        sqlite3_bind_int(insert, 8, status);
        text(9, id % 7 == 0 ? QStringLiteral("Yes") : QStringLiteral("No"));
        text(10, date);
        if (!filePath.isEmpty()) text(11, filePath);
        text(12, type);
        text(13, date);
        text(14, base.addDays(id % 400).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        sqlite3_step(insert);
        return id;
    };
    QStringList leaves;
    for (int c = 0; c < kCabinets; ++c) {
        const QString cabinet = QStringLiteral("Cabinet %1").arg(c);
        row(0, "Cabinet", cabinet, QString(), "Cabinet", QString(), "A cabinet", 0);
        for (int t = 0; t < kTopFolders; ++t) {
            const QString top = QStringLiteral("Top %1").arg(t);
            row(0, "Folder", top, cabinet + "\\", "Folder", QString(), "A folder", 0);
            leaves << cabinet + "\\" + top + "\\";
            for (int s = 0; s < kSubFolders; ++s) {
                const QString sub = QStringLiteral("Sub %1").arg(s);
                row(0, "Folder", sub, cabinet + "\\" + top + "\\", "Folder", QString(), "A folder", 0);
                leaves << cabinet + "\\" + top + "\\" + sub + "\\";
            }
        }
    }
    if (shape.bigFolderItems > 0) leaves.removeAll(BigFolder());
    const QString note = QStringLiteral(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Minutes of the meeting about the {\\b "
        "archive}, "
        "with a second line\\par and a third paragraph that runs on past the preview's length of one "
        "hundred and twenty-eight characters.\\par}");
    const int tens = std::max(1, shape.items / 10);
    const int timed = shape.timedMemos < 0 ? tens : shape.timedMemos;
    const int stride = timed > 0 ? std::max(1, tens / timed) : 0;
    int timedMade = 0;
    std::vector<int> due;
    int masterOfReference = 0;
    // The big folder's items are spread through the file, as a folder grows among others over the
    // years, and are of every kind: one item in `spread`, its place in each block of ten shifting.
    const int spread = shape.bigFolderItems > 0 ? std::max(1, shape.items / shape.bigFolderItems) : 0;
    int inBigFolder = 0;
    for (int i = 0; i < shape.items; ++i) {
        const bool big =
            spread > 0 && inBigFolder < shape.bigFolderItems && (qint64(i) * 7 + i / 10) % spread == 0;
        if (big) ++inBigFolder;
        const QString container = big ? BigFolder() : leaves.at(i % leaves.size());
        const QString name = QStringLiteral("Item %1 of the catalogue")
                                 .arg((qint64(i) * 7919) % shape.items, 7, 10, QChar('0'));
        switch (i % 10) {
            case 0:
            case 1:
            case 2:
            case 3:
            case 4: {
                const char* ext = kExtensions[i % std::size(kExtensions)];
                const int id2 = row(0, "Electronic Files", name, container, "Document",
                                    QStringLiteral("/home/user/Documents/Letters/file-%1%2").arg(i).arg(ext),
                                    "A short description of the document.", (i % 13 == 0) ? 4 : 0);
                if (i % 5 == 0) masterOfReference = id2;
                break;
            }
            case 5:
                row(masterOfReference, "Electronic Files", name, container, "Document", QString(), QString(),
                    0);
                break;
            case 7:
                if (stride > 0 && timedMade < timed && (i / 10) % stride == 0) {
                    const int id2 = row(0, "Memo", name, container, timedMade % 2 == 0 ? "Reminder" : "ToDo",
                                        "Active", "Call about the renewal", 16);
                    // Due in years to come: start-up finds none to show or move on, run after run.
                    due.push_back(id2);
                    ++timedMade;
                    break;
                }
                [[fallthrough]];
            case 6:
                row(0, "Memo", name, container, "Notes", "Drawer 2", note, 0);
                break;
            default:
                row(0, "Internet Links", name, container, "Internet Links",
                    QStringLiteral("https://example.org/page/%1").arg(i), "A page", 0);
                break;
        }
    }
    sqlite3_finalize(insert);
    for (int id2 : due) {
        const QByteArray from = QDateTime(QDate(2090, 1, 1).addDays(id2 % 3000), QTime(9, 0))
                                    .toString(Qt::ISODate)
                                    .replace('T', ' ')
                                    .toUtf8();
        const QByteArray sql = "update Object set ObjDate1 = '" + from + "', ObjDate2 = datetime('" + from +
                               "', '+1 day') where ObjectID = " + QByteArray::number(id2);
        exec(raw, sql.constData());
    }
    sqlite3_stmt* assoc = nullptr;
    sqlite3_prepare_v2(raw, "insert into Associate (PObjID, AObjID, AType) values (?1, ?2, 'None')", -1,
                       &assoc, nullptr);
    for (int a = 1200; a < id; a += 50) {
        sqlite3_reset(assoc);
        sqlite3_bind_int(assoc, 1, a);
        sqlite3_bind_int(assoc, 2, a + 1);
        sqlite3_step(assoc);
    }
    sqlite3_finalize(assoc);
    // One item in seven has an annotation, so every kind has some.
    sqlite3_stmt* anno = nullptr;
    sqlite3_prepare_v2(
        raw,
        "insert into Annotation (ObjectID, AnnoID, AnnoCreation, AnnoModification, Annotation) "
        "values (?1, ?2, '2005-01-02 03:04:05', '2005-01-02 03:04:05', 'Checked against the "
        "ledger; the second copy is with the bank.')",
        -1, &anno, nullptr);
    int annoId = 0;
    for (int a = 1103; a <= id; a += 7) {
        sqlite3_reset(anno);
        sqlite3_bind_int(anno, 1, a);
        sqlite3_bind_int(anno, 2, ++annoId);
        sqlite3_step(anno);
    }
    sqlite3_finalize(anno);
    return id;
}

QString CachedCatalogue(const CatalogueShape& shape) {
    QString folder = qEnvironmentVariable("KLV_BENCH_CACHE");
    if (folder.isEmpty()) folder = QDir::temp().filePath(QStringLiteral("klv-bench-cache"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("catalogue-v%1-%2-%3-%4.klv")
                                                   .arg(kVersion)
                                                   .arg(shape.items)
                                                   .arg(shape.bigFolderItems)
                                                   .arg(shape.timedMemos));
    if (QFileInfo::exists(path)) return path;

    // Made under another name and renamed when whole, so a run that was stopped leaves no half file.
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    klv::dbclass().createDB(part);
    if (const dao::DatabasePtr db = klv::OpenKlvDatabase(part)) {
        if (!db->HasTable(QStringLiteral("Associate"))) db->AppendTable(klv::schema::AssociateTable());
    }
    klv::ResetDbState();
    sqlite3* raw = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(part).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr) ==
                  SQLITE_OK &&
              dao::detail::registerSqlFunctions(raw) == SQLITE_OK && exec(raw, "BEGIN IMMEDIATE");
    if (ok) {
        InsertCatalogueRows(raw, shape);
        ok = exec(raw, "COMMIT");
    }
    sqlite3_close_v2(raw);
    if (!ok || !QFile::rename(part, path)) {
        QFile::remove(part);
        qFatal("The benchmark catalogue could not be made in %s", qPrintable(folder));
    }
    return path;
}

bool CopyCatalogue(const QString& from, const QString& to) {
    QFile::remove(to);
    return QFile::copy(from, to);
}

}  // namespace klvbench
