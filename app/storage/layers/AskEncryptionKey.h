// Asking the user for the key of an encryption or decryption.
#pragma once

#include <QString>

#include "platform/prompt/Prompt.h"

namespace klv {

// The name under which the program's key window (EncryptKeyBox) serves the prompt.
inline const QString kEncryptKeyBoxForm = QStringLiteral("EncryptKeyBox");

// The request AskEncryptionKey puts to the prompt: the key typed twice, 8 to 10 characters.
SecretRequest EncryptionKeyRequest();

// Shows the key prompt modally and returns the key typed; empty text when cancelled. The
// program stores no key: it lives only in the variables of the operation that asked.
QString AskEncryptionKey();

}  // namespace klv
