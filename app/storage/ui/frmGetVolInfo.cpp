#include "app/storage/ui/frmGetVolInfo.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/database/HandlerGuard.h"
#include "app/storage/MediaFields.h"
#include "app/storage/ui/MediaFieldsBinding.h"

namespace klv {

namespace {

constexpr int kTwipsPerPixel = 15;

// Places a control at a position given in twips.
template <typename W>
W* place(W* w, const char* name, int left, int top, int width, int height) {
    w->setObjectName(QLatin1String(name));
    w->setGeometry(left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel,
                   height / kTwipsPerPixel);
    return w;
}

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
    setFixedSize(5745 / kTwipsPerPixel, 2910 / kTwipsPerPixel);

    Label3 = place(new QLabel(QLatin1String(kExplanation), this), "Label3", 240, 120, 5175, 1455);
    Label3->setWordWrap(true);
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1 = place(new QLabel(QStringLiteral("Volume Name"), this), "Label1", 120, 1680, 1215, 255);
    txtVolName = place(new QLineEdit(this), "txtVolName", 1440, 1680, 2415, 285);
    Label2 = place(new QLabel(QStringLiteral("Volume Label"), this), "Label2", 120, 2040, 1335, 255);
    cmbVolLabels = place(new QComboBox(this), "cmbVolLabels", 1440, 2040, 3975, 315);
    cmbVolLabels->setEditable(true);
    cmbVolLabels->setInsertPolicy(QComboBox::NoInsert);
    cmdOK = place(new QPushButton(QStringLiteral("OK"), this), "cmdOK", 1800, 2520, 1815, 255);
    cmdOK->setDefault(true);

    connect(txtVolName, &QLineEdit::textChanged, this, &frmGetVolInfo::updateOk);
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
        mediastate().EnteredVolName.clear();
        mediastate().EnteredVolLabel.clear();
        MediaFields fields = ReadMediaFields(txtVolName, cmbVolLabels);
        ShowMediaVolumeInfo(drivePath, fields);
        ApplyMediaFields(fields, txtVolName, cmbVolLabels);
        updateOk();
    });
}

void frmGetVolInfo::updateOk() {
    cmdOK->setEnabled(GetVolInfoOkAllowed(ReadMediaFields(txtVolName, cmbVolLabels)));
}

void frmGetVolInfo::ok() {
    if (!GetVolInfoOkAllowed(ReadMediaFields(txtVolName, cmbVolLabels))) return;
    mediastate().EnteredVolName = txtVolName->text();
    mediastate().EnteredVolLabel = cmbVolLabels->currentText();
    accept();
}

}  // namespace klv
