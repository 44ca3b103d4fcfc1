#include "app/explorer/DocumentPresence.h"

#include <QMetaObject>
#include <QTimer>
#include <chrono>
#include <thread>

#include "app/storage/files/StoredFiles.h"
#include "app/storage/paths/StoredPaths.h"

namespace klv {

namespace {

// Answers kept at most; past this the oldest are not told apart from the rest and all go.
constexpr qsizetype kKeptAnswers = 20000;
// The answers that come within this are told together: the lists go through their rows once.
constexpr std::chrono::milliseconds kTellAfter{20};

const QChar kApart = QChar(0);

}  // namespace

DocumentPresence& DocumentPresence::instance() {
    static DocumentPresence* presence = new DocumentPresence;
    return *presence;
}

QString DocumentPresence::lookOf(const QString& dbPath, const QString& stored) {
    return dbPath + kApart + stored;
}

std::optional<bool> DocumentPresence::known(const QString& look) {
    const std::lock_guard hold(lock_);
    if (!underWay_.contains(look) && !asked_.contains(look)) {
        if (asked_.isEmpty())
            QMetaObject::invokeMethod(this, &DocumentPresence::sendLooks, Qt::QueuedConnection);
        asked_.insert(look);
    }
    const auto it = answers_.constFind(look);
    return it == answers_.constEnd() ? std::nullopt : std::optional<bool>(*it);
}

std::optional<bool> DocumentPresence::answer(const QString& look) {
    const std::lock_guard hold(lock_);
    const auto it = answers_.constFind(look);
    return it == answers_.constEnd() ? std::nullopt : std::optional<bool>(*it);
}

void DocumentPresence::forget() {
    const std::lock_guard hold(lock_);
    answers_.clear();
}

int DocumentPresence::underWay() {
    const std::lock_guard hold(lock_);
    return int(underWay_.size() + asked_.size());
}

void DocumentPresence::sendLooks() {
    QSet<QString> looks;
    {
        const std::lock_guard hold(lock_);
        looks = std::exchange(asked_, {});
        underWay_.unite(looks);
    }
    if (looks.isEmpty()) return;
    // One thread for the turn's looks, never joined: a look on a share that stopped answering
    // holds it, and the looks of its turn behind it, until the share answers.
    std::thread([this, looks] {
        for (const QString& look : looks) {
            const qsizetype apart = look.indexOf(kApart);
            bool present = false;
            try {
                present = !FindStoredFile(ResolvePath(look.left(apart), look.mid(apart + 1))).isEmpty();
            } catch (...) {
                // A medium that cannot be looked at holds no document.
            }
            QMetaObject::invokeMethod(
                this, [this, look, present] { take(look, present); }, Qt::QueuedConnection);
        }
    }).detach();
}

void DocumentPresence::take(const QString& look, bool present) {
    {
        const std::lock_guard hold(lock_);
        const auto it = answers_.constFind(look);
        if (it == answers_.constEnd() || *it != present) {
            if (answers_.size() >= kKeptAnswers) answers_.clear();
            answers_.insert(look, present);
            changed_ << look;
        }
        if (!telling_) QTimer::singleShot(kTellAfter, this, &DocumentPresence::tell);
        telling_ = true;
        answered_ << look;
    }
}

void DocumentPresence::tell() {
    QStringList changed;
    {
        const std::lock_guard hold(lock_);
        changed = std::exchange(changed_, {});
        for (const QString& look : std::exchange(answered_, {})) underWay_.remove(look);
        telling_ = false;
    }
    if (!changed.isEmpty()) emit answered(changed);
}

}  // namespace klv
