// Encryption of stored files: the key prompt, a wrong key, files without a key check, and
// copies checked before their originals go.
#include "app/storage/layers/AskEncryptionKey.h"
#include "app/storage/layers/LayerComponents.h"
#include "app/storage/layers/VeDesInt.h"
#include "support/SmallDisk.h"
#include "support/TestEnv.h"
#include "tests/app/storage/FakeComponents.h"
#include "tests/app/storage/LayerFixture.h"

using namespace klv;

namespace {

class VeDesIntTest : public klvtest::LayerFixture {};

TEST_F(VeDesIntTest, KeyPromptAsksForTheKeyTwiceWithinItsLimits) {
    prompt_.answerText(QStringLiteral("password1"));
    EXPECT_EQ(AskEncryptionKey(), QStringLiteral("password1"));
    prompt_.cancel();
    EXPECT_EQ(AskEncryptionKey(), QString());
    ASSERT_EQ(prompt_.questions().size(), 2);
    const SecretRequest& asked = prompt_.questions().at(0).secret;
    EXPECT_EQ(asked.title, QStringLiteral("Encryption Key"));
    EXPECT_EQ(asked.prompt, QStringLiteral("Enter a minimum 8 character key for encryption or decryption."));
    EXPECT_TRUE(asked.confirm);
    EXPECT_EQ(asked.minLength, 8);
    EXPECT_EQ(asked.maxLength, 10);
    EXPECT_EQ(asked.form, QStringLiteral("EncryptKeyBox"));
}

TEST_F(VeDesIntTest, EncryptInPlaceAsksTheKeyAndDecryptRestoresTheDocument) {
    const QByteArray doc = Document();
    const QString plain = write(QStringLiteral("letter.doc"), doc);
    prompt_.answerText(QStringLiteral("password1"));
    EXPECT_EQ(VeDesInt().GetOriginalFileEncrypted(plain), plain + QStringLiteral(".kle"));
    EXPECT_EQ(entries(), QStringList{"letter.doc.kle"});
    EXPECT_EQ(QFileInfo(plain + QStringLiteral(".kle")).size(), 4 + (doc.size() + 7) / 8 * 8 + 128);

    // A key given is used as it is; one typed is written back.
    QString key;
    prompt_.answerText(QStringLiteral("password1"));
    EXPECT_EQ(VeDesInt().GetOriginalFileDecrypted(plain, key), plain);
    EXPECT_EQ(key, QStringLiteral("password1"));
    EXPECT_EQ(entries(), QStringList{"letter.doc"});
    EXPECT_EQ(Read(plain), doc);
    EXPECT_EQ(keyPrompts().size(), 2);
}

TEST_F(VeDesIntTest, WrongKeyIsRefusedAndTheEncryptedFileKept) {
    const QByteArray doc = Document();
    const QString plain = write(QStringLiteral("w.doc"), doc);
    QString key = QStringLiteral("rightkey1");
    ASSERT_TRUE(VeDesInt().Encrypt(plain, plain, key));
    QFile::remove(plain);
    const QByteArray encrypted = Read(plain + QStringLiteral(".kle"));

    QString wrong = QStringLiteral("wrongkey1");
    EXPECT_EQ(ErrorOf([&] { VeDesInt().GetOriginalFileDecrypted(plain, wrong); }), 604);
    EXPECT_EQ(entries(), QStringList{"w.doc.kle"});
    EXPECT_EQ(Read(plain + QStringLiteral(".kle")), encrypted);

    // Keys alike in their first eight characters are the same key.
    QString alike = QStringLiteral("rightkey1X");
    EXPECT_EQ(VeDesInt().GetOriginalFileDecrypted(plain, alike), plain);
    EXPECT_EQ(Read(plain), doc);
}

TEST_F(VeDesIntTest, FileWithoutKeyCheckIsKeptBesideItsPlainForm) {
    const QString fixture = klvtest::dataDir() + QStringLiteral("/cipher/old-trailer.txt.kle");
    const QByteArray expected = Read(klvtest::dataDir() + QStringLiteral("/cipher/old-trailer.txt"));
    ASSERT_TRUE(QFile::copy(fixture, path(QStringLiteral("old.txt.kle"))));
    EXPECT_FALSE(VeDesInt::CarriesKeyCheck(path(QStringLiteral("old.txt.kle"))));

    // Under a wrong key such a file decrypts into garbage: the encrypted copy must survive.
    QString wrong = QStringLiteral("Secret99");
    EXPECT_EQ(VeDesInt().GetOriginalFileDecrypted(path(QStringLiteral("old.txt")), wrong),
              path(QStringLiteral("old.txt")));
    EXPECT_EQ(entries(), (QStringList{"old.txt", "old.txt.kle"}));
    EXPECT_NE(Read(path(QStringLiteral("old.txt"))), expected);
    EXPECT_EQ(Read(path(QStringLiteral("old.txt.kle"))), Read(fixture));

    QFile::remove(path(QStringLiteral("old.txt")));
    QString right = QStringLiteral("Secret12");
    VeDesInt().GetOriginalFileDecrypted(path(QStringLiteral("old.txt")), right);
    EXPECT_EQ(Read(path(QStringLiteral("old.txt"))), expected);
    EXPECT_EQ(entries(), (QStringList{"old.txt", "old.txt.kle"}));
}

TEST_F(VeDesIntTest, CancelledPromptWritesNothing) {
    const QString plain = write(QStringLiteral("c.doc"), Document());
    prompt_.cancel();
    EXPECT_EQ(VeDesInt().GetOriginalFileEncrypted(plain), plain + QStringLiteral(".kle"));
    EXPECT_EQ(entries(), QStringList{"c.doc"});
    QString key;
    prompt_.cancel();
    EXPECT_FALSE(VeDesInt().Decrypt(plain, path(QStringLiteral("out.doc")), key));
    EXPECT_EQ(entries(), QStringList{"c.doc"});
}

TEST_F(VeDesIntTest, ReadOnlyDocumentGivesAReadOnlyEncryptedFile) {
    const QString plain = write(QStringLiteral("r.doc"), Document());
    attributes_.setAttributes(plain, attr::ReadOnly);
    prompt_.answerText(QStringLiteral("password1"));
    VeDesInt().GetOriginalFileEncrypted(plain);
    EXPECT_EQ(entries(), QStringList{"r.doc.kle"});
    EXPECT_TRUE(fso::IsReadOnly(plain + QStringLiteral(".kle")));
}

TEST_F(VeDesIntTest, ReadOnlyTargetIsRefusedAndReadOnlyMediumLeftAlone) {
    const QByteArray doc = Document();
    const QString plain = write(QStringLiteral("t.doc"), doc);
    const QString locked = write(QStringLiteral("t.doc.kle"), "older copy");
    attributes_.setAttributes(locked, attr::ReadOnly);
    prompt_.answerText(QStringLiteral("password1"));
    EXPECT_EQ(ErrorOf([&] { VeDesInt().GetOriginalFileEncrypted(plain); }), 70);
    EXPECT_EQ(Read(locked), QByteArray("older copy"));
    EXPECT_EQ(Read(plain), doc);

    klvtest::SmallDisk disc(1 << 20);
    if (!disc.isTmpfs()) GTEST_SKIP() << "no read-only medium can be mounted here";
    const QString onDisc = WriteTo(disc.path(QStringLiteral("d.doc")), doc);
    const QString other = WriteTo(disc.path(QStringLiteral("e.doc")), doc);
    QString key = QStringLiteral("password1");
    ASSERT_TRUE(VeDesInt().Encrypt(other, other, key));
    QFile::remove(other);
    ASSERT_TRUE(disc.makeReadOnly());
    prompt_.answerText(QStringLiteral("password1"));
    EXPECT_EQ(VeDesInt().GetOriginalFileEncrypted(onDisc), onDisc + QStringLiteral(".kle"));
    EXPECT_EQ(VeDesInt().GetOriginalFileDecrypted(other, key), other);
    EXPECT_EQ(entries(disc.path()), (QStringList{"d.doc", "e.doc.kle"}));
}

TEST_F(VeDesIntTest, CopiesThatDoNotMatchTheirSourceAreRemovedAndRaised) {
    const QByteArray doc = Document(1000);
    const QString plain = write(QStringLiteral("e.doc"), doc);
    struct Case {
        const char* what;
        FakeLayerComponent::Produce produce;
        qlonglong reported;
    };
    // An encrypted file cut short, one of the right size stating another length, and none.
    const Case encryptCases[] = {
        {"cut short", [](const QByteArray&) { return QByteArray(4 + 504 + 128, 'x'); }, 4 + 1000 + 128},
        {"wrong length stated", [](const QByteArray&) { return QByteArray(4 + 1000 + 128, '\0'); }, -1},
        {"nothing written", [](const QByteArray&) { return QByteArray(); }, 4 + 1000 + 128},
    };
    for (const Case& c : encryptCases) {
        SCOPED_TRACE(c.what);
        ScopedComponentFactory fake([&](const QString&) {
            return com::ComObject(std::make_unique<FakeLayerComponent>(c.produce, c.reported));
        });
        QString key = QStringLiteral("password1");
        EXPECT_EQ(ErrorOf([&] { VeDesInt().Encrypt(plain, plain, key); }), 57);
        EXPECT_EQ(entries(), QStringList{"e.doc"});
    }

    QString key = QStringLiteral("password1");
    ASSERT_TRUE(VeDesInt().Encrypt(plain, plain, key));
    QFile::remove(plain);
    ScopedComponentFactory shortPlain([](const QString&) {
        return com::ComObject(std::make_unique<FakeLayerComponent>(
            [](const QByteArray&) { return QByteArray(10, 'p'); }, 1000));
    });
    EXPECT_EQ(ErrorOf([&] { VeDesInt().GetOriginalFileDecrypted(plain, key); }), 57);
    EXPECT_EQ(entries(), QStringList{"e.doc.kle"});
}

}  // namespace
