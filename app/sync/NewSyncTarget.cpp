/*
 * Puts a new catalogue's bytes at a chosen path by handing PlaceNewCatalogue the step that
 * replaces the old file. That step takes the engine lock, then swaps the files only if the old one
 * is unchanged, and reports a refusal as text with a nonzero code.
 */
#include "app/sync/NewSyncTarget.h"

#include <cerrno>
#include <optional>

#include "app/registration/NewCatalogueFile.h"
#include "app/storage/files/FileDoor.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/DatabaseFileLock.h"
#include "platform/dao/JetErrors.h"

namespace klv {

QString PlaceNewSyncTarget(const QByteArray& bytes, const QString& path, const fso::JudgedFile& old) {
    return PlaceNewCatalogue(bytes, path, [&](const QString& temporary, QString& refused) {
        // Declared outside the try so that the lock lasts until the step returns, through the
        // replacement below.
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
        const fso::ActResult put = fso::ReplaceIfUnchanged(temporary, path, old);
        // A replacement given up leaves by exception, as the text below would wrongly tell of a
        // changed file.
        if (put.outcome == fso::Acted::GivenUp) throw DoorCancelled{};
        if (put.done()) return 0;
        // Saved, replaced, removed or made since it was chosen: whatever is there now stays.
        refused = QStringLiteral("The database ") + path +
                  QStringLiteral(" changed since it was chosen, so it was not replaced");
        refused += put.keptAs.isEmpty() ? QStringLiteral(".")
                                        : QStringLiteral("; it was kept as ") + put.keptAs +
                                              QStringLiteral(", as a new file took its name.");
        return EEXIST;
    });
}

}  // namespace klv
