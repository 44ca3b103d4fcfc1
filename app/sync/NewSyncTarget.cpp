#include "app/sync/NewSyncTarget.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/common/Temporaries.h"
#include "app/storage/files/FileDoor.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/DatabaseFileLock.h"
#include "platform/dao/JetErrors.h"
#include "platform/fileio/FileError.h"
#include "platform/fileio/Sync.h"
#include "platform/fileio/TempOutput.h"

namespace klv {

QString PlaceNewSyncTarget(const QByteArray& bytes, const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    NoteTemporariesIn(folder);
    const fileio::Output target{QFile::encodeName(path).toStdString()};  // a new file's mode
    fileio::TempOutput out(target);
    if (out.open() != 0)
        return QStringLiteral("A new database cannot be written in the folder of ") + path + QLatin1Char('.');
    const QString failed =
        QStringLiteral("The new database could not take the place of ") + path + QStringLiteral(": ");
    QString refused;
    try {
        out.write(bytes.constData(), std::size_t(bytes.size()));
        out.commit([&](const std::string& temporary) {
            std::optional<dao::DatabaseFileLock> old;
            try {
                old.emplace(path);
            } catch (const dao::DaoError& e) {
                refused = e.number() == dao::jet::Locked
                              ? QStringLiteral("The database ") + path +
                                    QStringLiteral(" is in use by another program, so it was not replaced.")
                              : failed + e.description();
                return EBUSY;
            }
            EndIfAsked();
            return std::rename(temporary.c_str(), target.path.c_str()) == 0 ? 0 : errno;
        });
    } catch (const fileio::FileError& e) {
        return refused.isEmpty() ? failed + QString::fromLocal8Bit(std::strerror(e.error())) : refused;
    }
    fileio::SyncFolder(QFile::encodeName(folder).toStdString());
    return QString();
}

}  // namespace klv
