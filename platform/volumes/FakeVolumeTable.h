// A volume table for tests: folders of a temporary directory stand in for media and shares.
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <atomic>
#include <mutex>

#include "platform/volumes/Volumes.h"

namespace klv {

class FakeVolumeTable : public VolumeTable {
public:
    FakeVolumeTable();
    ~FakeVolumeTable() override;
    FakeVolumeTable(const FakeVolumeTable&) = delete;
    FakeVolumeTable& operator=(const FakeVolumeTable&) = delete;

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
    // For a test that puts no real file system under its volumes: the kernel's reports are no
    // longer followed, so a mount elsewhere on the machine (another test's) changes nothing here.
    void ignoreKernelMounts() { followKernel_ = false; }

    std::optional<QList<Volume>> read() override;
    bool isReady(const Volume& volume) override;
    QString hostName() override { return host_; }
    // Every mount, unmount and change of readiness is a change; so is a mount or unmount the
    // kernel reports at, under or above a volume's root, as a test may put a real file system under
    // a fake volume and take it away. A mount elsewhere (another test's on the machine) is none.
    quint64 generation() override;

private:
    QList<Volume> volumes_;
    QHash<QString, bool> ready_;
    bool readable_ = true;
    std::atomic<quint64> generation_ = 1;
    int mounts_ = -1;  // the kernel's mount table, polled for its reports
    // The volumes' roots and the kernel's mount table as last read, for the reports' judging on
    // whatever thread asks.
    std::mutex kernelLock_;
    QStringList roots_;
    QSet<QByteArray> kernelMounts_;
    std::atomic<bool> followKernel_ = true;
    QString host_ = QStringLiteral("testhost");
};

}  // namespace klv
