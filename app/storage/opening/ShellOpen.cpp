#include "app/storage/opening/ShellOpen.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>

#include "app/common/HandlerGuard.h"
#include "app/storage/files/FileDoor.h"
#include "platform/prompt/Prompt.h"
#include "platform/shell/DesktopOpener.h"

namespace klv {

DesktopLauncher::~DesktopLauncher() = default;

namespace {

// Nothing hands a target to the desktop: what is missing, and where it comes from.
const QString kNoOpener = QStringLiteral(
    "xdg-open, which hands documents and addresses to the desktop's applications, is not installed "
    "(Debian package xdg-utils).");

// How often the desktop's opener has said it found no application.
int g_noApplication = 0;

// What the desktop's opener said later about a target it found no application for. Names
// and addresses are data: the prompt shows them as plain text.
void tellNoApplication(const QUrl& url) {
    QString text;
    if (url.isLocalFile())
        text = QStringLiteral("No application is set to open ") + QFileInfo(url.toLocalFile()).fileName() +
               QLatin1Char('.');
    else if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0)
        text = QStringLiteral("No mail program could be started to write to ") + url.toString() +
               QLatin1Char('.');
    else
        text = QStringLiteral("No web browser could be started to open ") + url.toString() + QLatin1Char('.');
    ++g_noApplication;
    Quietly([&] { MsgBox(text, MsgButtons::OK, MsgIcon::Critical); });
}

// What the desktop's opener said of an application it chose and could not start: its name where
// the opener's words give it ("x-terminal-emulator: not found"), else those words.
void tellNotStarted(const QUrl& url, const QString& said) {
    const QString target = url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : url.toString();
    static const QRegularExpression notFound(QStringLiteral("([^\\s:]+): (?:command )?not found$"));
    const QRegularExpressionMatch missing = notFound.match(said);
    const QString text = missing.hasMatch() ? QStringLiteral("The application ") + missing.captured(1) +
                                                  QStringLiteral(" could not be started to open ") + target +
                                                  QStringLiteral(": it is not installed.")
                                            : QStringLiteral("The application chosen to open ") + target +
                                                  QStringLiteral(" could not be started:\r\n") + said;
    Quietly([&] { MsgBox(text, MsgButtons::OK, MsgIcon::Critical); });
}

}  // namespace

bool DesktopLauncher::open(const QUrl& url) {
    missing_.clear();
    // The desktop's opener is not waited for (it may run the application it chose); when it finds
    // none, or its choice could not start, that is said once it ends. Where it is missing, Qt's
    // own way to the desktop is taken.
    if (StartDesktopOpener(url, [url](const OpenerEnd& end) {
            if (end.what == OpenerEnd::NoApplication) tellNoApplication(url);
            if (end.what == OpenerEnd::NotStarted) tellNotStarted(url, end.said);
        }))
        return true;
    if (openByQt(url)) return true;
    if (!DesktopOpenerInstalled()) missing_ = kNoOpener;
    return false;
}

bool DesktopLauncher::openByQt(const QUrl& url) { return QDesktopServices::openUrl(url); }

namespace {

DesktopLauncher* g_launcher = nullptr;

// Addresses that open a browser or a mail program, never code.
bool isWebOrMail(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto") || scheme == QLatin1String("ftp");
}

// "C:" or "/x" is a path; "word:rest" with a scheme of two letters or more is an address.
bool looksLikeAddress(const QString& target) {
    const QUrl url(target);
    return url.isValid() && url.scheme().size() > 1 && !url.isLocalFile();
}

// Says what was not opened; false, for the caller to return.
bool fail(const QString& text) {
    Quietly([&] { MsgBox(text, MsgButtons::OK, MsgIcon::Critical); });
    return false;
}

}  // namespace

DesktopLauncher& desktopLauncher() {
    static DesktopLauncher desktop;
    return g_launcher ? *g_launcher : desktop;
}

DesktopLauncher* installDesktopLauncher(DesktopLauncher* launcher) {
    DesktopLauncher* previous = g_launcher;
    g_launcher = launcher;
    return previous;
}

bool IsRunnableFile(const QString& path) {
    static const char* const kRunnable[] = {"application/x-executable",
                                            "application/x-sharedlib",
                                            "application/x-shellscript",
                                            "application/x-desktop",
                                            "application/x-ms-dos-executable",
                                            "application/x-msdownload",
                                            "application/x-msi",
                                            "application/x-java-archive",
                                            "application/x-perl",
                                            "text/x-python",
                                            "text/x-python3",
                                            "application/x-ruby",
                                            "application/x-csh",
                                            "application/x-appimage",
                                            "application/vnd.microsoft.portable-executable",
                                            "application/x-bat"};
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    for (const char* name : kRunnable) {
        if (type.inherits(QString::fromLatin1(name))) return true;
    }
    return false;
}

namespace {

// Hands an address to the desktop; true when it took it.
bool openAddress(const QUrl& url) {
    if (desktopLauncher().open(url)) return true;
    if (!desktopLauncher().missing().isEmpty()) return fail(desktopLauncher().missing());
    // An address has no file extension: say what was not opened and what is missing.
    const bool mail = url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0;
    return fail((mail ? QStringLiteral("No mail program could be started to write to ")
                      : QStringLiteral("No web browser could be started to open ")) +
                url.toString() + QLatin1Char('.'));
}

// Asks before a step that may run code; false unless the user said Yes.
bool confirmed(const QString& text) {
    MessageRequest question;
    question.text = text;
    question.buttons = MsgButtons::YesNo;
    question.icon = MsgIcon::Exclamation;
    question.defaultButton = 1;  // No
    return Prompt::instance().message(question) == MsgResult::Yes;
}

// What the desktop is handed, looked at through the door (FileDoor.h): the file may lie on a
// disk that does not answer.
struct LocalFile {
    bool exists = false;
    bool runnable = false;
    QString absolute;
};

bool openLocal(const QString& target) {
    const QString path = QUrl(target).isLocalFile() ? QUrl(target).toLocalFile() : target;
    if (path.isEmpty()) return fail(QStringLiteral("File not found."));
    const LocalFile file = ThroughDoor(path, [path] {
        const QFileInfo info(path);
        return LocalFile{info.exists(), info.isFile() && IsRunnableFile(path), info.absoluteFilePath()};
    });
    if (!file.exists) return fail(QStringLiteral("File not found."));
    if (file.runnable &&
        !confirmed(path + QStringLiteral("\r\nis a program. Opening it runs it. Run it anyway?")))
        return false;
    if (desktopLauncher().open(QUrl::fromLocalFile(file.absolute))) return true;
    if (!desktopLauncher().missing().isEmpty()) return fail(desktopLauncher().missing());
    return fail(QStringLiteral("No association for file extension"));
}

}  // namespace

bool ShellOpen(const QString& target) {
    bool taken = false;
    RunGuarded(QStringLiteral("ShellOpen"), [&] {
        if (looksLikeAddress(target)) {
            const QUrl url(target);
            taken = isWebOrMail(url)
                        ? openAddress(url)
                        : fail(target + QStringLiteral(" is not a web or mail address and was not opened."));
            return;
        }
        taken = openLocal(target);
    });
    return taken;
}

bool ShellOpenAndWait(const QString& target, std::chrono::milliseconds limit) {
    const int before = g_noApplication;
    if (!ShellOpen(target)) return false;
    WaitForDesktopOpeners(limit);
    return g_noApplication == before;
}

bool ShellOpenLink(const QString& target) {
    bool taken = false;
    RunGuarded(QStringLiteral("ShellOpen"), [&] {
        const QString text = target.trimmed();
        if (looksLikeAddress(text) && isWebOrMail(QUrl(text))) {
            taken = openAddress(QUrl(text));
            return;
        }
        if (QUrl(text).isLocalFile() || text.startsWith(QLatin1Char('/'))) {
            taken = openLocal(text);
            return;
        }
        // Another kind of address, or a bare name: it could start anything the desktop knows.
        if (!confirmed(target + QStringLiteral("\r\nis not a web or mail address or an existing file. "
                                               "Opening it may run a program. Open it anyway?")))
            return;
        const QUrl url = QUrl::fromUserInput(text);
        taken = url.isLocalFile() ? openLocal(url.toLocalFile()) : openAddress(url);
    });
    return taken;
}

}  // namespace klv
