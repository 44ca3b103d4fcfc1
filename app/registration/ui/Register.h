// The Register dialog: registering electronic files, internet links and memos, with the keyword
// page and the editor page that work for the type page shown last.
#pragma once

// The frame (Register.cpp) owns the tab strip, the keyword store (the hidden box every type page
// copies its keywords from and into), the default location and the prompt about entries not
// registered yet; the type pages are built and handled in RegisterEFiles.cpp, RegisterLinks.cpp
// and RegisterMemo.cpp (the memo page is MemoPage, shared with the Properties dialog). Every Add goes through
// the registration logic, which writes the rows in one transaction and announces them; the dialog then shows
// the explorer where they went. Keywords typed on a type page reach the keyword store when the page is left,
// and closing the dialog asks about every page with an entry ready to register, the one shown included.

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "app/common/SeenFile.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabBar;
class QTextEdit;
class QTimeEdit;
class txtCtrl;

namespace klv {

class ExplorerState;
class KeywordPage;
class MemoPage;
class PagedFrame;
struct RegisterOutcome;

class Register : public QDialog {
    Q_OBJECT
public:
    // explorer: the explorer's state while it is loaded, else null.
    explicit Register(ExplorerState* explorer = nullptr, QWidget* parent = nullptr);
    ~Register() override;

    // Set by the caller before the dialog is shown.
    QString AsType;     // "", "Memo", "Electronic Files" or "Internet Links"
    QString AsSubType;  // the memo subtype to preselect
    bool FileListInitialized = false;

    // The container path offered to new items.
    QString DefaultLocation;
    // The help topic of the page shown.
    int helpContext() const { return helpContext_; }

    void InitDefaultLocation(const QString& fallback);
    void SelectLocation();
    void Efiles_clearVal();
    void Ifiles_clearVal();
    void Pfiles_clearVal();
    void paper_validate();
    int GetRescheduleValue() const;
    // Text dropped on the explorer: the memo's body (rich text when rtf is given); plainText is
    // nothing when the drop offered none. Throws as MemoPage::setDroppedText does.
    void setDroppedText(const QString& rtf, const std::optional<QString>& plainText);

    // Closing runs the prompt about entries not registered; nothing closes during an Add.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    enum class Page { Memo, EFiles, Links, Keywords, Editor, None };

    // Register.cpp
    void buildKeywordAndEditorPages();
    void firstActivation();
    void tabClicked(int index);
    void switchTo(const QString& key);
    Page shownPage() const;
    QString keyOf(Page page) const;
    QLineEdit* keywordsBoxOf(Page page) const;
    QPushButton* addButtonOf(Page page) const;
    // Asks about every page whose Add is ready, except the page keyed except; OK registers it,
    // Cancel takes its Add away until its fields change.
    void ConfirmPendingRegistration(const QString& except);
    void SyncEditorAndKeywords(Page page);
    void setHelp(int context);
    // After an Add: the explorer shows the container, refilled.
    void showInExplorer(const QString& container);
    void setBusy(bool busy);

    // RegisterEFiles.cpp
    QGroupBox* buildEFilePage();
    void enterEFiles(bool fresh);
    void cmdESelectDocuments_Click();
    void cmdENewDocument_Click();
    void cmdEAdd_Click();
    void cmdECancel_Click();
    void EnableFileRegisterAdd();
    void ValidateElectronicFileFields();
    // Shows the pending files: names, their first medium and folder.
    void showPendingFiles(bool withMedium);
    void forgetNewDocument();
    void reportOutcome(const RegisterOutcome& outcome);

    // RegisterLinks.cpp
    QGroupBox* buildLinkPage();
    void enterLinks(bool fresh);
    void EnableLinkRegisterAdd();
    void Command13_Click();

    // RegisterMemo.cpp
    MemoPage* buildMemoPage();
    void enterMemo(bool fresh);

    QPointer<ExplorerState> explorer_;
    QTabBar* TabStrip1 = nullptr;
    PagedFrame* frames_ = nullptr;
    MemoPage* memoPage_ = nullptr;  // Frame5
    QGroupBox* frEFile = nullptr;
    QGroupBox* Frame9 = nullptr;
    KeywordPage* keywordPage_ = nullptr;
    QGroupBox* gEditor = nullptr;
    txtCtrl* txtCtrl1 = nullptr;
    QLineEdit* curKeywordControl = nullptr;

    // Electronic files.
    QLineEdit* txtEName = nullptr;
    QLineEdit* txtELocation = nullptr;
    QLineEdit* txtEPath = nullptr;
    QPushButton* cmdESelectDocuments = nullptr;
    QPushButton* cmdESelectFolder = nullptr;
    QPushButton* cmdENewDocument = nullptr;
    QComboBox* txtEVolLabel = nullptr;
    QLineEdit* txtEVolume = nullptr;
    QCheckBox* chkAddToFav = nullptr;
    QCheckBox* chkAutoCreate = nullptr;
    QCheckBox* chkAsTemplate = nullptr;
    QCheckBox* chkAutoOpen = nullptr;
    QLineEdit* txtEKeyword = nullptr;
    QPlainTextEdit* txtEComment = nullptr;
    QPushButton* cmdEAdd = nullptr;
    QPushButton* cmdECancel = nullptr;

    // Internet links.
    QLineEdit* ILinkName = nullptr;
    QLineEdit* Text20 = nullptr;
    QLineEdit* Text19 = nullptr;
    QLineEdit* Text26 = nullptr;
    QPushButton* Command17 = nullptr;
    QCheckBox* Check1 = nullptr;
    QLineEdit* Text18 = nullptr;
    QPlainTextEdit* Text17 = nullptr;
    QPushButton* Command13 = nullptr;
    QPushButton* Command14 = nullptr;

    bool FormActivated = false;
    QString CurrentTypeTab;
    bool EditorTouched = false;
    bool KeywordsChanged = false;
    QString NewDocumentPath;
    SeenFile NewDocumentMade;  // the file made for it, as it was put in place
    QString PrototypePath;
    QDateTime linkMoment_;  // the moment Text19 shows
    int helpContext_ = 0;
    bool busy_ = false;
    bool closing_ = false;
};

// Opens the Register dialog for one kind of item, as the Register commands do: index 0 any
// type, 2 electronic files, 3 internet links, 4 to 8 the memo subtypes Notes, Reminder, ToDo,
// PaperDocs and MiscItems; 1 (a separator) does nothing.
void ShowRegisterForType(int index, ExplorerState* explorer, QWidget* owner);

// Files dropped on the explorer: collects them (asking about folders, telling which are
// registered already) and, when any is left to register, opens the Register dialog on its
// electronic-file page with them, offering container (when not empty) as their location. True
// when the dialog was shown.
bool RegisterDroppedFiles(const QStringList& paths, const QString& container, ExplorerState* explorer,
                          QWidget* owner);
// Text dropped on the explorer: the Register dialog opens on its memo page with the text as the
// memo's body (rich text when the drop carries RTF). A drop whose text cannot be read says
// "Error: n - Get Data failed." and the dialog opens all the same.
void RegisterDroppedText(const QString& rtf, const std::optional<QString>& plainText, ExplorerState* explorer,
                         QWidget* owner);

}  // namespace klv
