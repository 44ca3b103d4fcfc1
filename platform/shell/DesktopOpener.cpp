#include "platform/shell/DesktopOpener.h"

#include <unistd.h>

#include <QDeadlineTimer>
#include <QEventLoop>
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

}  // namespace

void SetDesktopOpenerProgram(const QString& program) {
    QMutexLocker lock(&g_mutex);
    g_program = program;
}

bool StartDesktopOpener(const QUrl& url, std::function<void(bool foundNoApplication)> ended) {
    const QString program = QStandardPaths::findExecutable(openerProgram());
    if (program.isEmpty() || !url.isValid()) return false;
    // No parent: the process object stays until the opener ends, and is never killed with the
    // program. Its own session, so the application it starts outlives the program's terminal.
    auto* opener = new QProcess;
    opener->setProgram(program);
    opener->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    opener->setChildProcessModifier([] { ::setsid(); });
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, ended = std::move(ended)](int code, QProcess::ExitStatus status) {
                         opener->deleteLater();
                         --g_running;
                         if (ended)
                             ended(status == QProcess::NormalExit && code == kOpenerFoundNoApplication);
                     });
    opener->start();
    if (!opener->waitForStarted()) {
        delete opener;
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
