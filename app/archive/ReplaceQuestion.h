// The one question asked before a document copied for the user replaces a file already at its
// place (publishing and synchronization).
#pragma once

#include <QDateTime>
#include <QString>

namespace klv {

// Asks whether the file at target may be replaced by a copy of source. existing is the file
// found at target (in its stored form); its modification time is compared with source's: a
// strictly later one asks target + " is newer, replace it?" (no icon), any other
// target + " already exists." CR LF "Replace existing file?" (information icon); OK and Cancel.
// True only for OK.
bool AgreeToReplace(const QString& target, const QString& existing, const QString& source);
// The same with the source's modification time, for a source already opened and judged.
bool AgreeToReplace(const QString& target, const QString& existing, const QDateTime& sourceModified);
// The same with both times, looked at beforehand off the window's thread.
bool AgreeToReplaceOf(const QString& target, const QDateTime& existingModified,
                      const QDateTime& sourceModified);

}  // namespace klv
