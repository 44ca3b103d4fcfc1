// The id of a process that is not running, for tests of what such a process left behind.
#pragma once

#include <QFile>

namespace klvtest {

// One above the kernel's highest process id: no process can hold it while a test runs. The id
// of a process that really ended would do only until a busy machine hands it to a new one,
// maybe another test's, whose temporaries would then pass for the ended one's.
inline qint64 GoneProcess() {
    QFile max(QStringLiteral("/proc/sys/kernel/pid_max"));
    if (!max.open(QIODevice::ReadOnly)) return 0;
    const qint64 highest = max.readAll().trimmed().toLongLong();
    return highest > 0 ? highest + 1 : 0;
}

}  // namespace klvtest
