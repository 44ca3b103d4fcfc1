// Restoring one archived or migrated version of a document, over its file or as a new item.
#pragma once

// The version's stored file is copied through CopyVerified: its layers are removed, the plain
// copy is written under a temporary name, read back against the version and only then renamed
// into place, with the document's StoredFileLock held. Rows are marked only after that, each
// keeping its own status bits. A file at the target is replaced only when the user agreed,
// having seen both dates; the open catalogue is never a target.

#include <QString>
#include <QStringList>
#include <functional>

namespace klv {

// What the restore asks of the windows: a place for a document whose stored path cannot be
// reached, picked among the candidates (the first offered first); empty when none was picked.
// Unset: nobody can pick, and the restore says the file is not accessible.
using RestorePathPicker = std::function<QString(const QStringList& candidates)>;

enum class RestoreOutcome {
    Restored,     // the file is in place and the rows are written
    NothingDone,  // ended before the copy (refused, declined, nothing to restore)
    Failed        // the copy failed or could not be verified; no row was changed
};

// kind 4 restores the archived version Version ("Ver" and its number), kind 2 the migrated
// one; any other kind restores nothing. to is "Orig" (over the document's file) or "New" (beside
// it, as a new item). Every message goes through the prompt layer; nothing is thrown.
RestoreOutcome RestoreVersion(qint32 objectId, int kind, const QString& version, const QString& to,
                              const RestorePathPicker& pickPath = {});

// The name of the copy a restore as a new item makes of fileName: base name, "_", "A" or "M",
// "_", the version and, when the file has one, its extension ("Plan_A_Ver2.doc", "Notes_A_Ver1").
QString RestoredEntryName(const QString& fileName, int kind, const QString& version);

}  // namespace klv
