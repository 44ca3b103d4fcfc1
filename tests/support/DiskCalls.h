// The file-system calls of the process on the files of one folder, seen at the C library's door
// (DiskCalls.c): which thread made each one, and a folder that stops answering on demand, as a
// share does. Only in a test program linked with klv_test_disk_calls (tests/CMakeLists.txt).
#pragma once

#include <stddef.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

// Calls naming a path under folder are seen from now on; what was seen before is forgotten.
void klv_disk_watch(const char* folder);
// No folder is watched; held calls go on.
void klv_disk_unwatch(void);
// The reads, writes and flushes of the files opened under the folder are seen too (seen: 1), as
// calls on those files, and held while the folder is stalled wholly; until the next watch.
void klv_disk_see_io(int seen);
// While stalled, each call seen waits (at most a few seconds, so a test cannot hang for good).
void klv_disk_stall(int stalled);
// Stalled for the opens alone (of files and folders); the other calls answer. klv_disk_stall(0) ends it.
void klv_disk_stall_opens(void);
// Stalled for the writes into files opened under the folder alone, those whose name ends with
// suffix when one is given; klv_disk_stall(0) ends it.
void klv_disk_stall_writes(const char* suffix);
// Stalled for the making of files under the folder alone (an open that may create one), those
// whose name ends with suffix when one is given; klv_disk_stall(0) ends it.
void klv_disk_stall_creates(const char* suffix);
// A slow disk: each call on a path under the folder, and each read of a file opened there, first
// waits ms (0: at once).
void klv_disk_slow(int ms);
// Only each read of a file opened under the folder waits ms; the calls on its paths answer at once.
void klv_disk_slow_reads(int ms);
// The calls held now, and held since the watch began.
int klv_disk_holding(void);
int klv_disk_held(void);
int klv_disk_call_count(void);
// The call at index: the thread (its kernel id), the call's name and its path. 0 past the end.
int klv_disk_call(int index, pid_t* thread, const char** op, char* path, size_t size);

#ifdef __cplusplus
}

#include <unistd.h>

#include <QFile>
#include <QList>
#include <QString>

namespace klvtest {

// Watches a folder for its lifetime.
class DiskCalls {
public:
    struct Call {
        pid_t thread;
        QString op;
        QString path;
    };

    explicit DiskCalls(const QString& folder) { klv_disk_watch(QFile::encodeName(folder).constData()); }
    ~DiskCalls() { klv_disk_unwatch(); }
    DiskCalls(const DiskCalls&) = delete;
    DiskCalls& operator=(const DiskCalls&) = delete;

    // The reads, writes and flushes of the files opened under the folder (a catalogue's connection
    // to its file, say) are calls on them too: recorded, and held while the folder is stalled.
    void seeReadsAndWrites() { klv_disk_see_io(1); }
    // The folder stops answering, or answers again (what waited goes on).
    void stall() { klv_disk_stall(1); }
    void answer() { klv_disk_stall(0); }
    // Only the opens stop answering: a file is looked at, but whoever opens it waits.
    void stallOpens() { klv_disk_stall_opens(); }
    // Only the writes into its files stop answering (those whose name ends with suffix): a copy
    // is made there, but its bytes wait.
    void stallWrites(const char* suffix = nullptr) { klv_disk_stall_writes(suffix); }
    void stallCreates(const char* suffix = nullptr) { klv_disk_stall_creates(suffix); }
    // Every call on the folder's files, and every read of one, waits ms first: a slow share that
    // still moves.
    void slow(int ms) { klv_disk_slow(ms); }
    // Only the reads of its files wait ms: a share slow to stream that still looks up at once.
    void slowReads(int ms) { klv_disk_slow_reads(ms); }
    int holding() const { return klv_disk_holding(); }
    int held() const { return klv_disk_held(); }

    QList<Call> calls() const {
        QList<Call> out;
        char path[512];
        pid_t thread = 0;
        const char* op = nullptr;
        for (int i = 0; klv_disk_call(i, &thread, &op, path, sizeof path); ++i)
            out.append(Call{thread, QString::fromLatin1(op), QFile::decodeName(path)});
        return out;
    }
    // The calls made on the process's first thread, where the windows live.
    QList<Call> onWindowThread() const {
        QList<Call> out;
        for (const Call& c : calls())
            if (c.thread == ::getpid()) out.append(c);
        return out;
    }
};

}  // namespace klvtest
#endif
