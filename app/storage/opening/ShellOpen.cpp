#include "app/storage/opening/ShellOpen.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "platform/prompt/Prompt.h"

namespace klv {

DesktopLauncher::~DesktopLauncher() = default;

bool DesktopLauncher::open(const QUrl& url) { return QDesktopServices::openUrl(url); }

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

void fail(const QString& text) {
    dbstate().RefreshNeeded = false;
    Quietly([&] { MsgBox(text, MsgButtons::OK, MsgIcon::Critical); });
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

void ShellOpen(const QString& target) {
    RunGuarded(QStringLiteral("ShellOpen"), [&] {
        if (looksLikeAddress(target)) {
            const QUrl url(target);
            if (!isWebOrMail(url)) {
                fail(target + QStringLiteral(" is not a web or mail address and was not opened."));
                return;
            }
            dbstate().RefreshNeeded = true;
            if (!desktopLauncher().open(url)) {
                // An address has no file extension: say what was not opened and what is missing.
                const bool mail = url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0;
                fail((mail ? QStringLiteral("No mail program could be started to write to ")
                           : QStringLiteral("No web browser could be started to open ")) +
                     target + QLatin1Char('.'));
            }
            return;
        }
        const QString path = QUrl(target).isLocalFile() ? QUrl(target).toLocalFile() : target;
        const QFileInfo info(path);
        if (path.isEmpty() || !info.exists()) {
            fail(QStringLiteral("File not found."));
            return;
        }
        if (info.isFile() && IsRunnableFile(path)) {
            MessageRequest question;
            question.text = path + QStringLiteral("\r\nis a program. Opening it runs it. Run it anyway?");
            question.buttons = MsgButtons::YesNo;
            question.icon = MsgIcon::Exclamation;
            question.defaultButton = 1;  // No
            const MsgResult answer = Prompt::instance().message(question);
            if (answer != MsgResult::Yes) {
                dbstate().RefreshNeeded = false;
                return;
            }
        }
        dbstate().RefreshNeeded = true;
        if (!desktopLauncher().open(QUrl::fromLocalFile(info.absoluteFilePath())))
            fail(QStringLiteral("No association for file extension"));
    });
}

}  // namespace klv
