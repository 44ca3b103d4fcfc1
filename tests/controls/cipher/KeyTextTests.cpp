// Key texts: the three forms, their errors, and which texts name the same key.
#include "CipherFixture.h"

namespace {

constexpr const char* kPlain = "0123456789ABCDEF";

class KeyTextTest : public CipherFixture {
protected:
    QString cipherUnder(const QString& key) {
        setKey(key);
        return ctrl_.Call("Encrypt8", {QString::fromLatin1(kPlain)}).toString();
    }
};

struct SameKey {
    QString text;
    QString reference;  // a key text naming the same DES key
};

TEST_F(KeyTextTest, FormsNameTheKeyTheirBytesGive) {
    const QString latin1Key = QStringLiteral("$") + QChar(0x13) + QStringLiteral("4Wy") + QChar(0x9B) +
                              QChar(0xBC) + QChar(0xDF) + QChar(0xF1);
    const std::vector<SameKey> cases = {
        {"133457799bbcdff1", "133457799BBCDFF1"},
        {"13 34 57 79 9B BC DF F1", "133457799BBCDFF1"},
        {"133457799BBCDFF1 and more", "133457799BBCDFF1"},
        {"19,52,87,121,155,188,223,241", "133457799BBCDFF1"},
        // Only the first value is range-checked; the others give their low byte.
        {"19,308,87,121,155,188,223,-15", "133457799BBCDFF1"},
        {" 19, 52, 87, 121, 155, 188, 223, 241", "133457799BBCDFF1"},
        // Characters are Latin-1 bytes, whatever the system's code page.
        {latin1Key, "133457799BBCDFF1"},
        // The "$" form ignores commas and everything after the ninth character.
        {"$,,,,,,,,", "2C2C2C2C2C2C2C2C"},
        {"$password-and-more", "$password"},
        // Parity bits play no part: bytes differing only in their lowest bit.
        {"123456789ABCDEF0", "133457799BBCDFF1"},
        {"$dddddddd", "$eeeeeeee"},
    };
    const QString expected = cipherUnder(QStringLiteral("133457799BBCDFF1"));
    ASSERT_EQ(expected, QStringLiteral("85e813540f0ab405"));
    for (const SameKey& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QString viaText = cipherUnder(c.text);
        EXPECT_EQ(ctrl_.Get("DesKey").toString(), c.text) << "DesKey reads the text last accepted";
        EXPECT_EQ(viaText, cipherUnder(c.reference));
    }
    // A byte that differs beyond its parity bit gives another key.
    EXPECT_NE(cipherUnder(QStringLiteral("$password")), cipherUnder(QStringLiteral("$passwprd")));
}

struct BadKey {
    QString text;
    QString message;
};

TEST_F(KeyTextTest, TextsThatFitNoFormRaise380AndKeepTheFormerKey) {
    const QString keystring = QStringLiteral("A Keystring Key must at least consist of 8 characters");
    const QString decimalRange = QStringLiteral("Decimal value 1 is to high or to low.");
    const QString decimalCount = QStringLiteral("Could't read  8 decimal bytes.");
    const QString hexLength = QStringLiteral("A HEX Key must at least consist of 16 HEX characters");
    const QString hexRead = QStringLiteral("Could't read  8 HEX bytes.");
    const std::vector<BadKey> cases = {
        {"$1234567", keystring},
        {"$", keystring},
        {"", hexLength},
        {"133457799BBCDFF", hexLength},
        {"GGGGGGGGGGGGGGGG", hexRead},
        {"133457799BBCDFZZ", hexRead},
        {"0,1,2,3,4,5,6,7", decimalRange},
        {"256,1,2,3,4,5,6,7", decimalRange},
        {"-1,1,2,3,4,5,6,7", decimalRange},
        {"1,2,3,4,5,6,7", decimalCount},
        {"1,2,3,4,5,6,7,x", decimalCount},
        {"1 ,2,3,4,5,6,7,8", decimalCount},
    };
    const QString former = QStringLiteral("133457799BBCDFF1");
    const QString formerCipher = cipherUnder(former);
    for (const BadKey& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString description;
        EXPECT_EQ(errorOf([&] { setKey(c.text); }, &description), 380);
        EXPECT_EQ(description, c.message);
        EXPECT_EQ(ctrl_.Get("DesKey").toString(), former);
        EXPECT_EQ(ctrl_.Call("Encrypt8", {QString::fromLatin1(kPlain)}).toString(), formerCipher);
    }
}

TEST_F(KeyTextTest, ShortestTextsOfEachFormAreAccepted) {
    EXPECT_EQ(errorOf([&] { setKey(QStringLiteral("$12345678")); }), 0);
    EXPECT_EQ(errorOf([&] { setKey(QStringLiteral("0123456789abcdef")); }), 0);
    EXPECT_EQ(errorOf([&] { setKey(QStringLiteral("1,0,0,0,0,0,0,0")); }), 0);
    EXPECT_EQ(errorOf([&] { setKey(QStringLiteral("255,0,0,0,0,0,0,0")); }), 0);
}

TEST_F(KeyTextTest, EveryCipherMemberRefusesToRunWithoutAKey) {
    const QString in = write(QStringLiteral("plain.txt"), "some text");
    ctrl_.Set("InFile", in);
    ctrl_.Set("OutFile", path(QStringLiteral("out.kle")));
    ctrl_.Set("Length", 16);
    const std::vector<std::pair<const char*, QVariantList>> members = {
        {"Encrypt8", {QStringLiteral("0123456789ABCDEF")}},
        {"Decrypt8", {QStringLiteral("0123456789ABCDEF")}},
        {"EncryptFile", {}},
        {"DecryptFile", {}},
        {"EncryptString", {QStringLiteral("text")}},
        {"EncryptBuf", {}},
        {"DecryptBuf", {}},
    };
    for (const auto& [member, args] : members) {
        SCOPED_TRACE(member);
        EXPECT_EQ(errorOf([&] { ctrl_.Call(member, args); }), 601);
    }
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("out.kle"))));
    EXPECT_TRUE(status_.empty());
    EXPECT_EQ(ctrl_.Get("DesKey").toString(), QString());
}

TEST_F(KeyTextTest, AboutBoxReturnsAtOnceWithoutError) {
    EXPECT_EQ(errorOf([&] { ctrl_.Call("AboutBox"); }), 0);
}

}  // namespace
