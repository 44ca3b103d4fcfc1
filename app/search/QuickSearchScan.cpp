#include "app/search/QuickSearchScan.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"
#include "platform/error/NumberedError.h"
#include "platform/volumes/Volumes.h"

namespace klv {

namespace {

constexpr qint64 kTellEvery = 100;  // ms
// As much of the file as the engine maps (it holds to a limit of its own below this).
constexpr qint64 kMostMapped = qint64(1) << 40;

}  // namespace

struct QuickSearchScan::Shared {
    std::atomic<bool> cancelled{false};
    std::thread thread;
};

QuickSearchScan::QuickSearchScan(const dao::DatabasePtr& db, TextSearch search, RowsLeft left,
                                 QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()) {
    const QString path = db->connection()->path();
    const QString connect = db->connection()->connect();
    // The thread ends before this object does (see the destructor), so it may post to it; what it
    // posted and this object did not take yet goes with it.
    QuickSearchScan* self = this;
    const bool mapped = mapsPages(path);
    shared_->thread = std::thread([shared = shared_, self, path, connect, mapped, search = std::move(search),
                                   left] {
        const auto tell = [self](auto fn) {
            QMetaObject::invokeMethod(self, std::move(fn), Qt::QueuedConnection);
        };
        // The owner is told of the first rows at once, then of those found since at most every
        // kTellEvery: a window lays its list out and paints it again for each telling, which on a
        // busy machine costs it more than the rows themselves.
        QList<ListedColumns> gathered;
        // A read that fails still hands what it found before: the list shows every row read.
        const auto failed = [&](auto fn) {
            if (shared->cancelled) return;
            if (!gathered.isEmpty())
                tell([self, rows = std::exchange(gathered, {})] { emit self->found(rows, true); });
            tell(std::move(fn));
        };
        try {
            const auto reader =
                std::make_shared<dao::Database>(dao::detail::Connection::open(path, false, true, connect));
            // A new connection starts with no page in its cache: mapped, the table's pages are read
            // where the system keeps them, not copied to it one call a page.
            if (mapped) reader->connection()->exec(QStringLiteral("PRAGMA mmap_size = %1").arg(kMostMapped));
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
            qsizetype lastTold = 0;
            QElapsedTimer sinceTold;
            sinceTold.start();
            ReadRowsLeft(
                reader, search, left,
                [&](const QList<ListedColumns>& rows, bool more) {
                    if (gathered.isEmpty()) {
                        // Shared, not copied: often the only batch of its telling.
                        gathered = rows;
                    } else {
                        // Room for about what the last telling held: rows come at a steady pace, and
                        // a list of thousands grown step by step is copied and paged in again.
                        const qsizetype now = gathered.size() + rows.size();
                        if (now > gathered.capacity()) gathered.reserve(std::max(lastTold, 2 * now));
                        gathered += rows;
                    }
                    if (more && (gathered.isEmpty() || (toldAny && sinceTold.elapsed() < kTellEvery))) return;
                    toldAny = true;
                    lastTold = gathered.size();
                    // The list keeps what it is told as long as it lives: not the room gathered grew by.
                    if (gathered.capacity() > gathered.size()) gathered.squeeze();
                    sinceTold.restart();
                    tell([self, rows = std::exchange(gathered, {}), more] { emit self->found(rows, more); });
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

bool QuickSearchScan::mapsPages(const QString& path) {
    // A page of a mapped file that cannot be read (a share gone, a medium pulled out) ends the
    // program, not the read: only a disk fixed in this computer, or its memory, is mapped.
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty()) return false;
    const std::optional<Volume> v = volumes::VolumeOf(real);
    return v && !v->isShare() && (v->type == DriveType::Fixed || v->type == DriveType::RamDisk);
}

bool QuickSearchScan::canRead(const dao::DatabasePtr& db) {
    if (!db || !db->connection()) return false;
    const dao::detail::Connection& c = *db->connection();
    return c.isOpen() && !c.exclusive();
}

}  // namespace klv
