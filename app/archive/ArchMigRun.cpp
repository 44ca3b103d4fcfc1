#include "app/archive/ArchMigRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <algorithm>
#include <utility>

#include "app/archive/ArchiveOrMigrateItem.h"
#include "app/archive/CopyPipeline.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/storage/files/FileDetails.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/files/VersionFiles.h"
#include "app/storage/media/MediaFields.h"
#include "app/storage/paths/Network.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/dao/Recordset.h"
#include "platform/fileio/Fd.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

constexpr qint64 kMissingFileEstimate = 20480;
// Enough for the next copies to find their sources read, little enough to leave the cache alone.
constexpr qint64 kReadAheadBytes = 32 << 20;
constexpr int kReadAheadJobs = 64;
// Progress is told after each piece.
constexpr std::size_t kReadAheadChunk = 1 << 20;

// Reads a regular file ahead to its end, so that no read of it the system started is left when
// its claim ends; its size, 0 when it was passed over: not a regular file, larger than room, read
// by another thread now (a read that stalled above all), or not to be opened.
qint64 readAhead(const QString& path, qint64 room) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > room) return 0;
    const DocumentReadIfFree claim(st);
    if (!claim) return 0;
    const DocumentFileCalls calls = CurrentDocumentFileCalls();
    // Never blocks on a FIFO or a device put there meanwhile: opened without waiting, read only
    // when it is still that regular file.
    const fileio::Fd fd(calls.open(native, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0 || opened.st_dev != st.st_dev ||
        opened.st_ino != st.st_ino)
        return 0;
    // Held in memory already: there is nothing to read ahead.
    if (calls.inMemory && calls.inMemory(fd.get(), opened.st_size)) {
        NoteReadProgress(opened.st_size);
        return opened.st_size;
    }
    qint64 done = 0;
    for (;;) {
        const ssize_t n = calls.readAndDrop(fd.get(), kReadAheadChunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
        NoteReadProgress(n);
    }
    return done;
}

QString fieldText(const dao::RecordsetPtr& rs, const QString& field) {
    const QVariant v = rs->Field(field);
    return v.isNull() ? QString() : v.toString();
}

qint32 masterOf(const ObjectRecord& row) { return row.masterID != 0 ? row.masterID : row.ObjectID; }

bool isDocumentType(const QString& type) {
    return type != QLatin1String(objtype::Memo) && type != QLatin1String(objtype::InternetLinks);
}

}  // namespace

bool IsArchiveAction(const QString& action) {
    return action.compare(QLatin1String("Archive"), Qt::CaseInsensitive) == 0;
}

ArchMigListing ListArchMigItems(const QList<qint32>& ids, const QString& action) {
    ArchMigListing listing;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return listing;
    const QString dbPath = dbstate().CurrentDbPath;
    const bool archive = IsArchiveAction(action);
    QStringList stored;  // of the documents, measured below
    for (qint32 id : ids) {
        const std::optional<ObjectRecord> row = ReadObjectByID(db, id);
        if (!row) continue;
        if (row->ObjectType == QLatin1String(objtype::ElectronicFiles)) stored << row->FilePath;
        ArchMigListItem item;
        item.objectId = id;
        item.name = row->ObjectName;
        item.hasDocument = isDocumentType(row->ObjectType);
        const int bit = archive ? statusbit::Archived : statusbit::Migrated;
        if (!row->StatusIsNull && (row->Status & bit))
            item.status = archive ? QStringLiteral("Archive") : QStringLiteral("Migrate");
        listing.items << item;
    }
    if (stored.isEmpty()) return listing;
    // The documents are measured off the window's thread: one on a share that does not answer
    // leaves the estimate without them, and the list is shown all the same.
    listing.spaceEstimate =
        UnlessNotAnswering([&] {
            return ThroughDoor(QString(), [dbPath, stored] {
                qint64 need = 0;
                for (const QString& s : stored) {
                    if (const QString named = NamedPlace(dbPath, StoredPathOf(s)); !named.isEmpty())
                        DoorAt(named);
                    const QString source = ResolvePath(dbPath, s);
                    const QString found = FindStoredFile(source);
                    need += found.isEmpty() ? kMissingFileEstimate : fso::FileSize(found);
                }
                return need;
            });
        }).value_or(0);
    return listing;
}

QList<VersionListRow> ListItemVersions(qint32 objectId, const QString& action) {
    QList<VersionListRow> out;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return out;
    const std::optional<ObjectRecord> row = ReadObjectByID(db, objectId);
    const qint32 master = row ? masterOf(*row) : objectId;
    const QString kind = IsArchiveAction(action) ? QStringLiteral("A") : QStringLiteral("M");
    QStringList stored;
    for (dao::RecordsetPtr rs = QueryMigrationVersions(db, master, kind, QString(), QString()); !rs->IsEOF();
         rs->MoveNext()) {
        VersionListRow v;
        v.version = fieldText(rs, QStringLiteral("Version"));
        v.comment = fieldText(rs, QStringLiteral("Comment"));
        stored << fieldText(rs, QStringLiteral("Destination"));
        out << v;
    }
    if (out.isEmpty()) return out;
    // Their folders are found off the window's thread; shown without them when they do not answer.
    const QStringList paths =
        UnlessNotAnswering([&] {
            return ThroughDoor(QString(), [dbPath = dbstate().CurrentDbPath, stored] {
                QStringList found;
                for (const QString& s : stored) {
                    if (const QString named = NamedPlace(dbPath, StoredPathOf(s)); !named.isEmpty())
                        DoorAt(named);
                    found << ResolveFolderPath(dbPath, s);
                }
                return found;
            });
        }).value_or(QStringList());
    for (qsizetype i = 0; i < out.size() && i < paths.size(); ++i) out[i].path = paths[i];
    return out;
}

bool DestinationHasRoom(const QString& folder, qint64 needed, QString* driveName) {
    if (driveName) *driveName = folder;
    // Measured off the window's thread; a folder that does not answer is not measured (said).
    const auto measured = UnlessNotAnswering([&] {
        return ThroughDoor(folder, [folder]() -> std::optional<std::pair<QString, qint64>> {
            const QStorageInfo info(folder);
            if (!info.isValid() || !info.isReady()) return std::nullopt;
            return std::pair(info.rootPath(), info.bytesAvailable());
        });
    });
    if (!measured || !*measured) return true;
    if (driveName) *driveName = (*measured)->first;
    return (*measured)->second > needed;
}

ArchMigBuild BuildArchMigJobs(const QList<ArchMigRow>& rows, const QString& action, const QString& destFolder,
                              const QString& volName, const QString& label) {
    ArchMigBuild build;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return build;
    const QString dbPath = dbstate().CurrentDbPath;
    const bool archive = IsArchiveAction(action);
    const QString kind = archive ? QStringLiteral("A") : QStringLiteral("M");

    QString folder = QDir::cleanPath(destFolder);
    QString destination = MakeStoredPath(dbPath, folder, false);
    if (!destination.endsWith(QLatin1Char('/'))) destination += QLatin1Char('/');
    const std::optional<Volume> drive = DriveOf(folder);
    const QString storeType = drive ? StoreTypeName(drive->type) : QString();
    const QString typedVolume = volName.trimmed() == kVolNamePlaceholder ? QString() : volName.trimmed();
    const QString typedLabel = label.trimmed();

    // The rows first; then where their documents lie, resolved off the window's thread (a relative
    // path is looked for beside the catalogue and at its medium's root).
    QList<std::pair<ArchMigRow, ObjectRecord>> documents;
    QStringList stored;
    for (const ArchMigRow& r : rows) {
        const std::optional<ObjectRecord> row = ReadObjectByID(db, r.objectId);
        if (!row || !isDocumentType(row->ObjectType)) continue;
        documents.append({r, *row});
        stored << row->FilePath;
    }
    const QStringList sources = ThroughDoor(QString(), [dbPath, stored] {
        QStringList out;
        for (const QString& s : stored) {
            if (const QString named = NamedPlace(dbPath, StoredPathOf(s)); !named.isEmpty()) DoorAt(named);
            out << ResolvePath(dbPath, s);
        }
        return out;
    });

    for (qsizetype i = 0; i < documents.size(); ++i) {
        const ArchMigRow& r = documents[i].first;
        const ObjectRecord* row = &documents[i].second;
        ArchMigItem job;
        job.ObjectID = r.objectId;
        job.ItemName = row->ObjectName;
        job.SourcePath = sources[i];
        if (job.SourcePath.isEmpty()) {
            MsgBox(QStringLiteral("Cannot ") + action + QStringLiteral(": ") + row->ObjectName);
            continue;
        }
        if (r.replace) {
            const dao::RecordsetPtr v =
                QueryMigrationVersions(db, masterOf(*row), kind, r.version, QString());
            if (v->IsEOF()) continue;
            job.Replace = true;
            job.Version = r.version;
            job.Destination = fieldText(v, QStringLiteral("Destination"));
            job.VolName = fieldText(v, QStringLiteral("VolName"));
            job.Label = fieldText(v, QStringLiteral("Label"));
            job.StoreType = fieldText(v, QStringLiteral("Storetype"));
            if (!archive) job.ItemName = fieldText(v, QStringLiteral("UniqueName"));
        } else {
            if (storeType == QLatin1String("Removable") && typedVolume.isEmpty()) {
                MsgBox(QStringLiteral("Volume Name is required."), MsgButtons::OK, MsgIcon::Information);
                build.stopped = build.focusVolume = true;
                return build;
            }
            if (typedLabel.isEmpty()) {
                MsgBox(QStringLiteral("Label Name is required."), MsgButtons::OK, MsgIcon::Information);
                build.stopped = true;
                return build;
            }
            job.Destination = destination;
            job.StoreType = storeType;
            // One identity for the medium, the same in every job of the run.
            job.VolName = typedVolume;
            job.Label = typedLabel;
        }
        build.jobs << job;
    }
    return build;
}

QStringList OriginalsNotRemoved(const QList<ArchMigItem>& jobs, const QString& action,
                                const std::function<QString(qint32)>& nameOf) {
    const QString notDone =
        IsArchiveAction(action) ? QStringLiteral(": not archived; ") : QStringLiteral(": not migrated; ");
    QStringList lines;
    for (const ArchMigItem& job : jobs) {
        if (job.Warning.isEmpty()) continue;
        const QString name = nameOf(job.ObjectID);
        lines << (job.Result == 1
                      ? name + QStringLiteral(": ") + job.Version + QStringLiteral(" made; ") + job.Warning
                      : name + notDone + job.Warning);
    }
    return lines;
}

// What the look ahead knows, used by one reading thread at a time.
struct SourceReadAhead::Ahead {
    int next = 0;         // the first job not yet asked for
    qint64 bytes = 0;     // asked for beyond the job running
    QList<qint64> sizes;  // of the jobs asked for, from the one running on
    QStringList waiting;  // the sources of the jobs from next on, up to the most asked at once
    int current = 0;
};

// One look ahead on a reading thread.
class SourceReadAhead::Work : public WatchedWork {
public:
    explicit Work(std::shared_ptr<Ahead> ahead) : ahead_(std::move(ahead)) {}
    void run() override;

private:
    std::shared_ptr<Ahead> ahead_;
};

void SourceReadAhead::Work::run() {
    Ahead& a = *ahead_;
    // Jobs behind the current one no longer count against the window.
    const int first = a.next - int(a.sizes.size());
    for (int i = first; i < a.current && !a.sizes.isEmpty(); ++i) a.bytes -= a.sizes.takeFirst();
    for (const QString& path : std::as_const(a.waiting)) {
        if (a.bytes >= kReadAheadBytes || a.sizes.size() >= kReadAheadJobs) break;
        const qint64 size = readAhead(path, kReadAheadBytes - a.bytes);
        a.sizes << size;
        a.bytes += size;
        ++a.next;
    }
}

SourceReadAhead::SourceReadAhead() : ahead_(std::make_shared<Ahead>()) {}

SourceReadAhead::~SourceReadAhead() = default;

void SourceReadAhead::advance(const QList<ArchMigItem>& jobs, int current) {
    // The last look ahead still under way: this one is left out.
    if (reads_ && !reads_->finished(0) && reads_->givenUp(0) == ReadGivenUp::No) return;
    if (reads_ && reads_->givenUp(0) != ReadGivenUp::No) {
        // Its thread may still use what it knew: the next look starts afresh from here.
        ahead_ = std::make_shared<Ahead>();
        ahead_->next = current + 1;
    }
    Ahead& a = *ahead_;
    a.current = current;
    // The job about to run reads its own document.
    if (a.next <= current) {
        a.bytes = 0;
        a.sizes.clear();
        a.next = current + 1;
    }
    // A new look ahead starts only once less than half its budget (bytes or documents) is still
    // read ahead of the current job, so each hands a reading thread several documents, not one.
    const int first = a.next - int(a.sizes.size());
    qint64 aheadBytes = 0;
    for (int i = std::max(first, current + 1); i < a.next; ++i) aheadBytes += a.sizes[i - first];
    if (aheadBytes >= kReadAheadBytes / 2 || a.next - (current + 1) >= kReadAheadJobs / 2) return;
    a.waiting.clear();
    for (int i = a.next; i < jobs.size() && i < a.next + kReadAheadJobs; ++i) a.waiting << jobs[i].SourcePath;
    if (a.waiting.isEmpty()) return;
    reads_ = std::make_unique<WatchedReads>();
    reads_->start(std::make_shared<Work>(ahead_));
}

ArchMigJobRun::ArchMigJobRun(QList<ArchMigItem> jobs, RunMedia media)
    : BatchRunOf({kJobsPerBatch, kBatchMs}, std::move(media)), jobs_(std::move(jobs)) {
    batch_.media = &this->media();
}

void ArchMigJobRun::batchBegins(int first) {
    // What each job of the piece is given; the runner offers the window its turn after each.
    job_ = params;
    job_.batch = &batch_;
    job_.media = &media();
    job_.onMedium = [this](const QString& folder, const QString& cannot) {
        return checkMedium(folder, cannot).isEmpty();
    };
    job_.runTellsStop = true;
    job_.runListsOriginals = true;
    job_.watch = readWatch();
    batch_.watch = job_.watch;
    job_.pump = {};
    // The next job's first steps are taken while this one's copy is made.
    job_.whileCopying = [this](const dao::DatabasePtr& db, qint32 master, const QString& target,
                               const VerifiedCopyUnderWay* copying) {
        prepareNext(db, master, target, copying);
    };
    first_ = first;
    results_.clear();
    stopAt_ = -1;
}

void ArchMigJobRun::addItem(int index) {
    readAhead_.advance(jobs_, index);
    current_ = index;
    std::unique_ptr<PreparedArchMig> prepared;
    if (next_ && nextIndex_ == index) prepared = std::move(next_);
    dropNext();
    ArchiveOrMigrateItem(jobs_[index], job_, std::move(prepared));
    // Each job's result is known as it ends; the rows of the piece are committed together. A
    // job that fails may take the batch of the jobs before it with it: those are told again.
    for (int i = first_; i < index; ++i)
        if (jobs_[i].Result != results_[i - first_]) {
            results_[i - first_] = jobs_[i].Result;
            ended(i);
        }
    results_ << jobs_[index].Result;
    ended(index);
    if (!jobs_[index].StopsRun.isEmpty()) stop(jobs_[index].StopsRun);
    // The job that stopped the run (its medium full or gone, or no longer the run's).
    if (!stopped().isEmpty() && stopAt_ < 0) stopAt_ = index;
}

void ArchMigJobRun::prepareNext(const dao::DatabasePtr& db, qint32 master, const QString& target,
                                const VerifiedCopyUnderWay* copying) {
    const int next = current_ + 1;
    // Only a job of this piece, as its params are, while the piece has time left (the one
    // prepared has its turn in it), and none once the run is asked to stop.
    if (next_ || next >= count() || next - first_ >= kJobsPerBatch || !batchTimeLeft() || stopAsked() ||
        !stopped().isEmpty())
        return;
    next_ = PrepareArchiveOrMigrateItem(jobs_[next], job_, db, master, target, copying);
    nextIndex_ = next;
}

void ArchMigJobRun::dropNext() {
    if (next_) next_->abandon();
    next_.reset();
}

void ArchMigJobRun::settleBatch(int first, int end) {
    // A job prepared for a turn that did not come (the run stopped, or the piece ended early).
    dropNext();
    try {
        batch_.commit();
    } catch (const NumberedError& e) {
        // The jobs whose rows were lost were told and failed; none of them runs again.
        for (int i = first; i < end; ++i) ended(i);
        // A commit or flush that failed once the medium went: the medium's going is the cause.
        const QString why = StopsTheRun(e.number()) ? e.description() : media().whyGone();
        if (!why.isEmpty()) {
            // Said once, with the jobs it left not done.
            stop(why);
            stopAt_ = first;
        } else {
            ReportCurrentException(QStringLiteral("ArchMigJobRun"));
        }
    } catch (...) {
        for (int i = first; i < end; ++i) ended(i);
        ReportCurrentException(QStringLiteral("ArchMigJobRun"));
    }
    // The jobs from the stop on that are not done; those after the piece are counted by the runner.
    if (stopAt_ >= 0)
        countNotDone(int(std::count_if(jobs_.cbegin() + stopAt_, jobs_.cbegin() + end,
                                       [](const ArchMigItem& j) { return j.Result != 1; })));
}

void ArchMigJobRun::ended(int index) { tellItem(index, jobs_[index]); }

}  // namespace klv
