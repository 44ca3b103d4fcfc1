#include "app/storage/layers/CEInterface.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include "app/storage/files/CopyStoredFile.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/layers/AskEncryptionKey.h"
#include "app/storage/layers/VeDesInt.h"
#include "app/storage/layers/ZlibInt.h"
#include "app/storage/paths/StoredFileNaming.h"
#include "platform/fso/Fso.h"

namespace klv {

namespace {

// The layer suffixes at the end of a name, outermost first, however many there are.
QStringList TrailingSuffixes(const QString& name, QString* plain = nullptr) {
    QStringList suffixes;
    QString rest = name;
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
    QString current = found;
    for (const QString& suffix : layers) {
        QString inner;
        bool written = false;
        bool consumed = true;
        if (suffix == StoredFileNaming::kCompressedSuffix) {
            inner = ZlibInt::GetDecompressedFileName(current);
            written = ZlibInt().Decompress(inner, current);
        } else {
            if (key.isEmpty()) key = AskEncryptionKey();
            if (key.isEmpty()) return QString();
            inner = VeDesInt::GetDeCryptedFileName(current);
            written = VeDesInt().Decrypt(current, inner, key);
            consumed = VeDesInt::CarriesKeyCheck(current);
        }
        if (!written) return QString();
        if (consumed) DeleteFileQuietly(current);
        current = inner;
    }
    return current;
}

QString CEInterface::CEGetOriginalCopy(const QString& fileName, QString& key) {
    const QString found = FindStoredFile(fileName);
    if (found.isEmpty()) return QString();
    QString plain;
    if (TrailingSuffixes(found, &plain).isEmpty()) return found;
    const QString base = fso::PrivateTempFolder();
    if (base.isEmpty()) return QString();
    QTemporaryDir folder(base + QStringLiteral("/open-XXXXXX"));
    if (!folder.isValid()) return QString();
    const QString copy = folder.filePath(fso::GetFileName(plain));
    CopyStoredFile(found, copy, false, false, key);
    if (!fso::FileExists(copy)) return QString();
    folder.setAutoRemove(false);
    return copy;
}

QString CEInterface::CEGetFileName(const QString& fileName) {
    QString plain;
    TrailingSuffixes(fileName, &plain);
    return plain;
}

}  // namespace klv
