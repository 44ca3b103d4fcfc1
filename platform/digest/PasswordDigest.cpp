#include "platform/digest/PasswordDigest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QByteArray>
#include <QStringList>
#include <stdexcept>

namespace klv {

namespace {

constexpr const char* kScheme = "pbkdf2-sha256";
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
constexpr int kMaxHashBytes = 64;

QByteArray derive(const QString& password, const QByteArray& salt, int rounds, int length) {
    QByteArray utf8 = password.toUtf8();
    QByteArray out(length, '\0');
    const int ok = PKCS5_PBKDF2_HMAC(
        utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
        int(salt.size()), rounds, EVP_sha256(), length, reinterpret_cast<unsigned char*>(out.data()));
    OPENSSL_cleanse(utf8.data(), size_t(utf8.size()));
    if (ok != 1) throw std::runtime_error("the password digest could not be computed");
    return out;
}

struct Parsed {
    int rounds = 0;
    QByteArray salt;
    QByteArray hash;
};

bool parse(const QString& stored, Parsed& out) {
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String(kScheme)) return false;
    bool ok = false;
    out.rounds = parts[1].toInt(&ok);
    if (!ok || out.rounds < 1 || out.rounds > kMaxDigestRounds) return false;
    const auto decode = [](const QString& text, QByteArray& bytes) {
        auto result =
            QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!result) return false;
        bytes = *result;
        return !bytes.isEmpty();
    };
    return decode(parts[2], out.salt) && decode(parts[3], out.hash) && out.hash.size() <= kMaxHashBytes;
}

}  // namespace

QString MakePasswordDigest(const QString& password, int rounds) {
    QByteArray salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1) {
        throw std::runtime_error("no random bytes for the password salt");
    }
    const QByteArray hash = derive(password, salt, rounds, kHashBytes);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(QLatin1String(kScheme))
        .arg(rounds)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool PasswordMatchesDigest(const QString& password, const QString& stored) {
    Parsed p;
    if (!parse(stored, p)) return false;
    const QByteArray hash = derive(password, p.salt, p.rounds, int(p.hash.size()));
    return CRYPTO_memcmp(hash.constData(), p.hash.constData(), size_t(hash.size())) == 0;
}

bool IsPasswordDigest(const QString& stored) {
    Parsed p;
    return parse(stored, p);
}

}  // namespace klv
