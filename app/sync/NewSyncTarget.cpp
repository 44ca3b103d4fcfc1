#include "app/sync/NewSyncTarget.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "app/registration/NewCatalogueFile.h"
#include "app/storage/files/FileDoor.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/DatabaseFileLock.h"
#include "platform/dao/JetErrors.h"

namespace klv {

QString PlaceNewSyncTarget(const QByteArray& bytes, const QString& path) {
    return PlaceNewCatalogue(bytes, path, [&](const QString& temporary, QString& refused) {
        std::optional<dao::DatabaseFileLock> lock;
        try {
            lock.emplace(path);
        } catch (const dao::DaoError& e) {
            refused = e.number() == dao::jet::Locked
                          ? QStringLiteral("The database ") + path +
                                QStringLiteral(" is in use by another program, so it was not replaced.")
                          : NewCatalogueNotPlaced(path, e.description());
            return EBUSY;
        }
        EndIfAsked();
        return std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0
                   ? 0
                   : errno;
    });
}

}  // namespace klv
