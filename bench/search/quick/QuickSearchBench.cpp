// The quick search on a catalogue of 1,000,000 items (names of words from a list of common ones,
// 100,000 notes with rich-text bodies, 50,000 annotations), from Find Now to the rows drawn (the
// list's first screen painted: from the click, the window's events run as its event loop runs
// them, until the list has painted once):
// - Split: cutting a long search text into its words (256 KiB, 512 KiB, 1 MiB): linear.
// - Idle: the index built on its own, nobody at the window (from the first search to ready).
// - Build: the first search on the catalogue as an older version left it, without the index (to
//   its first rows drawn and to its last listed), and the index built beside the window: the
//   build's time, the longest turn of the event loop meanwhile; against sqlite3 making one FTS5
//   trigram table of the names. What a user does meanwhile: a note added through the program's add
//   path every 100 ms (its time: median, p90, longest; how many failed or took over 100 ms) and a
//   search of a word new to the window every 2.5 s, each against the same for a while once the
//   index is built; the notes' waits against a bare SQLite commit of one row halfway between each
//   two, in the same folder: the disk's own floor in the same minutes.
// - A name word new to the window in every round (a pool of words in 100 names each, the names of
//   one word far from those of the next, spread over the whole table), against an
//   FTS5 trigram query of the names, `grep -iF` over a text file of the names and SQLite's own
//   LIKE (a connection without the program's functions); the query alone (FindObjects).
// - A name word in about 20,000 items: the first screen drawn, and every row read.
// - That word limited to one folder of 1,000 items (about 20 rows), against the raw query along
//   the container index; the query alone. The list of the search before is let go outside the
//   clock.
// - A two-letter word (no index can narrow it; about 76,000 rows): the first screen drawn, the search
//   done with every row listed, and every row read, against SQLite's own LIKE; the query alone. Once
//   after the rounds, the heap its list holds with every row listed, and with every row made.
// - A description word over the notes and an annotation word, against a LIKE over a plain-text
//   column of the same texts in raw SQLite.
// - Catch-up, in rounds: the same search before and right after 10,000 items were added through
//   the program's add path, the time until the index took them up, and the longest turn.
// The sides take turns; the first round, with the files dropped from the page cache, is reported
// apart from the warm ones. A comparison is given per round (the two sides on the same word, in
// the same round): the median of the warm rounds' ratios and their range, never a ratio of
// medians taken over different words. The catalogue is made once into the cache folder
// ($KLV_BENCH_CACHE, else klv-bench-cache in the temporary folder); each run works on a copy.
#include <sqlite3.h>

#include <malloc.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS
#endif
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "app/common/CurrentDatabase.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/dbclass.h"
#include "app/database/keywords/SplitKeywords.h"
#include "app/registration/RegisterItems.h"
#include "app/search/QuickSearch.h"
#include "app/search/SearchIndex.h"
#include "app/search/ui/frmOptions.h"
#include "bench/support/BigCatalogue.h"
#include "bench/support/Measure.h"
#include "platform/dao/Database.h"
#include "platform/dao/JetText.h"
#include "platform/dao/SqlFunctions.h"
#include "platform/dao/TextIndex.h"
#include "platform/rtf/RtfPlainText.h"

namespace {

using Clock = std::chrono::steady_clock;

// The items of the catalogue: 1,000,000 unless the arguments say items=N.
int itemCount = 1000000;
constexpr int kNotesEvery = 10;        // 100,000 notes
constexpr int kAnnotationsEvery = 20;  // 50,000 annotations
constexpr int kCommonEvery = 50;       // "marmalade": about 20,000 names, spread at random
constexpr int kPoolWords = 64;         // each in 100 names
constexpr int kPoolEvery = 10000;
// Where the pool's words stand in each run of kPoolEvery names: far apart, so that no word finds
// the pages of the one searched before it read already.
constexpr int kPoolFirst = 100;
constexpr int kPoolStride = 149;
constexpr int kRounds = 7;
// The catch-up's rounds, and the items each adds.
constexpr int kCatchUpRounds = 5;
constexpr int kCatchUpAdds = 10000;
const QString kRare = QStringLiteral("zeppelin");  // 100 names, for the build
const QString kCommon = QStringLiteral("marmalade");
const QString kTwoLetters = QStringLiteral("mi");
const QString kFolder = QStringLiteral("Cabinet 3\\Folder 123\\");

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

// The pool's words: "zq" and two syllables, a trigram no other name holds.
QString poolWord(int k) {
    static const char* const syllables[] = {"ba", "ko", "ri", "mu", "te", "lo", "ne", "fi"};
    return QStringLiteral("zq%1%2").arg(QLatin1String(syllables[k % 8]), QLatin1String(syllables[k / 8 % 8]));
}

QString cacheFolder() {
    const QString set = qEnvironmentVariable("KLV_BENCH_CACHE");
    return set.isEmpty() ? QDir::temp().filePath(QStringLiteral("klv-bench-cache")) : set;
}

QString nameOf(int id, QRandomGenerator& g) {
    QString name = QStringLiteral("%1 %2 %3")
                       .arg(QLatin1String(word(g)), QLatin1String(word(g)), QLatin1String(word(g)));
    if (id % kPoolEvery == 0) name += u' ' + kRare;
    const int pool = id % kPoolEvery - kPoolFirst;
    if (pool >= 0 && pool % kPoolStride == 0 && pool / kPoolStride < kPoolWords)
        name += u' ' + poolWord(pool / kPoolStride);
    if (g.bounded(kCommonEvery) == 0) name += u' ' + kCommon;
    return name + QStringLiteral(" %1").arg(g.bounded(2000) + 1990);
}

QString containerOf(int id) { return QStringLiteral("Cabinet %1\\Folder %2\\").arg(id % 10).arg(id % 1000); }

QString sentence(QRandomGenerator& g, int words) {
    QStringList out;
    for (int i = 0; i < words; ++i) out << QLatin1String(word(g));
    return out.join(u' ');
}

bool exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void execOrDie(sqlite3* db, const QString& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK)
        qFatal("%s: %s", qPrintable(sql.left(80)), error ? error : "");
}

// The catalogue without the index (as an older version left it), its names as a text file, and
// the plain texts of its notes and annotations in a side database, made once; a cabinet and
// folder the adds go to.
struct Files {
    QString catalogue;
    QString names;
    QString plain;
};

Files make() {
    const QString folder = cacheFolder();
    QDir().mkpath(folder);
    const QString base = QStringLiteral("search-v3-%1").arg(itemCount);
    Files f{QDir(folder).filePath(base + QStringLiteral(".klv")),
            QDir(folder).filePath(base + QStringLiteral("-names.txt")),
            QDir(folder).filePath(base + QStringLiteral("-plain.db"))};
    if (QFile::exists(f.catalogue) && QFile::exists(f.names) && QFile::exists(f.plain)) return f;
    std::printf("Making the catalogue of %d items once...\n", itemCount);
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
    for (int id = 1; id <= itemCount; ++id) {
        const QString name = nameOf(id, g);
        lines += name.toUtf8() + '\n';
        const bool note = id % kNotesEvery == 3;
        sqlite3_reset(obj);
        sqlite3_clear_bindings(obj);
        sqlite3_bind_int(obj, 1, id);
        text(obj, 2, note ? QStringLiteral("Memo") : QStringLiteral("Electronic Files"));
        text(obj, 3, name);
        text(obj, 4, containerOf(id));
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
    // The cabinet and folder the adds go to.
    execOrDie(raw, QStringLiteral("insert into Object (ObjectID, MasterID, ObjectType, ObjectName, "
                                  "ObjectContainer) values (%1, %1, 'Cabinet', 'Drawer', null), (%2, %2, "
                                  "'Folder', 'Added', 'Drawer\\')")
                       .arg(itemCount + 1)
                       .arg(itemCount + 2));
    names.write(lines);
    names.close();
    for (sqlite3_stmt* s : {obj, anno, plainNote, plainAnno}) sqlite3_finalize(s);
    exec(raw, "COMMIT");
    exec(plain, "COMMIT");
    sqlite3_close_v2(raw);
    sqlite3_close_v2(plain);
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
    std::printf("  %-62s cold %9.1f ms   warm %9.1f ms\n", what, s.cold, s.median());
}

// One side against its peer round by round (the same word, the same round): the cold round's
// ratio, and the warm rounds' median ratio with their range.
void reportRatio(const char* what, const Series& side, const Series& peer) {
    std::vector<double> r;
    for (size_t i = 0; i < std::min(side.warm.size(), peer.warm.size()); ++i)
        r.push_back(side.warm[i] / peer.warm[i]);
    if (r.empty()) return;
    std::sort(r.begin(), r.end());
    std::printf("  %-62s cold %8.2fx   warm %8.2fx (%.2f-%.2fx per round)\n", what, side.cold / peer.cold,
                r[r.size() / 2], r.front(), r.back());
}

sqlite3_stmt* prepared(sqlite3* db, const QString& sql) {
    sqlite3_stmt* s = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db, utf8.constData(), -1, &s, nullptr) != SQLITE_OK)
        qFatal("%s: %s", utf8.constData(), sqlite3_errmsg(db));
    return s;
}

// A control of the window, found by its name.
template <typename T>
T* controlOf(const QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QLatin1String(name));
    if (!found) qFatal("no control named %s", name);
    return found;
}

// Rows of a raw SQLite query, each column read as a user's program would; counted.
int rawRows(sqlite3* db, const QString& sql, const QString& bound = QString()) {
    sqlite3_stmt* s = prepared(db, sql);
    const QByteArray value = bound.toUtf8();
    if (!bound.isNull()) sqlite3_bind_text(s, 1, value.constData(), int(value.size()), SQLITE_STATIC);
    int n = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(s); ++c) sqlite3_column_text(s, c);
        ++n;
    }
    sqlite3_finalize(s);
    return n;
}

// The longest time the window did not answer: the longest gap between the ticks of a timer due
// every millisecond, less that millisecond.
class Turns : public QObject {
public:
    Turns() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const Clock::time_point now = Clock::now();
            if (own_) {
                last_ = now;
                return;
            }
            const double ms = std::chrono::duration<double, std::milli>(now - last_).count() - 1;
            last_ = now;
            longest = std::max(longest, ms);
            if (ms > 50) ++over50;
            if (ms > 100) ++over100;
        });
        restart();
        timer_.start();
    }
    // While own, the turns are the user's own (a search, an add): not counted.
    void setOwn(bool own) {
        own_ = own;
        last_ = Clock::now();
    }
    // From now on: a turn under way is not counted.
    void restart() {
        last_ = Clock::now();
        longest = 0;
        over50 = over100 = 0;
    }
    double longest = 0;
    int over50 = 0;
    int over100 = 0;
    struct Figures {
        double longest;
        int over50;
        int over100;
    };
    Figures figures() const { return {longest, over50, over100}; }

private:
    QTimer timer_;
    Clock::time_point last_;
    bool own_ = false;
};

// While the index is built, a user adds a note every 100 ms and searches a word new to the window
// every 2.5 s; Acts keeps the times, and how many adds failed. Once built, the same for a while.
// Halfway between two notes, a bare SQLite commit of one row on a file of its own in the same
// folder, committed as the program commits (rollback journal, synchronous EXTRA): the floor of a
// note's wait on this disk in the same minutes, a stall of the disk met by both alike. A note over
// 100 ms between two bare commits under 100 ms waited for more than the disk at that moment.
constexpr int kNoteEveryMs = 100;
constexpr int kSearchEveryMs = 2500;
constexpr int kOnceBuiltMs = 60000;
// The longest a build is waited for.
constexpr std::chrono::seconds kLongestBuild{3600};
// The searches while the index is built take the pool's words from this one on, by turns (the
// search reads every row then, whichever the word); once built, from kLastWords on, each new to
// the window. The rounds and the catch-up take theirs from the pool's start and meet none of them.
constexpr int kBuildWords = 24;
constexpr int kLastWords = 56;

// Median, p90 and longest of a list of times.
std::string spread(std::vector<double> v) {
    if (v.empty()) return "none";
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) { return v[std::min(v.size() - 1, size_t(q * double(v.size())))]; };
    return QStringLiteral("median %1 ms, p90 %2 ms, longest %3 ms")
        .arg(at(0.5), 0, 'f', 1)
        .arg(at(0.9), 0, 'f', 1)
        .arg(v.back(), 0, 'f', 1)
        .toStdString();
}

int over(const std::vector<double>& v, double ms) {
    return int(std::count_if(v.begin(), v.end(), [ms](double x) { return x > ms; }));
}

struct Acts {
    // bare: the file the bare commits go to, its table made.
    Acts(int firstWord, int words, sqlite3* bare) : firstWord_(firstWord), words_(words), bare_(bare) {}

    // Find Now to the search done and drawn (a search that reads on beside the window: to its last
    // rows listed, notes added meanwhile as before)
    std::vector<double> searches;
    std::vector<double> firstScreens;  // Find Now to the first screen drawn
    std::vector<double> clicks;        // how long Find Now held the window itself
    std::vector<double> adds;
    std::vector<double> bareCommits;  // between the notes
    // Each note and bare commit in the order they came: a note (true) or a bare commit, its time.
    std::vector<std::pair<bool, double>> interleaved;
    // The notes added, each with the moment its add returned.
    struct Added {
        qint32 id;
        Clock::time_point at;
    };
    std::vector<Added> added;
    int searchRows = 0;
    int failed = 0;

    // Acts when its time has come. A search's turns are the user's own, not counted in turns; an
    // add runs on the window's thread like any other turn and holds the window as long. The bare
    // commit is no turn of the window's. No search is begun while maySearch says not (another
    // search reads on that a new one would end).
    template <typename FindNow>
    void tick(const FindNow& findNow, klv::frmOptions& window, Turns& turns, bool maySearch = true) {
        if (!sinceNote_.isValid()) {
            sinceNote_.start();
            sinceSearch_.start();
        }
        if (reading_ && !window.searching()) {
            reading_ = false;
            QObject::disconnect(firstWatch_);
            const double done = searchClock_.nsecsElapsed() / 1e6;
            searches.push_back(done);
            firstScreens.push_back(first_ >= 0 ? first_ : done);
            searchRows = window.rows().rowCount();
        }
        if (maySearch && sinceSearch_.elapsed() >= kSearchEveryMs) {
            sinceSearch_.restart();
            turns.setOwn(true);
            search(findNow, window);
            turns.setOwn(false);
            return;
        }
        if (sinceNote_.elapsed() >= kNoteEveryMs) {
            sinceNote_.restart();
            addNote();
            bareDue_ = true;
        } else if (bareDue_ && sinceNote_.elapsed() >= kNoteEveryMs / 2) {
            bareDue_ = false;
            turns.setOwn(true);
            bareCommit();
            turns.setOwn(false);
        }
    }

    // The notes over 100 ms whose bare commits just before and just after took under 100 ms: a wait
    // the disk did not make the commits around it wait.
    int overBesideQuickCommits() const {
        int count = 0;
        for (size_t i = 0; i < interleaved.size(); ++i) {
            if (!interleaved[i].first || interleaved[i].second <= 100) continue;
            std::optional<double> before, after;
            for (size_t j = i; j-- > 0 && !before;)
                if (!interleaved[j].first) before = interleaved[j].second;
            for (size_t j = i + 1; j < interleaved.size() && !after; ++j)
                if (!interleaved[j].first) after = interleaved[j].second;
            if (before.value_or(0) < 100 && after.value_or(0) < 100) ++count;
        }
        return count;
    }

    void print(const char* when, const Acts& peer) const {
        std::printf(
            "  %zu notes added %s, one every %d ms: %s, %d over 100 ms (%d of them between bare commits "
            "under 100 ms), %d failed\n",
            adds.size(), when, kNoteEveryMs, spread(adds).c_str(), over(adds, 100), overBesideQuickCommits(),
            failed);
        std::printf("    a bare SQLite commit of one row halfway between them (%zu): %s, %d over 100 ms\n",
                    bareCommits.size(), spread(bareCommits).c_str(), over(bareCommits, 100));
        std::printf(
            "    once built (%zu): %s, %d over 100 ms (%d of them between bare commits under 100 ms), %d "
            "failed\n",
            peer.adds.size(), spread(peer.adds).c_str(), over(peer.adds, 100), peer.overBesideQuickCommits(),
            peer.failed);
        std::printf("    a bare SQLite commit halfway between those (%zu): %s, %d over 100 ms\n",
                    peer.bareCommits.size(), spread(peer.bareCommits).c_str(), over(peer.bareCommits, 100));
        std::printf("  %zu searches of a word new to the window (%d rows) %s, one every %d ms:\n",
                    searches.size(), searchRows, when, kSearchEveryMs);
        std::printf("    Find Now held the window %s, %d over 100 ms; first screen drawn %s; done %s\n",
                    spread(clicks).c_str(), over(clicks, 100), spread(firstScreens).c_str(),
                    spread(searches).c_str());
        std::printf("    once built (%zu): first screen drawn %s; done %s\n", peer.searches.size(),
                    spread(peer.firstScreens).c_str(), spread(peer.searches).c_str());
    }

private:
    template <typename FindNow>
    void search(const FindNow& findNow, klv::frmOptions& window) {
        first_ = -1;
        firstWatch_ = QObject::connect(&window, &klv::frmOptions::firstRowsDrawn, [this] {
            if (first_ < 0) first_ = searchClock_.nsecsElapsed() / 1e6;
        });
        const double done = findNow(0, poolWord(firstWord_ + used_++ % words_), &searchClock_);
        clicks.push_back(done);
        // Reading on beside the window: its first rows drawn and its last listed come in later
        // ticks.
        if (window.searching()) {
            reading_ = true;
            return;
        }
        QObject::disconnect(firstWatch_);
        firstScreens.push_back(first_ >= 0 ? first_ : done);
        searches.push_back(done);
        searchRows = window.rows().rowCount();
    }

    void addNote() {
        klv::NewMemo memo;
        memo.subtype = QStringLiteral("Notes");
        memo.name = QStringLiteral("bench note %1").arg(++notes_);
        memo.location = QStringLiteral("Drawer\\Added\\");
        memo.description = QStringLiteral("{\\rtf1 A note added while the index is built.\\par}");
        memo.now = memo.first = memo.second = QDateTime::currentDateTime();
        QElapsedTimer t;
        t.start();
        bool done = false;
        try {
            added_ = klv::AddMemo(memo);
            done = added_.result == klv::ItemAdded::Added;
        } catch (const std::exception&) {
        }
        adds.push_back(t.nsecsElapsed() / 1e6);
        interleaved.push_back({true, adds.back()});
        if (!done) ++failed;
        if (done) added.push_back({added_.id, Clock::now()});
    }

    void bareCommit() {
        QElapsedTimer t;
        t.start();
        execOrDie(bare_, QStringLiteral("BEGIN IMMEDIATE; INSERT INTO t VALUES (randomblob(200)); COMMIT"));
        bareCommits.push_back(t.nsecsElapsed() / 1e6);
        interleaved.push_back({false, bareCommits.back()});
    }

    const int firstWord_;
    const int words_;
    sqlite3* const bare_;
    bool bareDue_ = false;
    int used_ = 0;
    QElapsedTimer sinceNote_;
    QElapsedTimer sinceSearch_;
    QElapsedTimer searchClock_;
    bool reading_ = false;  // a search reads on beside the window
    double first_ = -1;     // its first rows drawn, ms after Find Now
    QMetaObject::Connection firstWatch_;
    klv::ItemAdded added_;
    static inline int notes_ = 0;
};

// The keys the keeper has yet to take up, as another program reading the file sees them: a thread
// of its own reads the pending keys of both indexes every 100 ms.
class PendingWatch {
public:
    struct Sample {
        Clock::time_point at;
        std::vector<qint32> pending;  // sorted
    };

    explicit PendingWatch(const QString& file) : thread_([this, file] { run(file); }) {}
    ~PendingWatch() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // After stop().
    const std::vector<Sample>& samples() const { return samples_; }

    // How long after it was added each note left the pending keys (once it had a sample after its
    // add), in ms; the notes never seen taken up are counted apart.
    std::vector<double> lags(const std::vector<Acts::Added>& notes, int* never) const {
        std::vector<double> out;
        *never = 0;
        for (const Acts::Added& n : notes) {
            const auto it = std::find_if(samples_.begin(), samples_.end(), [&](const Sample& s) {
                return s.at >= n.at && !std::binary_search(s.pending.begin(), s.pending.end(), n.id);
            });
            if (it == samples_.end())
                ++*never;
            else
                out.push_back(std::chrono::duration<double, std::milli>(it->at - n.at).count());
        }
        return out;
    }

    // The pending count every step seconds from start on.
    std::string counts(Clock::time_point start, int step) const {
        std::string out;
        Clock::time_point next = start;
        for (const Sample& s : samples_) {
            if (s.at < next) continue;
            out += QStringLiteral(" %1").arg(s.pending.size()).toStdString();
            next += std::chrono::seconds(step);
        }
        return out;
    }

private:
    void run(const QString& file) {
        sqlite3* raw = nullptr;
        sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_busy_timeout(raw, 2000);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(raw,
                           "SELECT id FROM __klv_text_object_pending UNION SELECT id FROM "
                           "__klv_text_annotation_pending ORDER BY 1",
                           -1, &s, nullptr);
        // Once more after stop: the notes added last are seen taken up.
        for (bool last = false; !last;) {
            last = stop_;
            if (s) {
                Sample sample{Clock::now(), {}};
                int rc;
                while ((rc = sqlite3_step(s)) == SQLITE_ROW)
                    sample.pending.push_back(sqlite3_column_int(s, 0));
                sqlite3_reset(s);
                if (rc == SQLITE_DONE) samples_.push_back(std::move(sample));
            }
            if (!last) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        sqlite3_finalize(s);
        sqlite3_close_v2(raw);
    }

    std::atomic<bool> stop_{false};
    std::vector<Sample> samples_;
    std::thread thread_;
};

// Counts the paints of a widget it watches.
class PaintCount : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

// Runs the event loop until done says so (at most limit).
void runUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(600)) {
    const Clock::time_point start = Clock::now();
    while (!done() && Clock::now() - start < limit)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

void splitBench() {
    std::printf("Cutting a search text into words (median of 5):\n");
    QRandomGenerator g(7);
    for (int kib : {256, 512, 1024}) {
        QString text;
        while (text.size() < kib * 1024) text += QLatin1String(word(g)) + (g.bounded(4) == 0 ? u',' : u' ');
        std::vector<double> ms;
        qsizetype words = 0;
        for (int i = 0; i < 5; ++i) ms.push_back(timed([&] { words = klv::SplitKeywords(text).size(); }));
        std::sort(ms.begin(), ms.end());
        std::printf("  %4d KiB, %7lld words: %8.1f ms\n", kib, qlonglong(words), ms[2]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) klvbench::QuietOffscreenPlatform();
    QApplication app(argc, argv);
    QTemporaryDir dir(QDir(cacheFolder()).filePath(QStringLiteral("run-XXXXXX")));
    qputenv("KLV_CONFIG_DIR", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    klvbench::PrintLoad("before");
    // Arguments name the parts to run: idle, build, rounds (or some of its cases: fresh, common,
    // folder, two, notes), catchup (all when none), and items=N for a catalogue of N items. Without
    // build, the rest runs on the catalogue an earlier build left indexed.
    QStringList args = QCoreApplication::arguments().mid(1);
    for (qsizetype i = args.size() - 1; i >= 0; --i) {
        if (!args[i].startsWith(QLatin1String("items="))) continue;
        itemCount = args.takeAt(i).mid(6).toInt();
        if (itemCount < 20000) qFatal("items=N takes 20,000 items or more");
    }
    if (args.isEmpty() || args.contains(QLatin1String("split"))) splitBench();
    const Files files = make();
    const auto part = [&](const char* name) { return args.isEmpty() || args.contains(QLatin1String(name)); };
    const QString indexed =
        QDir(cacheFolder()).filePath(QStringLiteral("search-v3-%1-indexed.klv").arg(itemCount));
    const QString fts =
        QDir(cacheFolder()).filePath(QStringLiteral("search-v3-%1-names-fts.db").arg(itemCount));
    const bool build = part("build") || !QFile::exists(indexed) || !QFile::exists(fts);
    klv::SearchIndexKeeper& keeper = klv::SearchIndexKeeper::instance();
    if (part("idle")) {
        // The index built with nobody at the window, on a copy of its own.
        const QString idle = dir.filePath(QStringLiteral("idle.klv"));
        if (!klvbench::CopyCatalogue(files.catalogue, idle)) qFatal("cannot copy the catalogue");
        klvbench::EvictFromPageCache(idle);
        dao::DatabasePtr idleDb = klv::OpenKlvDatabase(idle);
        if (!idleDb) qFatal("no catalogue");
        bool ready = false;
        const auto watch = QObject::connect(&keeper, &klv::SearchIndexKeeper::ready, [&] { ready = true; });
        QElapsedTimer t;
        t.start();
        keeper.keep(idleDb);
        runUntil([&] { return ready; }, kLongestBuild);
        QObject::disconnect(watch);
        if (!ready) qFatal("the index was not built after %lld s", qlonglong(kLongestBuild.count()));
        std::printf("The index of %d items built with nobody at the window: %.1f s\n", itemCount,
                    t.nsecsElapsed() / 1e9);
        klv::CloseCurrentDatabase();
        idleDb.reset();
        QFile::remove(idle);
    }
    const auto noneAsked = [&](std::initializer_list<const char*> names) {
        return std::none_of(names.begin(), names.end(), [&](const char* n) { return part(n); });
    };
    if (noneAsked({"build", "rounds", "fresh", "common", "folder", "two", "notes", "catchup"})) return 0;

    const QString work = dir.filePath(QStringLiteral("work.klv"));
    if (!klvbench::CopyCatalogue(build ? files.catalogue : indexed, work))
        qFatal("cannot copy the catalogue");
    for (const QString& p : {work, files.names, files.plain}) klvbench::EvictFromPageCache(p);

    dao::DatabasePtr db = klv::OpenKlvDatabase(work);
    if (!db) qFatal("no catalogue");
    klv::frmOptions window(nullptr);
    window.resize(1000, 700);
    window.show();
    QCoreApplication::processEvents();
    // The controls a user works, found by their names.
    auto* tabs = controlOf<QTabBar>(window, "TabStrip1");
    auto* nameBox = controlOf<QLineEdit>(window, "Text1");
    auto* descriptionBox = controlOf<QPlainTextEdit>(window, "Text3");
    auto* annotationBox = controlOf<QPlainTextEdit>(window, "Text7");
    auto* findButton = controlOf<QPushButton>(window, "Command2");
    auto* folderButton = controlOf<QPushButton>(window, "Command1");
    auto* list = controlOf<QTreeView>(window, "List1");
    PaintCount listPaints;
    list->viewport()->installEventFilter(&listPaints);
    // A list of thousands let go is freed a moment after the search that follows began, off the
    // window's thread: each side of a comparison starts once that is done, outside its clock.
    const auto settle = [&] { runUntil([&] { return !window.rows().lettingGo(); }); };
    // Of the last Find Now's time, its own turn: from the click until it returned (the search, its
    // rows listed and the list laid out); the rest is the window drawing them.
    double findNowTurn = 0;
    // The time from Find Now to the rows drawn; the clock starts at the click, once the tab and the
    // words typed are on the screen.
    const auto findNow = [&](int tab, const QString& text, QElapsedTimer* clock = nullptr) {
        settle();
        tabs->setCurrentIndex(tab);
        if (tab == 0) {
            nameBox->setText(text);
        } else {
            QPlainTextEdit* box = tab == 3 ? descriptionBox : annotationBox;
            box->setPlainText(text);
        }
        // A user types some time before the click: the window's timers that fell due meanwhile
        // run first (the text cursor's blink, overdue after a peer held the thread, would
        // otherwise repaint inside the clock).
        QElapsedTimer typed;
        typed.start();
        while (typed.elapsed() < 20) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QElapsedTimer own;
        QElapsedTimer& t = clock ? *clock : own;
        t.start();
        listPaints.count = 0;
        // Under callgrind (--collect-atstart=no) only Find Now to the rows drawn is counted, a
        // part of its own each time.
        CALLGRIND_TOGGLE_COLLECT;
        findButton->click();
        findNowTurn = t.nsecsElapsed() / 1e6;
        // The rows drawn: the events that follow the click run, as the window's event loop runs
        // them, until the list has painted its first screen once (a hidden list paints nothing).
        QCoreApplication::processEvents();
        while (listPaints.count == 0 && list->isVisible() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double ms = t.nsecsElapsed() / 1e6;
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS;
        return ms;
    };
    const auto setFolder = [&](const QString& folder) {
        window.chooseFolder = [folder](QWidget*) {
            return folder.isEmpty() ? std::optional<QString>() : std::optional<QString>(folder);
        };
        folderButton->click();
    };

    // The build: the first search on a catalogue without the index, then the index built beside
    // the window, which answers meanwhile.
    if (build) {
        // Built: the keeper said 100 (or ready, when it had nothing to say first); idle: it said
        // ready and has nothing under way or waiting.
        bool built = false;
        bool ready = false;
        QObject::connect(&keeper, &klv::SearchIndexKeeper::building, &window, [&](int percent) {
            if (percent == 100) built = true;
            if (percent < 0) ready = false;
        });
        QObject::connect(&keeper, &klv::SearchIndexKeeper::ready, &window, [&] { built = ready = true; });
        // The bare commits' file, in the same folder.
        const QString bareFile = dir.filePath(QStringLiteral("bare.db"));
        sqlite3* bare = nullptr;
        sqlite3_open(QFile::encodeName(bareFile).constData(), &bare);
        execOrDie(bare, QStringLiteral("PRAGMA synchronous=EXTRA; CREATE TABLE t (x BLOB)"));
        // The first search reads every row, past its first ones beside the window: timed to its
        // first rows drawn and to its last rows listed, as the loop below runs. Find Now returns
        // with the list painted once, still empty.
        QElapsedTimer sinceClick;
        double firstDrawn = -1, firstDone = -1;
        const auto firstWatch = QObject::connect(&window, &klv::frmOptions::firstRowsDrawn, [&] {
            if (firstDrawn < 0) firstDrawn = sinceClick.nsecsElapsed() / 1e6;
        });
        const double firstPaint = findNow(0, kRare, &sinceClick);
        int firstRows = 0;
        const auto firstSearchDone = [&] {
            if (firstDone >= 0 || window.searching()) return firstDone >= 0;
            firstDone = sinceClick.nsecsElapsed() / 1e6;
            firstRows = window.rows().rowCount();
            QObject::disconnect(firstWatch);
            return true;
        };
        const Clock::time_point start = Clock::now();
        PendingWatch pending(work);
        Turns turns;
        // What a user does meanwhile: a note added every 100 ms, a search of a word new to the
        // window every 2.5 s (the first once the first search is done); the same for a while once
        // the index is built; then nothing, until the keeper is idle.
        Acts during(kBuildWords, kLastWords - kBuildWords, bare),
            after(kLastWords, kPoolWords - kLastWords, bare);
        runUntil(
            [&] {
                if (!built) during.tick(findNow, window, turns, firstSearchDone());
                return built;
            },
            kLongestBuild);
        const double build = sinceClick.nsecsElapsed() / 1e6;
        // A build quicker than the first search.
        runUntil([&] { return firstSearchDone(); });
        const Turns::Figures duringTurns = turns.figures();
        if (!built)
            std::printf("The index was not built after %lld s: the figures below are not worth much\n",
                        qlonglong(kLongestBuild.count()));
        turns.restart();
        QElapsedTimer onceBuilt;
        onceBuilt.start();
        runUntil([&] {
            after.tick(findNow, window, turns);
            return onceBuilt.elapsed() >= kOnceBuiltMs;
        });
        const Turns::Figures afterTurns = turns.figures();
        QElapsedTimer sinceLastNote;
        sinceLastNote.start();
        // ready says how the keeper's last work ended: the last note may have been taken up, and
        // ready said, before the notes stopped.
        runUntil([&] { return ready && !keeper.working(); }, kLongestBuild);
        const double idle = sinceLastNote.nsecsElapsed() / 1e6;
        pending.stop();
        std::printf(
            "First search on %d items without the index, every row read: its first rows drawn %.0f ms, done "
            "%.0f ms (%d rows); Find Now to the list's first paint, still empty, %.0f ms\n",
            itemCount, firstDrawn, firstDone, firstRows, firstPaint);
        std::printf(
            "Index built beside the window in %.1f s from the first search's Find Now: the window's longest "
            "turn besides the user's searches %.1f ms, %d over 50 ms, %d over 100 ms (the notes' adds "
            "counted)\n",
            build / 1000.0, duringTurns.longest, duringTurns.over50, duringTurns.over100);
        during.print("while the index is built", after);
        std::printf(
            "  once built, the window's longest turn besides the user's searches %.1f ms, %d over 50 ms, "
            "%d over 100 ms\n",
            afterTurns.longest, afterTurns.over50, afterTurns.over100);
        int never = 0;
        std::printf("  a note in the index after its add (pending keys read every 100 ms):\n");
        const std::vector<double> lagsDuring = pending.lags(during.added, &never);
        std::printf("    added while built: %s; %d never taken up\n", spread(lagsDuring).c_str(), never);
        const std::vector<double> lagsAfter = pending.lags(after.added, &never);
        std::printf("    added once built: %s; %d never taken up\n", spread(lagsAfter).c_str(), never);
        std::printf("  the keeper idle %.1f s after the last note (%s)\n", idle / 1000.0,
                    ready ? "ready" : "not ready");
        std::printf("  keys pending every 5 s from the first search on:%s\n",
                    pending.counts(start, 5).c_str());
        sqlite3_close_v2(bare);
        QFile::remove(bareFile);
        // sqlite3 making one FTS5 trigram table of the names.
        QFile::remove(fts);
        sqlite3* raw = nullptr;
        sqlite3_open(QFile::encodeName(fts).constData(), &raw);
        sqlite3_busy_timeout(raw, 5000);
        const double peer = timed([&] {
            execOrDie(raw, QStringLiteral("ATTACH '%1' AS cat").arg(work));
            execOrDie(raw,
                      QStringLiteral("CREATE VIRTUAL TABLE names USING fts5(name, tokenize = 'trigram'); "
                                     "INSERT INTO names (rowid, name) SELECT ObjectID, ObjectName FROM "
                                     "cat.Object; DETACH cat"));
        });
        sqlite3_close_v2(raw);
        std::printf("  sqlite3 making one FTS5 trigram table of the names: %.1f s\n", peer / 1000.0);
        if (built) klvbench::CopyCatalogue(work, indexed);
    } else {
        keeper.keep(db);
        keeper.finish();
    }
    if (noneAsked({"rounds", "fresh", "common", "folder", "two", "notes", "catchup"})) return 0;

    // The peers: an FTS5 trigram table of the names, SQLite's own LIKE (no functions of the
    // program; the catalogue's collation only, for its indexes), the plain texts.
    sqlite3* ftsDb = nullptr;
    sqlite3_open_v2(QFile::encodeName(fts).constData(), &ftsDb, SQLITE_OPEN_READONLY, nullptr);
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(work).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_create_collation(raw, "JETCI", SQLITE_UTF8, nullptr,
                             [](void*, int na, const void* a, int nb, const void* b) {
                                 return dao::jettext::compareUtf8(static_cast<const unsigned char*>(a), na,
                                                                  static_cast<const unsigned char*>(b), nb);
                             });
    sqlite3* plain = nullptr;
    sqlite3_open_v2(QFile::encodeName(files.plain).constData(), &plain, SQLITE_OPEN_READONLY, nullptr);
    // The raw sides keep as many pages in memory as the open window has its catalogue keep.
    const QByteArray cache =
        QByteArrayLiteral("PRAGMA cache_size = -") + QByteArray::number(klv::frmOptions::kPageCacheKiB);
    for (sqlite3* s : {ftsDb, raw, plain}) exec(s, cache.constData());
    const QString folderLo = kFolder;
    QString folderHi = kFolder;
    folderHi.back() = QChar(folderHi.back().unicode() + 1);

    Series fresh, freshTurn, ftsQ, grep, like, query, ftsQuery, commonFirst, commonAll, commonQuery, inFolder,
        folderQuery, rawFolder, twoFirst, twoDone, twoAll, twoQuery, twoLike, descr, descrPlain, annoS,
        annoQuery, annoPlain;
    int freshRows = 0, ftsRows = 0, grepRows = 0, likeRows = 0, commonRows = 0, folderRows = 0,
        rawFolderRows = 0, twoRows = 0, twoLikeRows = 0, descrRows = 0, descrPlainRows = 0, annoRows = 0,
        annoPlainRows = 0;
    int nextWord = 0;
    // The cases of the rounds, each also by its own name: fresh, common, folder, two, notes.
    const auto inRounds = [&](const char* name) {
        return part("rounds") || args.contains(QLatin1String(name));
    };
    const bool rounds =
        inRounds("fresh") || inRounds("common") || inRounds("folder") || inRounds("two") || inRounds("notes");
    for (int round = 0; round < (rounds ? kRounds : 0); ++round) {
        if (round == 0) {
            klv::CloseCurrentDatabase();
            db.reset();
            for (const QString& p : {work, files.names, files.plain, fts}) klvbench::EvictFromPageCache(p);
            db = klv::OpenKlvDatabase(work);
        } else if (round == 1) {
            // Warm rounds read both sides' files from the page cache: each new word reads pages no
            // word read before (the catalogue's table is read whole by the LIKE peer every round,
            // its text index and the FTS5 table by nothing else). Both are read whole once here,
            // outside every clock.
            for (const QString& p : {work, fts}) {
                QFile whole(p);
                if (whole.open(QIODevice::ReadOnly))
                    while (!whole.read(1 << 20).isEmpty()) {
                    }
            }
            // The reading's buffers were left in the heap, paged in: the side that went first in
            // the next round kept the pages it read there, where the other side and every later
            // round page in fresh memory (a page fault each, about as long as the page's copy).
            // Given back, neither side finds room ready for it.
            malloc_trim(0);
        }
        // A word new to the window, the same for every side of the round.
        const QString w = poolWord(nextWord++);
        if (inRounds("fresh")) {
            klvbench::InTurn(
                round,
                [&] {
                    fresh.add(round, findNow(0, w));
                    freshTurn.add(round, findNowTurn);
                    freshRows = window.rows().rowCount();
                },
                [&] {
                    settle();
                    ftsQ.add(round, timed([&] {
                                 ftsRows = rawRows(ftsDb,
                                                   QStringLiteral("select rowid, name from names where names "
                                                                  "match ?1"),
                                                   u'"' + w + u'"');
                             }));
                });
            // grep and LIKE on the same word once both are done: each reads the whole file of the
            // names or table and leaves the processor's caches cold, and whichever side followed
            // them (every other round) started cold.
            settle();
            grep.add(round, timed([&] {
                         QProcess p;
                         p.start(QStringLiteral("grep"), {QStringLiteral("-iF"), w, files.names});
                         p.waitForFinished(-1);
                         grepRows = int(p.readAllStandardOutput().count('\n'));
                     }));
            like.add(round, timed([&] {
                         likeRows = rawRows(raw,
                                            QStringLiteral("select ObjectID, ObjectName from Object where "
                                                           "ObjectName like ?1"),
                                            u'%' + w + u'%');
                     }));
            // The query alone on another new word, against FTS5 on the same.
            const QString other = poolWord(nextWord++);
            klvbench::InTurn(
                round,
                [&] {
                    settle();
                    query.add(round, timed([&] {
                                  klv::FindObjects(db, klv::TextSearch{klv::SearchField::Name, other});
                              }));
                },
                [&] {
                    settle();
                    ftsQuery.add(round, timed([&] {
                                     rawRows(
                                         ftsDb,
                                         QStringLiteral("select rowid, name from names where names match ?1"),
                                         u'"' + other + u'"');
                                 }));
                });
        }
        if (inRounds("common")) {
            {
                QElapsedTimer t;
                double first = -1;
                const auto watch = QObject::connect(&window, &klv::frmOptions::firstRowsDrawn, [&] {
                    if (first < 0) first = t.nsecsElapsed() / 1e6;
                });
                findNow(0, kCommon, &t);
                QObject::disconnect(watch);
                commonFirst.add(round, first >= 0 ? first : t.nsecsElapsed() / 1e6);
                for (int r = 0; r < window.rows().rowCount(); ++r) window.rows().at(r);
                commonAll.add(round, t.nsecsElapsed() / 1e6);
                commonRows = window.rows().rowCount();
            }
            commonQuery.add(round, timed([&] {
                                klv::FindObjects(db, klv::TextSearch{klv::SearchField::Name, kCommon});
                            }));
        }
        if (inRounds("folder")) {
            klvbench::InTurn(
                round,
                [&] {
                    setFolder(kFolder);
                    // The list of the search before is let go first, outside the clock: the case
                    // times the search.
                    findNow(0, QStringLiteral("zqnothing"));
                    inFolder.add(round, findNow(0, kCommon));
                    folderRows = window.rows().rowCount();
                    // The limit removed as a user does, through the picker (Cancel).
                    setFolder(QString());
                    folderQuery.add(round, timed([&] {
                                        klv::FindObjects(
                                            db,
                                            klv::TextSearch{klv::SearchField::Name, kCommon,
                                                            QString::fromLatin1(klv::kAllTypes), kFolder});
                                    }));
                },
                [&] {
                    settle();
                    rawFolder.add(round, timed([&] {
                                      sqlite3_stmt* s = prepared(
                                          raw,
                                          QStringLiteral("select ObjectID, ObjectName from Object where "
                                                         "ObjectContainer >= ?1 and ObjectContainer < ?2 and "
                                                         "ObjectName like ?3"));
                                      const QByteArray lo = folderLo.toUtf8(), hi = folderHi.toUtf8(),
                                                       pattern = (u'%' + kCommon + u'%').toUtf8();
                                      sqlite3_bind_text(s, 1, lo.constData(), -1, SQLITE_STATIC);
                                      sqlite3_bind_text(s, 2, hi.constData(), -1, SQLITE_STATIC);
                                      sqlite3_bind_text(s, 3, pattern.constData(), -1, SQLITE_STATIC);
                                      rawFolderRows = 0;
                                      while (sqlite3_step(s) == SQLITE_ROW) {
                                          sqlite3_column_text(s, 1);
                                          ++rawFolderRows;
                                      }
                                      sqlite3_finalize(s);
                                  }));
                });
        }
        if (inRounds("two")) {
            klvbench::InTurn(
                round,
                [&] {
                    QElapsedTimer t;
                    double first = -1;
                    const auto watch = QObject::connect(&window, &klv::frmOptions::firstRowsDrawn, [&] {
                        if (first < 0) first = t.nsecsElapsed() / 1e6;
                    });
                    findNow(0, kTwoLetters, &t);
                    // Every row is read past the first ones beside the window: done once the last
                    // rows are listed. Meanwhile the loop sleeps until news comes, as a window's does:
                    // polling would take a core from the read it waits for.
                    while (window.searching())
                        QCoreApplication::processEvents(QEventLoop::AllEvents |
                                                        QEventLoop::WaitForMoreEvents);
                    twoDone.add(round, t.nsecsElapsed() / 1e6);
                    QObject::disconnect(watch);
                    twoFirst.add(round, first >= 0 ? first : t.nsecsElapsed() / 1e6);
                    for (int r = 0; r < window.rows().rowCount(); ++r) window.rows().at(r);
                    twoAll.add(round, t.nsecsElapsed() / 1e6);
                    twoRows = window.rows().rowCount();
                    twoQuery.add(
                        round, timed([&] {
                            klv::FindObjects(db, klv::TextSearch{klv::SearchField::Name, kTwoLetters});
                        }));
                },
                [&] {
                    settle();
                    twoLike.add(round, timed([&] {
                                    twoLikeRows =
                                        rawRows(raw,
                                                QStringLiteral("select ObjectID, ObjectName, ObjectContainer "
                                                               "from Object where ObjectName like ?1"),
                                                u'%' + kTwoLetters + u'%');
                                }));
                });
        }
        if (inRounds("notes")) {
            klvbench::InTurn(
                round,
                [&] {
                    descr.add(round, findNow(3, QStringLiteral("aubergine")));
                    descrRows = window.rows().rowCount();
                },
                [&] {
                    settle();
                    descrPlain.add(
                        round, timed([&] {
                            descrPlainRows = rawRows(
                                plain, QStringLiteral("select id from notes where body like '%aubergine%'"));
                        }));
                });
            annoQuery.add(round, timed([&] {
                              klv::FindObjects(db, klv::TextSearch{klv::SearchField::Annotation,
                                                                   QStringLiteral("kumquat")});
                          }));
            klvbench::InTurn(
                round,
                [&] {
                    annoS.add(round, findNow(4, QStringLiteral("kumquat")));
                    annoRows = window.rows().rowCount();
                },
                [&] {
                    settle();
                    annoPlain.add(round, timed([&] {
                                      annoPlainRows =
                                          rawRows(plain, QStringLiteral("select distinct objectid from "
                                                                        "annotations where body like "
                                                                        "'%kumquat%'"));
                                  }));
                });
        }
    }
    // The two letters' list in memory: the heap in use with its rows listed (none made yet), then
    // with every row made, over the same with nothing listed (a word no name holds). Rows let go in
    // their thousands are freed on a thread of their own: it is given its time before each count.
    double listedMiB = 0, madeMiB = 0;
    if (inRounds("two")) {
        const auto inUse = [&] {
            settle();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const struct mallinfo2 m = mallinfo2();
            return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
        };
        findNow(0, QStringLiteral("zqnothing"));
        const double none = inUse();
        findNow(0, kTwoLetters);
        while (window.searching())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        listedMiB = inUse() - none;
        for (int r = 0; r < window.rows().rowCount(); ++r) window.rows().at(r);
        madeMiB = inUse() - none;
    }
    if (rounds) {
        std::printf(
            "Quick search on %d items (%d rounds; cold = first round after dropping the files from the page "
            "cache, warm = median of the rest)\n",
            itemCount, kRounds);
        // A case not asked for says so, rather than print zeros a reader takes for figures.
        const auto notMeasured = [](const char* what) { std::printf(" %s: not measured\n", what); };
        if (!inRounds("fresh")) {
            notMeasured("A name word new to the window each round");
        } else {
            std::printf(
                " A name word new to the window each round, in %d items (FTS5 %d rows, grep %d lines, LIKE "
                "%d rows):\n",
                freshRows, ftsRows, grepRows, likeRows);
            report("Find Now to the rows drawn", fresh);
            report("  of it Find Now's turn (search, rows listed, list laid out)", freshTurn);
            report("FTS5 trigram query of the names", ftsQ);
            report("grep -iF over a text file of the names", grep);
            report("SQLite's own LIKE '%word%' over the names", like);
            report("the query alone (FindObjects), another new word", query);
            reportRatio("per round: drawn / FTS5", fresh, ftsQ);
            reportRatio("per round: Find Now's turn / FTS5", freshTurn, ftsQ);
            reportRatio("per round: drawn / grep", fresh, grep);
            reportRatio("per round: drawn / LIKE", fresh, like);
            report("FTS5 trigram query of that other word", ftsQuery);
            reportRatio("per round: the query alone / FTS5, the other word", query, ftsQuery);
        }
        if (!inRounds("common")) {
            notMeasured("A name word in about 20,000 items");
        } else {
            std::printf(" A name word in %d items:\n", commonRows);
            report("Find Now to the first screen drawn", commonFirst);
            report("Find Now to every row read", commonAll);
            report("the query alone (FindObjects)", commonQuery);
        }
        if (!inRounds("folder")) {
            notMeasured("That word in one folder of 1,000 items");
        } else {
            std::printf(" That word in one folder of 1,000 items (%d rows; raw %d rows):\n", folderRows,
                        rawFolderRows);
            report("Find Now to the rows drawn", inFolder);
            report("the query alone (FindObjects)", folderQuery);
            report("raw query along the container index, SQLite's own LIKE", rawFolder);
            reportRatio("per round: drawn / raw", inFolder, rawFolder);
        }
        if (!inRounds("two")) {
            notMeasured("Two letters");
        } else {
            std::printf(" Two letters, in %d items (LIKE %d rows):\n", twoRows, twoLikeRows);
            report("Find Now to the first screen drawn", twoFirst);
            report("Find Now to the search done, every row listed", twoDone);
            report("Find Now to every row read", twoAll);
            report("the query alone (FindObjects)", twoQuery);
            report("SQLite's own LIKE '%mi%' over the names", twoLike);
            reportRatio("per round: first screen / LIKE", twoFirst, twoLike);
            reportRatio("per round: done / LIKE", twoDone, twoLike);
            reportRatio("per round: every row read / LIKE", twoAll, twoLike);
            reportRatio("per round: the query alone / LIKE", twoQuery, twoLike);
            std::printf("  the list in memory: every row listed %.1f MiB, every row made %.1f MiB\n",
                        listedMiB, madeMiB);
        }
        if (!inRounds("notes")) {
            notMeasured("Description word in the notes, annotation word");
        } else {
            std::printf(" Description word in %d notes (plain column: %d):\n", descrRows, descrPlainRows);
            report("Find Now to the rows drawn", descr);
            report("raw LIKE over a plain-text column of the notes", descrPlain);
            reportRatio("per round: drawn / raw", descr, descrPlain);
            std::printf(" Annotation word on %d items (plain column: %d):\n", annoRows, annoPlainRows);
            report("Find Now to the rows drawn", annoS);
            report("the query alone (FindObjects)", annoQuery);
            report("raw LIKE over a plain-text column of the annotations", annoPlain);
            reportRatio("per round: drawn / raw", annoS, annoPlain);
        }
    }
    std::fflush(stdout);

    // Catch-up: the same search right before and right after items were added through the program's
    // add path, in rounds, and how long until the index holds them.
    if (part("catchup")) {
        const QString w = poolWord(nextWord++);
        findNow(0, w);
        const int rows = window.rows().rowCount();
        std::vector<double> ratios, takenUp;
        int added = 0;
        std::printf(
            " Catch-up: the search of %d rows before and right after %d items were added, in %d rounds:\n",
            rows, kCatchUpAdds, kCatchUpRounds);
        for (int round = 0; round < kCatchUpRounds; ++round) {
            std::vector<double> before;
            for (int i = 0; i < 3; ++i) before.push_back(findNow(0, w));
            std::sort(before.begin(), before.end());
            QElapsedTimer t;
            t.start();
            db->BeginTrans(true);
            const QDateTime now = QDateTime::currentDateTime();
            QList<qint32> ids;
            const qint32 firstId = klv::dbclass().autoCabID(work);
            for (int i = 0; i < kCatchUpAdds; ++i) {
                klv::dbclass().CreateMiscObject(
                    work, itemCount + 2, QStringLiteral("added note %1 fresh%2").arg(added + i).arg(round),
                    QStringLiteral("A note added in the benchmark"), QString(), QStringLiteral("Notes"), now,
                    now, 0, QStringLiteral("Drawer 1"));
                ids << firstId + i;
            }
            db->CommitTrans();
            added += kCatchUpAdds;
            klv::AnnounceObjects(ids, klv::ItemChange::Added);
            const double adding = t.nsecsElapsed() / 1e6;
            QElapsedTimer since;
            since.start();
            // Up to three samples right after: the keeper takes the adds up only a while after
            // their news. A sample counts only when every add was still pending once it was done
            // (the keeper only ever takes keys out), so it read them all beside the index; on a
            // quick machine the keeper may take them up before the third.
            std::vector<double> after;
            for (int i = 0; i < 3; ++i) {
                const double ms = findNow(0, w);
                const std::optional<dao::TextCandidates> still =
                    dao::TextIndex::candidates(*db, klv::ObjectTextIndex(), 0, {{u'*' + w + u'*'}});
                if (!still || still->pending.size() < kCatchUpAdds) break;
                after.push_back(ms);
            }
            const double sampled = since.nsecsElapsed() / 1e6;
            if (after.empty()) {
                std::printf(
                    "  round %d: the adds were taken up before the first search right after them was done "
                    "(%.0f ms): not measured; the case ends here\n",
                    round + 1, sampled);
                break;
            }
            const int afterRows = window.rows().rowCount();
            Turns turns;
            runUntil([&] { return since.elapsed() > 300 && !keeper.working(); });
            const double caughtUp = since.nsecsElapsed() / 1e6;
            std::vector<double> again;
            for (int i = 0; i < 3; ++i) again.push_back(findNow(0, w));
            for (auto* v : {&after, &again}) std::sort(v->begin(), v->end());
            // The median of the samples that read every add (of three, or of fewer: their middle).
            const double afterMedian =
                after.size() == 2 ? (after[0] + after[1]) / 2 : after[after.size() / 2];
            const int found =
                int(klv::FindObjects(
                        db, klv::TextSearch{klv::SearchField::Name, QStringLiteral("fresh%1").arg(round),
                                            QString::fromLatin1(klv::kAllTypes), QString()})
                        .size());
            ratios.push_back(afterMedian / before[1]);
            takenUp.push_back(again[1] / before[1]);
            std::printf(
                "  round %d: before %.1f ms, right after %.1f ms (%d rows, %.2fx; %zu of three read every "
                "add, in %.0f ms), "
                "once "
                "taken up %.1f ms (%.2fx); adding took %.0f ms (found: %d); taken up %.0f ms after the adds, "
                "longest turn meanwhile %.1f ms\n",
                round + 1, before[1], afterMedian, afterRows, afterMedian / before[1], after.size(), sampled,
                again[1], again[1] / before[1], adding, found, caughtUp, turns.longest);
        }
        for (auto* r : {&ratios, &takenUp}) std::sort(r->begin(), r->end());
        // Once taken up the search does what it did before the adds: its spread is the machine's.
        if (ratios.empty())
            std::printf("  right after / before: not measured\n");
        else
            std::printf(
                "  right after / before, per round (medians of the samples): median %.2fx (%.2f-%.2fx); once "
                "taken up / before %.2fx (%.2f-%.2fx)\n",
                ratios[ratios.size() / 2], ratios.front(), ratios.back(), takenUp[takenUp.size() / 2],
                takenUp.front(), takenUp.back());
    }
    sqlite3_close_v2(ftsDb);
    sqlite3_close_v2(raw);
    sqlite3_close_v2(plain);
    klvbench::PrintLoad("after");
    return 0;
}
