/*
 * Runs the folder browser in a loop until the user picks a folder that passes the write check or
 * gives up, which yields an empty string. Both disk questions go through one local helper, so a
 * caller's look covers the start folder as well as the choice.
 */
#include "app/common/GetFolder.h"

#include "platform/fso/CanWriteToPath.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"
#include "platform/shell/SpecialFolders.h"

namespace klv {

QString BrowseForFolder(const QString& title, bool writeCheck, bool stayInDomain, QObject* owner,
                        const QString& startFolder, const FolderLook& look) {
    (void)stayInDomain;  // no network domains to stay within on this system
    // Each call passed in captures its folder by copy, so it holds no reference to locals here
    // wherever look runs it.
    const auto looked = [&](const QString& folder, std::function<bool()> call) {
        return look ? look(folder, std::move(call)) : call();
    };
    QString start = startFolder;
    if (start.isEmpty())
        start = DocumentsFolder();
    else if (!looked(start, [start] { return fso::FolderExists(start); }))
        start.clear();
    for (;;) {
        const std::optional<QString> chosen = BrowseFolder(title, start, owner);
        if (!chosen || chosen->isEmpty()) return QString();
        // Without writeCheck the left side decides and no look is made.
        if (!writeCheck || looked(*chosen, [folder = *chosen] { return CanWriteToPath(folder); }))
            return *chosen;
        const MsgResult answer = MsgBox(QStringLiteral("No write permission to: ") + *chosen +
                                            QStringLiteral("\r\nSelect another directory?"),
                                        MsgButtons::OKCancel, MsgIcon::None, QString(), owner);
        if (answer != MsgResult::OK) return QString();
    }
}

}  // namespace klv
