// Single blocks: known-answer DES vectors and the three block-text forms.
#include "CipherFixture.h"

namespace {

using klvtest::ErrorOf;

struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;  // lower case, as Encrypt8 answers
};

// Single-DES ECB known answers (FIPS 46-3 worked example and NIST test sets).
const Vector kVectors[] = {
    {"133457799BBCDFF1", "0123456789ABCDEF", "85e813540f0ab405"},
    {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
    {"0123456789ABCDEF", "4E6F772069732074", "3fa40e8a984d4815"},
    {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
    {"0101010101010101", "0000000000000000", "8ca64de9c1b123a7"},
    {"8001010101010101", "0000000000000000", "95a8d72813daa94d"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "7359b2163e4edc58"},
};

using BlockTest = CipherFixture;

TEST_F(BlockTest, KnownAnswerVectorsEncryptAndDecrypt) {
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.key);
        setKey(QString::fromLatin1(v.key));
        EXPECT_EQ(ctrl_.Call("Encrypt8", {QString::fromLatin1(v.plain)}).toString(),
                  QString::fromLatin1(v.cipher));
        // Either case is read; the answer is always lower case.
        EXPECT_EQ(ctrl_.Call("Decrypt8", {QString::fromLatin1(v.cipher).toUpper()}).toString(),
                  QString::fromLatin1(v.plain).toLower());
    }
}

TEST_F(BlockTest, DecimalBlocksAnswerInDecimal) {
    setKey(QStringLiteral("133457799BBCDFF1"));
    EXPECT_EQ(ctrl_.Call("Encrypt8", {QStringLiteral("1,35,69,103,137,171,205,239")}).toString(),
              QStringLiteral("133,232,19,84,15,10,180,5"));
    EXPECT_EQ(ctrl_.Call("Decrypt8", {QStringLiteral("133,232,19,84,15,10,180,5")}).toString(),
              QStringLiteral("1,35,69,103,137,171,205,239"));
}

TEST_F(BlockTest, CharacterBlocksLeaveTheirResultInTheBuffer) {
    setKey(QStringLiteral("133457799BBCDFF1"));
    ctrl_.Set("Length", 32);
    const QString block = QStringLiteral("$") + QChar(0x01) + QChar(0x23) + QChar(0x45) + QChar(0x67) +
                          QChar(0x2030) /* 0x89 */ + QChar(0xAB) + QChar(0xCD) + QChar(0xEF);
    EXPECT_EQ(ctrl_.Call("Encrypt8", {block}).toString(), QString());
    EXPECT_EQ(ctrl_.Get("Length").toInt(), 8);
    EXPECT_EQ(ctrl_.Call("GetBufAsHexString").toString(), QStringLiteral("85E813540F0AB405"));

    EXPECT_EQ(ctrl_.Call("Decrypt8", {QStringLiteral("$12345678")}).toString(), QString());
    ctrl_.Call("EncryptBuf");
    EXPECT_EQ(QByteArray::fromHex(ctrl_.Call("GetBufAsHexString").toString().toLatin1()),
              QByteArray("12345678"));
}

TEST_F(BlockTest, MalformedBlocksAnswerEmptyWithoutError) {
    setKey(QStringLiteral("133457799BBCDFF1"));
    ctrl_.Call("SetBufFromHexString", {QStringLiteral("00112233445566778899")});
    const QString before = ctrl_.Call("GetBufAsHexString").toString();
    for (const char* bad : {"", "0123", "XYZXYZXYZXYZXYZX", "$1234567", "1,2,3", "0,1,2,3,4,5,6,7"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ErrorOf([&] {
                      EXPECT_EQ(ctrl_.Call("Encrypt8", {QString::fromLatin1(bad)}).toString(), QString());
                  }),
                  0);
        EXPECT_EQ(ErrorOf([&] {
                      EXPECT_EQ(ctrl_.Call("Decrypt8", {QString::fromLatin1(bad)}).toString(), QString());
                  }),
                  0);
    }
    EXPECT_EQ(ctrl_.Call("GetBufAsHexString").toString(), before);
}

}  // namespace
