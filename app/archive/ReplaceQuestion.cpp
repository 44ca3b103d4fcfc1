/*
 * Brings the forms of the question down to AgreeToReplaceOf, which touches no file itself: the
 * other two read the modification times they lack and pass them on.
 */
#include "app/archive/ReplaceQuestion.h"

#include <QDateTime>
#include <QFileInfo>

#include "platform/prompt/Prompt.h"

namespace klv {

bool AgreeToReplace(const QString& target, const QString& existing, const QString& source) {
    return AgreeToReplace(target, existing, QFileInfo(source).lastModified());
}

bool AgreeToReplace(const QString& target, const QString& existing, const QDateTime& ours) {
    return AgreeToReplaceOf(target, QFileInfo(existing).lastModified(), ours);
}

bool AgreeToReplaceOf(const QString& target, const QDateTime& theirs, const QDateTime& ours) {
    // Equal times take the second wording: 10:00 against 10:00 asks "already exists", 10:01
    // against 10:00 "is newer".
    const MsgResult answer =
        theirs > ours
            ? MsgBox(target + QStringLiteral(" is newer, replace it?"), MsgButtons::OKCancel, MsgIcon::None)
            : MsgBox(target + QStringLiteral(" already exists.\r\nReplace existing file?"),
                     MsgButtons::OKCancel, MsgIcon::Information);
    return answer == MsgResult::OK;
}

}  // namespace klv
