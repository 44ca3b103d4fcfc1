#pragma once

// The one service through which the program asks the user anything: message
// boxes, input boxes, file and folder dialogs and key prompts. Logic never opens a
// window itself; it asks the current prompt, which the program sets to the widget
// form at start and tests replace with a scripted answerer (ScriptedPrompt).

#include <QObject>
#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace klv {

// Caption of every box that names none of its own.
inline constexpr const char* kProgramTitle = "Klv";
QString ProgramTitle();

enum class MsgButtons { OK, OKCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgResult { OK, Cancel, Abort, Retry, Ignore, Yes, No };

// The buttons of a set, in the order they are shown.
QList<MsgResult> ButtonsOf(MsgButtons buttons);
// The answer a box gives when it is closed without a choice (Escape, the close
// box): Cancel where the set has one, else No, Abort or OK.
MsgResult EscapeAnswer(MsgButtons buttons);
QString ToString(MsgResult result);
QString ToString(MsgButtons buttons);
QString ToString(MsgIcon icon);

struct MessageRequest {
    QString text;
    QString caption{};  // empty: the program title
    MsgButtons buttons = MsgButtons::OK;
    MsgIcon icon = MsgIcon::None;
    int defaultButton = 0;  // index into ButtonsOf(buttons)
    QObject* owner = nullptr;
    // Entries shown below the text in a list that scrolls: a long enumeration (thousands of
    // file names) never makes the box itself taller than the screen.
    QStringList list{};
};

struct InputRequest {
    QString prompt;
    QString title;  // empty: the program title
    QString defaultText;
    QObject* owner = nullptr;
};

enum class FileDialogKind { Open, OpenMany, Save };

// Filters use the form "Description|*.a;*.b|Other|*.c": pairs of a description
// and a ';'-separated list of patterns, as the program's dialog modes spell them.
// QtNameFilters() turns it into Qt's "Description (*.a *.b)" list.
struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    QString title;
    QString filter;
    int filterIndex = 1;  // 1-based, as the filter pairs are counted
    QString startFolder;
    QString defaultName;          // file name (or path) preselected in the dialog
    QString defaultSuffix;        // appended to a typed name without extension ("klv"); "" or "*" for none
    bool overwritePrompt = true;  // Save: ask before replacing an existing file
    bool fileMustExist = false;   // Open: only existing files may be chosen
    bool folderMustExist = true;  // the chosen file's folder must exist
    QObject* owner = nullptr;
};

struct FolderRequest {
    QString title;
    QString startFolder;  // empty: no preselected folder
    QObject* owner = nullptr;
};

// A secret typed into a masked box (an encryption key, a password). With confirm
// the user types it twice and the two must be equal before the box accepts.
struct SecretRequest {
    QString title;
    QString prompt;
    bool confirm = false;
    int minLength = 0;
    int maxLength = 0;  // 0: no limit
    // A window of the program's own that asks this secret, by the name it is registered
    // under with the widget prompt; empty, or not registered: the generic masked box.
    QString form;
    QObject* owner = nullptr;
};

// The printer dialog: the user picks a printer (or printing to a file) and the number of copies.
struct PrinterRequest {
    int copies = 1;       // the number the dialog starts with
    QString printerName;  // the printer it starts on; empty: the system's default printer
    QPageLayout layout;   // the page it starts with; not valid: the printer's own
    QObject* owner = nullptr;
};

struct PrinterChoice {
    QString printerName;  // empty: the system's default printer
    QString outputFile;   // not empty: print into this file instead of on a printer
    int copies = 1;
    QPageLayout layout{};  // the paper and orientation the dialog ended with; not valid: the printer's own
};

// A wait for something that may not come (a disk that does not answer), shown while the program
// keeps waiting, with Cancel; it goes when the notice is destroyed.
struct WaitRequest {
    QString text;
    QObject* owner = nullptr;
};

class WaitNotice {
public:
    virtual ~WaitNotice();
    // True once the user pressed Cancel (or closed the window).
    virtual bool cancelled() = 0;
};

// Describes the filter pairs of a request in Qt's form.
QStringList QtNameFilters(const QString& filter);

class Prompt {
public:
    virtual ~Prompt();

    virtual MsgResult message(const MessageRequest& request) = 0;
    // The typed text, or nothing when the user cancelled.
    virtual std::optional<QString> input(const InputRequest& request) = 0;
    // The chosen paths (one for Open and Save), or nothing when cancelled.
    virtual std::optional<QStringList> files(const FileDialogRequest& request) = 0;
    virtual std::optional<QString> folder(const FolderRequest& request) = 0;
    virtual std::optional<QString> secret(const SecretRequest& request) = 0;
    // The printer and copies chosen, or nothing when cancelled.
    virtual std::optional<PrinterChoice> printer(const PrinterRequest& request) = 0;
    // Shows the wait until the notice goes. This one shows nothing and is never cancelled.
    virtual std::unique_ptr<WaitNotice> wait(const WaitRequest& request);

    // The current prompt of the process. Until one is installed, a headless
    // prompt answers every question as if the user had closed it (see EscapeAnswer)
    // and writes the question to the warning log.
    static Prompt& instance();
    // Installs a prompt (not owned; nullptr restores the headless one) and returns
    // the one it replaces. Once the application object exists, the prompt installed
    // is the one of the whole process, also for controls loaded as libraries.
    static Prompt* install(Prompt* prompt);
    // A prompt that the calling thread alone asks, ahead of the process's (nullptr: the process's
    // again); returns the one it replaces. Work that runs for the window on another thread asks
    // through one that hands each question to the window's thread.
    static Prompt* installForThisThread(Prompt* prompt);
};

// Installs a prompt for the lifetime of the guard, then restores the previous one.
class ScopedPrompt {
public:
    explicit ScopedPrompt(Prompt& prompt) : previous_(Prompt::install(&prompt)) {}
    ~ScopedPrompt() { Prompt::install(previous_); }
    ScopedPrompt(const ScopedPrompt&) = delete;
    ScopedPrompt& operator=(const ScopedPrompt&) = delete;

private:
    Prompt* previous_;
};

// Shorthands over the current prompt, in the order the program's message and
// input boxes take their arguments.
MsgResult MsgBox(const QString& text, MsgButtons buttons = MsgButtons::OK, MsgIcon icon = MsgIcon::None,
                 const QString& caption = QString(), QObject* owner = nullptr);
// A message box whose entries are listed below the text in a list that scrolls.
MsgResult MsgBoxWithList(const QString& text, const QStringList& list, MsgButtons buttons = MsgButtons::OK,
                         MsgIcon icon = MsgIcon::None, const QString& caption = QString(),
                         QObject* owner = nullptr);
// The typed text, or nothing when cancelled.
std::optional<QString> InputBox(const QString& prompt, const QString& title = QString(),
                                const QString& defaultText = QString(), QObject* owner = nullptr);
std::optional<QString> OpenFileDialog(const FileDialogRequest& request);       // kind Open
std::optional<QStringList> OpenFilesDialog(const FileDialogRequest& request);  // kind OpenMany
std::optional<QString> SaveFileDialog(const FileDialogRequest& request);       // kind Save
std::optional<QString> BrowseFolder(const QString& title, const QString& startFolder = QString(),
                                    QObject* owner = nullptr);
std::optional<QString> AskSecret(const SecretRequest& request);
std::optional<PrinterChoice> ShowPrinterDialog(const PrinterRequest& request);

}  // namespace klv
