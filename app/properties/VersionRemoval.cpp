/*
 * Removes one version of an item, first from the database and then, where allowed, from its
 * medium. All that is needed from the Migration row is read before the row is deleted, and the
 * questions about the last version and the mount come before any write. The variable copy carries
 * the decision through the later steps: while it holds a path the file may be deleted, and each
 * check that speaks against this empties it. A reason left in keptWhy is told at the end. Trouble
 * with the copy does not undo the removal of the version.
 */
#include "app/properties/VersionRemoval.h"

#include <tuple>
#include <utility>

#include "app/common/CurrentDatabase.h"
#include "app/common/FileIdentity.h"
#include "app/common/HandlerGuard.h"
#include "app/common/WriteTransaction.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/properties/VersionDetails.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/files/StoredFileUse.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/files/VersionFiles.h"
#include "app/storage/media/MediaChecks.h"
#include "app/storage/paths/Network.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/dao/Recordset.h"
#include "platform/error/NumberedError.h"
#include "platform/prompt/ErrorBox.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString text(const dao::RecordsetPtr& rs, const char* field) {
    const QVariant v = rs->Field(QLatin1String(field));
    return v.isNull() ? QString() : v.toString();
}

bool askRemoveLast(QObject* owner) {
    return MsgBox(
               QStringLiteral("This is the only archived/migrated version.") + kCrLf +
                   QStringLiteral("If you remove this version, you will not be able to restore the file.") +
                   kCrLf + QStringLiteral("Do you want to remove it?"),
               MsgButtons::OKCancel, MsgIcon::None, QStringLiteral("Remove last version?"),
               owner) == MsgResult::OK;
}

// An empty type counts the versions of both kinds. The rows are read anew at each call, so the
// result reflects a deletion made just before.
long long versionCount(const dao::DatabasePtr& db, qint32 masterId, const QString& type) {
    long long n = 0;
    const dao::RecordsetPtr rs = QueryMigrationByObjectID(db, masterId);
    for (; !rs->IsEOF(); rs->MoveNext()) {
        if (type.isEmpty() || text(rs, "Type") == type) ++n;
    }
    return n;
}

// The item's row without the kind's bit and with "No" in its text column.
void clearKind(const dao::DatabasePtr& db, qint32 masterId, const QString& type) {
    const dao::RecordsetPtr rs = QueryObjectByID(db, masterId);
    // Without an item row there is nothing to clear, and the version's removal goes on.
    if (rs->IsEOF()) return;
    const bool migrated = type == QLatin1String("M");
    const int bit = migrated ? statusbit::Migrated : statusbit::Archived;
    rs->Edit();
    const QVariant status = rs->Field(QStringLiteral("Status"));
    // Subtracting is right only for a bit that is set: were the bit 4, Status 5 would become 1,
    // but Status 1 would become -3. A Null Status stays Null.
    if (!status.isNull() && (status.toInt() & bit))
        rs->SetField(QStringLiteral("Status"), status.toInt() - bit);
    rs->SetField(migrated ? QStringLiteral("Migrated") : QStringLiteral("Archived"), QStringLiteral("No"));
    rs->Update();
}

void tellCopyKeptBecause(const QString& copy, const QString& why, QObject* owner) {
    MsgBox(QStringLiteral("The version was removed, but its copy was kept: ") + copy + kCrLf + why,
           MsgButtons::OK, MsgIcon::Information, QString(), owner);
}

bool agreedOutside(const QString& copy, QObject* owner) {
    MessageRequest question;
    question.text = QStringLiteral("The copy of this version lies outside the folder of the catalogue:") +
                    kCrLf + copy + kCrLf + kCrLf + QStringLiteral("Delete it as well?");
    question.buttons = MsgButtons::YesNo;
    question.icon = MsgIcon::Question;
    // The default is given as a position among the buttons, so the place of No is looked up
    // instead of assumed.
    question.defaultButton = int(ButtonsOf(MsgButtons::YesNo).indexOf(MsgResult::No));
    question.owner = owner;
    return Prompt::instance().message(question) == MsgResult::Yes;
}

void tellCopyKept(const QString& copy, QObject* owner) {
    QString why;
    try {
        // Rethrows the exception being handled to sort it by type. This function may therefore be
        // called only from within a catch block; elsewhere the bare throw would end the program.
        throw;
    } catch (const NumberedError& e) {
        why = NumberedErrorText(e.number(), e.description());
    } catch (const std::exception& e) {
        why = QString::fromUtf8(e.what());
    } catch (...) {
    }
    MsgBox(
        QStringLiteral("The version was removed, but its copy could not be deleted: ") + copy + kCrLf + why,
        MsgButtons::OK, MsgIcon::Exclamation, QString(), owner);
}

}  // namespace

RemovalResult RemoveVersion(qint32 masterId, const QString& type, const QString& version, QObject* owner) {
    RemovalResult result;
    const QString dbPath = dbstate().CurrentDbPath;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) {
        result.outcome = RemovalOutcome::NoDatabase;
        return result;
    }
    try {
        if (type.isEmpty() || version.isEmpty()) {
            result.outcome = RemovalOutcome::NotFound;
            return result;
        }
        const dao::RecordsetPtr row = QueryMigrationVersions(db, masterId, type, version, QString());
        if (row->IsEOF()) {
            result.outcome = RemovalOutcome::NotFound;
            return result;
        }
        // Comes after the lookup, so a version that does not exist is reported as NotFound even in
        // a read-only database.
        if (dbstate().DbReadOnly) {
            result.outcome = RemovalOutcome::ReadOnly;
            return result;
        }
        // Label, volume name and stored path are read now because the row that holds them is
        // deleted below.
        const QString label = text(row, "Label");
        const QString volName = text(row, "VolName");
        const QString stored =
            VersionCopyStoredPath(text(row, "Destination"), text(row, "UniqueName"), text(row, "Source"));
        // Every look at the copy's medium goes through the door: it may not answer.
        result.copyPath = ThroughDoor(NamedPlace(dbPath, StoredPathOf(stored)),
                                      [dbPath, stored] { return StoredPlace(dbPath, stored); });
        // Counts both kinds together: with one archived and one migrated version left, removing
        // either raises no question, and removing the remaining one does.
        if (versionCount(db, masterId, QString()) == 1 && !askRemoveLast(owner)) {
            result.outcome = RemovalOutcome::Cancelled;
            return result;
        }
        // Asked before anything is written: the copy is deleted only once the version is gone.
        const bool mounted = AskMountMedia(result.copyPath, label, volName);
        // What the row names is followed only through the resolver, and only when nothing else
        // (an item re-linked to this copy, another version) names it once this version is gone.
        QString copy;
        QString keptWhy;
        // If the medium is not mounted, copy stays empty and all steps towards deleting the file
        // are skipped; the row is removed all the same.
        if (mounted) {
            bool misleads = false;
            std::tie(copy, misleads) =
                ThroughDoor(result.copyPath, [dbPath, stored, place = result.copyPath] {
                    const QString resolved = ResolveStoredFileToDelete(dbPath, stored);
                    // Two empty answers have to be told apart: the resolver refusing a path at
                    // which a file does exist, which the user should hear of, and no file being
                    // there at all, which needs no message.
                    return std::pair{resolved, resolved.isEmpty() && !FindStoredFile(place).isEmpty()};
                });
            if (misleads) keptWhy = QStringLiteral("Its recorded path does not lead to it safely.");
        }
        // The deletion, the count and the cleared flags belong together: if one fails, the version
        // must not be gone while the item's row still names it.
        InWriteTransaction(db, [&] {
            ExecuteComposed(db, {QStringLiteral("PARAMETERS [pObjID] Long, [pType] string, [pVersion] string;"
                                                "DELETE * from Migration where ObjectID = [pObjID] and "
                                                "Type = [pType] and Version = [pVersion]"),
                                 {{QStringLiteral("pObjID"), masterId},
                                  {QStringLiteral("pType"), type},
                                  {QStringLiteral("pVersion"), version}}});
            // Counted after the deletion, so zero means that the removed version was the last of
            // its kind. With "Ver1" and "Ver2" archived, removing "Ver2" leaves 1 and the flags
            // stay.
            result.kindEmptied = versionCount(db, masterId, type) == 0;
            if (result.kindEmptied) clearKind(db, masterId, type);
            // Asked only after the row is deleted, since the version's own row would otherwise
            // count as a use of the copy.
            if (!copy.isEmpty() && IsStoredFileStillUsed(db, dbPath, copy)) {
                keptWhy = QStringLiteral("Another item or version still uses it.");
                copy.clear();
            }
        });
        // Looked at after the transaction, so no write is held open while the medium is slow or
        // the user is being asked.
        if (!copy.isEmpty()) {
            try {
                const auto [found, catalogue] = ThroughDoor(copy, [copy] {
                    const QString there = FindStoredFile(copy);
                    return std::pair{there, !there.isEmpty() && IsCatalogueFile(there)};
                });
                if (found.isEmpty()) {
                    // A copy that is already gone is passed over without a message.
                    copy.clear();
                } else if (catalogue) {
                    keptWhy = QStringLiteral("It is the open catalogue.");
                    copy.clear();
                } else if (!IsInsideCatalogueRoots(copy) && !agreedOutside(found, owner)) {
                    // The user has just answered No, so no reason is recorded and no further
                    // message follows.
                    copy.clear();
                }
            } catch (...) {
                // The version is gone already: its copy stays, and the user hears why.
                tellCopyKept(copy, owner);
                copy.clear();
            }
        }
        if (!copy.isEmpty()) {
            try {
                // Checked a second time because the question above may have stood open for a
                // while, in which another item could have been linked to the copy. If the check
                // itself fails, the copy is kept.
                if (IsStoredFileStillUsed(db, dbPath, copy)) {
                    keptWhy = QStringLiteral("Another item or version still uses it.");
                } else {
                    // A read-only copy stays read-only: the user protected it.
                    ThroughDoor(copy, [copy] { DeleteStoredFile(copy, false); });
                    result.copyDeleted = true;
                }
            } catch (...) {
                // The outcome still becomes Removed; copyDeleted staying false is what tells the
                // caller that the file was not deleted.
                tellCopyKept(copy, owner);
            }
        }
        if (!keptWhy.isEmpty()) tellCopyKeptBecause(result.copyPath, keptWhy, owner);
    } catch (...) {
        ReportCurrentException(QStringLiteral("RemoveVersion"));
        result.outcome = RemovalOutcome::Failed;
        return result;
    }
    result.outcome = RemovalOutcome::Removed;
    // The item's own row was written only if the kind was emptied, so other removals announce no
    // change.
    if (result.kindEmptied) {
        AnnounceObjects({masterId}, ItemChange::Changed);
    }
    return result;
}

}  // namespace klv
