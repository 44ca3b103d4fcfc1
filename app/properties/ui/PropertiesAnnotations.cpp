// The Properties dialog's Annotation page: choosing an annotation in the list, starting a new
// one, saving and deleting, and which of its buttons are offered.
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include "app/common/HandlerGuard.h"
#include "app/common/ui/PagedDialog.h"
#include "app/database/settings/LocaleObj.h"
#include "app/properties/Annotations.h"
#include "app/properties/ui/Properties.h"
#include "platform/clock/Clock.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

constexpr int kAnnoIdColumn = 1;

// The AnnoID a row keeps in its hidden column; 0 when it holds no number.
qint32 rowAnnoId(const QTreeWidgetItem* row) {
    bool ok = false;
    const qint32 id = row ? row->text(kAnnoIdColumn).toInt(&ok) : 0;
    return ok && id > 0 ? id : 0;
}

}  // namespace

void Properties::wireAnnotation() {
    const auto guard = [this](const char* source, auto handler) {
        return [this, source, handler] { RunGuarded(QLatin1String(source), [&] { handler(); }); };
    };
    connect(txtAnnotation, &QTextEdit::textChanged, this, guard("txtAnnotation_Change", [this] {
                if (loading_) return;
                annotationPending_ = !readOnly_ && !txtAnnotation->toPlainText().isEmpty();
                refreshAnnotationButtons();
            }));
    // After the view has finished its click: the question about a pending edit may come up.
    connect(AnnotationList, &QTreeWidget::itemSelectionChanged, this, [this] {
        QTimer::singleShot(0, this, [this] {
            RunGuarded(QStringLiteral("AnnotationList_Click"), [&] { AnnotationList_Click(); });
        });
    });
    connect(AnnotationNew, &QPushButton::clicked, this,
            guard("AnnotationNew_Click", [this] { AnnotationNew_Click(); }));
    connect(AnnotationUpdate, &QPushButton::clicked, this,
            guard("AnnotationUpdate_Click", [this] { AnnotationUpdate_Click(); }));
    connect(AnnotationDelete, &QPushButton::clicked, this,
            guard("AnnotationDelete_Click", [this] { AnnotationDelete_Click(); }));
}

void Properties::refreshAnnotationButtons() {
    // The page is one item's: several items selected leave it alone.
    const bool one = !pending_.multiple() && CurrentObjectID != 0;
    const bool write = one && !readOnly_;
    AnnotationNew->setEnabled(write);
    AnnotationUpdate->setEnabled(write && annotationPending_);
    AnnotationDelete->setEnabled(write && selectedAnnotationRow() != nullptr);
}

QTreeWidgetItem* Properties::selectedAnnotationRow() const {
    const QList<QTreeWidgetItem*> rows = AnnotationList->selectedItems();
    return rows.isEmpty() ? nullptr : rows.first();
}

QTreeWidgetItem* Properties::annotationRow(qint32 annoId) const {
    if (annoId == 0) return nullptr;
    for (int i = 0; i < AnnotationList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = AnnotationList->topLevelItem(i);
        if (rowAnnoId(row) == annoId) return row;
    }
    return nullptr;
}

void Properties::selectAnnotationRow(QTreeWidgetItem* row) {
    if (!row) {
        AnnotationList->clearSelection();
        return;
    }
    AnnotationList->setCurrentItem(row);
    row->setSelected(true);
}

void Properties::showAnnotationById(qint32 annoId) {
    // A freshly shown annotation counts as unchanged.
    loading_ = true;
    ShowAnnotation(LoadAnnotation(annoId));
    loading_ = false;
    annotationPending_ = false;
    refreshAnnotationButtons();
}

void Properties::AnnotationList_Click() {
    QTreeWidgetItem* clicked = selectedAnnotationRow();
    const qint32 target = rowAnnoId(clicked);
    if (!clicked) {
        // A click beside the rows leaves the annotation shown as the chosen one.
        selectAnnotationRow(annotationRow(annoEditingId_));
        refreshAnnotationButtons();
        return;
    }
    if (annotationShown_ && target == annoEditingId_) {
        refreshAnnotationButtons();
        return;
    }
    // The pending text is the annotation's shown until now, never the clicked one's.
    if (!SaveAnnotation(true)) {
        selectAnnotationRow(annotationRow(annoEditingId_));
        return;
    }
    // Saving a new annotation selects its new row: the clicked one is chosen again.
    selectAnnotationRow(annotationRow(target));
    showAnnotationById(target);
}

void Properties::AnnotationNew_Click() {
    if (!SaveAnnotation(true)) return;
    selectAnnotationRow(nullptr);
    loading_ = true;
    ShowAnnotation(std::nullopt);
    // Dated now; the first save adds it for the item shown.
    const QDateTime now = Clock::now();
    annoCreated_ = now;
    annotationShown_ = true;
    AnnoCreation->setText(FormatGeneralDate(now));
    AnnoModification->setText(FormatGeneralDate(now));
    loading_ = false;
    annotationPending_ = false;
    applyFieldStates();
    if (pages_->shownPage() == Annotation) txtAnnotation->setFocus();
}

void Properties::AnnotationUpdate_Click() {
    SaveAnnotation(false);
    refreshAnnotationButtons();
}

void Properties::AnnotationDelete_Click() {
    QTreeWidgetItem* row = selectedAnnotationRow();
    const qint32 annoId = rowAnnoId(row);
    if (annoId == 0 || readOnly_) return;
    if (MsgBox(QStringLiteral("Do you wish to delete the annotation?"), MsgButtons::OKCancel,
               MsgIcon::Question, QString(), this) != MsgResult::OK)
        return;
    const int position = AnnotationList->indexOfTopLevelItem(row);
    switch (DeleteAnnotation(annoId)) {
        case DeleteOutcome::NothingDone:
        case DeleteOutcome::Failed:
            return;
        case DeleteOutcome::Deleted:
        case DeleteOutcome::Gone:
            break;
    }
    // An unsaved edit of it goes with it (the next one shown is unchanged).
    delete row;
    // The row before the deleted one takes its place; the first when the first went.
    QTreeWidgetItem* next = AnnotationList->topLevelItem(qMax(0, position - 1));
    selectAnnotationRow(next);
    showAnnotationById(rowAnnoId(next));
}

}  // namespace klv
