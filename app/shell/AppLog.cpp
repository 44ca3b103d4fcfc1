#include "app/shell/AppLog.h"

#include <QDir>
#include <QStandardPaths>

#include "platform/fso/CanWriteToPath.h"
#include "platform/fso/Fso.h"
#include "platform/shell/SpecialFolders.h"

namespace klv {

QString LogFilePath() {
    const QString appFolder = AppFolder();
    if (CanWriteToPath(appFolder)) return appFolder + QStringLiteral("klv.log");
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(data);
    return data + QStringLiteral("/klv.log");
}

bool WriteLog(const QString& line) { return fso::AppendTextLine(LogFilePath(), line).ok(); }

void DeleteLog() {
    const QString path = LogFilePath();
    if (fso::FileExists(path)) (void)fso::DeleteFile(path, true);
}

}  // namespace klv
