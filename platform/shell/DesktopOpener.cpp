#include "platform/shell/DesktopOpener.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace klv {

namespace {

QMutex g_mutex;
QString g_program;
// Openers started and not yet ended; read and written on the thread of the event loop.
int g_running = 0;

QString openerProgram() {
    QMutexLocker lock(&g_mutex);
    return g_program.isEmpty() ? QStringLiteral("xdg-open") : g_program;
}

// A file without a name for the opener's error output: nobody else can open it, and it goes
// with the last descriptor, the opener's or the application's it started, whichever ends last.
// -1 where the file system makes none; the output is then not kept.
int unnamedFile() {
    const QByteArray folder = QFile::encodeName(QDir::tempPath());
    return ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

// The last line of what was written to fd, at most a few KiB back; empty when nothing was.
QString lastLine(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size <= 0) return QString();
    constexpr off_t kTail = 4096;
    const off_t from = st.st_size > kTail ? st.st_size - kTail : 0;
    QByteArray tail(int(st.st_size - from), '\0');
    const ssize_t n = ::pread(fd, tail.data(), size_t(tail.size()), from);
    if (n <= 0) return QString();
    tail.truncate(int(n));
    const QList<QByteArray> lines = tail.trimmed().split('\n');
    // Shown as plain text, on one line, never longer than a box holds.
    return QString::fromLocal8Bit(lines.last()).simplified().left(300);
}

}  // namespace

void SetDesktopOpenerProgram(const QString& program) {
    QMutexLocker lock(&g_mutex);
    g_program = program;
}

bool DesktopOpenerInstalled() { return !QStandardPaths::findExecutable(openerProgram()).isEmpty(); }

bool StartDesktopOpener(const QUrl& url, std::function<void(const OpenerEnd&)> ended) {
    const QString program = QStandardPaths::findExecutable(openerProgram());
    if (program.isEmpty() || !url.isValid()) return false;
    const int errors = unnamedFile();
    // No parent: the process object stays until the opener ends, and is never killed with the
    // program. Its own session, so the application it starts outlives the program's terminal.
    auto* opener = new QProcess;
    opener->setProgram(program);
    opener->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    opener->setChildProcessModifier([errors] {
        ::setsid();
        if (errors >= 0) ::dup2(errors, STDERR_FILENO);
    });
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, errors, ended = std::move(ended)](int code, QProcess::ExitStatus status) {
                         opener->deleteLater();
                         --g_running;
                         OpenerEnd end;
                         if (status == QProcess::NormalExit && code == kOpenerFoundNoApplication) {
                             end.what = OpenerEnd::NoApplication;
                         } else if (status == QProcess::NormalExit && code == kOpenerActionFailed) {
                             // Without a word on why, the application ran and ended so itself.
                             end.said = lastLine(errors);
                             if (!end.said.isEmpty()) end.what = OpenerEnd::NotStarted;
                         }
                         if (errors >= 0) ::close(errors);
                         if (ended) ended(end);
                     });
    opener->start();
    if (!opener->waitForStarted()) {
        delete opener;
        if (errors >= 0) ::close(errors);
        return false;
    }
    ++g_running;
    return true;
}

bool WaitForDesktopOpeners(std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    while (g_running > 0 && !deadline.hasExpired()) {
        // A turn of the loop at a time, so an opener's end is seen soon after it comes.
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return g_running == 0;
}

}  // namespace klv
