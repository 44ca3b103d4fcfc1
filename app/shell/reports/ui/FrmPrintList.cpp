/*
 * Lets the user narrow a list report by period, by storage place or by medium, then prints or
 * previews it. The constructor builds the widgets of all three criteria hidden; each show event
 * reads ReportType, reveals the matching boxes, fills their lists and sets the starting template.
 * After that the report type buttons keep ReportTemplate current, and a press of Print or Preview
 * turns the criteria into object IDs and hands both to RunReport. ReportType has to be set before
 * every showing, because closing the dialog empties it.
 */
#include "app/shell/reports/ui/FrmPrintList.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "app/common/AppState.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/database/ObjectTypes.h"
#include "app/database/settings/LocaleObj.h"
#include "app/explorer/ui/FillStoredAtCombo.h"
#include "app/shell/reports/ReportSelections.h"
#include "app/shell/reports/ui/ReportDialogs.h"
#include "app/storage/media/MediaLists.h"
#include "platform/clock/Clock.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

// Volume names and labels are both gathered from these two tables; the two lists must use the same
// tables to fit together.
const QStringList kMediaTables{QStringLiteral("Object"), QStringLiteral("Migration")};

QGroupBox* frame(QWidget* parent, const char* name, const char* caption, const char* tip) {
    auto* f = Named(new QGroupBox(QString::fromLatin1(caption), parent), name);
    f->setToolTip(QString::fromLatin1(tip));
    return f;
}

// Replaces the entries and decides what is shown at first. Qt selects the first item by itself
// when items enter an empty combo box, so -1 has to be set to undo that: "A", "B" shows A, while
// "", "B" or no entries at all shows nothing and leaves currentText() empty.
void fillCombo(QComboBox* combo, const QStringList& entries) {
    combo->clear();
    combo->addItems(entries);
    // The first entry is shown when it is not empty.
    combo->setCurrentIndex(!entries.isEmpty() && !entries.first().isEmpty() ? 0 : -1);
}

}  // namespace

FrmPrintList::FrmPrintList(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FrmPrintList"));
    setWindowTitle(QStringLiteral("Print Todo/Reminders"));
    // CustomizeWindowHint drops the default title bar buttons, so just the title and the close
    // button named here are asked for.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    frmToDoRem =
        frame(this, "frmToDoRem", "ToDo and Remiders List", "Select dates for reminder and to-do reports.");
    Reminder = Named(new QCheckBox(QStringLiteral("Reminder"), frmToDoRem), "Reminder");
    ToDo = Named(new QCheckBox(QStringLiteral("ToDo"), frmToDoRem), "ToDo");
    Reminder->setChecked(true);
    ToDo->setChecked(true);
    // The formats of the date and time fields are read once, here; a locale changed later does not
    // reach a dialog already built.
    auto dateEdit = [&](const char* name) {
        auto* e = Named(new QDateEdit(frmToDoRem), name);
        e->setCalendarPopup(true);
        e->setDisplayFormat(ShortDateFormat());
        return e;
    };
    auto timeEdit = [&](const char* name) {
        auto* e = Named(new QTimeEdit(frmToDoRem), name);
        e->setDisplayFormat(LocaleObj().GetTimeFormat());
        return e;
    };
    StartDate = dateEdit("StartDate");
    StartTime = timeEdit("StartTime");
    EndDate = dateEdit("EndDate");
    EndTime = timeEdit("EndTime");
    auto* period = new QGridLayout(frmToDoRem);
    period->addWidget(Reminder, 0, 0);
    period->addWidget(ToDo, 0, 1);
    period->addWidget(Named(new QLabel(QStringLiteral("Between"), frmToDoRem), "lblBetween"), 1, 0);
    period->addWidget(StartDate, 1, 1);
    period->addWidget(StartTime, 1, 2);
    period->addWidget(Named(new QLabel(QStringLiteral("And"), frmToDoRem), "lblAnd"), 2, 0);
    period->addWidget(EndDate, 2, 1);
    period->addWidget(EndTime, 2, 2);

    frmByStoredAt = frame(this, "frmByStoredAt", "By Storage Location", "Select stored at for report.");
    // Radio buttons exclude each other within one parent, so this pair and the three in
    // frmReportType are chosen independently.
    OptPaperDocs = Named(new QRadioButton(QStringLiteral("Paper Documents"), frmByStoredAt), "OptPaperDocs");
    OptMiscItems = Named(new QRadioButton(QStringLiteral("Misc. Items"), frmByStoredAt), "OptMiscItems");
    OptPaperDocs->setChecked(true);
    cbPlacedAt = Named(new QComboBox(frmByStoredAt), "cbPlacedAt");
    cbPlacedAt->setMinimumContentsLength(24);
    auto* places = new QGridLayout(frmByStoredAt);
    places->addWidget(OptPaperDocs, 0, 0);
    places->addWidget(OptMiscItems, 0, 1);
    places->addWidget(cbPlacedAt, 1, 0, 1, 2);

    frmByVolNameAndLabel = frame(this, "frmByVolNameAndLabel", "By Volume Name and Label",
                                 "Select volume name and media label.");
    cbVolName = Named(new QComboBox(frmByVolNameAndLabel), "cbVolName");
    cbVolLabel = Named(new QComboBox(frmByVolNameAndLabel), "cbVolLabel");
    cbVolName->setMinimumContentsLength(20);
    cbVolLabel->setMinimumContentsLength(20);
    auto* media = new QGridLayout(frmByVolNameAndLabel);
    media->addWidget(Named(new QLabel(QStringLiteral("Volume Name"), frmByVolNameAndLabel), "lblVolName"), 0,
                     0);
    media->addWidget(cbVolName, 0, 1);
    media->addWidget(Named(new QLabel(QStringLiteral("Volume Label"), frmByVolNameAndLabel), "lblVolLabel"),
                     1, 0);
    media->addWidget(cbVolLabel, 1, 1);

    frmReportType = frame(this, "frmReportType", "Report Type", "Select report type.");
    OptBtnSummary = Named(new QRadioButton(QStringLiteral("Summary"), frmReportType), "OptBtnSummary");
    OptBtnDetails = Named(new QRadioButton(QStringLiteral("Details"), frmReportType), "OptBtnDetails");
    OptBtnObjDetails =
        Named(new QRadioButton(QStringLiteral("Object Details"), frmReportType), "OptBtnObjDetails");
    auto* kinds = new QHBoxLayout(frmReportType);
    for (QRadioButton* b : {OptBtnSummary, OptBtnDetails, OptBtnObjDetails}) kinds->addWidget(b);

    cmdPrint = CommandButton(this, "cmdPrint", "Print", kPrintTip);
    cmdPreview = CommandButton(this, "cmdPreview", "Preview", kPreviewTip);
    cmdCancel = CommandButton(this, "cmdCancel", "Cancel", kCancelTip);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {cmdPrint, cmdPreview, cmdCancel}) buttons->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    // The three criteria take the same place: only the one of the report type is shown.
    for (QGroupBox* f : {frmToDoRem, frmByStoredAt, frmByVolNameAndLabel, frmReportType}) {
        layout->addWidget(f);
        f->hide();
        f->setEnabled(false);
    }
    layout->addLayout(buttons);
    // Holds the dialog at the size its layout asks for, so it grows when Form_Activate shows
    // boxes.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    enablePrinting(false);

    // Wraps a handler in RunGuarded under the given source name. The returned lambda outlives the
    // constructor, so it holds fn by copy; source stays a bare pointer and must point to something
    // lasting, such as a literal.
    auto handle = [this](const char* source, auto&& fn) {
        return [this, source, fn] { RunGuarded(QLatin1String(source), fn); };
    };
    connect(cmdPrint, &QPushButton::clicked, this,
            handle("FrmPrintList.cmdPrint", [this] { PrintOrPreview(ReportDestination::Printer); }));
    connect(cmdPreview, &QPushButton::clicked, this,
            handle("FrmPrintList.cmdPreview", [this] { PrintOrPreview(ReportDestination::Preview); }));
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The activated signal comes from a choice by the user, not from setCurrentIndex, so filling
    // the volume names does not refresh the labels; Form_Activate has to call fillLabels itself.
    connect(cbVolName, &QComboBox::activated, this,
            handle("FrmPrintList.cbVolName", [this] { fillLabels(); }));
    // A press emits clicked from the pressed button alone, so the places are refilled once;
    // toggled would come from both buttons of the pair.
    for (QRadioButton* b : {OptPaperDocs, OptMiscItems})
        connect(b, &QRadioButton::clicked, this, handle("FrmPrintList.OptPlace", [this] {
                    fillPlaces();
                    UpdatePrintButtons();
                }));
    // Unlike activated, this signal also follows changes made by code, so a refill that empties
    // the list turns the buttons off.
    connect(cbPlacedAt, &QComboBox::currentTextChanged, this, [this] { UpdatePrintButtons(); });
    const std::pair<QRadioButton*, const char*> templates[] = {
        {OptBtnSummary, reporttemplate::Summary},
        {OptBtnDetails, reporttemplate::Details},
        {OptBtnObjDetails, reporttemplate::ObjectDetails}};
    // A change of type emits toggled from the button left as well as from the one chosen; only the
    // one switched on stores its template. The pointer is copied because the array ends with the
    // constructor, while the literal it points to remains.
    for (const auto& [b, name] : templates)
        connect(b, &QRadioButton::toggled, this, [this, name = name](bool on) {
            if (on) ReportTemplate = QString::fromLatin1(name);
        });
}

void FrmPrintList::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    RunGuarded(QStringLiteral("FrmPrintList.Form_Activate"), [this] { Form_Activate(); });
}

// Print and Preview start disabled and are enabled here only where there is something to select
// by. An unknown ReportType passes every branch and shows no box.
void FrmPrintList::Form_Activate() {
    auto show = [](QGroupBox* f) {
        f->show();
        f->setEnabled(true);
    };
    if (ReportType == QLatin1String("ToDoRem")) {
        const QDate today = Clock::now().date();
        StartDate->setDate(today);
        EndDate->setDate(today);
        // The period starts as the whole of today, 00:00:00 to 23:59:59; selection() joins each
        // date with its time.
        StartTime->setTime(QTime(0, 0, 0));
        EndTime->setTime(QTime(23, 59, 59));
        show(frmToDoRem);
        enablePrinting(true);
        setWindowTitle(QStringLiteral("Print Reminders/ToDo List"));
        ReportTemplate = QString::fromLatin1(reporttemplate::List);
    } else if (ReportType == QLatin1String("StoredAt")) {
        setWindowTitle(QStringLiteral("Print List By Stored At"));
        show(frmByStoredAt);
        show(frmReportType);
        OptBtnSummary->setChecked(true);
        // Set directly as well, since setChecked emits toggled only on a change: if Summary is
        // still checked from an earlier showing, the handler does not run and ReportTemplate could
        // still be list.rpt.
        ReportTemplate = QString::fromLatin1(reporttemplate::Summary);
        fillPlaces();
        if (!cbPlacedAt->currentText().isEmpty()) enablePrinting(true);
    } else if (ReportType == QLatin1String("VolNameLabel")) {
        setWindowTitle(QStringLiteral("Print List By Vol Name and Label"));
        show(frmByVolNameAndLabel);
        show(frmReportType);
        OptBtnSummary->setChecked(true);
        ReportTemplate = QString::fromLatin1(reporttemplate::Summary);
        // Rows without a volume name name no medium: such an entry would show a label that then
        // selects nothing.
        QStringList names = GetVolumeNames(dbstate().CurrentDbPath, kMediaTables);
        // QString() compares equal to every empty string, so null and empty names both go.
        names.removeAll(QString());
        fillCombo(cbVolName, names);
        fillLabels();
        // One of the two texts is enough: with no volume name left, fillLabels asks for the labels
        // of an empty name, and those can still be selected by.
        if (!cbVolName->currentText().isEmpty() || !cbVolLabel->currentText().isEmpty()) {
            fillLabels();
            enablePrinting(true);
        }
    }
}

// The item type is derived from OptPaperDocs just as in selection(); the two must agree, or the
// place shown would be searched for items of the other type.
void FrmPrintList::fillPlaces() {
    FillStoredAtCombo(cbPlacedAt,
                      OptPaperDocs->isChecked() ? QString::fromLatin1(memotype::PaperDocs)
                                                : QString::fromLatin1(memotype::MiscItems),
                      QString());
}

void FrmPrintList::fillLabels() {
    fillCombo(cbVolLabel, GetMediaLabels(dbstate().CurrentDbPath, cbVolName->currentText(), kMediaTables));
}

// Looks at the storage place alone, so it fits only the StoredAt type; the other types call
// enablePrinting directly.
void FrmPrintList::UpdatePrintButtons() { enablePrinting(!cbPlacedAt->currentText().isEmpty()); }

void FrmPrintList::enablePrinting(bool on) {
    cmdPrint->setEnabled(on);
    cmdPreview->setEnabled(on);
}

// Reads the widgets at the moment of the press. An unknown or emptied ReportType gives no IDs,
// which PrintOrPreview answers with its message.
QList<qint32> FrmPrintList::selection() const {
    if (ReportType == QLatin1String("ToDoRem"))
        return SelectToDoReminderItems(Reminder->isChecked(), ToDo->isChecked(),
                                       QDateTime(StartDate->date(), StartTime->time()),
                                       QDateTime(EndDate->date(), EndTime->time()));
    if (ReportType == QLatin1String("StoredAt"))
        return SelectStoredAtItems(cbPlacedAt->currentText(), OptPaperDocs->isChecked()
                                                                  ? QString::fromLatin1(memotype::PaperDocs)
                                                                  : QString::fromLatin1(memotype::MiscItems));
    if (ReportType == QLatin1String("VolNameLabel"))
        return SelectVolNameLabelItems(cbVolName->currentText(), cbVolLabel->currentText());
    return {};
}

void FrmPrintList::PrintOrPreview(ReportDestination destination) {
    const QList<qint32> ids = selection();
    // Stored before the check for an empty list, so an empty selection replaces the previous one
    // too.
    appstate().SelectedObjectIds = ids;
    if (ids.isEmpty()) {
        // Print says so as well as Preview: a press that does nothing silently looks broken.
        MsgBox(QStringLiteral("Nothing to print."), MsgButtons::OK, MsgIcon::None, QString(), this);
        return;
    }
    // Each press gets its own run, so a printer chosen for one press is not carried over to the
    // next.
    ReportRun run;
    RunReport(dbstate().CurrentDbPath, ReportTemplate, destination, ids, run, this);
}

// Cancel, Escape and the close button all arrive here through reject(). ReportType is emptied
// before the base call, so code reacting to finished() already finds it empty.
void FrmPrintList::done(int result) {
    ReportType.clear();
    QDialog::done(result);
    BringOwnerToFront(this);
}

}  // namespace klv
