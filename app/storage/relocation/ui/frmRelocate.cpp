#include "app/storage/relocation/ui/frmRelocate.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/common/AppState.h"
#include "app/common/BusyPointer.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/media/MediaFields.h"
#include "app/storage/media/ui/MediaFieldsBinding.h"
#include "app/storage/runs/ui/DriveBatchRun.h"

namespace klv {

namespace {

const QString kSource = QStringLiteral("frmRelocate");

}  // namespace

frmRelocate::frmRelocate(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(kSource);
    setWindowTitle(QStringLiteral("Relocate electronic files"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    ObjList = Named(new QTreeWidget(this), "ObjList");
    ObjList->setColumnCount(3);
    ObjList->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Current directory"),
                              QStringLiteral("Destination directory")});
    ObjList->setRootIsDecorated(false);
    ObjList->setUniformRowHeights(true);
    ObjList->setSelectionMode(QAbstractItemView::SingleSelection);
    ObjList->setMinimumSize(520, 180);
    // The third column holds each row's result; hidden until the run tells one, the first two
    // share the width.
    ObjList->setColumnHidden(2, true);

    chkReplaceAll = Named(new QCheckBox(QStringLiteral("Overwrite destination file"), this), "chkReplaceAll");
    chkReplaceAll->setChecked(true);
    txtVolName = Named(new QLineEdit(this), "txtVolName");
    cmbVolLabels = Named(new QComboBox(this), "cmbVolLabels");
    cmbVolLabels->setEditable(true);
    cmbVolLabels->setInsertPolicy(QComboBox::NoInsert);
    txtSrcDir = Named(new QLineEdit(this), "txtSrcDir");
    txtDestDir = Named(new QLineEdit(this), "txtDestDir");
    ProgressBar = Named(new QProgressBar(this), "ProgressBar");
    ProgressBar->setTextVisible(false);
    // Its place is kept while hidden: the window's height is fixed.
    QSizePolicy keep = ProgressBar->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    ProgressBar->setSizePolicy(keep);
    // What the run did, once it is done: plain text, as it names documents.
    lblResult = Named(new QLabel(this), "lblResult");
    lblResult->setTextFormat(Qt::PlainText);
    lblResult->setWordWrap(true);
    // Its lines are kept: the window's height is fixed.
    lblResult->setMinimumHeight(2 * lblResult->fontMetrics().lineSpacing());
    cmdRemove = Named(new QPushButton(QStringLiteral("Remove"), this), "cmdRemove");
    cmdOK = Named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    cmdOK->setDefault(true);

    auto* media = new QGridLayout;
    media->addWidget(new QLabel(QStringLiteral("Volume Name"), this), 0, 0);
    media->addWidget(txtVolName, 0, 1);
    media->addWidget(new QLabel(QStringLiteral("Volume Label"), this), 0, 2);
    media->addWidget(cmbVolLabels, 0, 3);
    media->addWidget(new QLabel(QStringLiteral("Current Directory"), this), 1, 0);
    media->addWidget(txtSrcDir, 1, 1, 1, 3);
    media->addWidget(new QLabel(QStringLiteral("Destination Directory"), this), 2, 0);
    media->addWidget(txtDestDir, 2, 1, 1, 3);
    media->setColumnStretch(1, 1);
    media->setColumnStretch(3, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkReplaceAll);
    buttons->addStretch();
    buttons->addWidget(cmdRemove);
    buttons->addWidget(cmdOK);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ObjList, 1);
    layout->addLayout(media);
    layout->addWidget(ProgressBar);
    layout->addWidget(lblResult);
    layout->addLayout(buttons);
    // The window changes only in width.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    setFixedHeight(sizeHint().height());
    resize(640, height());

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    connect(ObjList, &QTreeWidget::itemSelectionChanged, this,
            [this] { RunGuarded(kSource + QStringLiteral(".ObjList_Click"), [this] { showPair(); }); });
    connect(cmdRemove, &QPushButton::clicked, this,
            [this] { RunGuarded(kSource + QStringLiteral(".cmdRemove_Click"), [this] { remove(); }); });
    connect(cmdOK, &QPushButton::clicked, this,
            [this] { RunGuarded(kSource + QStringLiteral(".cmdOK_Click"), [this] { press(); }); });
    connect(txtVolName, &QLineEdit::textChanged, this, &frmRelocate::updateOkButton);
    // Each batch shows the row it starts with.
    DriveBatchRun(run_,
                  {[this] { return rows_.get(); }, [this] { return begin(); },
                   [this](int position) { showRow(position); }},
                  ProgressBar);
    connect(&run_, &LongOperation::stateChanged, this, [this](LongOperationState state) {
        cmdOK->setText(RelocateButtonText(state));
        if (state == LongOperationState::Done) RunGuarded(kSource, [this] { showSummary(); });
    });
    connect(&run_, &LongOperation::closeRequested, this, &QWidget::close);
    connect(cmbVolLabels, &QComboBox::editTextChanged, this, &frmRelocate::updateOkButton);
}

frmRelocate::~frmRelocate() = default;

void frmRelocate::Open(int relative, const QString& destination, QWidget* owner) {
    const bool underWay = state() == LongOperationState::Running || state() == LongOperationState::Paused;
    if (owner && !isVisible()) {
        // Not at the desktop's whim (a screen edge): over the window it was asked from.
        adjustSize();
        QRect placed(QPoint(), size());
        placed.moveCenter(owner->window()->frameGeometry().center());
        if (const QScreen* screen = owner->window()->screen()) {
            const QRect area = screen->availableGeometry();
            placed.moveLeft(
                qBound(area.left(), placed.left(), qMax(area.left(), area.right() - placed.width())));
            placed.moveTop(
                qBound(area.top(), placed.top(), qMax(area.top(), area.bottom() - placed.height())));
        }
        move(placed.topLeft());
    }
    if (!(underWay && isVisible())) {
        Relative = relative;
        destPath = destination;
        show();
        RunGuarded(kSource, [this] { rebuild(); });
    }
    show();
    raise();
    activateWindow();
}

void frmRelocate::rebuild() {
    setWindowTitle(QStringLiteral("Relocate electronic files") +
                   (Relative == 1 ? QStringLiteral(" to: ") : QStringLiteral(" relative to: ")) + destPath);
    rows_.reset();
    results_.clear();
    ObjList->clear();
    ObjList->setColumnHidden(2, true);
    ObjList->header()->setSectionResizeMode(2, QHeaderView::Interactive);
    ObjList->header()->setStretchLastSection(true);
    lblResult->clear();
    run_.reset();
    // Nothing to press until the rows and their destination's medium are known.
    cmdOK->setEnabled(false);
    cmdRemove->setEnabled(false);
    if (!OpenCurrentDatabase()) return;
    ProgressBar->hide();
    ProgressBar->setValue(0);
    txtSrcDir->setEnabled(false);
    txtDestDir->setEnabled(false);
    txtSrcDir->clear();
    txtDestDir->clear();
    ObjList->setHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Description"), QStringLiteral("Result")});
    const int width = ObjList->viewport()->width();
    ObjList->setColumnWidth(0, width / 3);
    ObjList->setColumnWidth(1, width * 2 / 3);

    // The destination's medium is the one chosen: the run writes on no other. It is looked at off
    // the window's thread; while it does not answer the rows are listed but nothing begins, and
    // no row's document is looked for until the user clicks one.
    const std::optional<NotedMedium> medium = UnlessNotAnswering(
        [&] { return ThroughDoor(destPath, [destPath = destPath] { return NoteMedium(destPath); }); });
    destinationReached_ = medium.has_value();
    rows_ = std::make_unique<RelocationRun>(CollectRelocationRows(appstate().SelectedObjectIds), destPath,
                                            Relative == 1, RunMedia(medium.value_or(NotedMedium())));
    rows_->itemEnded = [this](int index, const RowReport& report) { showResult(index, report); };
    for (const RelocationRow& row : rows_->rows()) {
        auto* item = new QTreeWidgetItem(ObjList, {row.name, row.description});
        item->setData(0, Qt::UserRole, QStringLiteral("O:%1").arg(row.objectId));
    }

    if (destinationReached_) {
        MediaFields fields = ReadMediaFields(txtVolName, cmbVolLabels);
        if (ShowMediaVolumeInfo(destPath, fields)) ApplyMediaFields(fields, txtVolName, cmbVolLabels);
    } else {
        // Not the identity of a medium shown before.
        ApplyMediaFields(MediaFields(), txtVolName, cmbVolLabels);
    }
    updateOkButton();

    const bool any = ObjList->topLevelItemCount() > 0;
    cmdRemove->setEnabled(any);
    if (any && destinationReached_) ObjList->setCurrentItem(ObjList->topLevelItem(0));
}

void frmRelocate::showPair() {
    const int index = ObjList->indexOfTopLevelItem(ObjList->currentItem());
    if (!rows_ || index < 0 || index >= rows_->rows().size()) return;
    // Not the pair of the row before while this one's is looked for, or when it is not found.
    txtSrcDir->clear();
    txtDestDir->clear();
    const RelocationPair pair = GetRelocationPair(rows_->rows().at(index).objectId, destPath, Relative == 1);
    if (!pair.valid()) return;
    txtSrcDir->setText(pair.source);
    // A document moved, or in place already, is where it was to go.
    const RowOutcome outcome = results_.value(index).outcome;
    const bool there =
        results_.contains(index) && (outcome == RowOutcome::Moved || outcome == RowOutcome::AlreadyThere);
    txtDestDir->setText(there ? pair.source : pair.destination);
}

void frmRelocate::remove() {
    const int index = ObjList->indexOfTopLevelItem(ObjList->currentItem());
    if (index < 0 || !rows_ || state() != LongOperationState::NotStarted) return;
    delete ObjList->takeTopLevelItem(index);
    rows_->removeRow(index);
    const int count = ObjList->topLevelItemCount();
    if (count == 0) {
        cmdRemove->setEnabled(false);
        cmdOK->setEnabled(false);
        return;
    }
    ObjList->setCurrentItem(ObjList->topLevelItem(std::min(index, count - 1)));
    showPair();
}

void frmRelocate::updateOkButton() {
    // Once the run has started the button drives it, whatever the fields say.
    if (state() != LongOperationState::NotStarted) return;
    // A medium whose identity is known (its fields locked) needs nothing typed.
    const bool identified =
        !cmbVolLabels->isEnabled() || GetVolInfoOkAllowed(ReadMediaFields(txtVolName, cmbVolLabels));
    cmdOK->setEnabled(destinationReached_ && identified && ObjList->topLevelItemCount() > 0);
}

LongOperation::Begin frmRelocate::begin() {
    if (!rows_) return LongOperation::Begin::Stay;
    WriteDestinationLabel(rows_->media(), destPath, txtVolName->text(), cmbVolLabels->currentText());
    if (!OpenCurrentDatabase()) return LongOperation::Begin::Stay;
    if (rows_->count() == 0) return LongOperation::Begin::Empty;
    cmdRemove->setEnabled(false);
    chkReplaceAll->setEnabled(false);
    rows_->replaceExisting = chkReplaceAll->isChecked();
    return LongOperation::Begin::Start;
}

void frmRelocate::press() {
    if (rows_) run_.press();
}

void frmRelocate::showRow(int position) {
    if (QTreeWidgetItem* item = ObjList->topLevelItem(position)) {
        ObjList->setCurrentItem(item);
        ObjList->scrollToItem(item);
    }
}

void frmRelocate::showResult(int index, const RowReport& report) {
    QTreeWidgetItem* item = ObjList->topLevelItem(index);
    if (!item) return;
    results_.insert(index, report);
    if (ObjList->isColumnHidden(2)) {
        ObjList->setColumnHidden(2, false);
        // The names and descriptions take what they need, up to a quarter and a third: a reason
        // shows from its start, not past empty descriptions.
        const int width = ObjList->viewport()->width();
        ObjList->resizeColumnToContents(0);
        ObjList->resizeColumnToContents(1);
        ObjList->setColumnWidth(0, std::min(ObjList->columnWidth(0), width / 4));
        ObjList->setColumnWidth(1, std::min(ObjList->columnWidth(1), width / 3));
        // A long reason is scrolled to, never cut.
        ObjList->header()->setStretchLastSection(false);
        ObjList->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    }
    const QString text = RowResultText(report);
    item->setText(2, text);
    item->setToolTip(2, report.outcome == RowOutcome::Moved ? report.destination : text);
}

void frmRelocate::showSummary() {
    if (!rows_) return;
    // The rows the run did not come to, once it stopped.
    const int rows = ObjList->topLevelItemCount();
    if (!rows_->stopped().isEmpty()) {
        for (int i = 0; i < rows; ++i)
            if (!results_.contains(i))
                showResult(i, {RowOutcome::Failed, QString(), QString(),
                               QStringLiteral("the run stopped before it")});
    }
    lblResult->setText(RelocationSummary(results_.values(), rows));
    // The selected row's fields show where its document is now.
    showPair();
}

void frmRelocate::closeEvent(QCloseEvent* event) {
    // A group under way finishes first and nothing runs after it; a paused run ends now. Either
    // way the next relocate command starts afresh.
    if (run_.close()) rows_.reset();
    QWidget::closeEvent(event);
}

}  // namespace klv
