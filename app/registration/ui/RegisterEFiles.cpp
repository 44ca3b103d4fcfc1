// The Register dialog's electronic-file page: choosing documents, a folder or a new document
// made from a prototype, the medium's identity, and Add.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/common/BusyPointer.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/common/ui/PagedDialog.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/frmdlgconnectDB.h"
#include "app/registration/Prototypes.h"
#include "app/registration/clsRegister.h"
#include "app/registration/ui/AddCancelRow.h"
#include "app/registration/ui/Register.h"
#include "app/registration/ui/frmNewDocument.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/media/MediaFields.h"
#include "app/storage/media/ui/MediaFieldsBinding.h"
#include "app/storage/media/ui/frmGetVolInfo.h"
#include "app/storage/opening/OpenObject.h"
#include "app/storage/paths/StoredPaths.h"
#include "controls/texteditor/txtCtrl.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

// The paths the "Select Documents" dialog gave: one full path, or the folder and the names
// separated by NUL characters.
QStringList chosenPaths(const QString& result) {
    // With several documents, "/a/b", "x.txt" and "y.txt" joined by NUL characters split into
    // three parts and give "/a/b/x.txt" and "/a/b/y.txt". A single part is already a full path and
    // goes back unchanged.
    const QStringList parts = result.split(QChar(u'\0'));
    if (parts.size() == 1) return parts;
    QStringList paths;
    const QString folder = parts.first();
    // A root folder such as "/" already ends in the separator, so nothing is put between it and
    // the name; otherwise the path would start with "//".
    const QString joint = folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/");
    for (int i = 1; i < parts.size(); ++i) {
        // A trailing NUL leaves an empty last part, which would otherwise add the folder itself as
        // a chosen document.
        if (!parts.at(i).isEmpty()) paths << folder + joint + parts.at(i);
    }
    return paths;
}

}  // namespace

// Creates the page's controls as children of the group box, lays them out and connects them last,
// so no handler runs while some of the member pointers are still null. The other page methods need
// this to have run first.
QGroupBox* Register::buildEFilePage() {
    auto* page = Named(new QGroupBox(QStringLiteral("Electronic Files"), this), "frEFile",
                       QStringLiteral("Enter data for a document/file/photograph etc. to register."));
    auto* grid = new QGridLayout(page);
    auto* intro =
        Named(new QLabel(QStringLiteral("Register Electronic documents or Files stored on any attached "
                                        "storage media, such as Hard Disk, Floppy Diskettes, CD_ROM, "
                                        "CDR/W, Zip, or Jaz drives."),
                         page),
              "Label33");
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignCenter);
    txtEName = Named(new QLineEdit(page), "txtEName",
                     QStringLiteral("Names of selected documents/files to register."));
    txtELocation = Named(new QLineEdit(page), "txtELocation",
                         QStringLiteral("Parent cabinet/folder to regiser documents in."));
    txtEPath =
        Named(new QLineEdit(page), "txtEPath", QStringLiteral("Directory path of selected documents/files."));
    for (QLineEdit* box : {txtEName, txtELocation, txtEPath}) {
        // Read-only stops typing but not setText, which still emits textChanged, so filling these
        // boxes from code also updates the Add button.
        box->setReadOnly(true);
        // The limit applies to setText too. QLineEdit's default of 32767 characters would cut a
        // long list of names, so it is raised to 1048576.
        box->setMaxLength(1 << 20);
    }
    cmdESelectDocuments =
        Named(new QPushButton(QStringLiteral("Select &Document"), page), "cmdESelectDocuments",
              QStringLiteral("Press to select documents/files to register."));
    cmdESelectFolder = Named(new QPushButton(QStringLiteral("&Select Folder..."), page), "cmdESelectFolder",
                             QStringLiteral("Press to select parent/cabinet folder to register in."));
    cmdENewDocument = Named(new QPushButton(QStringLiteral("Create New Doc."), page), "cmdENewDocument");
    txtEVolLabel =
        Named(new QComboBox(page), "txtEVolLabel",
              QStringLiteral("Enter the label for the media for the documents to be registered.  Labels "
                             "along with volume names aid in locating the right media for an accessed "
                             "document."));
    txtEVolLabel->setEditable(true);
    // A label typed here is read through the edit text and does not become a new entry in the
    // drop-down list.
    txtEVolLabel->setInsertPolicy(QComboBox::NoInsert);
    txtEVolume = Named(new QLineEdit(page), "txtEVolume",
                       QStringLiteral("Volume name of media of documents/files to be registered."));
    txtEVolume->setMaxLength(11);
    chkAddToFav = Named(new QCheckBox(QStringLiteral("Add to QuickLinks:"), page), "chkAddToFav",
                        QStringLiteral("Set to add document/file to Quicklinks list."));
    chkAutoCreate =
        Named(new QCheckBox(QStringLiteral("Auto Create Folders"), page), "chkAutoCreate",
              QStringLiteral("Set to create sub-folder heirarchy in selected cabinet/folder same as the "
                             "file system directory heirarchy."));
    chkAsTemplate = Named(new QCheckBox(QStringLiteral("Use as prototype."), page), "chkAsTemplate",
                          QStringLiteral("Set to use this document as a prototype for new documents."));
    chkAutoOpen = Named(new QCheckBox(QStringLiteral("Auto open new."), page), "chkAutoOpen",
                        QStringLiteral("Set to open the document after registering the new document."));
    // Stays off until cmdENewDocument_Click has a new document pending; choosing other documents
    // or a completed Add turns it off again.
    chkAutoOpen->setEnabled(false);
    txtEKeyword = Named(new QLineEdit(page), "txtEKeyword", QStringLiteral("Enter keywords to be assigned."));
    txtEKeyword->setMaxLength(255);
    txtEComment = Named(new QPlainTextEdit(page), "txtEComment",
                        QStringLiteral("Enter description/title to be assigned."));
    txtEComment->setTabChangesFocus(true);
    const OkCancelRow buttons =
        MakeOkCancelRow(page, AddCancelButtons("cmdEAdd", "cmdECancel", "Press to register."));
    cmdEAdd = buttons.ok;
    cmdECancel = buttons.cancel;
    cmdEAdd->setEnabled(false);

    int row = 0;
    grid->addWidget(intro, row++, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Name:"), page), row, 0);
    grid->addWidget(txtEName, row, 1, 1, 2);
    grid->addWidget(cmdESelectDocuments, row++, 3);
    grid->addWidget(new QLabel(QStringLiteral("Location:"), page), row, 0);
    grid->addWidget(txtELocation, row, 1, 1, 2);
    grid->addWidget(cmdESelectFolder, row++, 3);
    grid->addWidget(new QLabel(QStringLiteral("Path:"), page), row, 0);
    grid->addWidget(txtEPath, row, 1, 1, 2);
    grid->addWidget(cmdENewDocument, row++, 3);
    grid->addWidget(new QLabel(QStringLiteral("Volume Name:"), page), row, 0);
    grid->addWidget(txtEVolume, row, 1);
    grid->addWidget(chkAddToFav, row, 2);
    grid->addWidget(chkAutoCreate, row++, 3);
    grid->addWidget(new QLabel(QStringLiteral("Media Label:"), page), row, 0);
    grid->addWidget(txtEVolLabel, row, 1);
    grid->addWidget(chkAsTemplate, row, 2);
    grid->addWidget(chkAutoOpen, row++, 3);
    grid->addWidget(new QLabel(QStringLiteral("Keywords:"), page), row, 0);
    grid->addWidget(txtEKeyword, row++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Description:"), page), row, 0, Qt::AlignTop);
    grid->addWidget(txtEComment, row++, 1, 1, 3);
    // The row counter has moved past the description by now. With the intro in row 0 the
    // description sits in row 7 and row is 8, so row 7 takes the spare height and the buttons go
    // in row 8.
    grid->setRowStretch(row - 1, 1);
    grid->addLayout(buttons.layout, row, 0, 1, 4);

    for (QLineEdit* box : {txtEName, txtELocation, txtEPath})
        connect(box, &QLineEdit::textChanged, this, [this] { EnableFileRegisterAdd(); });
    connect(txtEVolume, &QLineEdit::textChanged, this, [this] { ValidateElectronicFileFields(); });
    connect(txtEVolLabel, &QComboBox::editTextChanged, this, [this] { ValidateElectronicFileFields(); });
    // Picking the entry whose text is already shown changes no text, so activated is needed to run
    // the check in that case as well.
    connect(txtEVolLabel, &QComboBox::activated, this, [this] { ValidateElectronicFileFields(); });
    connect(cmdESelectDocuments, &QPushButton::clicked, this, [this] {
        RunGuarded(QStringLiteral("cmdESelectDocuments_Click"), [&] { cmdESelectDocuments_Click(); });
    });
    connect(cmdESelectFolder, &QPushButton::clicked, this,
            [this] { RunGuarded(QStringLiteral("cmdESelectFolder_Click"), [&] { SelectLocation(); }); });
    connect(cmdENewDocument, &QPushButton::clicked, this, [this] {
        RunGuarded(QStringLiteral("cmdENewDocument_Click"), [&] { cmdENewDocument_Click(); });
    });
    connect(cmdEAdd, &QPushButton::clicked, this,
            [this] { RunGuarded(QStringLiteral("cmdEAdd_Click"), [&] { cmdEAdd_Click(); }); });
    connect(cmdECancel, &QPushButton::clicked, this,
            [this] { RunGuarded(QStringLiteral("cmdECancel_Click"), [&] { cmdECancel_Click(); }); });
    return page;
}

// With fresh set, the page starts empty at the default location; otherwise what was entered before
// stays, apart from the keywords and possibly the description, which are taken from the shared
// controls.
void Register::enterEFiles(bool fresh) {
    if (fresh) {
        // Has to come before the keywords are copied in below, because it empties txtEKeyword too.
        Efiles_clearVal();
        cmdEAdd->setEnabled(false);
        txtELocation->setText(DefaultLocation);
    }
    txtEKeyword->setText(curKeywordControl->text());
    // The editor's text replaces the description if it was changed or if the editor is the page
    // being left. The second test depends on the page still shown, so this must run before
    // showPage.
    if (EditorTouched || frames_->shownPage() == gEditor) {
        txtEComment->setPlainText(txtCtrl1->Text());
        EditorTouched = false;
    }
    frames_->showPage(frEFile);
    // Documents handed in by the caller are the page's only ones.
    if (!FileListInitialized) {
        const dao::DatabasePtr db = OpenCurrentDatabase();
        // A new document is made from a prototype, so the button needs both an open database and
        // at least one prototype in it.
        cmdENewDocument->setEnabled(db && HasPrototypes(db));
    }
    if (cmdESelectDocuments->isEnabled()) cmdESelectDocuments->setFocus();
    CurrentTypeTab = keyOf(Page::EFiles);
    setHelp(1100);
}

// Leaves the location, the media label, the other check boxes, the pending files and any new
// document alone; callers deal with those. Emptying the name fires its textChanged handler, which
// turns Add off.
void Register::Efiles_clearVal() {
    for (QLineEdit* box : {txtEName, txtEPath, txtEVolume, txtEKeyword}) box->clear();
    txtEComment->clear();
    chkAddToFav->setChecked(false);
}

// Runs on each change of the three boxes and looks only at whether they are filled: a name and a
// path without a location keep Add off. The medium is judged in ValidateElectronicFileFields.
void Register::EnableFileRegisterAdd() {
    cmdEAdd->setEnabled(!txtEName->text().isEmpty() && !txtELocation->text().isEmpty() &&
                        !txtEPath->text().isEmpty());
}

void Register::ValidateElectronicFileFields() {
    // Add goes off first, so the early return below leaves it off when the name or the location is
    // missing.
    cmdEAdd->setEnabled(false);
    if (txtEName->text().isEmpty() || txtELocation->text().isEmpty()) return;
    cmdEAdd->setEnabled(UpdateMediaOkButton(ReadMediaFields(txtEVolume, txtEVolLabel)));
}

// Pass true for newly chosen files, to look up their medium, and false after an Add that left some
// behind, so that the volume name and label already on the page are kept.
void Register::showPendingFiles(bool withMedium) {
    const QList<FileDetails>& pending = FilesToRegister();
    txtEName->setText(PendingNamesText(pending));
    // This return must stay ahead of the calls to pending.first(), which is undefined on an empty
    // list.
    if (txtEName->text().isEmpty()) return;
    if (withMedium) {
        // The lookup starts from what the page holds, and the boxes change only if it succeeds.
        // Only the first pending file is consulted, so one volume name and label stand for the
        // whole choice.
        MediaFields fields = ReadMediaFields(txtEVolume, txtEVolLabel);
        if (ShowMediaVolumeInfo(pending.first().OriginalPath, fields))
            ApplyMediaFields(fields, txtEVolume, txtEVolLabel);
    }
    txtEPath->setText(fso::GetParentFolderName(pending.first().OriginalPath));
    // Must come last: setting the name and path above runs EnableFileRegisterAdd, which ignores
    // the medium, and this call replaces its answer with one that includes it.
    ValidateElectronicFileFields();
}

// An empty NewDocumentPath means the page has no file of its own to delete. cmdEAdd_Click empties
// it after registering, so a later Cancel does not remove a registered document. The pending list
// is not touched here.
void Register::forgetNewDocument() {
    // Only the file this page made goes, never a stored variant found in its place.
    if (!NewDocumentPath.isEmpty()) DeleteMadeDocument(NewDocumentMade);
    NewDocumentPath.clear();
    NewDocumentMade = SeenFile();
    PrototypePath.clear();
}

void Register::cmdESelectDocuments_Click() {
    // Read before forgetNewDocument, which empties the path. The new document is given up even if
    // the dialog is then cancelled, while an ordinary earlier choice survives a cancel.
    const bool hadNewDocument = !NewDocumentPath.isEmpty();
    forgetNewDocument();
    chkAutoOpen->setEnabled(false);
    const QString result = ShowFileDialog(QLatin1String(filedialogmode::SelectDocuments), this);
    if (result.isEmpty()) {
        // A new document deleted above is no longer on the page either.
        if (hadNewDocument) {
            FilesToRegister().clear();
            txtEName->clear();
        }
        return;
    }
    clsRegister collector;
    {
        // The inner block ends the busy pointer before the lists below can open their windows.
        BusyPointer busy;
        collector.InitRegister();
        // Clearing the name turns Add off while the files are collected, and showPendingFiles
        // leaves it off if none remains to register.
        txtEName->clear();
        for (const QString& path : chosenPaths(result)) collector.AddFileNameToRegister(path);
    }
    collector.DisplayPreRegisteredFileList(this);
    collector.DisplayWalkErrors(this);
    showPendingFiles(true);
}

void Register::cmdENewDocument_Click() {
    const bool hadNewDocument = !NewDocumentPath.isEmpty();
    forgetNewDocument();
    chkAutoOpen->setEnabled(false);
    frmNewDocument chooser(this);
    chooser.exec();
    // The chooser hands back its answers in its own fields, so they are copied out once exec
    // returns; an empty NewFilePath means that no document is to be made.
    NewDocumentPath = chooser.NewFilePath;
    PrototypePath = chooser.prototypeFilePath;
    const qint32 prototypeId = chooser.objID;
    const bool takeOver = chooser.SetDefaultKeywordsAndDescription;
    if (NewDocumentPath.isEmpty()) {
        PrototypePath.clear();
        // The page no longer names the new document deleted above.
        if (hadNewDocument) {
            FilesToRegister().clear();
            txtEName->clear();
        }
        return;
    }
    QString key;
    // An empty text means success. NewDocumentMade then identifies the copy, which
    // forgetNewDocument needs in order to delete that very file later.
    const QString failure = CopyPrototype(PrototypePath, NewDocumentPath, key, &NewDocumentMade);
    if (!failure.isEmpty()) {
        MsgBox(QStringLiteral("The new document ") + NewDocumentPath +
                   QStringLiteral(" could not be made: ") + failure,
               MsgButtons::OK, MsgIcon::Critical, QString(), this);
        // The path is emptied directly and not through forgetNewDocument, so a failed copy leads
        // to no deletion.
        NewDocumentPath.clear();
        PrototypePath.clear();
        return;
    }
    clsRegister collector;
    collector.InitRegister();
    txtEName->clear();
    if (!fso::GetFileName(NewDocumentPath).isEmpty() && !collector.AddFileNameToRegister(NewDocumentPath))
        collector.DisplayPreRegisteredFileList(this);
    if (FilesToRegister().isEmpty()) {
        // The copy stays on disk; the page no longer refers to it.
        NewDocumentPath.clear();
        PrototypePath.clear();
        return;
    }
    showPendingFiles(true);
    chkAutoOpen->setEnabled(true);
    // From here on only the prototype's keywords and description are taken over. Without a
    // database or a readable prototype the page keeps its own, and the document stays ready to
    // register.
    if (!takeOver) return;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return;
    const std::optional<PrototypeFields> prototype = ReadPrototypeFields(db, prototypeId);
    if (!prototype) return;
    txtEKeyword->setText(prototype->keywords);
    // The shared keyword box gets them too, because enterEFiles copies that box into txtEKeyword
    // and would otherwise bring the old keywords back on the next visit.
    curKeywordControl->setText(prototype->keywords);
    txtEComment->setPlainText(prototype->description);
}

// An error takes precedence and lists the pending files, since none was registered. Otherwise only
// the documents that were not stored are listed, and a full success shows no message.
void Register::reportOutcome(const RegisterOutcome& outcome) {
    if (!outcome.error.isEmpty()) {
        QStringList names;
        for (const FileDetails& f : FilesToRegister()) names << f.OriginalPath;
        MsgBoxWithList(QStringLiteral("No document was registered: ") + outcome.error, names, MsgButtons::OK,
                       MsgIcon::Critical, QString(), this);
    } else if (!outcome.notStored.isEmpty()) {
        MsgBoxWithList(QStringLiteral("These documents were not registered; they stay chosen:"),
                       outcome.notStored, MsgButtons::OK, MsgIcon::Exclamation, QString(), this);
    }
}

void Register::cmdEAdd_Click() {
    setBusy(true);
    RegisterOutcome outcome;
    // Stays false when the new document has vanished, so the untouched outcome is neither reported
    // nor shown in the explorer.
    bool ran = false;
    try {
        BusyPointer busy;
        // Only a document made from a prototype is checked; for other files the first test already
        // fails and the disk is not consulted.
        const bool vanished =
            !NewDocumentPath.isEmpty() && !PrototypePath.isEmpty() &&
            ThroughDoor(NewDocumentPath, [path = NewDocumentPath] { return FindStoredFile(path).isEmpty(); });
        if (!vanished) {
            RegisterRequest request;
            request.dblocation = txtELocation->text();
            request.Comments = txtEComment->toPlainText();
            request.Keywords = txtEKeyword->text();
            request.VolName = txtEVolume->text().trimmed();
            request.VolLabel = txtEVolLabel->currentText().trimmed();
            request.addtofav = chkAddToFav->isChecked();
            request.AutoCreateFolders = chkAutoCreate->isChecked();
            request.AsTemplate = chkAsTemplate->isChecked();
            // The callback asks for a medium's identity while the registration runs. The window
            // leaves its answer in the shared mediastate(), and an empty label counts as no
            // identity even if a volume name was entered.
            outcome = clsRegister().RegisterFilesInDatabase(request, [this](const QString& drivePath) {
                frmGetVolInfo ask(this);
                ask.drivePath = drivePath;
                ask.exec();
                const MediaState& entered = mediastate();
                return entered.EnteredVolLabel.isEmpty()
                           ? std::nullopt
                           : std::optional<MediumIdentity>(
                                 MediumIdentity{entered.EnteredVolName, entered.EnteredVolLabel});
            });
            ran = true;
        } else {
            // With the list emptied, the code below treats the page as finished: nothing is
            // opened, the fields are cleared and the lost document is forgotten.
            FilesToRegister().clear();
        }
    } catch (...) {
        // The busy state is not released by a destructor, so it has to be undone here before the
        // exception goes on to the button's guard.
        setBusy(false);
        throw;
    }
    // Must precede the close() at the end, because the dialog does not close during an Add.
    setBusy(false);
    if (ran) {
        reportOutcome(outcome);
        showInExplorer(outcome.lastContainer);
    }
    // After an error the auto-open choice is kept, so that another Add of the same new document
    // still honours it.
    if (!NewDocumentPath.isEmpty() && outcome.error.isEmpty()) {
        // Opened as a double-click would: medium checked, layers undone, LastAccessed stamped.
        if (chkAutoOpen->isChecked() && !outcome.added.isEmpty()) OpenObject(outcome.added.first(), false);
        chkAutoOpen->setChecked(false);
        chkAutoOpen->setEnabled(false);
        chkAutoCreate->setEnabled(true);
    }
    cmdECancel->setEnabled(true);
    // Returning here also keeps NewDocumentPath, so a new document that was not stored still
    // belongs to the page and Cancel can delete it.
    if (!FilesToRegister().isEmpty()) {
        // What was not stored stays chosen, for another Add or Cancel.
        showPendingFiles(false);
        return;
    }
    Efiles_clearVal();
    cmdEAdd->setEnabled(false);
    // When the caller handed in the files, choosing others stays off, and the dialog closes below
    // once all of them are registered.
    cmdESelectDocuments->setEnabled(!FileListInitialized);
    if (cmdESelectDocuments->isEnabled() && cmdESelectDocuments->isVisible()) cmdESelectDocuments->setFocus();
    // The new document is registered now: it is no longer the page's to delete.
    NewDocumentPath.clear();
    PrototypePath.clear();
    cmdENewDocument->setEnabled(!FileListInitialized);
    if (FileListInitialized) close();
}

void Register::cmdECancel_Click() {
    // Clearing the fields turns Add off before close(), so the prompt about pending registrations
    // has nothing to ask for this page.
    Efiles_clearVal();
    forgetNewDocument();
    FilesToRegister().clear();
    close();
}

}  // namespace klv
