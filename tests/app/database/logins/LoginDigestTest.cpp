#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/database/logins/LoginDigest.h"

using namespace klv;

TEST(LoginDigest, WritesSaltedPbkdf2WithTheFullIterationCount) {
    const QString stored = HashLoginPassword(QStringLiteral("secret"));
    const QRegularExpression form(
        QStringLiteral("^pbkdf2-sha256\\$600000\\$[A-Za-z0-9+/=]{24}\\$[A-Za-z0-9+/=]{44}$"));
    EXPECT_TRUE(form.match(stored).hasMatch()) << stored.toStdString();
    EXPECT_LE(stored.size(), kLoginDigestMaxLength);
    EXPECT_TRUE(VerifyLoginPassword(QStringLiteral("secret"), stored));
    EXPECT_FALSE(VerifyLoginPassword(QStringLiteral("Secret"), stored));
}

TEST(LoginDigest, SamePasswordGetsADifferentSaltEachTime) {
    ScopedLoginDigestIterations fast(1000);
    const QString a = HashLoginPassword(QStringLiteral("ab"));
    const QString b = HashLoginPassword(QStringLiteral("ab"));
    EXPECT_NE(a, b);
    EXPECT_TRUE(VerifyLoginPassword(QStringLiteral("ab"), a));
    EXPECT_TRUE(VerifyLoginPassword(QStringLiteral("ab"), b));
    // A password and its reverse no longer collide.
    EXPECT_FALSE(VerifyLoginPassword(QStringLiteral("ba"), a));
}

TEST(LoginDigest, PasswordsOfAnyLengthAndScript) {
    ScopedLoginDigestIterations fast(1000);
    const QStringList passwords = {QString(), QStringLiteral("a"), QString(200, QLatin1Char('x')),
                                   QStringLiteral("pässwörd-日本語"), QStringLiteral("with$dollar")};
    for (const QString& pw : passwords) {
        const QString stored = HashLoginPassword(pw);
        EXPECT_TRUE(VerifyLoginPassword(pw, stored)) << pw.toStdString();
        EXPECT_FALSE(VerifyLoginPassword(pw + QLatin1Char('!'), stored)) << pw.toStdString();
    }
}

TEST(LoginDigest, ForeignOrTamperedTextsMatchNothing) {
    ScopedLoginDigestIterations fast(1000);
    const QString good = HashLoginPassword(QStringLiteral("pw"));
    const QStringList parts = good.split(QLatin1Char('$'));
    const QStringList stored = {
        QString(),
        QStringLiteral("pw"),
        QStringLiteral("495655"),  // a checksum digest of the old kind
        QStringLiteral("pbkdf2-sha1$1000$") + parts[2] + QLatin1Char('$') + parts[3],
        QStringLiteral("pbkdf2-sha256$0$") + parts[2] + QLatin1Char('$') + parts[3],
        QStringLiteral("pbkdf2-sha256$999999999$") + parts[2] + QLatin1Char('$') + parts[3],
        QStringLiteral("pbkdf2-sha256$1000$!!!$") + parts[3],
        QStringLiteral("pbkdf2-sha256$1000$") + parts[2] + QStringLiteral("!$") + parts[3],
        QStringLiteral("pbkdf2-sha256$1000$") + parts[2] + QStringLiteral("$"),
        parts[0] + QLatin1Char('$') + parts[1] + QLatin1Char('$') + parts[2],
        // A digest longer than any this form writes would make the check as slow as it is long.
        QStringLiteral("pbkdf2-sha256$1000$") + parts[2] + QLatin1Char('$') +
            QString::fromLatin1(QByteArray(65, 'x').toBase64()),
    };
    for (const QString& s : stored) {
        EXPECT_FALSE(IsLoginDigest(s)) << s.toStdString();
        EXPECT_FALSE(VerifyLoginPassword(QStringLiteral("pw"), s)) << s.toStdString();
    }
    EXPECT_TRUE(IsLoginDigest(good));
}

TEST(LoginDigest, WipeSecretLeavesNoTextAndSparesOtherCopies) {
    QString typed = QStringLiteral("hunter2");
    const QString shared = typed;  // an implicitly shared copy
    WipeSecret(typed);
    EXPECT_TRUE(typed.isEmpty());
    EXPECT_EQ(shared, QStringLiteral("hunter2"));
}
