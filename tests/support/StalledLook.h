// Looks at a disk that stopped answering, for the tests of the runs that must give them up: the
// volume table's answers about a medium and the attributes of a file, each held while the test
// keeps its gate shut (a few seconds at most, so a run that waits fails its test rather than
// hangs it). Installed over the tables a fixture already has, which still give the answers.
#pragma once

#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "app/storage/files/WatchedRead.h"
#include "platform/fso/Fso.h"
#include "platform/volumes/Volumes.h"

namespace klvtest {

// Shut until let go; shared with the calls, which a look given up makes after its test moved on.
class LookGate {
public:
    void shut() {
        const std::lock_guard<std::mutex> lock(state_->lock);
        state_->open = false;
    }
    void letGo() {
        {
            const std::lock_guard<std::mutex> lock(state_->lock);
            state_->open = true;
        }
        state_->changed.notify_all();
    }
    // How many calls wait at the gate now, and how many ever did.
    int holding() const {
        const std::lock_guard<std::mutex> lock(state_->lock);
        return state_->holding;
    }
    int held() const {
        const std::lock_guard<std::mutex> lock(state_->lock);
        return state_->held;
    }
    void pass() const {
        std::unique_lock<std::mutex> lock(state_->lock);
        if (state_->open) return;
        ++state_->held;
        ++state_->holding;
        state_->changed.wait_for(lock, std::chrono::seconds(5), [&] { return state_->open; });
        --state_->holding;
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        bool open = true;
        int holding = 0;
        int held = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The volume table in use, but whether the medium at root is ready (the look at its root) waits
// at the gate; with mountsToo so does the list of mounts, standing in for the first look at a
// medium's root, which no table answers. Installed for its lifetime.
class StalledVolumeTable : public klv::VolumeTable {
public:
    explicit StalledVolumeTable(QString root, bool mountsToo = false)
        : root_(std::move(root)), mountsToo_(mountsToo), real_(klv::volumes::table()), scoped_(*this) {}
    ~StalledVolumeTable() override { gate.letGo(); }

    std::optional<QList<klv::Volume>> read() override {
        if (mountsToo_) gate.pass();
        return real_.read();
    }
    bool isReady(const klv::Volume& volume) override {
        if (volume.root == root_) gate.pass();
        return real_.isReady(volume);
    }
    quint64 generation() override { return real_.generation(); }
    QString hostName() override { return real_.hostName(); }

    LookGate gate;

private:
    QString root_;
    bool mountsToo_;
    klv::VolumeTable& real_;
    klv::volumes::ScopedVolumeTable scoped_;
};

// The file attributes in use, but those of the file at path wait at the gate. Installed for its
// lifetime.
class StalledAttributes : public klv::FileAttributes {
public:
    explicit StalledAttributes(QString path)
        : path_(std::move(path)), real_(klv::fso::attributes()), scoped_(*this) {}
    ~StalledAttributes() override { gate.letGo(); }

    int get(const QString& path) override {
        if (path == path_) gate.pass();
        return real_.get(path);
    }
    bool set(const QString& path, int attributes) override { return real_.set(path, attributes); }
    void forget(const QString& path) override { real_.forget(path); }
    bool writable(const QString& path) override { return real_.writable(path); }

    LookGate gate;

private:
    QString path_;
    klv::FileAttributes& real_;
    klv::fso::ScopedAttributes scoped_;
};

// A look at a folder, run on a reading thread, that holds the folder's claim (DocumentPathClaim)
// while the gate is shut: another look there waits behind it, or finds it given up.
class HeldPathClaim : public klv::WatchedWork {
public:
    HeldPathClaim(QString folder, LookGate gate) : folder_(std::move(folder)), gate_(std::move(gate)) {}
    void run() override {
        try {
            const klv::DocumentPathClaim claim(folder_);
            gate_.pass();
        } catch (...) {
        }
    }

private:
    QString folder_;
    LookGate gate_;
};

}  // namespace klvtest
