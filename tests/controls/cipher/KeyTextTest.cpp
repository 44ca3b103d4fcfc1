// Key texts: the three forms, their errors, and which texts name the same key.
#include "CipherFixture.h"

namespace {

using klvtest::ErrorOf;

// One eight-byte block as 16 hex digits. Encrypting this same block under different keys turns a
// comparison of keys into a comparison of cipher texts.
constexpr const char* kPlain = "0123456789ABCDEF";

class KeyTextTest : public CipherFixture {
protected:
    // Leaves the key in force afterwards, so a second call replaces what DesKey reads and what
    // later Encrypt8 calls use.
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
    // After the "$" the characters stand for the bytes 13 34 57 79 9B BC DF F1: "4", "W" and "y"
    // are 34, 57 and 79, and U+203A is 9B.
    const QString ansiKey = QStringLiteral("$") + QChar(0x13) + QStringLiteral("4Wy") + QChar(0x203A) +
                            QChar(0xBC) + QChar(0xDF) + QChar(0xF1);
    // In the row with 308 and -15, 308 is 0x134 and gives 34, while -15 gives F1, so both land on
    // the reference key. The parity rows pair 12 with 13, 56 with 57, and "d" (64) with "e" (65).
    const std::vector<SameKey> cases = {
        {"133457799bbcdff1", "133457799BBCDFF1"},
        {"13 34 57 79 9B BC DF F1", "133457799BBCDFF1"},
        {"133457799BBCDFF1 and more", "133457799BBCDFF1"},
        {"19,52,87,121,155,188,223,241", "133457799BBCDFF1"},
        // Only the first value is range-checked; the others give their low byte.
        {"19,308,87,121,155,188,223,-15", "133457799BBCDFF1"},
        {" 19, 52, 87, 121, 155, 188, 223, 241", "133457799BBCDFF1"},
        // Values wrap to 32 bits, however many digits they have: 2^32 + 19, 10^6 * 2^32 + 19, 2^64 + 19.
        {"4294967315,52,87,121,155,188,223,241", "133457799BBCDFF1"},
        {"4294967296000019,52,87,121,155,188,223,241", "133457799BBCDFF1"},
        {"18446744073709551635,52,87,121,155,188,223,241", "133457799BBCDFF1"},
        // Characters are Windows-1252 bytes (U+203A is 0x9B), whatever the system's code page.
        {ansiKey, "133457799BBCDFF1"},
        {QString::fromUtf8("$€€€€€€€€"), "8080808080808080"},
        // The "$" form ignores commas and everything after the ninth character.
        {"$,,,,,,,,", "2C2C2C2C2C2C2C2C"},
        {"$password-and-more", "$password"},
        // Parity bits play no part: bytes differing only in their lowest bit.
        {"123456789ABCDEF0", "133457799BBCDFF1"},
        {"$dddddddd", "$eeeeeeee"},
    };
    const QString expected = cipherUnder(QStringLiteral("133457799BBCDFF1"));
    // The loop only compares one key text with another, so this known answer ties the results to a
    // fixed cipher text. If it fails, the rows below would prove little, hence ASSERT.
    ASSERT_EQ(expected, QStringLiteral("85e813540f0ab405"));
    for (const SameKey& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Kept in a variable because encrypting under the reference sets another key. DesKey has
        // to be read between the two calls, while c.text is still the last text accepted.
        const QString viaText = cipherUnder(c.text);
        EXPECT_EQ(ctrl_.Get("DesKey").toString(), c.text) << "DesKey reads the text last accepted";
        EXPECT_EQ(viaText, cipherUnder(c.reference));
    }
    // A byte that differs beyond its parity bit gives another key.
    EXPECT_NE(cipherUnder(QStringLiteral("$password")), cipherUnder(QStringLiteral("$passwprd")));
}

// The message is compared character for character, so the strings in the test must match the
// control's wording exactly, double spaces included.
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
    // The leading "$" is tested with seven characters after it, and the hex form with 15 digits.
    // Sixteen G's pass the length check and fail only on reading. The first decimal value must lie
    // in 1 to 255, so 0, 256 and -1 are refused. A space before a comma ends the count early,
    // although a space before a number is accepted in the test above.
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
        {",0123456789ABCDEF", decimalCount},  // a comma anywhere makes it decimal
    };
    const QString former = QStringLiteral("133457799BBCDFF1");
    // Taken before the loop as the baseline. Every row must be refused, so this key has to stay in
    // force from the first row to the last.
    const QString formerCipher = cipherUnder(former);
    for (const BadKey& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString description;
        EXPECT_EQ(ErrorOf([&] { setKey(c.text); }, &description), 380);
        EXPECT_EQ(description, c.message);
        EXPECT_EQ(ctrl_.Get("DesKey").toString(), former);
        // DesKey shows only the stored text. Encrypting again shows that the key actually in use
        // was not changed by the refused text either.
        EXPECT_EQ(ctrl_.Call("Encrypt8", {QString::fromLatin1(kPlain)}).toString(), formerCipher);
    }
}

TEST_F(KeyTextTest, CharactersAreReadAsTheirWindows1252Bytes) {
    // A "$" block leaves its result in the buffer, so every bit of each byte counts.
    const std::vector<std::pair<QString, QString>> cases = {
        {QString::fromUtf8("€‚ƒ„…†‡ˆ"), "8082838485868788"},
        {QString::fromUtf8("‰Š‹ŒŽ‘’“"), "898A8B8C8E919293"},
        {QString::fromUtf8("”•–—˜™š›"), "9495969798999A9B"},
        {QString::fromUtf8("œžŸ\u00A0ÿ") + QChar(0x81) + QChar(0x8D) + QChar(0x8F), "9C9E9FA0FF818D8F"},
        {QString(QChar(0x90)) + QChar(0x9D) + QString::fromUtf8("é") + QChar(0x7F) + QStringLiteral("A?") +
             QChar(0x01) + QStringLiteral("z"),
         "909DE97F413F017A"},
    };
    setKey(QStringLiteral("133457799BBCDFF1"));
    for (const auto& [text, bytes] : cases) {
        SCOPED_TRACE(bytes.toStdString());
        // The hex form returns its result in lower case, while the buffer is read back in upper
        // case, so the case is levelled before comparing.
        const QString viaBytes = ctrl_.Call("Encrypt8", {bytes}).toString().toUpper();
        // A refused call would leave an older buffer for the next line to compare, so the test
        // stops here on any error.
        ASSERT_EQ(ErrorOf([&] { ctrl_.Call("Encrypt8", {QStringLiteral("$") + text}); }), 0);
        EXPECT_EQ(ctrl_.Call("GetBufAsHexString").toString(), viaBytes);
    }
}

TEST_F(KeyTextTest, CharactersWithoutAWindows1252ByteAreRefusedNotReplaced) {
    // Each text and the position of its first character without a byte.
    const std::vector<std::pair<QString, int>> cases = {
        {QString::fromUtf8("$ЖЖЖЖЖЖЖЖ"), 2},
        {QString::fromUtf8("$€€€€€€€Ж"), 9},
        {QStringLiteral("$") + QChar(0x80) + QStringLiteral("1234567"), 2},  // 0x80 is the euro sign's byte
        {QStringLiteral("$1234567") + QChar(0x9F), 9},                       // 0x9F is Ÿ's
        {QStringLiteral("$abc") + QChar(0xD800) + QStringLiteral("defgh"), 5},
        {QString::fromUtf8("$ab😀cdefg"), 4},
        {QString::fromUtf8("😀$ab😀cdefg"), 1},
        {QString::fromUtf8("133457799BBCDFF1Ж"), 17},
    };
    const QString former = QStringLiteral("133457799BBCDFF1");
    const QString formerCipher = cipherUnder(former);
    // A marker for the buffer. The hex Encrypt8 calls in the loop leave it alone, so any change
    // would come from one of the refused calls.
    ctrl_.Call("SetBufFromHexString", {QStringLiteral("0102030405060708")});
    for (const auto& [text, position] : cases) {
        SCOPED_TRACE(text.toStdString());
        QString description;
        EXPECT_EQ(ErrorOf([&] { setKey(text); }, &description), 380);
        EXPECT_EQ(description,
                  QStringLiteral("Character %1 of the text has no Windows-1252 byte.").arg(position));
        EXPECT_EQ(ctrl_.Get("DesKey").toString(), former);
        EXPECT_EQ(ctrl_.Call("Encrypt8", {QString::fromLatin1(kPlain)}).toString(), formerCipher);
        // The same texts are refused as data too, by all three members that take text, and with
        // the same error number as for a key.
        EXPECT_EQ(ErrorOf([&] { ctrl_.Call("Encrypt8", {text}); }), 380);
        EXPECT_EQ(ErrorOf([&] { ctrl_.Call("Decrypt8", {text}); }), 380);
        EXPECT_EQ(ErrorOf([&] { ctrl_.Call("EncryptString", {text}); }), 380);
        EXPECT_EQ(ctrl_.Call("GetBufAsHexString").toString(), QStringLiteral("0102030405060708"));
    }
    EXPECT_TRUE(status_.empty());
}

TEST_F(KeyTextTest, ShortestTextsOfEachFormTakeEffect) {
    // Known answers for the plain block 0123456789ABCDEF. Each key differs from the one
    // before, so a text that is accepted but not put in force shows.
    const std::vector<std::pair<QString, QString>> cases = {
        {"$12345678", "46a7ce2d647f39f5"},          // key 3132333435363738
        {"0123456789abcdef", "56cc09e7cfdc4cef"},   // key 0123456789ABCDEF
        {"1,0,0,0,0,0,0,0", "617b3a0ce8f07100"},    // key 0100000000000000
        {"255,0,0,0,0,0,0,0", "1f2c72f844d7bf69"},  // key FF00000000000000
    };
    for (const auto& [text, answer] : cases) {
        SCOPED_TRACE(text.toStdString());
        // The inner check compares the cipher text and the outer one catches a refusal, so a row
        // that raises an error fails here instead of passing unnoticed.
        EXPECT_EQ(ErrorOf([&] { EXPECT_EQ(cipherUnder(text), answer); }), 0);
        EXPECT_EQ(ctrl_.Get("DesKey").toString(), text);
    }
}

TEST_F(KeyTextTest, EveryCipherMemberRefusesToRunWithoutAKey) {
    const QString in = write(QStringLiteral("plain.txt"), "some text");
    // Files, length and arguments are filled in so that the missing key is what remains to be
    // refused. No key is set anywhere in this test.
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
        EXPECT_EQ(ErrorOf([&] { ctrl_.Call(member, args); }), 601);
    }
    // EncryptFile and DecryptFile must refuse before they create the output, so no empty file is
    // left behind.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("out.kle"))));
    EXPECT_TRUE(status_.empty());
    EXPECT_EQ(ctrl_.Get("DesKey").toString(), QString());
}

TEST_F(KeyTextTest, AboutBoxIsThereAndChangesNothing) {
    setKey(QStringLiteral("$password"));
    ctrl_.Set("InFile", QStringLiteral("in.txt"));
    ctrl_.Set("OutFile", QStringLiteral("out.kle"));
    ctrl_.Call("SetBufFromHexString", {QStringLiteral("0102030405060708")});
    // Taken before AboutBox is called, so the same call afterwards shows whether the key in use
    // survived, beyond the text that DesKey returns.
    const QString cipher = ctrl_.Call("Encrypt8", {QString::fromLatin1(kPlain)}).toString();
    EXPECT_EQ(ErrorOf([&] { ctrl_.Call("AboutBox"); }), 0);
    EXPECT_EQ(ctrl_.Get("DesKey").toString(), QStringLiteral("$password"));
    EXPECT_EQ(ctrl_.Call("Encrypt8", {QString::fromLatin1(kPlain)}).toString(), cipher);
    EXPECT_EQ(ctrl_.Get("InFile").toString(), QStringLiteral("in.txt"));
    EXPECT_EQ(ctrl_.Get("OutFile").toString(), QStringLiteral("out.kle"));
    EXPECT_EQ(ctrl_.Call("GetBufAsHexString").toString(), QStringLiteral("0102030405060708"));
    EXPECT_TRUE(status_.empty());
}

}  // namespace
