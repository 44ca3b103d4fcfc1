#include "platform/fso/CanWriteToPath.h"

#include "platform/fso/Fso.h"

namespace klv {

namespace {

bool probeFolder(const QString& folder) {
    // What the system refuses (a read-only mount, no permission) is not tried.
    if (folder.isEmpty() || !fso::FolderExists(folder) || !fso::IsWritable(folder)) return false;
    const QString probe = fso::BuildPath(folder, fso::GetTempName());
    if (!fso::WriteTextFile(probe, QString())) {
        // A half-made probe must not stay behind.
        (void)fso::DeleteFile(probe, true);
        return false;
    }
    // A probe that cannot be deleted again means the folder is not really ours to write;
    // it goes all the same.
    if (fso::DeleteFile(probe, false).ok()) return true;
    (void)fso::DeleteFile(probe, true);
    return false;
}

}  // namespace

bool CanWriteToPath(const QString& path) {
    if (path.isEmpty()) return false;
    if (fso::FolderExists(path)) return probeFolder(path);
    if (fso::FileExists(path)) {
        const int a = fso::GetAttributes(path);
        if (a >= 0 && (a & attr::ReadOnly) == 0 && fso::IsWritable(path)) return true;
    }
    QString folder = fso::GetParentFolderName(path);
    // A bare file name lies in the working folder.
    if (folder.isEmpty() && !path.contains(QLatin1Char('/'))) folder = QStringLiteral(".");
    return probeFolder(folder);
}

}  // namespace klv
