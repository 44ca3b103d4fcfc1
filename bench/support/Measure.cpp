/*
 * Takes its figures from the kernel (/proc, getrusage, the load averages) and steers what would
 * blur them: cached file pages, the order of two sides, setup work in the measuring process. The
 * readers keep no state here, but ResetPeakMiB moves the kernel's mark that PeakMiB reads later.
 * The only variable kept is the message handler in force before QuietOffscreenPlatform.
 */
#include "bench/support/Measure.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace klvbench {

void EvictFromPageCache(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0) return;
    ::fdatasync(fd);  // dirty pages stay in the cache
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

double ProcessorSeconds(int who) {
    struct rusage u {};
    ::getrusage(who, &u);
    // 2 s and 500,000 µs give 2.5.
    const auto secs = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return secs(u.ru_utime) + secs(u.ru_stime);
}

namespace {

// A line of /proc/self/status in MiB ("VmHWM:", "VmRSS:"); -1 when it is not there.
double statusMiB(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            // The kernel counts in kB: "VmHWM:   204800 kB" loses its key and padding, the first
            // word is 204800, and the result is 200 MiB.
            if (line.startsWith(key))
                return line.mid(int(std::strlen(key))).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return -1;
}

}  // namespace

double ResidentMiB() { return statusMiB("VmRSS:"); }

bool ResetPeakMiB() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

double PeakMiB() {
    // The high-water mark of this program's own memory: getrusage's peak survives exec, so a child
    // started from a large benchmark would report its parent's size.
    const double hwm = statusMiB("VmHWM:");
    // A missing line gives -1, and only then does the getrusage figure stand in, which Linux also
    // counts in KiB.
    if (hwm >= 0) return hwm;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void PrintLoad(const char* when) {
    double load[3] = {};
    if (getloadavg(load, 3) == 3)
        std::printf("Load average %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
    std::fflush(stdout);
}

void RunSelf(const QStringList& args, const char* failure) {
    QProcess self;
    self.setProcessChannelMode(QProcess::ForwardedChannels);
    self.start(QCoreApplication::applicationFilePath(), args);
    // -1 waits without a time limit, since making a catalogue may take long; a program that never
    // started also ends here, as the wait returns false.
    if (!self.waitForFinished(-1) || self.exitCode() != 0) qFatal("%s", failure);
}

namespace {

QtMessageHandler previousHandler = nullptr;

void quietPlatform(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Matched by substring whatever the message type; everything else goes on to the earlier
    // handler.
    if (message.contains(QLatin1String("propagateSizeHints"))) return;
    if (previousHandler) previousHandler(type, context, message);
}

}  // namespace

void QuietOffscreenPlatform() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    previousHandler = qInstallMessageHandler(quietPlatform);
}

void InTurn(int round, const std::function<void()>& one, const std::function<void()>& other) {
    if (round % 2 == 0) {
        one();
        other();
    } else {
        other();
        one();
    }
}

}  // namespace klvbench
