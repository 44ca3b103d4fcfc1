#include "app/shell/startup/CommandLine.h"

#include <QFileInfo>

#include "app/common/HandlerGuard.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/layers/CEInterface.h"
#include "app/storage/opening/HandOverWatch.h"
#include "app/storage/opening/ShellOpen.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

bool isDatabaseName(const QString& path) {
    return QFileInfo(path).suffix().compare(QLatin1String("klv"), Qt::CaseInsensitive) == 0;
}

// A stored database is decoded where it lies, since the user goes on working in it; that
// replaces its stored form, so the user is asked first.
QString decodeDatabaseInPlace(const QString& stored, const QString& plain) {
    MessageRequest question;
    question.text =
        stored + QStringLiteral("\r\nis a compressed or encrypted database. To open it, it is decoded to ") +
        plain + QStringLiteral(" and the stored form is removed. Decode it?");
    question.buttons = MsgButtons::YesNo;
    question.icon = MsgIcon::Question;
    question.defaultButton = 1;  // No
    if (Prompt::instance().message(question) != MsgResult::Yes) return QString();
    return ThroughDoor(stored, [stored] {
        QString key;
        return CEInterface().CEGetOriginalFile(stored, key);
    });
}

CommandLineOutcome handle(const QString& argument, const HandOverLimits& limits) {
    CommandLineOutcome outcome;
    const QString path = QFileInfo(argument).absoluteFilePath();
    const QString plain = CEInterface().CEGetFileName(path);
    // The document may lie on a share that does not answer: every look at it goes through the door.
    const QString stored = ThroughDoor(plain, [plain] { return FindStoredFile(plain); });

    if (isDatabaseName(plain) && !stored.isEmpty()) {
        const QString database = stored == plain ? plain : decodeDatabaseInPlace(stored, plain);
        if (!database.isEmpty()) {
            outcome.databasePath = database;
            return outcome;
        }
        outcome.quit = true;
        return outcome;
    }
    outcome.quit = true;
    if (stored.isEmpty()) {
        ShellOpen(path);  // says "File not found."
        return outcome;
    }
    // Any other document is opened from a private plain copy: what was handed to the program
    // is never changed or deleted. A refused key opens nothing.
    const QString opened = ThroughDoor(stored, [stored] {
        QString key;
        return CEInterface().CEGetOriginalCopy(stored, key);
    });
    if (opened.isEmpty()) return outcome;
    // The program ends next: it hears the desktop out first, so a document no application takes
    // is said, and a private copy nobody will open goes at once.
    const bool taken = ShellOpenAndWait(opened, limits.desktopAnswer);
    if (opened == stored) return outcome;
    // The copy stays only while the application the desktop chose has it open; the program
    // waits for that before it ends, so the copy goes with it.
    if (taken) HandOverWatch(opened).waitUntilReleased(limits);
    RemovePrivateCopy(opened);
    return outcome;
}

}  // namespace

CommandLineOutcome HandleCommandLine(const QString& argument, const HandOverLimits& limits) {
    CommandLineOutcome outcome;
    if (argument.isEmpty()) return outcome;
    // Whatever goes wrong while decoding ends the program after it was shown.
    outcome.quit = true;
    RunGuarded(QStringLiteral("Main"), [&] { outcome = handle(argument, limits); });
    return outcome;
}

}  // namespace klv
