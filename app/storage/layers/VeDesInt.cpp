#include "app/storage/layers/VeDesInt.h"

#include "app/storage/files/StoredFiles.h"
#include "app/storage/layers/AskEncryptionKey.h"
#include "app/storage/layers/LayerChecks.h"
#include "app/storage/layers/LayerComponents.h"
#include "app/storage/layers/TransformedCopy.h"
#include "app/storage/paths/StoredFileNaming.h"
#include "platform/fso/Fso.h"

namespace klv {

using StoredFileNaming::Layer;

namespace {

// The key from the argument, else asked for and written back; false when cancelled.
bool HaveKey(QString& key) {
    if (key.isEmpty()) key = AskEncryptionKey();
    return !key.isEmpty();
}

// One file operation of the cipher control; it takes the key in its character-key form.
qint64 RunCipher(const char* member, const QString& in, const QString& out, const QString& key) {
    return RunLayerComponent(
        kVeDesProgId, {{"InFile", in}, {"OutFile", out}, {"DesKey", QStringLiteral("$") + key}}, member);
}

}  // namespace

bool VeDesInt::Encrypt(const QString& input, const QString& encrypted, QString& key) {
    if (!HaveKey(key)) return false;
    const QString out = MakeEncryptedFileName(encrypted);
    if (!CanReplaceWithCopy(out)) return false;
    const qint64 plainLength = fso::FileSize(input);
    TransformedCopy copy(out);
    const qint64 written = RunCipher("EncryptFile", input, out, key);
    const EncryptedFileFacts facts = ReadEncryptedFileFacts(out);
    copy.accept(plainLength >= 0 && copy.written(written) && written == EncryptedFileSize(plainLength) &&
                facts.valid && facts.plainLength == plainLength);
    TakeAttributes(out, input);
    return true;
}

bool VeDesInt::Decrypt(const QString& encrypted, const QString& output, QString& key) {
    if (!HaveKey(key)) return false;
    const QString source = MakeEncryptedFileName(encrypted);
    // The plain form is written at output, so that is the place that must take it.
    if (!CanReplaceWithCopy(output)) return false;
    const EncryptedFileFacts facts = ReadEncryptedFileFacts(source);
    TransformedCopy copy(output);
    const qint64 plainLength = RunCipher("DecryptFile", source, output, key);
    copy.accept(facts.valid && plainLength == facts.plainLength && copy.written(plainLength));
    return true;
}

bool VeDesInt::IsEncrypted(const QString& path) {
    return StoredFileNaming::IsOuterLayer(path, Layer::Encrypted);
}

QString VeDesInt::MakeEncryptedFileName(const QString& name) {
    return StoredFileNaming::WithLayer(name, Layer::Encrypted);
}

QString VeDesInt::GetDeCryptedFileName(const QString& name) {
    return StoredFileNaming::WithoutOuterLayer(name, Layer::Encrypted);
}

bool VeDesInt::CarriesKeyCheck(const QString& encrypted) {
    return ReadEncryptedFileFacts(encrypted).keyChecked;
}

QString VeDesInt::GetOriginalFileDecrypted(const QString& path, QString& key) {
    const QString found = FindStoredFile(path);
    if (!IsEncrypted(found)) return path;
    const QString plain = GetDeCryptedFileName(found);
    if (Decrypt(found, plain, key) && CarriesKeyCheck(found)) DeleteFileQuietly(found);
    return plain;
}

QString VeDesInt::GetOriginalFileEncrypted(const QString& path) {
    if (IsEncrypted(path)) return path;
    const QString out = MakeEncryptedFileName(path);
    // The user is always asked: no key is kept from one operation to the next.
    QString key;
    if (Encrypt(path, out, key)) fso::DeleteFile(path, true).check();
    return out;
}

}  // namespace klv
