#include "app/search/SearchIndex.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "app/common/CurrentDatabase.h"
#include "app/search/KeeperPace.h"
#include "platform/dao/Connection.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/JetErrors.h"

namespace klv {

const dao::TextIndexSpec& ObjectTextIndex() {
    static const dao::TextIndexSpec spec{
        "__klv_text_object",
        "Object",
        "ObjectID",
        {QStringLiteral("ObjectName"), QStringLiteral("Keywords"), QStringLiteral("Description")},
        {QStringLiteral("Description")},
        false,
        "Object",
        "ObjectID",
        {QStringLiteral("MasterID"), QStringLiteral("ObjectType")}};
    return spec;
}

const dao::TextIndexSpec& AnnotationTextIndex() {
    static const dao::TextIndexSpec spec{"__klv_text_annotation",
                                         "Annotation",
                                         "ObjectID",
                                         {QStringLiteral("Annotation")},
                                         {QStringLiteral("Annotation")},
                                         true,
                                         "Object",
                                         "ObjectID",
                                         {QStringLiteral("MasterID"), QStringLiteral("ObjectType")}};
    return spec;
}

namespace {

using namespace std::chrono_literals;

const dao::TextIndexSpec* const kIndexes[] = {&ObjectTextIndex(), &AnnotationTextIndex()};

// The pause after each step; and between looks while the program writes, shorter: the gap after a
// write of a pace is the keeper's from the moment the write ends.
constexpr auto kBetweenSteps = 5ms;
constexpr auto kLookWhileWriting = 1ms;
// How long past its time a write of a pace is waited for before a step begins without it.
constexpr auto kLateWrite = 20ms;
// The wait before a step that could not have its lock is tried again.
constexpr auto kRetry = 200ms;
// The wait after item news, or after a search that met rows not taken up yet, before they are:
// a search is not made to wait for their commits, and a run of writes meets no step between its
// transactions (the keeper's turn waits for the run to pass anyway). Counted from the first news:
// news that kept coming, a note every tenth of a second, would otherwise put it off for as long.
constexpr int kCatchUpDelayMs = 250;
// The page cache of the keeper's connection: a step's changes stay in memory until it commits.
constexpr int kCacheKiB = 32 * 1024;

}  // namespace

// The thread that builds and catches up, with its own connection to the kept catalogue.
class SearchIndexKeeper::Worker {
public:
    Worker(QString path, QString connect, SearchIndexKeeper* keeper, int generation)
        : path_(std::move(path)),
          connect_(std::move(connect)),
          keeper_(keeper),
          generation_(generation),
          thread_([this] { run(); }) {}

    ~Worker() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
            stopNow_ = true;
        }
        cv_.notify_all();
        {
            // A step under way fails at once; its transaction is rolled back.
            std::lock_guard<std::mutex> lock(dbLock_);
            if (db_) db_->Interrupt();
        }
        thread_.join();
    }

    void request() {
        {
            std::lock_guard<std::mutex> lock(m_);
            wanted_ = true;
        }
        cv_.notify_all();
    }

    void retake(const QList<qint32>& ids) {
        {
            std::lock_guard<std::mutex> lock(m_);
            retake_ += ids;
            wanted_ = true;
        }
        cv_.notify_all();
    }

    bool busy() {
        std::lock_guard<std::mutex> lock(m_);
        return wanted_ || working_;
    }

    // Waits until nothing is wanted or under way; false when that took longer than limit.
    bool waitIdle(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, limit, [this] { return !wanted_ && !working_; });
    }

    bool lastReady() {
        std::lock_guard<std::mutex> lock(m_);
        return ready_;
    }

private:
    void run() {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_);
                cv_.wait(lock, [this] { return wanted_ || stop_; });
                if (stop_) break;
                wanted_ = false;
                working_ = true;
            }
            bool retry = false;
            bool again = false;
            bool ready = false;
            try {
                ready = work(retry);
            } catch (const dao::DaoError& e) {
                // Locked by someone for longer than a step: tried again soon. A step ended for a
                // write that waited: again at once (the next step waits for the write to pass).
                // Anything else (a full disk, a damaged file) ends the work until the next
                // request; the search reads the rows meanwhile.
                retry = e.number() == dao::jet::Locked;
                again = e.number() == dao::jet::Cancelled && !stopping();
            } catch (const std::exception&) {
            }
            {
                std::unique_lock<std::mutex> lock(m_);
                ready_ = ready;
                if (retry && !stop_) {
                    cv_.wait_for(lock, kRetry, [this] { return stop_; });
                    if (!stop_) wanted_ = true;
                }
                if (again && !stop_) wanted_ = true;
                working_ = false;
            }
            cv_.notify_all();
            if (!stop_) notifyIdle(ready);
        }
        std::lock_guard<std::mutex> lock(dbLock_);
        if (db_) {
            try {
                db_->Close();
            } catch (const std::exception&) {
            }
            db_.reset();
        }
    }

    bool stopping() {
        std::lock_guard<std::mutex> lock(m_);
        return stop_;
    }

    // Waits a while; true when told to stop meanwhile.
    bool pause(std::chrono::milliseconds time) {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, time, [this] { return stop_; });
    }

    // Steps through every index until all are ready; false when stopped or left for later.
    bool work(bool& retry) {
        if (!db_) {
            dao::DatabasePtr db =
                std::make_shared<dao::Database>(dao::detail::Connection::open(path_, false, false, connect_));
            dao::TextIndex::yieldToOthers(*db);
            // Let go at once when told to, whatever a step runs.
            dao::TextIndex::letGoWhen(*db, [this] { return stopNow_.load(std::memory_order_relaxed); });
            db->SetCacheKiB(kCacheKiB);
            std::lock_guard<std::mutex> lock(dbLock_);
            db_ = std::move(db);
        }
        for (const dao::TextIndexSpec* spec : kIndexes) {
            if (dao::TextIndex::state(*db_, *spec) == dao::TextIndexState::Absent &&
                !dao::TextIndex::create(*db_, *spec)) {
                return false;
            }
        }
        QList<qint32> again;
        {
            std::lock_guard<std::mutex> lock(m_);
            again.swap(retake_);
        }
        if (!again.isEmpty()) {
            try {
                for (const dao::TextIndexSpec* spec : kIndexes) dao::TextIndex::retake(*db_, *spec, again);
            } catch (...) {
                std::lock_guard<std::mutex> lock(m_);
                retake_ += again;
                throw;
            }
        }
        for (const dao::TextIndexSpec* spec : kIndexes) {
            for (;;) {
                // The program's writes go first: a step begun among them would only give way.
                bool afterWrite = false;
                while (dao::TextIndex::othersWriting(*db_)) {
                    afterWrite = true;
                    if (pause(kLookWhileWriting)) return false;
                }
                if (stopping()) return false;
                const auto due = dao::TextIndex::othersWriteIn(*db_);
                const bool building = dao::TextIndex::state(*db_, *spec) != dao::TextIndexState::Ready;
                const std::optional<KeeperPace::Step> next = pace_.next(due, afterWrite, building);
                if (!next) {
                    // Too close to the program's next write: its gap is the step's once it passed.
                    if (awaitWrite(*due)) return false;
                    continue;
                }
                bool gaveWay = false;
                bool done = false;
                std::chrono::milliseconds held{-1};  // told only by a step that committed
                std::chrono::milliseconds commit{0};
                try {
                    done = dao::TextIndex::step(*db_, *spec, next->keys, int(next->budget / 1ms), &gaveWay,
                                                next->holdOn, &held, &commit);
                } catch (const dao::DaoError& e) {
                    // Refused its turn by a write of the program's that came since the look above:
                    // the next step waits for it to pass, rather than for the retry's pause.
                    if (e.number() != dao::jet::Locked || !dao::TextIndex::othersWriting(*db_)) throw;
                    continue;
                }
                if (gaveWay) {
                    pace_.gaveWay();
                    continue;
                }
                if (held >= 0ms) pace_.committed(*next, held, commit);
                notifyProgress(builtPercent());
                if (done) break;
                if (pause(kBetweenSteps)) return false;
            }
        }
        retry = false;
        return true;
    }

    // Waits until the program's write due in due has begun (or, later than that by kLateWrite, is
    // not coming); true when told to stop meanwhile.
    bool awaitWrite(std::chrono::steady_clock::duration due) {
        const auto until = std::chrono::steady_clock::now() + due + kLateWrite;
        while (!dao::TextIndex::othersWriting(*db_) && std::chrono::steady_clock::now() < until) {
            if (pause(kLookWhileWriting)) return true;
        }
        return false;
    }

    // How far the build of all the indexes is: each counts alike, so that 100 is said only once
    // the last is done.
    std::optional<int> builtPercent() {
        int sum = 0;
        for (const dao::TextIndexSpec* spec : kIndexes) {
            const std::optional<int> percent = dao::TextIndex::builtPercent(*db_, *spec);
            if (!percent) return std::nullopt;
            sum += *percent;
        }
        return sum / int(std::size(kIndexes));
    }

    // A build says how far it is until it is done; a catalogue indexed already says nothing.
    void notifyProgress(std::optional<int> percent) {
        if (!percent || *percent == lastPercent_ || (*percent == 100 && lastPercent_ < 0)) return;
        lastPercent_ = *percent;
        const int value = *percent;
        post([value](SearchIndexKeeper* keeper) { keeper->onProgress(value); });
    }

    void notifyIdle(bool ready) {
        post([ready](SearchIndexKeeper* keeper) { keeper->onIdle(ready); });
    }

    // Runs tell on the keeper's thread, unless the keeper has let this worker go meanwhile.
    template <typename Tell>
    void post(Tell tell) {
        const int generation = generation_;
        SearchIndexKeeper* keeper = keeper_;
        QMetaObject::invokeMethod(
            keeper,
            [keeper, generation, tell] {
                if (keeper->generation_ == generation) tell(keeper);
            },
            Qt::QueuedConnection);
    }

    const QString path_;
    const QString connect_;
    SearchIndexKeeper* const keeper_;  // lives as long as the process
    const int generation_;
    std::mutex m_;
    std::condition_variable cv_;
    bool wanted_ = false;
    bool working_ = false;
    QList<qint32> retake_;  // items to be taken up again
    bool stop_ = false;
    std::atomic<bool> stopNow_{false};  // stop_, read without the lock by the step's check
    bool ready_ = false;
    int lastPercent_ = -1;
    KeeperPace pace_;
    std::mutex dbLock_;
    dao::DatabasePtr db_;  // used by the thread alone; others only interrupt it
    std::thread thread_;   // last: starts once the rest is made
};

SearchIndexKeeper& SearchIndexKeeper::instance() {
    static SearchIndexKeeper keeper;
    return keeper;
}

SearchIndexKeeper::SearchIndexKeeper() {
    // The keeper's connection lets go of the file before anything else may replace it or open
    // another: another catalogue, none, a new one made in its place.
    CurrentDatabase& current = currentDatabase();
    connect(&current, &CurrentDatabase::closed, this, &SearchIndexKeeper::release);
    connect(&current, &CurrentDatabase::contentsReplaced, this, &SearchIndexKeeper::release);
    connect(&current, &CurrentDatabase::lost, this, &SearchIndexKeeper::release);
    connect(&current, &CurrentDatabase::opened, this, [this] {
        if (!db_.expired() && db_.lock() != dbstate().CurrentDb) release();
    });
    // Rows the program itself changed are taken up a moment after the first news of them.
    afterNews_.setSingleShot(true);
    afterNews_.setInterval(kCatchUpDelayMs);
    connect(&afterNews_, &QTimer::timeout, this, &SearchIndexKeeper::catchUp);
    connect(&current, &CurrentDatabase::objectsChanged, this, [this] {
        if (!db_.expired() && !afterNews_.isActive()) afterNews_.start();
    });
}

SearchIndexKeeper::~SearchIndexKeeper() { worker_.reset(); }

void SearchIndexKeeper::keep(const dao::DatabasePtr& db) {
    // A catalogue the user has read-only is never written, also when its file could be.
    if (!db || db->ReadOnly() || (db == dbstate().CurrentDb && dbstate().DbReadOnly)) return;
    if (db_.lock() == db && !path_.isEmpty()) {
        // Kept already; a keeper let go by a close starts again.
        if (!worker_) catchUp();
        return;
    }
    release();
    try {
        // Made here, so that the searches from now on know an index is being built.
        for (const dao::TextIndexSpec* spec : kIndexes) {
            if (!dao::TextIndex::create(*db, *spec)) return;
        }
    } catch (const dao::DaoError&) {
        // A catalogue that cannot take the index (locked, full) is searched by reading its rows.
        return;
    }
    db_ = db;
    path_ = db->Name();
    catchUp();
}

void SearchIndexKeeper::catchUp() {
    const dao::DatabasePtr db = db_.lock();
    if (!db || !db->IsOpen()) return;
    if (worker_) {
        worker_->request();
        return;
    }
    // The work starts at the next turn of the event loop, not inside the search that asked.
    if (scheduled_) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        scheduled_ = false;
        start();
    });
}

void SearchIndexKeeper::catchUpSoon() {
    if (!db_.expired() && !afterNews_.isActive()) afterNews_.start();
}

void SearchIndexKeeper::retake(const QList<qint32>& ids) {
    const dao::DatabasePtr db = db_.lock();
    if (!db || !db->IsOpen() || ids.isEmpty()) return;
    worker(db).retake(ids);
}

SearchIndexKeeper::Worker& SearchIndexKeeper::worker(const dao::DatabasePtr& db) {
    if (!worker_) worker_ = std::make_unique<Worker>(path_, db->Connect(), this, ++generation_);
    return *worker_;
}

void SearchIndexKeeper::start() {
    const dao::DatabasePtr db = db_.lock();
    if (!db || !db->IsOpen()) return;
    worker(db).request();
}

void SearchIndexKeeper::finish() {
    const dao::DatabasePtr db = db_.lock();
    if (!db || !db->IsOpen() || db->TransactionLevel() > 0) return;
    start();
    if (!worker_) return;
    worker_->waitIdle(std::chrono::minutes(10));
    onIdle(worker_->lastReady());
}

void SearchIndexKeeper::release() {
    ++generation_;
    if (reported_) {
        reported_ = false;
        emit building(-1);
    }
    afterNews_.stop();
    worker_.reset();
    db_.reset();
    path_.clear();
}

bool SearchIndexKeeper::working() const {
    return scheduled_ || afterNews_.isActive() || (worker_ && worker_->busy());
}

void SearchIndexKeeper::onProgress(int percent) {
    reported_ = true;
    emit building(percent);
}

void SearchIndexKeeper::onIdle(bool isReady) {
    const bool reported = std::exchange(reported_, false);
    if (isReady) {
        emit ready();
    } else if (reported) {
        emit building(-1);
    }
}

}  // namespace klv
