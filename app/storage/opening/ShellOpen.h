// Opening a document or a web address with the desktop's application for it: the one way the
// program hands anything to the desktop.
#pragma once

#include <QString>
#include <QUrl>
#include <chrono>

namespace klv {

// What hands a URL to the desktop; tests install a recording one.
class DesktopLauncher {
public:
    virtual ~DesktopLauncher();
    // True when the desktop took the URL.
    virtual bool open(const QUrl& url);
    // Why the last open() found nothing to hand the URL to (the desktop's opener is not
    // installed); empty when the desktop itself declined it.
    QString missing() const { return missing_; }

protected:
    // Qt's own way to the desktop, taken where the desktop's opener is missing.
    virtual bool openByQt(const QUrl& url);
    QString missing_;
};

DesktopLauncher& desktopLauncher();
// Installs a launcher (not owned; nullptr restores the desktop's) and returns the previous.
DesktopLauncher* installDesktopLauncher(DesktopLauncher* launcher);

// Opens a local document path or a web or mail address. A missing file says "File not found.";
// a program, script or desktop entry is only run after the user confirmed it; an address of
// another kind than web or mail is refused; a document the desktop cannot open says
// "No association for file extension", an address names itself and the browser or mail
// program that could not be started. True when the desktop took the target. Never throws.
bool ShellOpen(const QString& target);

// Opens as ShellOpen does, then waits at most limit, the windows going on working, for the
// desktop to say whether it found an application: for a program about to end, which would not
// be there to tell it. False when the target was not taken, or the desktop found no application
// for it (said, with its name). Never throws.
bool ShellOpenAndWait(const QString& target, std::chrono::milliseconds limit);

// Opens the target of an internet link, which may come from another person's catalogue: a web or
// mail address goes to the desktop, a local path or file address is opened as ShellOpen opens
// it; anything else (another kind of address, a bare name) is opened only after the user
// agreed, a bare name as a web address. True when the desktop took it. Never throws.
bool ShellOpenLink(const QString& target);

// True when opening the local file would run code (a program, a script, a desktop entry).
bool IsRunnableFile(const QString& path);

}  // namespace klv
