/*
 * Prompts for a medium's volume name and label and leaves the answer in mediastate() for the
 * caller. Each showing clears the earlier answer, then passes the fields through
 * ShowMediaVolumeInfo, which works from drivePath, so that must be set beforehand. Every edit
 * rechecks whether OK is allowed, and only an accepted OK stores the two texts.
 */
#include "app/storage/media/ui/frmGetVolInfo.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/storage/media/MediaFields.h"
#include "app/storage/media/ui/MediaFieldsBinding.h"

namespace klv {

namespace {

constexpr int kTwipsPerPixel = 15;

// Integer division drops any remainder. The widths used here divide evenly: 5175 twips become 345
// pixels and 2415 become 161.
int px(int twips) { return twips / kTwipsPerPixel; }

const char* const kExplanation =
    "Please assign a volume name and label to the media.  Volume name and label are used to validate the "
    "correct media is available when accessing a file/document.  Both are required to uniquely identify each "
    "media, since in some cases the volume name may already be assigned, such as on a CD-ROM.  The label is "
    "used to uniquely identify each media and will aid you in locating the correct media, especially a "
    "removable media such as a CD-ROM, zip/jazz disks, flash memory sticks etc.";

}  // namespace

frmGetVolInfo::frmGetVolInfo(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmGetVolInfo"));
    setWindowTitle(QStringLiteral("Volume Name & Label"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // The form's arrangement and widths in twips; heights follow the font, so the explanation is
    // never cut off where the system font is larger than the one the form was drawn with.
    Label3 = Named(new QLabel(QLatin1String(kExplanation), this), "Label3");
    Label3->setWordWrap(true);
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label3->setFixedWidth(px(5175));
    Label1 = Named(new QLabel(QStringLiteral("Volume Name"), this), "Label1");
    txtVolName = Named(new QLineEdit(this), "txtVolName");
    txtVolName->setFixedWidth(px(2415));
    Label2 = Named(new QLabel(QStringLiteral("Volume Label"), this), "Label2");
    cmbVolLabels = Named(new QComboBox(this), "cmbVolLabels");
    cmbVolLabels->setEditable(true);
    // Text typed and confirmed with Enter stays in the edit field without becoming a list entry.
    cmbVolLabels->setInsertPolicy(QComboBox::NoInsert);
    cmbVolLabels->setFixedWidth(px(3975));
    cmdOK = Named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    cmdOK->setDefault(true);
    cmdOK->setFixedWidth(px(1815));

    auto* fields = new QGridLayout;
    // The gap between the end of the caption and the start of the field: 1440 - 120 - 1215 = 105
    // twips, or 7 pixels.
    fields->setHorizontalSpacing(px(1440 - 120 - 1215));
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(txtVolName, 0, 1, Qt::AlignLeft);
    fields->addWidget(Label2, 1, 0);
    fields->addWidget(cmbVolLabels, 1, 1, Qt::AlignLeft);
    fields->addWidget(cmdOK, 2, 1, Qt::AlignLeft);
    fields->setContentsMargins(0, px(1680 - 120 - 1455), 0, 0);

    auto* layout = new QVBoxLayout(this);
    // The right margin is what the form's width leaves over: 5745 - 240 - 5175 = 330 twips, or 22
    // pixels.
    layout->setContentsMargins(px(120), px(120), px(5745 - 240 - 5175), px(120));
    layout->addWidget(Label3, 0, Qt::AlignRight);
    layout->addLayout(fields);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(txtVolName, &QLineEdit::textChanged, this, &frmGetVolInfo::updateOk);
    // This signal covers both typing and picking an entry, so one connection is enough for the
    // combo.
    connect(cmbVolLabels, &QComboBox::editTextChanged, this, &frmGetVolInfo::updateOk);
    connect(cmdOK, &QPushButton::clicked, this, &frmGetVolInfo::ok);
}

void frmGetVolInfo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Activation runs once the window is up, so its notice appears over it.
    QTimer::singleShot(0, this, &frmGetVolInfo::activate);
}

void frmGetVolInfo::activate() {
    RunGuarded(QStringLiteral("frmGetVolInfo"), [this] {
        // Cleared before anything else, so closing the window without OK leaves both empty and no
        // answer from an earlier medium survives.
        mediastate().EnteredVolName.clear();
        mediastate().EnteredVolLabel.clear();
        // The fields make a round trip: the widgets' present values go in, the logic changes them,
        // and the result is shown again.
        MediaFields fields = ReadMediaFields(txtVolName, cmbVolLabels);
        ShowMediaVolumeInfo(drivePath, fields);
        ApplyMediaFields(fields, txtVolName, cmbVolLabels);
        // Called directly because setting a text equal to the present one sends no change signal,
        // which would leave the button's state unsettled.
        updateOk();
    });
}

void frmGetVolInfo::updateOk() {
    cmdOK->setEnabled(GetVolInfoOkAllowed(ReadMediaFields(txtVolName, cmbVolLabels)));
}

void frmGetVolInfo::ok() {
    // Checked again at the press, so storing the texts does not depend on the button's state being
    // current.
    if (!GetVolInfoOkAllowed(ReadMediaFields(txtVolName, cmbVolLabels))) return;
    // Both texts are stored before accept() ends the modal run, since the caller reads them right
    // after it.
    mediastate().EnteredVolName = txtVolName->text();
    mediastate().EnteredVolLabel = cmbVolLabels->currentText();
    accept();
}

}  // namespace klv
