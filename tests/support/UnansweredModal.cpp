#include "support/UnansweredModal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <utility>

namespace klvtest {

namespace {

// Longer than any test keeps a window up on a busy machine, shorter than the run's limit per test.
std::chrono::milliseconds limit{std::chrono::seconds(30)};

QString describe(QWidget* w) {
    QString text = QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" \"") +
                   w->windowTitle() + QLatin1Char('"');
    if (auto* box = qobject_cast<QMessageBox*>(w))
        text += QStringLiteral(" saying \"") + box->text() + QLatin1Char('"');
    return text;
}

}  // namespace

std::chrono::milliseconds SetUnansweredModalLimit(std::chrono::milliseconds next) {
    return std::exchange(limit, next);
}

void WatchForUnansweredModals() {
    auto* timer = new QTimer(qApp);
    timer->setInterval(50);
    auto watched = std::make_shared<QPointer<QWidget>>();
    auto since = std::make_shared<QElapsedTimer>();
    QObject::connect(timer, &QTimer::timeout, [watched, since] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != watched->data()) {
            *watched = modal;
            since->start();
            return;
        }
        if (!modal || since->elapsed() < limit.count()) return;
        ADD_FAILURE() << "A modal window stayed up unanswered for " << limit.count()
                      << " ms and was closed: " << describe(modal).toStdString();
        *watched = nullptr;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    });
    timer->start();
}

}  // namespace klvtest
