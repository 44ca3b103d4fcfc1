// The synchronization wizard's page of root directories: what it means, and a frame for each
// side (the target's above the source's).
#pragma once

#include <QGroupBox>

namespace klv {

class SyncSidePanel;

class SyncRootsPage : public QGroupBox {
    Q_OBJECT
public:
    explicit SyncRootsPage(QWidget* parent);
    SyncSidePanel& target() const { return *target_; }
    SyncSidePanel& source() const { return *source_; }

private:
    SyncSidePanel* target_;
    SyncSidePanel* source_;
};

}  // namespace klv
