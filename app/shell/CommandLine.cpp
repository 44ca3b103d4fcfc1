#include "app/shell/CommandLine.h"

#include <QFileInfo>

#include "app/storage/ShellOpen.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {
bool hasSuffix(const QString& path, const char* suffix) {
    return path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}
}  // namespace

CommandLineOutcome HandleCommandLine(const QString& argument) {
    CommandLineOutcome outcome;
    if (argument.isEmpty()) return outcome;
    const QString path = QFileInfo(argument).absoluteFilePath();
    if (hasSuffix(path, ".klc") || hasSuffix(path, ".kle")) {
        MsgBox(path + QStringLiteral("\r\nis a compressed or encrypted document, which this version cannot open "
                                     "from the command line."),
               MsgButtons::OK, MsgIcon::Exclamation);
        outcome.quit = true;
        return outcome;
    }
    if (QFileInfo(path).suffix().compare(QLatin1String("klv"), Qt::CaseInsensitive) == 0 && QFileInfo::exists(path)) {
        outcome.databasePath = path;
        return outcome;
    }
    ShellOpen(path);
    outcome.quit = true;
    return outcome;
}

}  // namespace klv
