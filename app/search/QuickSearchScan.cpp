#include "app/search/QuickSearchScan.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"
#include "platform/error/NumberedError.h"

namespace klv {

namespace {

constexpr qint64 kTellEvery = 100;  // ms

}  // namespace

struct QuickSearchScan::Shared {
    std::atomic<bool> cancelled{false};
    std::thread thread;
};

QuickSearchScan::QuickSearchScan(const dao::DatabasePtr& db, TextSearch search, RowsLeft left,
                                 QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()) {
    const QString path = db->connection()->path();
    // The window's connection proved the password: the reader takes its proof while the file holds
    // the digest it was proven against, rather than derive the digest again for every search.
    const dao::detail::Connection::Proof proof = db->connection()->proof();
    // The thread ends before this object does (see the destructor), so it may post to it; what it
    // posted and this object did not take yet goes with it.
    QuickSearchScan* self = this;
    shared_->thread = std::thread([shared = shared_, self, path, proof, search = std::move(search), left] {
        const auto tell = [self](auto fn) {
            QMetaObject::invokeMethod(self, std::move(fn), Qt::QueuedConnection);
        };
        // The owner is told of the first rows at once, then of those found since at most every
        // kTellEvery: a window lays its list out and paints it again for each telling, which on a
        // busy machine costs it more than the rows themselves.
        // The batches read since the last telling, kept as they came (shared, not copied) and made
        // into one list when told: of the size it holds, as the list keeps it while it lives.
        QList<QList<ListedColumns>> gathered;
        qsizetype gatheredRows = 0;
        const auto told = [&] {
            QList<QList<ListedColumns>> batches = std::exchange(gathered, {});
            gatheredRows = 0;
            if (batches.size() == 1 && batches.first().capacity() == batches.first().size())
                return batches.first();
            QList<ListedColumns> rows;
            qsizetype size = 0;
            for (const QList<ListedColumns>& b : std::as_const(batches)) size += b.size();
            rows.reserve(size);
            for (const QList<ListedColumns>& b : std::as_const(batches)) rows += b;
            return rows;
        };
        // A read that fails still hands what it found before: the list shows every row read.
        const auto failed = [&](auto fn) {
            if (shared->cancelled) return;
            if (gatheredRows > 0) tell([self, rows = told()] { emit self->found(rows, true); });
            tell(std::move(fn));
        };
        try {
            const auto reader =
                std::make_shared<dao::Database>(dao::detail::Connection::openBeside(path, true, proof));
            // Not mapped: a mapped page that can no longer be read (the file cut short by another
            // program, its disk gone) would end the program rather than the read.
            // Ends at the engine's next check once let go.
            reader->connection()->setProgressCheck(
                [shared] { return shared->cancelled.load(std::memory_order_relaxed); });
            // Each range waits for the file as any read does, but looks again every millisecond and
            // ends its wait once let go: another program committing one transaction after another
            // leaves a reader only short gaps, which the engine's own waits, growing to 100 ms
            // apart, missed for the whole of a read's patience.
            sqlite3_busy_handler(
                reader->connection()->db(),
                [](void* cancelled, int tries) {
                    if (static_cast<const std::atomic<bool>*>(cancelled)->load(std::memory_order_relaxed) ||
                        tries >= dao::detail::Connection::busyTimeout())
                        return 0;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    return 1;
                },
                &shared->cancelled);
            bool matched = false;
            bool toldAny = false;
            QElapsedTimer sinceTold;
            sinceTold.start();
            ReadRowsLeft(
                reader, search, left,
                [&](const QList<ListedColumns>& rows, bool more) {
                    if (!rows.isEmpty()) {
                        gathered << rows;
                        gatheredRows += rows.size();
                    }
                    if (more && (gatheredRows == 0 || (toldAny && sinceTold.elapsed() < kTellEvery))) return;
                    toldAny = true;
                    sinceTold.restart();
                    tell([self, rows = told(), more] { emit self->found(rows, more); });
                },
                &matched);
            tell([self, matched] { emit self->finished(matched); });
        } catch (const NumberedError& e) {
            failed([self, number = e.number(), description = e.description(), source = e.source()] {
                emit self->failed(number, description, source);
            });
        } catch (const std::exception& e) {
            failed(
                [self, what = QString::fromLocal8Bit(e.what())] { emit self->failed(0, what, QString()); });
        }
    });
}

QuickSearchScan::~QuickSearchScan() {
    shared_->cancelled = true;
    if (shared_->thread.joinable()) shared_->thread.join();
}

bool QuickSearchScan::canRead(const dao::DatabasePtr& db) {
    if (!db || !db->connection()) return false;
    const dao::detail::Connection& c = *db->connection();
    return c.isOpen() && !c.exclusive();
}

}  // namespace klv
