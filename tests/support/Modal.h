// Acting on a modal window a test cannot reach otherwise: the action runs as soon as a window
// of the type is the active modal one.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace klvtest {

// Runs action once on the first modal Dialog that comes up; the watch then ends. A test whose
// window may never come deletes the returned timer itself.
template <class Dialog>
QPointer<QTimer> WhenShown(std::function<void(Dialog*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(d);
        }
    });
    timer->start();
    return timer;
}

}  // namespace klvtest
