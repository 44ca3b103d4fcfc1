#include "app/shell/AppLog.h"

#include <QDir>
#include <QFile>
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

bool WriteLog(const QString& line) {
    QFile log(LogFilePath());
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return false;
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    return log.write(bytes) == bytes.size();
}

void DeleteLog() {
    const QString path = LogFilePath();
    if (fso::FileExists(path)) (void)fso::DeleteFile(path, true);
}

}  // namespace klv
