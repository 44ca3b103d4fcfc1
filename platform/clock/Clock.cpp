#include "platform/clock/Clock.h"

#include <mutex>

namespace klv {

namespace {
std::mutex g_mutex;
QDateTime g_fixed;
qint64 g_offset = 0;
}  // namespace

QDateTime Clock::now() {
    std::lock_guard lock(g_mutex);
    if (g_fixed.isValid()) return g_fixed;
    QDateTime t = QDateTime::currentDateTime();
    return g_offset ? t.addMSecs(g_offset) : t;
}

QDate Clock::today() { return now().date(); }

QDateTime Clock::nowToTheSecond() {
    const QDateTime t = now();
    return t.addMSecs(-t.time().msec());
}

void Clock::setFixed(const QDateTime& when) {
    std::lock_guard lock(g_mutex);
    g_fixed = when.toLocalTime();
    g_offset = 0;
}

void Clock::setOffset(qint64 msecs) {
    std::lock_guard lock(g_mutex);
    g_fixed = QDateTime();
    g_offset = msecs;
}

void Clock::advance(qint64 msecs) {
    std::lock_guard lock(g_mutex);
    if (g_fixed.isValid())
        g_fixed = g_fixed.addMSecs(msecs);
    else
        g_offset += msecs;
}

void Clock::reset() {
    std::lock_guard lock(g_mutex);
    g_fixed = QDateTime();
    g_offset = 0;
}

bool Clock::isFixed() {
    std::lock_guard lock(g_mutex);
    return g_fixed.isValid();
}

}  // namespace klv
