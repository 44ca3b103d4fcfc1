// A main window stand-in for tests: answers the database layer's questions from a script and
// records them, with the news the current database announces, in the order they came.
#pragma once

#include <QList>
#include <QMetaObject>
#include <QStringList>
#include <functional>

#include "app/database/DbHost.h"

namespace klvtest {

// Events: "ChooseDatabaseToOpen", "ShowNewDialog", "LoginWindow:<caption>" for questions;
// "loginChanged:true|false", "currentChanged:<base name>", "contentsReplaced", "stateChanged",
// "lost" for news. Opening, closing and read-only news are left out: every open would add one.
class RecordingHost : public klv::DbHost {
public:
    RecordingHost();
    ~RecordingHost() override;
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    void ShowNewDialog() override;
    QString ChooseDatabaseToOpen() override;
    // The queued entries in order, then the answer of a closed window.
    klv::LoginEntry ShowLoginWindow(const QString& caption) override;

    QStringList events;
    // Every loginChanged, in order.
    QList<bool> loginNews;
    QString chosen;
    QList<klv::LoginEntry> logins;
    // Runs while the login window is up, to look at the state the user sees it in.
    std::function<void()> onLoginWindow;

private:
    QList<QMetaObject::Connection> connections_;
};

}  // namespace klvtest
