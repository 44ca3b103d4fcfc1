// Encryption of stored files: the key prompt, a wrong key, files without a key check, and
// copies checked before their originals go.
#include <QDir>

#include "app/storage/files/StoredFiles.h"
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
    const SecretRequest& asked = prompt_.question(0).secret;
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

TEST_F(VeDesIntTest, PlainFormOfAFileWithoutKeyCheckTakesItsPlaceOnlyWhenTheUserAcceptsIt) {
    const QString fixture = klvtest::dataDir() + QStringLiteral("/cipher/old-trailer.txt.kle");
    const QByteArray expected = Read(klvtest::dataDir() + QStringLiteral("/cipher/old-trailer.txt"));
    ASSERT_TRUE(QFile::copy(fixture, path(QStringLiteral("old.txt.kle"))));
    EXPECT_FALSE(VeDesInt::CarriesKeyCheck(path(QStringLiteral("old.txt.kle"))));
    const QString plain = path(QStringLiteral("old.txt"));

    // Under a wrong key such a file decrypts into garbage. It is shown apart from the stored
    // file; turned down, it goes, as a refused key, and the stored file stays the one found.
    prompt_.answer(MsgResult::No);
    QString wrong = QStringLiteral("Secret99");
    EXPECT_EQ(ErrorOf([&] { VeDesInt().GetOriginalFileDecrypted(plain, wrong); }), 604);
    ASSERT_EQ(prompt_.questions().size(), 1);
    const auto& asked = prompt_.question(0);
    EXPECT_EQ(asked.buttons, MsgButtons::YesNo);
    EXPECT_EQ(asked.defaultButton, 1) << "No is the default";
    EXPECT_TRUE(asked.text.contains(fso::PrivateTempFolder() + QLatin1Char('/'))) << asked.text.toStdString();
    EXPECT_EQ(entries(), QStringList{"old.txt.kle"});
    EXPECT_EQ(Read(path(QStringLiteral("old.txt.kle"))), Read(fixture));
    EXPECT_EQ(FindStoredFile(plain), path(QStringLiteral("old.txt.kle")));

    // So the right key can still be given, and so no later encryption replaces the only good
    // copy with encrypted garbage.
    prompt_.clear();
    prompt_.answer(MsgResult::Yes);
    QString right = QStringLiteral("Secret12");
    EXPECT_EQ(VeDesInt().GetOriginalFileDecrypted(plain, right), plain);
    EXPECT_EQ(Read(plain), expected);
    EXPECT_EQ(entries(), QStringList{"old.txt"});
    // Nothing of the decrypted form is left in the private folder.
    EXPECT_EQ(OwnPrivateTemporaries(), QStringList());
}

TEST_F(VeDesIntTest, AnEncryptedFileIsNeverReplacedByAnEncryptionInPlace) {
    // A plain file beside an encrypted one, as a wrong key left it in earlier versions.
    const QString plain = write(QStringLiteral("g.txt"), "garbage of a wrong key");
    const QString good = write(QStringLiteral("g.txt.kle"), "the only good copy");
    EXPECT_EQ(ErrorOf([&] { VeDesInt().GetOriginalFileEncrypted(plain); }), 58);
    EXPECT_EQ(Read(good), QByteArray("the only good copy"));
    EXPECT_EQ(entries(), (QStringList{"g.txt", "g.txt.kle"}));
    EXPECT_TRUE(keyPrompts().isEmpty());
}

TEST_F(VeDesIntTest, CompressedPlainFormOfAFileWithoutKeyCheckChecksItself) {
    // A compressed document encrypted before files carried a key check: its trailer has no tag.
    const QByteArray doc = Document();
    const QString stored = AddLayers(write(QStringLiteral("z.doc"), doc), QStringLiteral(".klc.kle"));
    {
        QFile f(stored);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(f.size() - 128));
        f.write(QByteArray(8, '\0'));
    }
    ASSERT_FALSE(VeDesInt::CarriesKeyCheck(stored));
    const QByteArray bytes = Read(stored);
    const QString packed = path(QStringLiteral("z.doc.klc"));

    // A wrong key gives no gzip data: refused without a question, the encrypted file kept.
    QString wrong = QStringLiteral("wrongkey1");
    EXPECT_EQ(ErrorOf([&] { VeDesInt().GetOriginalFileDecrypted(packed, wrong); }), 604);
    EXPECT_EQ(entries(), QStringList{"z.doc.klc.kle"});
    EXPECT_EQ(Read(stored), bytes);

    QString right = kKey;
    EXPECT_EQ(VeDesInt().GetOriginalFileDecrypted(packed, right), packed);
    EXPECT_EQ(entries(), QStringList{"z.doc.klc"});
    EXPECT_TRUE(prompt_.questions().isEmpty());
    EXPECT_EQ(ZlibInt().GetOriginalFileDecompressed(packed), path(QStringLiteral("z.doc")));
    EXPECT_EQ(Read(path(QStringLiteral("z.doc"))), doc);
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

TEST_F(VeDesIntTest, ReadOnlyTargetAndReadOnlyMediumAreRefusedWithTheirNumber) {
    const QByteArray doc = Document();
    const QString plain = write(QStringLiteral("t.doc"), doc);
    const QString locked = write(QStringLiteral("t.doc.kle"), "older copy");
    attributes_.setAttributes(locked, attr::ReadOnly);
    // Refused before the key is asked for.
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
    EXPECT_EQ(ErrorOf([&] { VeDesInt().GetOriginalFileEncrypted(onDisc); }), 70);
    EXPECT_EQ(ErrorOf([&] { VeDesInt().GetOriginalFileDecrypted(other, key); }), 70);
    // A copy onto it, as an archive would make one, is refused alike.
    EXPECT_EQ(ErrorOf([&] { VeDesInt().Encrypt(plain, disc.path(QStringLiteral("copy.doc")), key); }), 70);
    EXPECT_EQ(ErrorOf([&] { VeDesInt().Decrypt(other, disc.path(QStringLiteral("copy.doc")), key); }), 70);
    EXPECT_EQ(entries(disc.path()), (QStringList{"d.doc", "e.doc.kle"}));
    EXPECT_TRUE(keyPrompts().isEmpty());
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
