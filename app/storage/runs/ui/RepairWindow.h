// The "Repair Database" window: the repair of one catalogue file under way (RepairRun), with a
// bar that follows it and Stop.
#pragma once

// Modal over its owner; the repair begins when the window shows and the window goes when it
// ends. Stop, Escape or closing the window end the repair at its next step, and the window goes
// once it has ended: the file is then as it was.

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "app/common/ui/LongOperationDialog.h"
#include "app/storage/runs/RepairRun.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace klv {

class RepairWindow : public LongOperationDialog {
    Q_OBJECT
public:
    RepairWindow(const QString& path, RepairOfFile repair, QWidget* parent = nullptr);
    ~RepairWindow() override;

    const RepairRun& repair() const { return *repair_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* lblFile = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* cmdStop = nullptr;
    std::unique_ptr<RepairRun> repair_;
};

// A RepairRunner (DatabaseMaintenance.h): repair runs in the window; its report, nothing when the
// user stopped it; its error is thrown here.
std::optional<dao::RepairReport> RepairInWindow(const QString& path, const RepairOfFile& repair,
                                                QObject* owner);

// Every repair of the program runs in the window from now on (SetRepairRunner).
void InstallRepairWindow();

}  // namespace klv
