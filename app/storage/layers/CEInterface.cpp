/*
 * Gives back the plain form of a stored file whose compression and encryption show as suffixes on
 * its name. One path strips the layers from the stored file itself under its lock, outermost
 * first; the other leaves it alone and makes a plain copy in a private scratch folder, which
 * RemovePrivateCopy later removes. Both return empty text when the file is not found.
 */
#include "app/storage/layers/CEInterface.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "app/common/Temporaries.h"
#include "app/storage/files/CopyStoredFile.h"
#include "app/storage/files/StoredFileLock.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/layers/AskEncryptionKey.h"
#include "app/storage/layers/VeDesInt.h"
#include "app/storage/layers/ZlibInt.h"
#include "app/storage/paths/StoredFileNaming.h"
#include "platform/fileio/TempName.h"
#include "platform/fso/Fso.h"

namespace klv {

namespace {

// The layer suffixes at the end of a name, outermost first, however many there are.
QStringList TrailingSuffixes(const QString& name, QString* plain = nullptr) {
    QStringList suffixes;
    QString rest = name;
    // Each turn takes one suffix off the end: "/d/a.txt.klc" gives ".klc", then "/d/a.txt" matches
    // nothing and the loop ends.
    for (;;) {
        QString suffix;
        for (QLatin1StringView s :
             {StoredFileNaming::kCompressedSuffix, StoredFileNaming::kEncryptedSuffix}) {
            // A suffix alone is a file name ("/dir/.klc"), not a layer.
            if (rest.size() > s.size() && rest.endsWith(s, Qt::CaseInsensitive) &&
                rest.at(rest.size() - s.size() - 1) != QLatin1Char('/'))
                suffix = QString(s).toLower();
        }
        if (suffix.isEmpty()) break;
        suffixes << suffix;
        rest.chop(suffix.size());
    }
    if (plain) *plain = rest;
    return suffixes;
}

}  // namespace

QString CEInterface::CEGetOriginalFile(const QString& fileName, QString& key) {
    const QString found = FindStoredFile(fileName);
    if (found.isEmpty()) return QString();
    const QStringList layers = TrailingSuffixes(found);
    if (layers.isEmpty()) return found;
    // Held until return, so all layers come off under one lock.
    StoredFileLock lock(found);
    // Another process may have changed it before the lock was had.
    if (FindStoredFile(fileName) != found) return CEGetOriginalFile(fileName, key);
    QString current = found;
    for (const QString& suffix : layers) {
        QString inner;
        if (suffix == StoredFileNaming::kCompressedSuffix) {
            // The packed file is deleted only after Decompress returns, so an exception there
            // leaves it in place.
            inner = ZlibInt::GetDecompressedFileName(current);
            ZlibInt().Decompress(inner, current);
            DeleteFileQuietly(current);
        } else {
            // The key is the caller's variable: asked for at the first encrypted layer, then
            // reused for later ones. On cancel, layers already removed stay removed.
            if (key.isEmpty()) key = AskEncryptionKey();
            if (key.isEmpty()) return QString();
            inner = VeDesInt::GetDeCryptedFileName(current);
            if (!VeDesInt().DecryptInPlace(current, inner, key)) return QString();
        }
        current = inner;
    }
    return current;
}

QString CEInterface::CEGetOriginalCopy(const QString& fileName, QString& key) {
    const QString found = FindStoredFile(fileName);
    if (found.isEmpty()) return QString();
    QString plain;
    // A file without layers is returned as its stored path, not a copy, so the caller must not
    // treat the result as its own to delete.
    if (TrailingSuffixes(found, &plain).isEmpty()) return found;
    ScratchFolder folder;
    if (folder.path().isEmpty()) return QString();
    const QString copy = folder.filePath(fso::GetFileName(plain));
    CopyStoredFile(found, copy, false, false, key);
    // The copy's existence decides success; only then is the folder kept beyond this scope.
    if (!fso::FileExists(copy)) return QString();
    folder.keep();
    return copy;
}

// Returns false and removes nothing for other paths, such as a stored path from CEGetOriginalCopy.
bool RemovePrivateCopy(const QString& copy) {
    const QFileInfo folder(fso::GetParentFolderName(copy));
    // Only a folder that CEGetOriginalCopy makes: of the temporary form, in the private folder.
    if (!fileio::IsTempFileName(QFile::encodeName(folder.fileName()).toStdString()) ||
        folder.absolutePath() != fso::PrivateTempFolder())
        return false;
    return QDir(folder.absoluteFilePath()).removeRecursively();
}

// Works on the text alone; the file need not exist.
QString CEInterface::CEGetFileName(const QString& fileName) {
    QString plain;
    TrailingSuffixes(fileName, &plain);
    return plain;
}

}  // namespace klv
