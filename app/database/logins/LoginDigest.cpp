#include "app/database/logins/LoginDigest.h"

#include <openssl/crypto.h>

#include "platform/digest/PasswordDigest.h"

namespace klv {

namespace {

int& iterationsOfNewDigests() {
    static int iterations = kLoginDigestIterations;
    return iterations;
}

}  // namespace

QString HashLoginPassword(const QString& password) {
    return MakePasswordDigest(password, iterationsOfNewDigests());
}

bool VerifyLoginPassword(const QString& password, const QString& stored) {
    return PasswordMatchesDigest(password, stored);
}

bool IsLoginDigest(const QString& stored) { return IsPasswordDigest(stored); }

void WipeSecret(QString& secret) {
    if (!secret.isEmpty()) {
        // data() detaches a shared buffer first, so only this copy is overwritten.
        OPENSSL_cleanse(secret.data(), size_t(secret.size()) * sizeof(QChar));
    }
    secret.clear();
}

ScopedLoginDigestIterations::ScopedLoginDigestIterations(int iterations)
    : previous_(iterationsOfNewDigests()) {
    iterationsOfNewDigests() = iterations;
}

ScopedLoginDigestIterations::~ScopedLoginDigestIterations() { iterationsOfNewDigests() = previous_; }

}  // namespace klv
