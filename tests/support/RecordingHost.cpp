#include "support/RecordingHost.h"

#include <QFileInfo>

#include "app/common/CurrentDatabase.h"

namespace klvtest {

RecordingHost::RecordingHost() {
    klv::CurrentDatabase& news = klv::currentDatabase();
    connections_ << QObject::connect(&news, &klv::CurrentDatabase::loginChanged, [this](bool passed) {
        loginNews << passed;
        events << (passed ? QStringLiteral("loginChanged:true") : QStringLiteral("loginChanged:false"));
    });
    connections_ << QObject::connect(
        &news, &klv::CurrentDatabase::currentChanged, [this](const QString& path) {
            events << QStringLiteral("currentChanged:") +
                          (path.isEmpty() ? QString() : QFileInfo(path).completeBaseName());
        });
    connections_ << QObject::connect(&news, &klv::CurrentDatabase::contentsReplaced,
                                     [this] { events << QStringLiteral("contentsReplaced"); });
    connections_ << QObject::connect(&news, &klv::CurrentDatabase::stateChanged,
                                     [this] { events << QStringLiteral("stateChanged"); });
    connections_ << QObject::connect(&news, &klv::CurrentDatabase::lost,
                                     [this](const QString&) { events << QStringLiteral("lost"); });
}

RecordingHost::~RecordingHost() {
    for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
}

void RecordingHost::ShowNewDialog() { events << QStringLiteral("ShowNewDialog"); }

QString RecordingHost::ChooseDatabaseToOpen() {
    events << QStringLiteral("ChooseDatabaseToOpen");
    return chosen;
}

klv::LoginEntry RecordingHost::ShowLoginWindow(const QString& caption) {
    events << QStringLiteral("LoginWindow:") + caption;
    if (onLoginWindow) onLoginWindow();
    return logins.isEmpty() ? klv::LoginEntry{} : logins.takeFirst();
}

}  // namespace klvtest
