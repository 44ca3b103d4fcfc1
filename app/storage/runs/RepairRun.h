// The repair of a catalogue file as a run of the one loop (BatchRun): its one item is the
// engine's repair, made on a reading thread while the window answers.
#pragma once

// The repair tells how far it got; the window reads that at each turn of its wait. Stop (or the
// window closing) asks the repair to end at its next step, within a statement of the engine too;
// a repair that no longer moves is given up as any read is, its thread left to end it, so the
// window is never held. A repair ended either way leaves the file as it was. The file is claimed
// as a document read is (ClaimDocumentPath): a second repair of it waits behind the first, and one
// begun while a given-up repair still holds it is refused.

#include <QString>
#include <QtGlobal>
#include <exception>
#include <functional>
#include <optional>

#include "app/database/DatabaseMaintenance.h"
#include "app/storage/runs/BatchRun.h"

namespace klv {

class RepairRun : public BatchRun {
public:
    RepairRun(QString path, RepairOfFile repair);

    int count() const override { return 1; }

    // On the window's thread, at each turn of the wait: done of total, as the repair last told.
    std::function<void(qint64 done, qint64 total)> pagesDone;

    // Once the run is over: the repair's report; none when it was stopped (stoppedByUser()) or
    // failed (error()).
    const std::optional<dao::RepairReport>& report() const { return report_; }
    bool stoppedByUser() const { return stoppedByUser_; }
    std::exception_ptr error() const { return error_; }

protected:
    void addItem(int index) override;
    void settleBatch(int, int) override {}

private:
    QString path_;
    RepairOfFile repair_;
    std::optional<dao::RepairReport> report_;
    bool stoppedByUser_ = false;
    std::exception_ptr error_;
};

}  // namespace klv
