/*
 * Shows one repair under way and hands its outcome to the caller. The constructor binds the run to
 * the operation, the first show presses it to begin, and reaching Done closes the dialog. While
 * the repair waits, its pagesDone callback moves the bar. RepairInWindow then reads the outcome
 * from the run itself, not from what exec() returned.
 */
#include "app/storage/runs/ui/RepairWindow.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "app/storage/runs/RunDriving.h"

namespace klv {

namespace {

// The bar's steps: the repair's own totals may not fit a bar's range.
constexpr int kBarSteps = 1000;

}  // namespace

RepairWindow::RepairWindow(const QString& path, RepairOfFile repair, QWidget* parent)
    : LongOperationDialog(parent), repair_(std::make_unique<RepairRun>(path, std::move(repair))) {
    setObjectName(QStringLiteral("RepairWindow"));
    setWindowTitle(QStringLiteral("Repair Database"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    lblFile = new QLabel(QStringLiteral("Repairing ") + path, this);
    lblFile->setObjectName(QStringLiteral("lblFile"));
    lblFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, kBarSteps);
    ProgressBar->setValue(0);
    cmdStop = new QPushButton(QStringLiteral("&Stop"), this);
    cmdStop->setObjectName(QStringLiteral("cmdStop"));
    cmdStop->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdStop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblFile);
    layout->addWidget(ProgressBar);
    layout->addLayout(buttons);

    // Wide enough for the whole path, as far as the screen allows.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().width() * 9 / 10 : 1200;
    // With 1728 pixels of room, a label 600 wide gives a minimum of 640, and a short one gives
    // 420. One wider than 1688 is elided in the middle below, with the full path kept in its
    // tooltip.
    setMinimumWidth(std::min(room, std::max(420, lblFile->sizeHint().width() + 40)));
    if (lblFile->sizeHint().width() + 40 > room) {
        lblFile->setToolTip(path);
        lblFile->setText(lblFile->fontMetrics().elidedText(lblFile->text(), Qt::ElideMiddle, room - 40));
    }

    repair_->pagesDone = [this](qint64 done, qint64 total) {
        // The total is 0 until the repair first tells its progress, and dividing by it must be
        // avoided. 30 of 120 gives 30 * 1000 / 120 = 250 steps; the product is made in 64 bits and
        // only the quotient is narrowed to int.
        if (total > 0) ProgressBar->setValue(int(done * kBarSteps / total));
    };
    // With no begin given, the run made above starts at the first press, as its count is 1. The
    // overload with a bar would count that single item, so pagesDone moves the bar instead.
    DriveBatchRun(run_, RunDriving{[this]() -> BatchRun* { return repair_.get(); }});
    // Stop only while the repair runs: once asked, the repair is ending.
    bindStartButton(cmdStop, [](LongOperationState) { return QStringLiteral("&Stop"); });
    connect(&run_, &LongOperation::stateChanged, this, [this](LongOperationState state) {
        cmdStop->setEnabled(state == LongOperationState::Running);
        if (state == LongOperationState::Done) accept();
    });
    connect(cmdStop, &QPushButton::clicked, this, [this] {
        if (run_.state() == LongOperationState::Running) run_.press();
    });
}

RepairWindow::~RepairWindow() = default;

void RepairWindow::showEvent(QShowEvent* event) {
    LongOperationDialog::showEvent(event);
    if (event->spontaneous()) return;
    // The press waits for the event loop, so showing is finished before the repair starts. The
    // state is looked at again then, because a second show or a close may have come in between.
    QTimer::singleShot(0, this, [this] {
        if (run_.state() == LongOperationState::NotStarted && isVisible()) run_.press();
    });
}

std::optional<dao::RepairReport> RepairInWindow(const QString& path, const RepairOfFile& repair,
                                                QObject* owner) {
    RepairWindow window(path, repair, qobject_cast<QWidget*>(owner));
    window.exec();
    const RepairRun& run = window.repair();
    // An error goes to the caller before anything else is looked at. The run belongs to the
    // window, so the report is returned as a copy that outlives both.
    if (run.error()) std::rethrow_exception(run.error());
    if (run.stoppedByUser()) return std::nullopt;
    return run.report();
}

void InstallRepairWindow() { SetRepairRunner(RepairInWindow); }

}  // namespace klv
