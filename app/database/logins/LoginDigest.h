// The digest a database keeps of a login password: a salted PBKDF2-HMAC-SHA256 in the
// self-describing text form "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>", so
// the count can be raised later without breaking the logins already written. The digest itself
// is the one the database password uses (platform/digest/PasswordDigest.h).
#pragma once

#include <QString>

namespace klv {

// Iterations of a digest written now.
inline constexpr int kLoginDigestIterations = 600000;
// The widest digest HashLoginPassword writes fits comfortably below this.
inline constexpr int kLoginDigestMaxLength = 128;

// A new digest of password with a fresh random salt. Throws std::runtime_error when the
// system cannot give random bytes.
QString HashLoginPassword(const QString& password);

// Whether password matches the stored digest, compared in constant time. Anything that is
// not a digest of this form (empty, Null, a foreign text) matches nothing.
bool VerifyLoginPassword(const QString& password, const QString& stored);

// Whether a stored text is a digest of this form.
bool IsLoginDigest(const QString& stored);

// Overwrites the characters of a typed secret before it is released.
void WipeSecret(QString& secret);

// Lowers the iteration count of new digests while it lives (tests keep them fast).
class ScopedLoginDigestIterations {
public:
    explicit ScopedLoginDigestIterations(int iterations);
    ~ScopedLoginDigestIterations();
    ScopedLoginDigestIterations(const ScopedLoginDigestIterations&) = delete;
    ScopedLoginDigestIterations& operator=(const ScopedLoginDigestIterations&) = delete;

private:
    int previous_;
};

}  // namespace klv
