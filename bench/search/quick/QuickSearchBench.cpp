// The quick search on a catalogue of 1,000,000 items (names of words from a list of common ones,
// 100,000 notes with rich-text bodies, 50,000 annotations), from Find Now to the rows drawn:
// - a name word in about 100 items, against `grep -iF` of the word over a text file of the same
//   names and against a LIKE '*word*' scan of the names in raw SQLite;
// - a name word in about 20,000 items: the first screen drawn, and every row read;
// - a description word over the notes and an annotation word, against a LIKE over a plain-text
//   column of the same texts in raw SQLite.
// The sides take turns; the first round, with the files dropped from the page cache, is reported
// apart from the median of the warm ones. The catalogue and its index are made once into the
// cache folder ($KLV_BENCH_CACHE, else klv-bench-cache in the temporary folder) and reused.
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/dbclass.h"
#include "app/search/QuickSearch.h"
#include "app/search/SearchIndex.h"
#include "app/search/ui/frmOptions.h"
#include "bench/support/Measure.h"
#include "platform/dao/Database.h"
#include "platform/dao/SqlFunctions.h"
#include "platform/rtf/RtfPlainText.h"

namespace {

constexpr int kItems = 1000000;
constexpr int kNotesEvery = 10;        // 100,000 notes
constexpr int kAnnotationsEvery = 20;  // 50,000 annotations
constexpr int kRareEvery = 10000;      // "zeppelin": about 100 names
constexpr int kCommonEvery = 50;       // "marmalade": about 20,000 names
constexpr int kRounds = 7;

// Words of document names and notes; none holds the measured words.
const char* const kWords[] = {
    "invoice",   "tax",         "report",    "letter",    "meeting",     "minutes",    "contract",
    "receipt",   "budget",      "plan",      "summary",   "draft",       "final",      "review",
    "notes",     "project",     "proposal",  "offer",     "order",       "payment",    "bank",
    "statement", "insurance",   "policy",    "claim",     "medical",     "school",     "travel",
    "ticket",    "hotel",       "booking",   "car",       "service",     "repair",     "warranty",
    "manual",    "guide",       "photo",     "scan",      "copy",        "annual",     "monthly",
    "weekly",    "january",     "february",  "march",     "april",       "may",        "june",
    "july",      "august",      "september", "october",   "november",    "december",   "home",
    "office",    "garden",      "kitchen",   "family",    "school",      "club",       "sport",
    "health",    "doctor",      "dentist",   "pension",   "salary",      "loan",       "mortgage",
    "rent",      "lease",       "electric",  "water",     "gas",         "phone",      "internet",
    "mobile",    "account",     "customer",  "supplier",  "quote",       "estimate",   "delivery",
    "shipping",  "return",      "refund",    "credit",    "debit",       "card",       "license",
    "permit",    "certificate", "diploma",   "resume",    "application", "form",       "request",
    "approval",  "notice",      "reminder",  "agenda",    "schedule",    "calendar",   "memo",
    "press",     "release",     "article",   "chapter",   "book",        "recipe",     "menu",
    "party",     "wedding",     "birthday",  "holiday",   "vacation",    "trip",       "map",
    "route",     "list",        "checklist", "inventory", "stock",       "price",      "catalogue",
    "brochure",  "flyer",       "poster",    "design",    "sketch",      "drawing",    "model",
    "sample",    "test",        "result",    "analysis",  "study",       "research",   "paper",
    "thesis",    "lecture",     "course",    "exam",      "grade",       "transcript", "old",
    "new",       "revised",     "signed",    "scanned",   "backup",      "archive"};

const char* word(QRandomGenerator& g) { return kWords[g.bounded(int(std::size(kWords)))]; }

QString cacheFolder() {
    const QString set = qEnvironmentVariable("KLV_BENCH_CACHE");
    return set.isEmpty() ? QDir::temp().filePath(QStringLiteral("klv-bench-cache")) : set;
}

QString nameOf(int id, QRandomGenerator& g) {
    QString name = QStringLiteral("%1 %2 %3")
                       .arg(QLatin1String(word(g)), QLatin1String(word(g)), QLatin1String(word(g)));
    if (id % kRareEvery == 0) name += QStringLiteral(" zeppelin");
    if (id % kCommonEvery == 7) name += QStringLiteral(" marmalade");
    return name + QStringLiteral(" %1").arg(g.bounded(2000) + 1990);
}

QString sentence(QRandomGenerator& g, int words) {
    QStringList out;
    for (int i = 0; i < words; ++i) out << QLatin1String(word(g));
    return out.join(u' ');
}

bool exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The catalogue, its names as a text file, and the plain texts of its notes and annotations in a
// side database, made once.
struct Files {
    QString catalogue;
    QString names;
    QString plain;
};

Files make() {
    const QString folder = cacheFolder();
    QDir().mkpath(folder);
    Files f{QDir(folder).filePath(QStringLiteral("search-v1-%1.klv").arg(kItems)),
            QDir(folder).filePath(QStringLiteral("search-v1-%1-names.txt").arg(kItems)),
            QDir(folder).filePath(QStringLiteral("search-v1-%1-plain.db").arg(kItems))};
    if (QFile::exists(f.catalogue) && QFile::exists(f.names) && QFile::exists(f.plain)) return f;
    std::printf("Making the catalogue of %d items once...\n", kItems);
    std::fflush(stdout);
    const QString part = f.catalogue + QStringLiteral(".part");
    QFile::remove(part);
    QFile::remove(f.plain);
    klv::dbclass().createDB(part);
    klv::ResetDbState();
    sqlite3* raw = nullptr;
    sqlite3* plain = nullptr;
    sqlite3_open_v2(QFile::encodeName(part).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    dao::detail::registerSqlFunctions(raw);
    sqlite3_open(QFile::encodeName(f.plain).constData(), &plain);
    exec(plain,
         "create table notes (id integer primary key, body text);"
         "create table annotations (id integer primary key, objectid integer, body text);");
    exec(raw, "BEGIN");
    exec(plain, "BEGIN");
    QFile names(f.names);
    if (!names.open(QIODevice::WriteOnly)) qFatal("cannot write the names");
    sqlite3_stmt* obj = nullptr;
    sqlite3_prepare_v2(raw,
                       "insert into Object (ObjectID, MasterID, ObjectType, ObjectName, ObjectContainer, "
                       "RegisteredOn, Description, Type, FilePath, Modified) values (?1, ?1, ?2, ?3, ?4, "
                       "'2020-01-02 03:04:05', ?5, ?6, ?7, '2020-01-02 03:04:05')",
                       -1, &obj, nullptr);
    sqlite3_stmt* anno = nullptr;
    sqlite3_prepare_v2(raw, "insert into Annotation (ObjectID, AnnoID, Annotation) values (?1, ?2, ?3)", -1,
                       &anno, nullptr);
    sqlite3_stmt* plainNote = nullptr;
    sqlite3_prepare_v2(plain, "insert into notes (id, body) values (?1, ?2)", -1, &plainNote, nullptr);
    sqlite3_stmt* plainAnno = nullptr;
    sqlite3_prepare_v2(plain, "insert into annotations (objectid, body) values (?1, ?2)", -1, &plainAnno,
                       nullptr);
    const auto text = [](sqlite3_stmt* s, int at, const QString& value) {
        const QByteArray bytes = value.toUtf8();
        sqlite3_bind_text(s, at, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    };
    QRandomGenerator g(42);
    QByteArray lines;
    int annoId = 0;
    for (int id = 1; id <= kItems; ++id) {
        const QString name = nameOf(id, g);
        lines += name.toUtf8() + '\n';
        const QString container = QStringLiteral("Cabinet %1\\Folder %2\\").arg(id % 10).arg(id % 1000);
        const bool note = id % kNotesEvery == 3;
        sqlite3_reset(obj);
        sqlite3_clear_bindings(obj);
        sqlite3_bind_int(obj, 1, id);
        text(obj, 2, note ? QStringLiteral("Memo") : QStringLiteral("Electronic Files"));
        text(obj, 3, name);
        text(obj, 4, container);
        if (note) {
            QString body = sentence(g, 25);
            if (id % (kNotesEvery * 100) == 3) body += QStringLiteral(" aubergine");
            const QString rtf = QStringLiteral(
                                    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
                                    "{\\colortbl;\\red0\\green0\\blue0;}\\f0\\fs20 %1\\par %2\\par}")
                                    .arg(body, sentence(g, 10));
            text(obj, 5, rtf);
            text(obj, 6, QStringLiteral("Notes"));
            sqlite3_reset(plainNote);
            sqlite3_bind_int(plainNote, 1, id);
            text(plainNote, 2, rtf::RtfToPlainText(rtf));
            sqlite3_step(plainNote);
        } else {
            text(obj, 6, QStringLiteral(".pdf"));
            text(obj, 7, QStringLiteral("docs/%1.pdf").arg(id));
        }
        if (sqlite3_step(obj) != SQLITE_DONE) qFatal("insert failed: %s", sqlite3_errmsg(raw));
        if (id % kAnnotationsEvery == 5) {
            QString body = sentence(g, 12);
            if (id % (kAnnotationsEvery * 50) == 5) body += QStringLiteral(" kumquat");
            const QString stored = id % 2 ? QStringLiteral("{\\rtf1\\ansi %1\\par}").arg(body) : body;
            sqlite3_reset(anno);
            sqlite3_bind_int(anno, 1, id);
            sqlite3_bind_int(anno, 2, ++annoId);
            text(anno, 3, stored);
            sqlite3_step(anno);
            sqlite3_reset(plainAnno);
            sqlite3_bind_int(plainAnno, 1, id);
            text(plainAnno, 2, body);
            sqlite3_step(plainAnno);
        }
    }
    names.write(lines);
    names.close();
    for (sqlite3_stmt* s : {obj, anno, plainNote, plainAnno}) sqlite3_finalize(s);
    exec(raw, "COMMIT");
    exec(plain, "COMMIT");
    sqlite3_close_v2(raw);
    sqlite3_close_v2(plain);

    // The index, built as the program builds it after the first search.
    QElapsedTimer t;
    t.start();
    const qint64 before = QFileInfo(part).size();
    {
        const dao::DatabasePtr db = klv::OpenKlvDatabase(part);
        if (!db) qFatal("no catalogue");
        klv::SearchIndexKeeper::instance().keep(db);
        klv::SearchIndexKeeper::instance().finish();
    }
    klv::CloseCurrentDatabase();
    const qint64 after = QFileInfo(part).size();
    std::printf("Index built in %.1f s; the file grew from %.0f MB to %.0f MB, %.0f bytes per item\n",
                t.elapsed() / 1000.0, before / 1e6, after / 1e6, double(after - before) / kItems);
    if (!QFile::rename(part, f.catalogue)) qFatal("cannot keep the catalogue");
    return f;
}

struct Series {
    double cold = 0;
    std::vector<double> warm;
    void add(int round, double ms) {
        if (round == 0)
            cold = ms;
        else
            warm.push_back(ms);
    }
    double median() const {
        std::vector<double> v = warm;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
};

template <typename Fn>
double timed(Fn&& fn) {
    QElapsedTimer t;
    t.start();
    fn();
    return t.nsecsElapsed() / 1e6;
}

void report(const char* what, const Series& s) {
    std::printf("  %-58s cold %9.1f ms   warm %9.1f ms\n", what, s.cold, s.median());
}

// Rows of a raw SQLite query, counted.
template <typename T>
T* controlOf(const QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QLatin1String(name));
    if (!found) qFatal("no control named %s", name);
    return found;
}

int rawCount(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) qFatal("%s", sqlite3_errmsg(db));
    int n = 0;
    while (sqlite3_step(s) == SQLITE_ROW) ++n;
    sqlite3_finalize(s);
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("KLV_CONFIG_DIR", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    const Files files = make();
    klvbench::PrintLoad("before");

    dao::DatabasePtr db = klv::OpenKlvDatabase(files.catalogue);
    if (!db) qFatal("no catalogue");
    // An index kept by an earlier build is made again as the program would, before any round.
    klv::SearchIndexKeeper::instance().keep(db);
    klv::SearchIndexKeeper::instance().finish();
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(files.catalogue).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    dao::detail::registerSqlFunctions(raw);
    sqlite3* plain = nullptr;
    sqlite3_open_v2(QFile::encodeName(files.plain).constData(), &plain, SQLITE_OPEN_READONLY, nullptr);
    // The raw side keeps as many pages as the open search window has its catalogue keep.
    const QByteArray cache =
        QByteArrayLiteral("PRAGMA cache_size = -") + QByteArray::number(klv::frmOptions::kPageCacheKiB);
    exec(raw, cache.constData());
    exec(plain, cache.constData());

    klv::frmOptions window(nullptr);
    window.resize(1000, 700);
    window.show();
    // The time from Find Now to the rows drawn; the clock starts at the click, once the tab and the
    // words typed are on the screen.
    // The controls a user works, found by their names.
    auto* tabs = controlOf<QTabBar>(window, "TabStrip1");
    auto* nameBox = controlOf<QLineEdit>(window, "Text1");
    auto* descriptionBox = controlOf<QPlainTextEdit>(window, "Text3");
    auto* annotationBox = controlOf<QPlainTextEdit>(window, "Text7");
    auto* findButton = controlOf<QPushButton>(window, "Command2");
    auto* list = controlOf<QTreeView>(window, "List1");
    const auto findNow = [&](int tab, const QString& text, QElapsedTimer* clock = nullptr) {
        tabs->setCurrentIndex(tab);
        if (tab == 0) {
            nameBox->setText(text);
        } else {
            QPlainTextEdit* box = tab == 3 ? descriptionBox : annotationBox;
            box->setPlainText(text);
        }
        QCoreApplication::processEvents();
        QElapsedTimer own;
        QElapsedTimer& t = clock ? *clock : own;
        t.start();
        findButton->click();
        // The rows drawn: the window painted as the user sees it.
        list->viewport()->repaint();
        QCoreApplication::processEvents();
        window.grab();
        return t.nsecsElapsed() / 1e6;
    };

    Series rare, grep, scan, commonFirst, commonAll, commonQuery, descr, descrPlain, annoS, annoQuery,
        annoPlain;
    int rareRows = 0, grepRows = 0, scanRows = 0, commonRows = 0, descrRows = 0, descrPlainRows = 0,
        annoRows = 0, annoPlainRows = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (round == 0) {
            klv::CloseCurrentDatabase();
            db.reset();
            for (const QString& p : {files.catalogue, files.names, files.plain})
                klvbench::EvictFromPageCache(p);
            db = klv::OpenKlvDatabase(files.catalogue);
        }
        klvbench::InTurn(
            round,
            [&] {
                rare.add(round, findNow(0, QStringLiteral("zeppelin")));
                rareRows = window.rows().rowCount();
            },
            [&] {
                grep.add(round, timed([&] {
                             QProcess p;
                             p.start(QStringLiteral("grep"),
                                     {QStringLiteral("-iF"), QStringLiteral("zeppelin"), files.names});
                             p.waitForFinished(-1);
                             grepRows = int(p.readAllStandardOutput().count('\n'));
                         }));
            });
        scan.add(round, timed([&] {
                     scanRows = rawCount(raw,
                                         "select ObjectID, ObjectName from Object where ObjectName like "
                                         "'*zeppelin*'");
                 }));
        {
            QElapsedTimer t;
            double first = -1;
            const auto watch = QObject::connect(&window, &klv::frmOptions::firstRowsDrawn, [&] {
                if (first < 0) first = t.nsecsElapsed() / 1e6;
            });
            findNow(0, QStringLiteral("marmalade"), &t);
            QObject::disconnect(watch);
            commonFirst.add(round, first >= 0 ? first : t.nsecsElapsed() / 1e6);
            for (int r = 0; r < window.rows().rowCount(); ++r) window.rows().at(r);
            commonAll.add(round, t.nsecsElapsed() / 1e6);
            commonRows = window.rows().rowCount();
        }
        commonQuery.add(
            round, timed([&] {
                klv::FindObjects(db, klv::TextSearch{klv::SearchField::Name, QStringLiteral("marmalade")});
            }));
        annoQuery.add(round, timed([&] {
                          klv::FindObjects(
                              db, klv::TextSearch{klv::SearchField::Annotation, QStringLiteral("kumquat")});
                      }));
        klvbench::InTurn(
            round,
            [&] {
                descr.add(round, findNow(3, QStringLiteral("aubergine")));
                descrRows = window.rows().rowCount();
            },
            [&] {
                descrPlain.add(round, timed([&] {
                                   descrPlainRows =
                                       rawCount(plain, "select id from notes where body like '%aubergine%'");
                               }));
            });
        klvbench::InTurn(
            round,
            [&] {
                annoS.add(round, findNow(4, QStringLiteral("kumquat")));
                annoRows = window.rows().rowCount();
            },
            [&] {
                annoPlain.add(
                    round, timed([&] {
                        annoPlainRows = rawCount(
                            plain, "select distinct objectid from annotations where body like '%kumquat%'");
                    }));
            });
    }
    std::printf(
        "Quick search on %d items (%d rounds; cold = first round after dropping the files from the page "
        "cache, warm = median of the rest)\n",
        kItems, kRounds);
    std::printf(" Name word in %d items (grep %d lines, scan %d rows):\n", rareRows, grepRows, scanRows);
    report("Find Now to the rows drawn", rare);
    report("grep -iF over a text file of the names", grep);
    report("raw SQLite LIKE '*word*' scan of the names", scan);
    std::printf(" Name word in %d items:\n", commonRows);
    report("Find Now to the first screen drawn", commonFirst);
    report("Find Now to every row read", commonAll);
    report("the query alone (FindObjects)", commonQuery);
    std::printf(" Description word in %d notes (plain column: %d):\n", descrRows, descrPlainRows);
    report("Find Now to the rows drawn", descr);
    report("raw LIKE over a plain-text column of the notes", descrPlain);
    std::printf(" Annotation word on %d items (plain column: %d):\n", annoRows, annoPlainRows);
    report("Find Now to the rows drawn", annoS);
    report("the query alone (FindObjects)", annoQuery);
    report("raw LIKE over a plain-text column of the annotations", annoPlain);
    sqlite3_close_v2(raw);
    sqlite3_close_v2(plain);
    klvbench::PrintLoad("after");
    return 0;
}
