/*
 * Creates cabinets, folders and databases from one dialog with three tabs. A tab change, whether
 * clicked or made by selectTab, ends in tabClicked, which shows the page and fills its date, or
 * runs createDatabase for the tab without a page. The first showing picks the starting tab from
 * the state of the current database, and activated leads to the Database tab when none is open.
 * The two add methods pass their boxes on for storing, show the result in the explorer and empty
 * the page for the next entry. FolderDateMode tells autoCabID which page's date to write.
 */
#include "app/registration/ui/newFolder.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/common/BusyPointer.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/common/ui/PagedDialog.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/database/frmdlgconnectDB.h"
#include "app/database/settings/LocaleObj.h"
#include "app/explorer/ExplorerState.h"
#include "app/explorer/itemops/ui/SelectFolder.h"
#include "app/registration/NewContainers.h"
#include "app/registration/NewDatabase.h"
#include "app/registration/RegistrationRows.h"
#include "app/registration/ui/AddCancelRow.h"
#include "app/registration/ui/ExplorerLocation.h"
#include "platform/clock/Clock.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

const QString kCabinetTab = QStringLiteral("Cabinet");
const QString kFolderTab = QStringLiteral("Folder");
const QString kDbTab = QStringLiteral("DB");
constexpr int kMaxName = 100;
constexpr int kMaxText = 255;

QString plain(const QPlainTextEdit* box) { return box->toPlainText(); }

}  // namespace

newFolder::newFolder(ExplorerState* explorer, QWidget* parent) : QDialog(parent), explorer_(explorer) {
    setObjectName(QStringLiteral("newFolder"));
    setWindowTitle(QStringLiteral("New"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    frames_ = new PagedFrame(this);
    TabStrip1 = frames_->tabBar();
    TabStrip1->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(frames_);
    buildCabinetFrame();
    buildFolderFrame();
    // The Database tab has no page: it goes straight to the file dialog.
    frames_->addPage(kCabinetTab, cabinetFrame, QStringLiteral("&Cabinet"));
    frames_->addPage(kFolderTab, folderFrame, QStringLiteral("&Folder"));
    frames_->addPage(kDbTab, nullptr, QStringLiteral("&Database"));
    frames_->showTabs({kCabinetTab, kFolderTab, kDbTab});
    layout->addStretch(1);
    // The strip reports the click before it changes its current tab. For another tab the index
    // therefore differs here and tabActivated does the work, so the page logic does not run twice.
    connect(TabStrip1, &QTabBar::tabBarClicked, this, [this](int index) {
        // A click on the tab already selected runs the page logic again, as code selecting it does.
        if (index == TabStrip1->currentIndex())
            RunGuarded(QStringLiteral("TabStrip1_Click"), [&] { tabClicked(index); });
    });
    connect(frames_, &PagedFrame::tabActivated, this, [this](int index) {
        // Once a tab has been chosen, activated no longer jumps to the Database tab by itself.
        tabChosen_ = true;
        RunGuarded(QStringLiteral("TabStrip1_Click"), [&] { tabClicked(index); });
    });

    // Loading.
    folderFrame->setEnabled(false);
    Text7->clear();
    // Both date boxes are closed to the user; autoCabID writes them.
    Text5->setEnabled(false);
    Text10->setEnabled(false);
    FolderDateMode = false;
    // A fixed border: the dialog is always as large as the frame it shows.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The fixed size follows the content of the shown page. An equal minimum keeps either page
    // from shrinking below 416 and the dialog from turning narrow with short content.
    for (QGroupBox* frame : {cabinetFrame, folderFrame}) frame->setMinimumWidth(416);
    frames_->setSizeToShownPage(true);
    frames_->showPage(folderFrame);
}

// Add starts disabled and follows ValidateCabinetFields, which runs on changes to the name, date
// and description boxes.
void newFolder::buildCabinetFrame() {
    cabinetFrame = Named(new QGroupBox(this), "Frame2(0)", QStringLiteral("Create a new cabinet."));
    auto* form = new QFormLayout(cabinetFrame);
    Text3 = Named(new QLineEdit(cabinetFrame), "Text3", QStringLiteral("Enter name for the cabinet."));
    Text3->setMaxLength(kMaxName);
    Text5 = Named(new QLineEdit(cabinetFrame), "Text5", QStringLiteral("Creation Date."));
    // A QPlainTextEdit has no maximum length of its own, unlike the QLineEdit above, so the limit
    // has to come from the helper that makes the box.
    CabinetKeywords = Named(LimitedTextBox(cabinetFrame, kMaxText), "CabinetKeywords",
                            QStringLiteral("Assign keywords with the cabinet."));
    Text7 = Named(LimitedTextBox(cabinetFrame, kMaxText), "Text7",
                  QStringLiteral("Assign description with the cabinet"));
    for (QPlainTextEdit* box : {CabinetKeywords, Text7}) box->setFixedHeight(60);
    form->addRow(QStringLiteral("Name"), Text3);
    form->addRow(QStringLiteral("Date"), Text5);
    form->addRow(QStringLiteral("Keywords"), CabinetKeywords);
    form->addRow(QStringLiteral("Description"), Text7);
    const OkCancelRow buttons = MakeOkCancelRow(
        cabinetFrame, AddCancelButtons("Command1", "Command2", "Press to add the new cabinet."));
    Command1 = buttons.ok;
    Command2 = buttons.cancel;
    Command1->setEnabled(false);
    form->addRow(buttons.layout);
    connect(Text3, &QLineEdit::textChanged, this, &newFolder::ValidateCabinetFields);
    connect(Text5, &QLineEdit::textChanged, this, &newFolder::ValidateCabinetFields);
    connect(Text7, &QPlainTextEdit::textChanged, this, &newFolder::ValidateCabinetFields);
    connect(Command1, &QPushButton::clicked, this,
            [this] { RunGuarded(QStringLiteral("Command1_Click"), [&] { cabinetAdd(); }); });
    connect(Command2, &QPushButton::clicked, this, &QDialog::close);
}

// The location is a label and not an edit box, so it has no signal for changed text. Code that
// sets Label20 must call ValidateFolderFields itself.
void newFolder::buildFolderFrame() {
    folderFrame = Named(new QGroupBox(this), "Frame2(1)", QStringLiteral("Create a new folder."));
    auto* form = new QFormLayout(folderFrame);
    Label20 = Named(new QLabel(folderFrame), "Label20");
    Label20->setTextFormat(Qt::PlainText);
    // A deep location takes more lines rather than widening the dialog beyond the screen.
    Label20->setWordWrap(true);
    // The label's preferred width is left out of the layout, so a long path cannot push the
    // fixed-size dialog wider; it wraps within the width the other rows give.
    Label20->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Command3 = Named(new QPushButton(QStringLiteral("Select Folder..."), folderFrame), "Command3",
                     QStringLiteral("Press to select parent cabinet/folder."));
    auto* location = new QVBoxLayout;
    location->addWidget(Label20);
    location->addWidget(Command3, 0, Qt::AlignRight);
    Text8 = Named(new QLineEdit(folderFrame), "Text8", QStringLiteral("Enter name for the folder."));
    Text8->setMaxLength(kMaxName);
    Text10 = Named(new QLineEdit(folderFrame), "Text10", QStringLiteral("Creation date."));
    Text10->setReadOnly(true);
    FolderKeywords = Named(LimitedTextBox(folderFrame, kMaxText), "FolderKeywords",
                           QStringLiteral("Assign keywords with the folder."));
    Text13 = Named(LimitedTextBox(folderFrame, kMaxText), "Text13",
                   QStringLiteral("Title/description assigned to folder."));
    for (QPlainTextEdit* box : {FolderKeywords, Text13}) box->setFixedHeight(60);
    form->addRow(QStringLiteral("Location:"), location);
    form->addRow(QStringLiteral("Name"), Text8);
    form->addRow(QStringLiteral("Date"), Text10);
    form->addRow(QStringLiteral("Keywords"), FolderKeywords);
    form->addRow(QStringLiteral("Description"), Text13);
    const OkCancelRow buttons = MakeOkCancelRow(
        folderFrame, AddCancelButtons("Command4", "Command5", "Press to add the new folder."));
    Command4 = buttons.ok;
    Command5 = buttons.cancel;
    Command4->setEnabled(false);
    form->addRow(buttons.layout);
    connect(Text8, &QLineEdit::textChanged, this, &newFolder::ValidateFolderFields);
    connect(Text10, &QLineEdit::textChanged, this, &newFolder::ValidateFolderFields);
    connect(Text13, &QPlainTextEdit::textChanged, this, &newFolder::ValidateFolderFields);
    connect(Command3, &QPushButton::clicked, this,
            [this] { RunGuarded(QStringLiteral("Command3_Click"), [&] { chooseLocation(); }); });
    connect(Command4, &QPushButton::clicked, this,
            [this] { RunGuarded(QStringLiteral("Command4_Click"), [&] { folderAdd(); }); });
    connect(Command5, &QPushButton::clicked, this, &QDialog::close);
}

// The loading is done at the first showing only; shown_ is not reset in this class, so hiding and
// showing the same dialog keeps its state.
void newFolder::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (shown_) return;
    shown_ = true;
    RunGuarded(QStringLiteral("newFolder.Form_Load"), [&] {
        if (!dbstate().CurrentDbPath.isEmpty()) {
            const dao::DatabasePtr db = OpenCurrentDatabase();
            if (db) {
                // FolderDateMode is still false here, so this dates the cabinet page. The folder
                // page gets its date when its tab is selected.
                autoCabID();
                folderFrame->setEnabled(true);
                // A folder needs a parent, so the Folder tab comes first only if a cabinet exists;
                // a database without one starts on Cabinet.
                selectTab(LastCabinetName(db) ? kFolderTab : kCabinetTab);
            }
        } else {
            // No page fits while there is no database; activated then goes on to the Database tab.
            frames_->showPage(nullptr);
        }
    });
    // The tab strip takes the focus first: without a database that leads straight to making one.
    QTimer::singleShot(0, this, [this] { activated(); });
}

// Coming back to the window checks the database state again, since it may have changed meanwhile.
// Before the first showing has set shown_, activations are ignored.
bool newFolder::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate && shown_) activated();
    return QDialog::event(e);
}

// Can run many times in one showing, so both branches need a condition that stops them from
// repeating: the tab count for a read-only database, tabChosen_ for a missing one.
void newFolder::activated() {
    RunGuarded(QStringLiteral("newFolder.Form_Activate"), [&] {
        // Hiding two of the three tabs leaves a count of 1, so the next activation skips this
        // block and does not open the file dialog again.
        if (dbstate().DbReadOnly && TabStrip1->count() > 1) {
            // A read-only database can only be left for a new one.
            for (const QString& key : {kCabinetTab, kFolderTab}) frames_->hidePage(key);
            selectTab(kDbTab);
            return;
        }
        // selectTab sets tabChosen_ before it starts createDatabase. When the file dialog closes
        // and this window becomes active again, the test therefore fails and no second one opens.
        if (dbstate().CurrentDbPath.isEmpty() && !tabChosen_) selectTab(kDbTab);
    });
}

// Selects a tab from code and runs its page logic. A key whose tab is not in the strip is ignored.
void newFolder::selectTab(const QString& key) {
    const int index = frames_->tabIndex(key);
    if (index < 0) return;
    tabChosen_ = true;
    {
        // With the strip silent, the direct call below is the single run of the page logic. It
        // also covers a tab that is already current, for which the strip would report no change.
        const QSignalBlocker quiet(TabStrip1);
        TabStrip1->setCurrentIndex(index);
    }
    tabClicked(index);
}

// Writes today's date to the page FolderDateMode points at, and keeps the QDate beside the text.
// The add methods store that QDate, so the date format of the locale has no influence on what is
// saved. Filling the box also triggers the page's validation.
void newFolder::autoCabID() {
    if (!OpenCurrentDatabase()) return;
    const QDate today = Clock::today();
    if (FolderDateMode) {
        folderDate_ = today;
        Text10->setText(FormatShortDate(today));
    } else {
        cabinetDate_ = today;
        Text5->setText(FormatShortDate(today));
    }
}

// Decides by key, not by index, because indexes shift when tabs are hidden. If a database is set
// but cannot be opened, nothing changes.
void newFolder::tabClicked(int index) {
    const QString key = frames_->tabKey(index);
    const bool hasDb = !dbstate().CurrentDbPath.isEmpty();
    dao::DatabasePtr db;
    if (hasDb) {
        db = OpenCurrentDatabase();
        if (!db) return;
        FolderDateMode = false;
    }
    if ((key == kCabinetTab || key == kFolderTab) && !hasDb) {
        // Ends after one step: the second run has the Database key, which this condition does not
        // match.
        selectTab(kDbTab);
        return;
    }
    if (key == kCabinetTab) {
        FolderDateMode = false;
        frames_->showPage(cabinetFrame);
        cabinetFrame->setEnabled(true);
        autoCabID();
        Text3->setFocus();
    } else if (key == kFolderTab) {
        // Has to be set before autoCabID below, or today's date would go to the cabinet page and
        // leave the folder's date empty, which keeps Add disabled.
        FolderDateMode = true;
        if (!HasObjectRows(db)) {
            // The folder page goes; a cabinet page shown stays.
            if (frames_->shownPage() == folderFrame) frames_->showPage(nullptr);
            return;
        }
        frames_->showPage(folderFrame);
        folderFrame->setEnabled(true);
        // The proposed location is the explorer's folder if it has a current path, otherwise the
        // cabinet found here with a closing backslash: "Sales" becomes "Sales\". Without a cabinet
        // the label keeps its text.
        if (const std::optional<QString> lastCabinet = LastCabinetName(db)) {
            const QString shown = explorer_ ? explorer_->currentPath() : QString();
            if (!shown.isEmpty()) {
                Label20->setText(SelectedExplorerFolder(explorer_));
            } else {
                Label20->setText(*lastCabinet + QLatin1Char('\\'));
            }
            ValidateFolderFields();
        }
        autoCabID();
        Text8->setFocus();
    } else if (key == kDbTab) {
        createDatabase();
    }
}

// Asks for a file, creates the database and, if the user agrees, connects to it and moves on to
// the Cabinet tab. Follow-up work that closes the dialog or asks again is posted to the event
// loop, so it runs after this call has returned.
void newFolder::createDatabase() {
    DbState& s = dbstate();
    frames_->showPage(nullptr);
    BusyPointer busy;
    s.NewDatabasePath.clear();
    // The file dialog runs its own event loop, so the tab can be selected again meanwhile. The
    // first call raises the counter from 0 to 1 and goes on; a nested one makes it 2 and returns,
    // so no second file dialog opens on top.
    if (++CreateDbClicks > 1) return;
    s.NewDatabasePath = ShowFileDialog(QLatin1String(filedialogmode::CreateDatabase), this);
    QCoreApplication::processEvents();
    // Back to 0, or the next selection of the tab would count to 2 and do nothing.
    CreateDbClicks = 0;
    if (s.NewDatabasePath.isEmpty()) {
        // Closed once the click is over, so nothing runs on a dialog being closed.
        QTimer::singleShot(0, this, &QDialog::close);
        return;
    }
    if (!CreateNewDatabase(s.NewDatabasePath)) {
        // The file dialog is offered again.
        QTimer::singleShot(
            0, this, [this] { RunGuarded(QStringLiteral("TabStrip1_Click"), [&] { selectTab(kDbTab); }); });
        return;
    }
    // The busy pointer lasts as long as this function's object, so it is switched off by hand
    // before the user has to answer a question.
    SetBusyPointer(false);
    const MsgResult answer =
        MsgBox(QStringLiteral("Do you want to connect with this database?"), MsgButtons::YesNo,
               MsgIcon::Question, QStringLiteral("Velmora KLV"), this);
    // The new database has already been created at this point; declining only leaves the current
    // connection as it is.
    if (answer != MsgResult::Yes) {
        QTimer::singleShot(0, this, &QDialog::close);
        return;
    }
    if (explorer_) explorer_->Clear();
    if (!ConnectNewDatabase(s.NewDatabasePath)) return;
    // A dialog that offered only the Database tab offers the other two again for the new database.
    if (frames_->tabIndex(kCabinetTab) < 0) frames_->showTabs({kCabinetTab, kFolderTab, kDbTab});
    folderFrame->setEnabled(true);
    selectTab(kCabinetTab);
    // tabClicked returns before showing a page if the database cannot be opened; the cabinet page
    // is put up in that case too.
    frames_->showPage(cabinetFrame);
}

// Keywords and description are optional. The date counts because it is empty until autoCabID has
// run.
void newFolder::ValidateCabinetFields() {
    Command1->setEnabled(!Text3->text().isEmpty() && !Text5->text().isEmpty());
}

// Name, date and location must be present; a folder cannot be added without a parent to put it in.
void newFolder::ValidateFolderFields() {
    Command4->setEnabled(!Label20->text().isEmpty() && !Text10->text().isEmpty() && !Text8->text().isEmpty());
}

// Stores the cabinet with an empty location, since it has no parent. A duplicate name is cleared
// for a new one, while a refused entry stays so it can be corrected.
void newFolder::cabinetAdd() {
    const ContainerAdded added = AddCabinet(
        NewContainer{Text3->text(), plain(CabinetKeywords), plain(Text7), QString(), cabinetDate_});
    switch (added.result) {
        case ContainerAdded::NoDatabase:
            return;
        case ContainerAdded::Duplicate:
            Command1->setEnabled(false);
            MsgBox(added.text, MsgButtons::OK, MsgIcon::Critical, QString(), this);
            Text3->clear();
            Text3->setFocus();
            return;
        case ContainerAdded::Refused:
            MsgBox(added.text, MsgButtons::OK, MsgIcon::Exclamation, QString(), this);
            Text3->setFocus();
            return;
        case ContainerAdded::Added:
            break;
    }
    // A cabinet is shown by opening the cabinet itself, so its key is passed twice; folderAdd
    // passes the parent's location as the second argument.
    showInExplorer(added.key, added.key);
    Text3->clear();
    Text5->clear();
    Text7->clear();
    CabinetKeywords->clear();
    // Refills the date cleared above. The name is already empty by then, so the validation this
    // triggers leaves Add disabled until a new name is typed.
    autoCabID();
    Text3->setFocus();
    raise();
}

// Works like cabinetAdd but with a parent. Label20 is not cleared afterwards, so several folders
// can be added to the same location one after another.
void newFolder::folderAdd() {
    // Taken once, so the stored row and the explorer get the same location even if the label
    // changes during the work.
    const QString location = Label20->text();
    const ContainerAdded added =
        AddFolder(NewContainer{Text8->text(), plain(FolderKeywords), plain(Text13), location, folderDate_});
    switch (added.result) {
        case ContainerAdded::NoDatabase:
            return;
        case ContainerAdded::Duplicate:
            Command4->setEnabled(false);
            MsgBox(added.text, MsgButtons::OK, MsgIcon::None, QString(), this);
            Text8->clear();
            Text8->setFocus();
            return;
        case ContainerAdded::Refused:
            MsgBox(added.text, MsgButtons::OK, MsgIcon::Exclamation, QString(), this);
            Text8->setFocus();
            return;
        case ContainerAdded::Added:
            break;
    }
    showInExplorer(added.key, location);
    Text8->clear();
    Text10->clear();
    Text13->clear();
    FolderKeywords->clear();
    Command4->setEnabled(false);
    autoCabID();
    Text8->setFocus();
}

// The first argument is the new item's key, looked up in the tree; the second is the place to
// show. Without an explorer, or with its window flag not set, nothing happens.
void newFolder::showInExplorer(const QString& added, const QString& folder) {
    if (!explorer_ || !(dbstate().OpenWindowFlags & openwindow::Explorer)) return;
    // The news of the new row gave the tree its node; a tree that could not take it (an empty
    // one, a location without a node) is read again whole.
    if (explorer_->tree().contains(added))
        explorer_->ShowFolder(folder);
    else
        explorer_->Reselect(folder);
}

// The picker opens at the location already shown. If the label is empty it starts at the
// explorer's current path, or with no preselection when there is no explorer either.
void newFolder::chooseLocation() {
    const QString preselect =
        Label20->text().isEmpty() && explorer_ ? explorer_->currentPath() : Label20->text();
    const std::optional<QString> chosen = SelectFolder::Choose(this, preselect);
    QCoreApplication::processEvents();
    // Cancel empties the location (and so disables Add); the close box leaves it as it was.
    if (!chosen) return;
    Label20->setText(*chosen);
    ValidateFolderFields();
}

}  // namespace klv
