// Salted password digests for the database password and the login passwords alike.
#pragma once

// The form is PBKDF2-HMAC-SHA256 written as "pbkdf2-sha256$<rounds>$<salt base64>$<hash base64>",
// so the round count can be raised later without breaking digests already written. A stored
// count is trusted only up to kMaxDigestRounds: a file must not keep a check busy for hours.

#include <QString>

namespace klv {

inline constexpr int kMaxDigestRounds = 10'000'000;

// A digest of password with a fresh random salt. Throws std::runtime_error when the system gives
// no random bytes or the digest cannot be computed.
QString MakePasswordDigest(const QString& password, int rounds);

// Whether password matches the stored digest, compared in constant time. Anything that is not a
// digest of this form, or whose round count is out of bounds, matches nothing. Throws
// std::runtime_error when the digest cannot be computed.
bool PasswordMatchesDigest(const QString& password, const QString& stored);

// Whether a stored text is a digest of this form with a round count in bounds.
bool IsPasswordDigest(const QString& stored);

}  // namespace klv
