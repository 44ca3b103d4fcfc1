// What the copies of archive, publish and restore share: a file's checksum taken in parts side by
// side, and files flushed to the medium side by side (their bytes go by CopyBytes.h's loop).
#pragma once

// The work side by side runs on a few threads kept for it (one set for reading the parts of a
// checksum, one for the flushes, which mostly wait for the medium). A process made by fork gets
// fresh ones. Whole documents are copied on the reading threads of WatchedRead.h, which is what
// tells a read that stalls; the checksum tells those threads of its progress.

#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace klv {

class WatchedWork;

// The CRC-32C of data continued from crc (0 for none yet), by the processor's instruction where
// it has one.
quint32 Crc32c(quint32 crc, const char* data, std::size_t size);
// The CRC-32C of two pieces one after the other, from the CRC of each and the second's size.
quint32 Crc32cCombine(quint32 first, quint32 second, qint64 secondSize);

// A CRC-32C of the file's bytes and its size.
struct FileChecksum {
    quint32 crc = 0;
    qint64 size = 0;
    bool operator==(const FileChecksum&) const = default;
};

// Tasks run on the pipeline's threads, waited for together. The first exception a task threw
// is thrown again by wait(). Destroying the group waits for its tasks.
class SideBySide {
public:
    enum class Kind { Reads, Flushes };
    explicit SideBySide(Kind kind);
    ~SideBySide();
    SideBySide(const SideBySide&) = delete;
    SideBySide& operator=(const SideBySide&) = delete;

    void run(std::function<void()> task);
    // Runs the task only when a thread takes it at once; false, and nothing runs, otherwise.
    bool tryRun(std::function<void()> task);
    // Waits for every task run so far, offering the pump meanwhile; throws the first failure.
    void wait(const std::function<void()>& pump = {});
    // The tasks run and not yet over.
    int pending() const;

private:
    struct State;
    std::function<void()> wrap(std::function<void()> task);
    Kind kind_;
    std::shared_ptr<State> state_;
};

// A checksum of an open file taken in parts side by side: start() reads the parts on the
// pipeline's threads that are free while the caller goes on; finish() reads the others and waits. Reads with
// pread, so the file's offset is left to the caller. Throws FsoError naming path when it cannot be read.
// Made inside a watched work, every part ends at its next chunk once the work is not wanted any
// more (ReadEndAsked), with ECANCELED, so that nobody waits for a checksum thrown away.
class PartedChecksum {
public:
    PartedChecksum(int fd, QString path);
    void start();
    FileChecksum finish(const std::function<void()>& pump = {});

private:
    struct Part {
        qint64 offset = 0;
        qint64 length = -1;  // -1: to the end of the file
        FileChecksum sum;
        bool aside = false;  // read on a thread of the pipeline
    };
    int fd_;
    QString path_;
    WatchedWork* work_;  // the watched work it is taken in, if any; outlives it
    std::vector<Part> parts_;
    SideBySide tasks_{SideBySide::Kind::Reads};
};

// A buffer for reads kept for the calling thread.
std::vector<char>& ReadBuffer();

// Flushes files (their data) and folders (their entries) to the medium side by side: each
// flush waits for the medium, so flushes that overlap share its waits. A flush starts when it
// is added; wait() waits for all of them and throws FsoError for the first that failed.
class FlushSideBySide {
public:
    // The file at path, opened by the flush itself; a failure names shownAs when given.
    void file(const QString& path, const QString& shownAs = {});
    // An open file; fd must stay open until wait() returns.
    void file(int fd, const QString& path);
    void folder(const QString& path);
    // On a reading thread (WatchedRead.h), each flush over counts as the work's progress.
    void wait();
    // No flush under way.
    bool idle() const { return tasks_.pending() == 0; }

private:
    SideBySide tasks_{SideBySide::Kind::Flushes};
};

}  // namespace klv
