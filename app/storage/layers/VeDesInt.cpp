#include "app/storage/layers/VeDesInt.h"

#include "app/common/Temporaries.h"
#include "app/storage/files/StoredFileLock.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/layers/AskEncryptionKey.h"
#include "app/storage/layers/LayerChecks.h"
#include "app/storage/layers/LayerComponents.h"
#include "app/storage/layers/TransformedCopy.h"
#include "app/storage/layers/ZlibInt.h"
#include "app/storage/paths/StoredFileNaming.h"
#include "platform/com/ComError.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"

namespace klv {

using StoredFileNaming::Layer;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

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

// The cipher control's own refusal of a wrong key, for a plain form judged wrong here.
[[noreturn]] void RaiseWrongKey() {
    throw com::ComError(604, QStringLiteral("The key does not match the key the file was encrypted with."),
                        QStringLiteral("VeDes"));
}

// Whether the plain form of a file without a key check, at trial, is the document: a compressed
// form checks itself when it decompresses whole; any other the user judges, shown where it lies.
bool PlainFormAccepted(const QString& encrypted, const QString& trial, const QString& output) {
    if (ZlibInt::IsCompressed(output)) return IsWholeGzipFile(trial);
    MessageRequest question;
    question.text = encrypted + kCrLf +
                    QStringLiteral(
                        "was encrypted without a key check, so a wrong key cannot be recognised. "
                        "Its decrypted form is:") +
                    kCrLf + trial + kCrLf + kCrLf +
                    QStringLiteral(
                        "Does it read correctly? Yes: it takes the place of the encrypted file. "
                        "No: it is removed and the encrypted file is kept.");
    question.buttons = MsgButtons::YesNo;
    question.icon = MsgIcon::Question;
    question.defaultButton = 1;  // No
    return Prompt::instance().message(question) == MsgResult::Yes;
}

}  // namespace

bool VeDesInt::Encrypt(const QString& input, const QString& encrypted, QString& key) {
    const QString out = MakeEncryptedFileName(encrypted);
    CheckCopyPlace(out);
    if (!HaveKey(key)) return false;
    const qint64 plainLength = fso::FileSize(input);
    TransformedCopy copy(out);
    const qint64 written = RunCipher("EncryptFile", input, out, key);
    const bool whole = copy.written(written);
    const EncryptedFileFacts facts = ReadEncryptedFileFacts(out);
    copy.accept(plainLength >= 0 && whole && written == EncryptedFileSize(plainLength) && facts.valid &&
                facts.plainLength == plainLength);
    TakeAttributes(out, input);
    return true;
}

bool VeDesInt::Decrypt(const QString& encrypted, const QString& output, QString& key) {
    // The plain form is written at output, so that is the place that must take it.
    CheckCopyPlace(output);
    if (!HaveKey(key)) return false;
    const QString source = MakeEncryptedFileName(encrypted);
    const EncryptedFileFacts facts = ReadEncryptedFileFacts(source);
    TransformedCopy copy(output);
    const qint64 plainLength = RunCipher("DecryptFile", source, output, key);
    const bool whole = copy.written(plainLength);
    copy.accept(facts.valid && plainLength == facts.plainLength && whole);
    return true;
}

bool VeDesInt::DecryptInPlace(const QString& encrypted, const QString& output, QString& key) {
    if (CarriesKeyCheck(encrypted)) {
        if (!Decrypt(encrypted, output, key)) return false;
        DeleteFileQuietly(encrypted);
        return true;
    }
    CheckCopyPlace(output);
    if (!HaveKey(key)) return false;
    // Kept apart, where no lookup of the document finds it, until it is known to be right.
    ScratchFolder apart;
    if (apart.path().isEmpty()) FsoStatus::error(fsoerr::PathFileAccessError).check();
    const QString trial = apart.filePath(fso::GetFileName(output));
    Decrypt(encrypted, trial, key);
    if (!PlainFormAccepted(encrypted, trial, output)) RaiseWrongKey();
    fso::CopyFile(trial, output, true).check();
    DeleteFileQuietly(encrypted);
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
    StoredFileLock lock(found);
    // Another process may have changed it before the lock was had.
    if (FindStoredFile(path) != found) return GetOriginalFileDecrypted(path, key);
    const QString plain = GetDeCryptedFileName(found);
    DecryptInPlace(found, plain, key);
    return plain;
}

QString VeDesInt::GetOriginalFileEncrypted(const QString& path) {
    if (IsEncrypted(path)) return path;
    StoredFileLock lock(path);
    const QString out = MakeEncryptedFileName(path);
    CheckCopyPlace(out);
    // An encrypted file in the place may be the only good form of what the plain file beside
    // it was wrongly decrypted into: it is never replaced by content not checked against it.
    if (fso::FileExists(out))
        throw FsoError(fsoerr::FileAlreadyExists, QStringLiteral("File already exists: ") + out);
    // The user is always asked: no key is kept from one operation to the next.
    QString key;
    if (!HaveKey(key)) return out;
    // What the cipher reads, as seen once the key is had: the document goes only while it is
    // still that. Its bytes are not known here, so a file whose times cannot tell counts as changed.
    const SeenFile read = LookAtFile(path);
    try {
        Encrypt(path, out, key);
    } catch (const FsoError&) {
        RethrowUnlessChanged(path, read, QStringLiteral("encrypted"));
    }
    RemoveTransformedSource(path, JudgedAs(read), out, QStringLiteral("encrypted"));
    return out;
}

}  // namespace klv
