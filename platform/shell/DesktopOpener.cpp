#include "platform/shell/DesktopOpener.h"

#include <unistd.h>

#include <QMutex>
#include <QProcess>
#include <QStandardPaths>

namespace klv {

namespace {

QMutex g_mutex;
QString g_program;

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
                         if (ended)
                             ended(status == QProcess::NormalExit && code == kOpenerFoundNoApplication);
                     });
    opener->start();
    if (!opener->waitForStarted()) {
        delete opener;
        return false;
    }
    return true;
}

}  // namespace klv
