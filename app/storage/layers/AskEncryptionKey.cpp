/*
 * Puts the key request to the modal prompt and turns a cancelled prompt into empty text, which
 * callers such as CEGetOriginalFile test before decrypting.
 */
#include "app/storage/layers/AskEncryptionKey.h"

namespace klv {

SecretRequest EncryptionKeyRequest() {
    SecretRequest r;
    r.title = QStringLiteral("Encryption Key");
    r.prompt = QStringLiteral("Enter a minimum 8 character key for encryption or decryption.");
    r.confirm = true;
    r.minLength = 8;
    r.maxLength = 10;
    r.form = kEncryptKeyBoxForm;
    return r;
}

QString AskEncryptionKey() { return AskSecret(EncryptionKeyRequest()).value_or(QString()); }

}  // namespace klv
