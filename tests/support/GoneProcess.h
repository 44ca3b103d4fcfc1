// The id of a process that has run and ended, for tests of what such a process left behind.
#pragma once

#include <QProcess>

namespace klvtest {

inline qint64 GoneProcess() {
    QProcess p;
    p.start(QStringLiteral("true"), {});
    if (!p.waitForStarted()) return 0;
    const qint64 pid = p.processId();
    p.waitForFinished();
    return pid;
}

}  // namespace klvtest
