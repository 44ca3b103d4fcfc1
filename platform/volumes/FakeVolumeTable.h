// A volume table for tests: folders of a temporary directory stand in for media and shares.
#pragma once

#include <QHash>
#include <QList>

#include "platform/volumes/Volumes.h"

namespace klv {

class FakeVolumeTable : public VolumeTable {
public:
    // Mounts a folder as a volume; a volume already at that root is replaced. What the test sets
    // on the volume returned (its device, its UUID) is what the table lists.
    Volume& add(const QString& root, DriveType type, const QString& name = QString());
    // Mounts a folder as a network share ("smb" or "nfs", server, the share's path on it).
    Volume& addShare(const QString& root, const QString& scheme, const QString& server,
                     const QString& remotePath);
    void remove(const QString& root);  // unmounts
    void setReady(const QString& root, bool ready);
    void setReadable(bool readable) {
        readable_ = readable;
        ++generation_;
    }
    void setHostName(const QString& name) { host_ = name; }

    std::optional<QList<Volume>> read() override;
    bool isReady(const Volume& volume) override;
    QString hostName() override { return host_; }
    // Every mount, unmount and change of readiness is a change.
    quint64 generation() override { return generation_; }

private:
    QList<Volume> volumes_;
    QHash<QString, bool> ready_;
    bool readable_ = true;
    quint64 generation_ = 1;
    QString host_ = QStringLiteral("testhost");
};

}  // namespace klv
