/*
 * Lets the user pick a document type, a prototype of that type and a path for the new document,
 * and leaves the choice in public fields for the caller. Showing the dialog runs openDialog, which
 * fills the types; selecting the first one loads its prototypes and chooses the first of them.
 * SelectTemplate then finds out whether the prototype's file exists, and chooseNewPath asks for
 * the target. Both end in UpdateOkButton, which weighs prototypeFound_, PrototypeExtension and the
 * path together. Closing through done makes the next showing fill the dialog again.
 */
#include "app/registration/ui/frmNewDocument.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/frmdlgconnectDB.h"
#include "app/registration/Prototypes.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/opening/OpenObject.h"
#include "app/storage/paths/Network.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

const QString kErrorOpening = QStringLiteral("Error opening database");

// The part after the last dot, without the dot: "a.tar.gz" gives "gz", and a name without a dot
// gives an empty string.
QString extensionOf(const QString& path) { return QFileInfo(path).suffix(); }

}  // namespace

frmNewDocument::frmNewDocument(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmNewDocument"));
    setWindowTitle(QStringLiteral("Register - New document"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    lblDocumentType = Named(new QLabel(QStringLiteral("Select new document type"), this), "lblDocumentType");
    cmbNewDocType =
        Named(new QComboBox(this), "cmbNewDocType", QStringLiteral("Select the new document type."));
    cmbNewDocType->setEditable(true);
    // The box accepts typed text, but Enter must not add that text to the list of registered
    // types.
    cmbNewDocType->setInsertPolicy(QComboBox::NoInsert);
    lstTemplates = Named(new QTreeWidget(this), "lstTemplates",
                         QStringLiteral("Select a prototype for the new document."));
    lstTemplates->setRootIsDecorated(false);
    lstTemplates->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Description")});
    lstTemplates->header()->setSectionResizeMode(QHeaderView::Stretch);
    chkDefKeywordsDescription = Named(
        new QCheckBox(QStringLiteral("Apply prototype keywords and description to new document."), this),
        "chkDefKeywordsDescription");
    lblDocumentDir = Named(new QLabel(QStringLiteral("New document name."), this), "lblDocumentDir");
    txtDocDir = Named(new QLineEdit(this), "txtDocDir", QStringLiteral("Full path name of the new documen."));
    txtDocDir->setReadOnly(true);
    txtDocDir->setEnabled(false);
    cmdSelDocDir = Named(new QPushButton(QStringLiteral("New document as"), this), "cmdSelDocDir",
                         QStringLiteral("Press to select directory and name of new document."));
    // The row neither accepts nor rejects by itself, because the handlers below must set or clear
    // the result paths before the dialog closes.
    const OkCancelRow buttons = MakeOkCancelRow(
        this, {.okDefault = false, .okAccepts = false, .cancelRejects = false, .autoDefault = true});
    cmdOK = buttons.ok;
    cmdCancel = buttons.cancel;
    cmdOK->setEnabled(false);

    layout->addWidget(lblDocumentType);
    layout->addWidget(cmbNewDocType);
    layout->addWidget(lstTemplates, 1);
    layout->addWidget(chkDefKeywordsDescription);
    layout->addWidget(lblDocumentDir);
    auto* path = new QHBoxLayout;
    path->addWidget(txtDocDir, 1);
    path->addWidget(cmdSelDocDir);
    layout->addLayout(path);
    layout->addLayout(buttons.layout);

    connect(cmbNewDocType, &QComboBox::currentTextChanged, this,
            [this] { RunGuarded(QStringLiteral("cmbNewDocType_Change"), [&] { LoadTemplatesForType(); }); });
    // The tree counts rows from 0 and SelectTemplate from 1: the third prototype has index 2 and
    // is passed as 3.
    connect(lstTemplates, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        RunGuarded(QStringLiteral("lstTemplates_ItemClick"),
                   [&] { SelectTemplate(lstTemplates->indexOfTopLevelItem(item) + 1); });
    });
    connect(chkDefKeywordsDescription, &QCheckBox::toggled, this,
            [this](bool on) { SetDefaultKeywordsAndDescription = on; });
    connect(cmdSelDocDir, &QPushButton::clicked, this,
            [this] { RunGuarded(QStringLiteral("cmdSelDocDir_Click"), [&] { chooseNewPath(); }); });
    // The one place that fills NewFilePath. Since openDialog empties it first, a path found there
    // after closing means OK was pressed.
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        NewFilePath = txtDocDir->text();
        accept();
    });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        NewFilePath.clear();
        prototypeFilePath.clear();
        reject();
    });
    resize(520, 360);
    // The height stays; the width may only grow.
    setMinimumWidth(520);
    setFixedHeight(360);
}

void frmNewDocument::done(int result) {
    // The next opening fills the dialog afresh.
    loaded_ = false;
    QDialog::done(result);
}

// A window can receive further show events during one opening, for instance when restored from
// minimized; loaded_ keeps those from resetting the user's choice.
void frmNewDocument::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (loaded_) return;
    loaded_ = true;
    // Stays false unless openDialog returns true, so an opening that fails part way closes the
    // dialog as well.
    bool keep = false;
    RunGuarded(QStringLiteral("frmNewDocument.Form_Activate"), [&] { keep = openDialog(); });
    // Rejecting waits for the event loop, so the dialog is not closed from inside its own show
    // event.
    if (!keep) QTimer::singleShot(0, this, &QDialog::reject);
}

// Empties the results of an earlier opening before anything can fail, so the caller finds no old
// paths if the dialog closes at once.
bool frmNewDocument::openDialog() {
    NewFilePath.clear();
    prototypeFilePath.clear();
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) {
        MsgBox(kErrorOpening, MsgButtons::OK, MsgIcon::None, QString(), this);
        return false;
    }
    QStringList types = PrototypeTypes(db);
    if (types.isEmpty()) {
        MsgBox(QStringLiteral(
                   "There are no registered document templates.  You must first\r\nregister documents "
                   "to be used as templates for new documents."),
               MsgButtons::OK, MsgIcon::Information, QStringLiteral("No document templates."), this);
        return false;
    }
    types.sort(Qt::CaseInsensitive);
    {
        const QSignalBlocker quiet(cmbNewDocType);
        cmbNewDocType->clear();
        cmbNewDocType->addItems(types);
        // With no current entry and an empty text, setting index 0 below is a real change of text.
        // It emits currentTextChanged, which loads the prototypes; the blocker keeps the refilling
        // itself from doing so.
        cmbNewDocType->setCurrentIndex(-1);
    }
    cmdOK->setEnabled(false);
    cmbNewDocType->setCurrentIndex(0);
    // Read here because toggled reports changes only; a box left as it was would otherwise not
    // reach the field.
    SetDefaultKeywordsAndDescription = chkDefKeywordsDescription->isChecked();
    return true;
}

// Runs on each change of the combo text, so also while a type is being typed. A text that matches
// no prototypes leaves the list and the choice as they are.
void frmNewDocument::LoadTemplatesForType() {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) {
        MsgBox(kErrorOpening, MsgButtons::OK, MsgIcon::None, QString(), this);
        return;
    }
    const QList<Prototype> prototypes = PrototypesOfType(db, cmbNewDocType->currentText());
    if (prototypes.isEmpty()) return;
    lstTemplates->clear();
    for (const Prototype& p : prototypes) {
        auto* row = new QTreeWidgetItem({p.name, p.description});
        // The row carries its masterID behind a two-character prefix: 42 becomes "O:42", and
        // SelectTemplate drops the first two characters to get 42 back.
        row->setData(0, Qt::UserRole, QStringLiteral("O:") + QString::number(p.masterId));
        lstTemplates->addTopLevelItem(row);
    }
    SelectTemplate(1);
}

// Selects the row, reads its record and settles whether its file can be used, offering a restore
// if the file is missing. A row number outside the list changes nothing but the OK state.
void frmNewDocument::SelectTemplate(int row) {
    // The destructor runs on every way out, early returns and exceptions included, so OK is
    // brought up to date without a call at each return.
    struct Finally {
        frmNewDocument* d;
        ~Finally() { d->UpdateOkButton(); }
    } finally{this};
    QTreeWidgetItem* item = lstTemplates->topLevelItem(row - 1);
    if (!item) return;
    lstTemplates->setCurrentItem(item);
    item->setSelected(true);
    // Cleared before the lookup, so that leaving early at a later step keeps OK disabled. It
    // becomes true again once the file has been found.
    prototypeFound_ = false;
    try {
        const dao::DatabasePtr db = OpenCurrentDatabase();
        if (!db) return;
        objID = item->data(0, Qt::UserRole).toString().mid(2).toInt();
        const std::optional<PrototypeFields> prototype = ReadPrototypeFields(db, objID);
        if (!prototype) return;
        // The template lies on a disk that may not answer: looked at through the door.
        const QString dbPath = dbstate().CurrentDbPath;
        const QString stored = prototype->filePath;
        // Path and existence are worked out in one pass through the door. The lambda holds its own
        // copies of both strings and does not touch the dialog.
        const auto [resolved, there] =
            ThroughDoor(NamedPlace(dbPath, StoredPathOf(stored)), [dbPath, stored] {
                const QString p = ResolvePath(dbPath, stored);
                return std::pair(p, !p.isEmpty() && !FindStoredFile(p).isEmpty());
            });
        // Set even if the file is missing, because the check after a restore needs the path.
        // Whether OK is possible depends on prototypeFound_, not on this field.
        prototypeFilePath = resolved;
        if (prototypeFilePath.isEmpty()) return;
        const auto present = [this] {
            return ThroughDoor(prototypeFilePath,
                               [p = prototypeFilePath] { return !FindStoredFile(p).isEmpty(); });
        };
        if (!there) {
            if (MsgBox(QStringLiteral("Restore the template document?"), MsgButtons::OKCancel, MsgIcon::None,
                       QString(), this) != MsgResult::OK)
                return;
            // The restore dialog brings a version of the template back; when it did not, the user
            // is told, and the template stays unusable.
            if (RestoreOffer* restore = openServices().restore) {
                QList<qint32> ids{objID};
                restore->ShowRestoreDialog(ids);
            }
            // The disk is asked again instead of relying on the restore dialog having been shown;
            // with no restore service the file is simply still missing.
            if (!present()) {
                MsgBox(QStringLiteral("Error restoring template document"), MsgButtons::OK, MsgIcon::Critical,
                       QString(), this);
                return;
            }
        }
        prototypeFound_ = true;
        PrototypeExtension = extensionOf(prototypeFilePath);
        // A path chosen for another kind of document is dropped. With a "docx" prototype,
        // "plan.DOCX" stays because case is ignored, while "plan.xlsx" is cleared and must be
        // chosen again.
        if (!txtDocDir->text().isEmpty() &&
            extensionOf(txtDocDir->text()).toUpper() != PrototypeExtension.toUpper())
            txtDocDir->clear();
    } catch (const DiskDidNotAnswer&) {
        ReportCurrentException(QStringLiteral("frmNewDocument"));
    } catch (...) {
        // An unexpected error ends the choice quietly; the OK rule still runs.
    }
}

// No signal of the path box leads here, so code that changes the path, the selection or
// prototypeFound_ has to call this afterwards.
void frmNewDocument::UpdateOkButton() {
    QTreeWidgetItem* current = lstTemplates->currentItem();
    cmdOK->setEnabled(!txtDocDir->text().isEmpty() && current && current->isSelected() && prototypeFound_ &&
                      extensionOf(txtDocDir->text()).toUpper() == PrototypeExtension.toUpper());
}

// For type "Letter" and extension "docx" the filter reads "Letter(*.DOCX) | *.docx". An empty
// answer from the file dialog empties the path box, and UpdateOkButton then disables OK.
void frmNewDocument::chooseNewPath() {
    const QString filter = cmbNewDocType->currentText() + QStringLiteral("(*.") +
                           PrototypeExtension.toUpper() + QStringLiteral(") | *.") +
                           PrototypeExtension.toLower();
    txtDocDir->setText(
        ShowFileDialog(QLatin1String(filedialogmode::NewDocumentAs), this, PrototypeExtension, filter));
    UpdateOkButton();
}

}  // namespace klv
