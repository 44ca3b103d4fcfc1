// The Register dialog's frame: loading, the first activation, page switching, the keyword and
// editor pages, the prompt about entries not registered and closing.
#include "app/registration/ui/Register.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/common/BusyPointer.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/common/ui/PagedDialog.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/keywords/ui/KeywordPage.h"
#include "app/explorer/ExplorerState.h"
#include "app/explorer/itemops/ui/SelectFolder.h"
#include "app/registration/Prototypes.h"
#include "app/registration/RegisterItems.h"
#include "app/registration/RegistrationRows.h"
#include "app/registration/clsRegister.h"
#include "app/registration/ui/ExplorerLocation.h"
#include "app/registration/ui/MemoPage.h"
#include "controls/texteditor/txtCtrl.h"
#include "platform/error/NumberedError.h"
#include "platform/prompt/Prompt.h"
#include "platform/rtf/RtfReader.h"

namespace klv {

namespace {

// These strings are the page keys in the frame and the values compared with AsType;
// ConfirmPendingRegistration also puts the type keys in front of its prompt, so the user reads
// them.
const QString kMemo = QString::fromLatin1(objtype::Memo);
const QString kEFiles = QString::fromLatin1(objtype::ElectronicFiles);
const QString kLinks = QString::fromLatin1(objtype::InternetLinks);
const QString kKeywords = QStringLiteral("Keywords");
const QString kEditor = QStringLiteral("Editor");

}  // namespace

Register::Register(ExplorerState* explorer, QWidget* parent) : QDialog(parent), explorer_(explorer) {
    setObjectName(QStringLiteral("Register"));
    setWindowTitle(QStringLiteral("Register"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    frames_ = new PagedFrame(this);
    TabStrip1 = frames_->tabBar();
    layout->addWidget(frames_, 1);
    // The hidden box carries the entry's keywords between the type pages and the keyword page. It
    // has to exist before buildKeywordAndEditorPages, which hands it to the KeywordPage.
    curKeywordControl = Named(new QLineEdit(this), "curKeywordControl");
    curKeywordControl->hide();
    frames_->addPage(kMemo, memoPage_ = buildMemoPage(), QStringLiteral("&Memo"));
    frames_->addPage(kEFiles, frEFile = buildEFilePage(), QStringLiteral("&Electronic Files"));
    frames_->addPage(kLinks, Frame9 = buildLinkPage(), QStringLiteral("&Internet Links"));
    buildKeywordAndEditorPages();
    frames_->showTabs({kMemo, kEFiles, kLinks, kKeywords, kEditor});
    // Clicking the tab that is already current changes no tab, so it is caught here. Qt sends this
    // signal before it moves to another tab, so a click elsewhere fails the comparison and is
    // handled once, by tabActivated below.
    connect(TabStrip1, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index == TabStrip1->currentIndex()) tabClicked(index);
    });
    connect(frames_, &PagedFrame::tabActivated, this, [this](int index) { tabClicked(index); });

    // Loading: what a caller sets afterwards is read at the first activation.
    RunGuarded(QStringLiteral("Register.Form_Load"), [&] {
        // This return leaves only the lambda: without a database the dialog is still built and
        // sized, but has no default location and no global keywords.
        if (!OpenCurrentDatabase()) return;
        frames_->showPage(memoPage_);
        InitDefaultLocation(QString());
        txtELocation->setText(DefaultLocation);
        keywordPage_->LoadGlobalKeywords();
    });
    resize(640, 560);
}

Register::~Register() = default;

void Register::buildKeywordAndEditorPages() {
    keywordPage_ = new KeywordPage(curKeywordControl,
                                   QStringLiteral("Assign keywords from the global keyword list."), this);
    frames_->addPage(kKeywords, keywordPage_, QStringLiteral("&Keywords"));
    connect(keywordPage_, &KeywordPage::changed, this, [this] { KeywordsChanged = true; });
    gEditor = Named(new QGroupBox(QStringLiteral("Editor"), this), "gEditor");
    auto* editorLayout = new QVBoxLayout(gEditor);
    txtCtrl1 = Named(new txtCtrl(gEditor), "txtCtrl1");
    editorLayout->addWidget(txtCtrl1);
    // Focus alone counts as an edit, even if no key is pressed. From then on switchTo no longer
    // refills the editor, and SyncEditorAndKeywords copies its text back to the type page.
    connect(txtCtrl1, &txtCtrl::GotFocus, this, [this] { EditorTouched = true; });
    frames_->addPage(kEditor, gEditor);
}

// Callers set AsType, AsSubType and the other start values between the constructor and exec(), so
// the first show is the earliest moment they can be read. FormActivated keeps later shows from
// hiding tabs and choosing the start page again.
void Register::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (FormActivated) return;
    RunGuarded(QStringLiteral("Register.Form_Activate"), [&] { firstActivation(); });
    FormActivated = true;
}

// Narrows the dialog to the type asked for: with AsType kEFiles the memo and link tabs go, while
// Keywords and Editor stay. An empty AsType keeps all the tabs and starts on the memo page.
void Register::firstActivation() {
    QStringList gone;
    if (AsType == kMemo) gone = {kEFiles, kLinks};
    if (AsType == kEFiles) gone = {kMemo, kLinks};
    if (AsType == kLinks) gone = {kEFiles, kMemo};
    for (const QString& key : gone) frames_->hidePage(key);
    frames_->selectTab(AsType.isEmpty() ? kMemo : AsType);
    // The files were collected before the dialog opened, so the controls for creating or selecting
    // documents are turned off and the waiting list is shown instead.
    if (AsType == kEFiles && FileListInitialized) {
        cmdENewDocument->setEnabled(false);
        chkAutoOpen->setEnabled(false);
        cmdESelectDocuments->setEnabled(false);
        showPendingFiles(true);
    } else if (AsType == kMemo && !AsSubType.isEmpty()) {
        memoPage_->chooseSubtype(AsSubType);
    }
    // The first keystrokes go into the link's first box, not to the tab strip.
    if (shownPage() == Page::Links) ILinkName->setFocus(Qt::OtherFocusReason);
    if (AsType.isEmpty()) {
        const dao::DatabasePtr db = OpenCurrentDatabase();
        if (db && !HasPrototypes(db)) {
            cmdENewDocument->setEnabled(false);
            chkAutoOpen->setEnabled(false);
        }
    }
}

void Register::tabClicked(int index) {
    // Qt uses -1 for "no tab". Once closing_ is set the prompts have been answered, and a late tab
    // change must not start them again.
    if (index < 0 || closing_) return;
    RunGuarded(QStringLiteral("TabStrip1_Click"), [&] { switchTo(frames_->tabKey(index)); });
}

// Asks the frame which widget is visible, not which tab is current. When a tab is activated the
// two differ until switchTo calls showPage, which is how switchTo learns the page being left.
Register::Page Register::shownPage() const {
    QWidget* shown = frames_->shownPage();
    if (shown == memoPage_) return Page::Memo;
    if (shown == frEFile) return Page::EFiles;
    if (shown == Frame9) return Page::Links;
    if (shown == keywordPage_) return Page::Keywords;
    if (shown == gEditor) return Page::Editor;
    return Page::None;
}

QString Register::keyOf(Page page) const {
    switch (page) {
        case Page::Memo:
            return kMemo;
        case Page::EFiles:
            return kEFiles;
        case Page::Links:
            return kLinks;
        case Page::Keywords:
            return kKeywords;
        case Page::Editor:
            return kEditor;
        case Page::None:
            break;
    }
    return QString();
}

// Gives null for Keywords, Editor and None, which have no keyword box of their own. switchTo tests
// for that; SyncEditorAndKeywords does not and must be given a type page.
QLineEdit* Register::keywordsBoxOf(Page page) const {
    switch (page) {
        case Page::Memo:
            return memoPage_->keywordsBox();
        case Page::EFiles:
            return txtEKeyword;
        case Page::Links:
            return Text18;
        default:
            return nullptr;
    }
}

QPushButton* Register::addButtonOf(Page page) const {
    switch (page) {
        case Page::Memo:
            return memoPage_->addButton();
        case Page::EFiles:
            return cmdEAdd;
        case Page::Links:
            return Command13;
        default:
            return nullptr;
    }
}

void Register::switchTo(const QString& key) {
    const bool typePage = key == kMemo || key == kEFiles || key == kLinks;
    // Keywords and Editor serve the entry of the current type page, so opening them asks nothing.
    // Going from Memo to Links asks about a finished memo; going from Keywords back to Memo does
    // not, because the target page is excepted.
    if (typePage) ConfirmPendingRegistration(key);
    if (!OpenCurrentDatabase()) return;
    const Page left = shownPage();
    // Keywords typed on the type page left reach the store, so the keyword page and the next
    // page show them.
    if (QLineEdit* typed = keywordsBoxOf(left)) curKeywordControl->setText(typed->text());
    if (KeywordsChanged || left == Page::Keywords) {
        keywordPage_->WriteBack();
        KeywordsChanged = false;
    }
    // False when the user returns from Keywords or Editor, true when coming from a type page or
    // from none: Memo, Keywords, Memo gives false, while Links to Memo gives true.
    const bool fresh = left != Page::Keywords && left != Page::Editor;
    if (key == kEFiles) {
        enterEFiles(fresh);
    } else if (key == kLinks) {
        enterLinks(fresh);
    } else if (key == kMemo) {
        enterMemo(fresh);
    } else if (key == kKeywords) {
        frames_->showPage(keywordPage_);
        keywordPage_->LoadItemKeywords(curKeywordControl->text());
        setHelp(6600);
    } else if (key == kEditor) {
        frames_->showPage(gEditor);
        // Text already in a touched editor is kept; loading from the type page here would
        // overwrite it.
        if (EditorTouched) return;
        if (CurrentTypeTab == kEFiles) {
            txtCtrl1->setText(txtEComment->toPlainText());
        } else if (CurrentTypeTab == kLinks) {
            txtCtrl1->setText(Text17->toPlainText());
        } else if (CurrentTypeTab == kMemo) {
            if (memoPage_->isNote())
                txtCtrl1->setRTFText(memoPage_->noteRtf());
            else
                txtCtrl1->setText(memoPage_->descriptionText());
        }
    }
}

// An enabled Add button is the sign of a complete entry not yet registered. Pages are asked in the
// fixed order files, links, memo, leaving out the excepted key and pages without a tab; an empty
// key excepts none.
void Register::ConfirmPendingRegistration(const QString& except) {
    for (const Page page : {Page::EFiles, Page::Links, Page::Memo}) {
        const QString key = keyOf(page);
        QPushButton* add = addButtonOf(page);
        if (key == except || frames_->tabIndex(key) < 0 || !add->isEnabled()) continue;
        // Comes before the prompt so that a click on Add registers the editor's text and the
        // chosen keywords, not the older contents of the page's boxes.
        SyncEditorAndKeywords(page);
        const MsgResult answer = MsgBox(key + QStringLiteral(" Not Registered.\r\nPress \"OK\" to register."),
                                        MsgButtons::OKCancel, MsgIcon::None, QString(), this);
        if (answer == MsgResult::OK)
            add->click();
        else
            add->setEnabled(false);
    }
}

// Moves the shared editor and keyword state into one type page, then empties the editor and drops
// both flags, so a second call does nothing until the user touches either again. WriteBack has to
// run before the hidden box is read.
void Register::SyncEditorAndKeywords(Page page) {
    if (!EditorTouched && !KeywordsChanged) return;
    if (KeywordsChanged) keywordPage_->WriteBack();
    keywordsBoxOf(page)->setText(curKeywordControl->text());
    if (EditorTouched) {
        if (page == Page::EFiles) {
            txtEComment->setPlainText(txtCtrl1->Text());
        } else if (page == Page::Links) {
            Text17->setPlainText(txtCtrl1->Text());
        } else {
            memoPage_->takeEditorText(txtCtrl1->RTFText(), txtCtrl1->Text());
        }
    }
    txtCtrl1->setText(QString());
    txtCtrl1->setRTFText(QString());
    EditorTouched = false;
    KeywordsChanged = false;
}

void Register::InitDefaultLocation(const QString& fallback) {
    // With no window flagged open there is no explorer folder to take, and DefaultLocation keeps
    // its value. Otherwise the fallback is used only when the explorer has no folder selected.
    if (dbstate().OpenWindowFlags == 0) return;
    const QString shown = SelectedExplorerFolder(explorer_);
    DefaultLocation = shown.isEmpty() ? fallback : shown;
}

void Register::SelectLocation() {
    const std::optional<QString> chosen = SelectFolder::Choose(this, DefaultLocation);
    QCoreApplication::processEvents();
    // A cancelled or empty choice changes nothing; a real one goes to all three type pages, which
    // share one location.
    if (!chosen || chosen->isEmpty()) return;
    DefaultLocation = *chosen;
    memoPage_->setLocation(*chosen);
    Text26->setText(*chosen);
    txtELocation->setText(*chosen);
}

void Register::setHelp(int context) {
    helpContext_ = context;
    setProperty("HelpContextID", context);
}

void Register::showInExplorer(const QString& container) {
    if (!explorer_ || !(dbstate().OpenWindowFlags & openwindow::Explorer)) return;
    // The news of the rows added has refilled the list when it shows their container.
    if (!container.isEmpty() && container.compare(explorer_->currentPath(), Qt::CaseInsensitive) != 0) {
        if (explorer_->tree().contains(container))
            explorer_->ShowFolder(container);
        else
            explorer_->Reselect(container);
    }
}

// Calls must come in pairs. A second setBusy(true) would record the buttons as disabled, and
// setBusy(false) without an earlier true finds no stored value and disables them.
void Register::setBusy(bool busy) {
    busy_ = busy;
    for (QPushButton* b :
         {cmdEAdd, cmdECancel, Command13, Command14, memoPage_->addButton(), memoPage_->cancelButton()}) {
        if (busy) b->setProperty("enabledBeforeBusy", b->isEnabled());
        b->setEnabled(busy ? false : b->property("enabledBeforeBusy").toBool());
    }
}

void Register::closeEvent(QCloseEvent* e) {
    // Nothing closes the dialog while an Add writes.
    if (busy_) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void Register::reject() {
    // Escape arrives here without passing closeEvent, so the busy test is needed in both places.
    if (busy_) return;
    if (!closing_) {
        RunGuarded(QStringLiteral("Register.Form_Unload"), [&] {
            // Every page with an entry ready is asked about, also the one shown.
            ConfirmPendingRegistration(QString());
            forgetNewDocument();
        });
        closing_ = true;
    }
    QDialog::reject();
}

void Register::setDroppedText(const QString& rtf, const std::optional<QString>& plainText) {
    memoPage_->setDroppedText(rtf, plainText);
}

// Index 0 opens all tabs, 2 the files, 3 the links and 4 to 8 a memo subtype: 6 gives
// kSubtypes[2], the to-do. Index 1 and values outside 0 to 8 open nothing.
void ShowRegisterForType(int index, ExplorerState* explorer, QWidget* owner) {
    static const char* const kSubtypes[] = {memotype::Notes, memotype::Reminder, memotype::ToDo,
                                            memotype::PaperDocs, memotype::MiscItems};
    if (index == 1 || index < 0 || index > 8) return;
    Register dialog(explorer, owner);
    if (index == 2) dialog.AsType = kEFiles;
    if (index == 3) dialog.AsType = kLinks;
    if (index >= 4) {
        dialog.AsType = kMemo;
        dialog.AsSubType = QLatin1String(kSubtypes[index - 4]);
    }
    dialog.exec();
}

bool RegisterDroppedFiles(const QStringList& paths, const QString& container, ExplorerState* explorer,
                          QWidget* owner) {
    clsRegister collector;
    {
        BusyPointer busy;
        collector.InitRegister();
        for (const QString& path : paths) collector.AddFileNameToRegister(path);
    }
    collector.DisplayPreRegisteredFileList(owner);
    collector.DisplayWalkErrors(owner);
    if (FilesToRegister().isEmpty()) return false;
    Register dialog(explorer, owner);
    dialog.AsType = kEFiles;
    dialog.FileListInitialized = true;
    // Set after construction, because the constructor has already filled DefaultLocation from the
    // explorer; an empty container keeps that folder.
    if (!container.isEmpty()) dialog.DefaultLocation = container;
    dialog.exec();
    // True means that the dialog was shown, not that the user registered anything.
    return true;
}

void RegisterDroppedText(const QString& rtf, const std::optional<QString>& plainText, ExplorerState* explorer,
                         QWidget* owner) {
    Register dialog(explorer, owner);
    dialog.AsType = kMemo;
    // A drop that cannot be read is reported, and the dialog still opens so the memo can be typed.
    // AsSubType stays empty, so firstActivation chooses no other subtype after the text is placed.
    try {
        dialog.setDroppedText(rtf, plainText);
    } catch (const NumberedError& e) {
        MsgBox(
            QStringLiteral("Error: ") + QString::number(e.number()) + QStringLiteral(" - Get Data failed."),
            MsgButtons::OK, MsgIcon::None, QString(), owner);
    }
    dialog.exec();
}

}  // namespace klv
