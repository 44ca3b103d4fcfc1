// The byte buffer: sizing, indexed access, hexadecimal text, and the in-place operations.
#include "CipherFixture.h"

namespace {

using klvtest::ErrorOf;

using BufferTest = CipherFixture;

TEST_F(BufferTest, LengthRoundsUpToWholeBlocks) {
    const std::vector<std::pair<int, int>> cases = {{10, 16}, {8, 8}, {0, 0}, {1, 8}, {15, 16}, {17, 24}};
    for (const auto& [put, got] : cases) {
        SCOPED_TRACE(put);
        ctrl_.Set("Length", put);
        EXPECT_EQ(ctrl_.Get("Length").toInt(), got);
        EXPECT_EQ(ctrl_.Call("GetBufAsHexString").toString().size(), 2 * got);
    }
}

TEST_F(BufferTest, FailedSizingRaises600AndKeepsTheFormerBuffer) {
    ctrl_.Call("SetBufFromHexString", {QStringLiteral("0102030405060708")});
    for (int bad : {-1, -8, 2147483647}) {
        SCOPED_TRACE(bad);
        QString description;
        EXPECT_EQ(ErrorOf([&] { ctrl_.Set("Length", bad); }, &description), 600);
        EXPECT_EQ(description, QStringLiteral("Could not allocate storage for decryption buffer!"));
        EXPECT_EQ(ctrl_.Get("Length").toInt(), 8);
        EXPECT_EQ(ctrl_.Call("GetBufAsHexString").toString(), QStringLiteral("0102030405060708"));
    }
}

TEST_F(BufferTest, IndexOutsideTheBufferRaises381) {
    ctrl_.Set("Length", 8);
    for (int index : {-1, 8, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(ErrorOf([&] { ctrl_.Call("Buf", {index}); }), 381);
        EXPECT_EQ(ErrorOf([&] { ctrl_.Set("Buf", {index}, 1); }), 381);
        EXPECT_EQ(ErrorOf([&] { ctrl_.Call("SetBuf", {index, 1}); }), 381);
    }
    ctrl_.Set("Length", 0);
    EXPECT_EQ(ErrorOf([&] { ctrl_.Call("Buf", {0}); }), 381);
}

TEST_F(BufferTest, BufStoresTheLowByteAndReadsItBack) {
    ctrl_.Set("Length", 8);
    const std::vector<std::pair<int, int>> cases = {{0, 0},       {255, 255}, {256, 0},
                                                    {0x1FF, 255}, {-1, 255},  {300, 44}};
    for (const auto& [value, stored] : cases) {
        SCOPED_TRACE(value);
        ctrl_.Set("Buf", {7}, value);  // as late-bound clients assign it
        EXPECT_EQ(ctrl_.Call("Buf", {7}).toInt(), stored);
    }
    ctrl_.Call("SetBuf", {0, 0xAB});
    EXPECT_TRUE(ctrl_.Call("GetBufAsHexString").toString().startsWith(QStringLiteral("AB")));
}

TEST_F(BufferTest, HexTextSizesTheBufferAndReadsEitherCase) {
    struct Case {
        const char* text;
        const char* bufferHex;  // after the call
    };
    const Case cases[] = {
        {"0A0b", "0A0B000000000000"},
        {"", ""},
        {"00112233445566778899", "00112233445566778899000000000000"},
        {"fFeE", "FFEE000000000000"},
        {"09afAF", "09AFAF0000000000"},
        // Other characters count 255 each, taken modulo 256.
        {"G0", "F000000000000000"},
        {"0G", "FF00000000000000"},
        // One byte per character, also for characters Windows-1252 has no byte for.
        {"Ж0", "F000000000000000"},
        {"0😀", "FF00000000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(ctrl_.Call("SetBufFromHexString", {QString::fromUtf8(c.text)}).toBool());
        EXPECT_EQ(ctrl_.Call("GetBufAsHexString").toString(), QString::fromLatin1(c.bufferHex));
    }
}

TEST_F(BufferTest, OddHexTextIsRefusedAndChangesNothing) {
    ctrl_.Call("SetBufFromHexString", {QStringLiteral("0102030405060708")});
    EXPECT_FALSE(ctrl_.Call("SetBufFromHexString", {QStringLiteral("ABC")}).toBool());
    EXPECT_EQ(ctrl_.Call("GetBufAsHexString").toString(), QStringLiteral("0102030405060708"));
}

TEST_F(BufferTest, EncryptStringPadsAndEncryptsEveryBlock) {
    setKey(QStringLiteral("133457799BBCDFF1"));
    const QString text = QStringLiteral("0123456789abcdef");  // 16 characters: a whole block of zeros follows
    ctrl_.Call("EncryptString", {text});
    ASSERT_EQ(ctrl_.Get("Length").toInt(), 24);
    const QString hex = ctrl_.Call("GetBufAsHexString").toString();
    const QByteArray padded = text.toLatin1() + QByteArray(8, '\0');
    for (int b = 0; b < 3; ++b) {
        SCOPED_TRACE(b);
        const QString block = QString::fromLatin1(padded.mid(8 * b, 8).toHex());
        EXPECT_EQ(hex.mid(16 * b, 16).toLower(), ctrl_.Call("Encrypt8", {block}).toString());
    }
    EXPECT_EQ(status_, (std::vector<int>{0, 50, 100, 100}));
}

TEST_F(BufferTest, EncryptStringIgnoresEmptyAndOverlongTexts) {
    setKey(QStringLiteral("133457799BBCDFF1"));
    ctrl_.Call("SetBufFromHexString", {QStringLiteral("0102030405060708")});
    for (int size : {0, 32000}) {
        SCOPED_TRACE(size);
        ctrl_.Call("EncryptString", {QString(size, QLatin1Char('x'))});
        EXPECT_EQ(ctrl_.Call("GetBufAsHexString").toString(), QStringLiteral("0102030405060708"));
    }
    EXPECT_TRUE(status_.empty());
    ctrl_.Call("EncryptString", {QString(31999, QLatin1Char('x'))});
    EXPECT_EQ(ctrl_.Get("Length").toInt(), 32000);
    ctrl_.Call("EncryptString", {QStringLiteral("x")});
    EXPECT_EQ(ctrl_.Get("Length").toInt(), 8);
}

TEST_F(BufferTest, BufferRoundTripsWithStatusPerBlock) {
    setKey(QStringLiteral("$Secret12"));
    const QString plain = QStringLiteral("00112233445566778899AABBCCDDEEFF0011223344556677");
    ctrl_.Call("SetBufFromHexString", {plain});
    EXPECT_EQ(ctrl_.Call("EncryptBuf").toInt(), 1);
    EXPECT_EQ(status_, (std::vector<int>{0, 33, 66, 100}));
    EXPECT_NE(ctrl_.Call("GetBufAsHexString").toString(), plain);
    status_.clear();
    EXPECT_TRUE(ctrl_.Call("DecryptBuf").toBool());
    EXPECT_EQ(status_, (std::vector<int>{0, 33, 66, 100}));
    EXPECT_EQ(ctrl_.Call("GetBufAsHexString").toString(), plain);
}

TEST_F(BufferTest, EmptyBufferSucceedsWithOnlyTheFinalStatus) {
    setKey(QStringLiteral("$Secret12"));
    ctrl_.Set("Length", 0);
    EXPECT_EQ(ctrl_.Call("EncryptBuf").toInt(), 1);
    EXPECT_TRUE(ctrl_.Call("DecryptBuf").toBool());
    EXPECT_EQ(status_, (std::vector<int>{100, 100}));
}

TEST_F(BufferTest, MembersThatChangeBufferOrKeyAreRefusedWhileABufferOperationRuns) {
    setKey(QStringLiteral("$Secret12"));
    const QString plain = QStringLiteral("00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF");
    const QString text = QStringLiteral("a text of three blocks");
    // A Status handler that calls back into the control, as a client's event code may.
    std::function<void()> intrude;
    std::vector<int> refusals;
    klv::com::ConnectEvent(ctrl_.get(), "Status", [&](const QVariantList&) {
        if (intrude) refusals.push_back(ErrorOf(intrude));
    });
    struct Operation {
        const char* label;
        std::function<void()> run;
    };
    const Operation operations[] = {
        {"EncryptBuf", [&] { ctrl_.Call("EncryptBuf"); }},
        {"DecryptBuf", [&] { ctrl_.Call("DecryptBuf"); }},
        {"EncryptString", [&] { ctrl_.Call("EncryptString", {text}); }},
    };
    const Operation intruders[] = {
        {"Length put", [&] { ctrl_.Set("Length", 8); }},
        {"Buf put", [&] { ctrl_.Set("Buf", {0}, 1); }},
        {"SetBufFromHexString", [&] { ctrl_.Call("SetBufFromHexString", {QStringLiteral("00")}); }},
        {"EncryptString", [&] { ctrl_.Call("EncryptString", {QStringLiteral("x")}); }},
        {"EncryptBuf", [&] { ctrl_.Call("EncryptBuf"); }},
        {"DecryptBuf", [&] { ctrl_.Call("DecryptBuf"); }},
        {"Encrypt8 into the buffer", [&] { ctrl_.Call("Encrypt8", {QStringLiteral("$12345678")}); }},
        {"DesKey put", [&] { setKey(QStringLiteral("$otherkey")); }},
    };
    for (const Operation& op : operations) {
        ctrl_.Call("SetBufFromHexString", {plain});
        op.run();
        const QString expected = ctrl_.Call("GetBufAsHexString").toString();
        for (const Operation& intruder : intruders) {
            SCOPED_TRACE(std::string(op.label) + " / " + intruder.label);
            ctrl_.Call("SetBufFromHexString", {plain});
            refusals.clear();
            intrude = intruder.run;
            EXPECT_EQ(ErrorOf(op.run), 0);
            intrude = nullptr;
            EXPECT_FALSE(refusals.empty());
            EXPECT_EQ(refusals, std::vector<int>(refusals.size(), 602));
            EXPECT_EQ(ctrl_.Call("GetBufAsHexString").toString(), expected);
            EXPECT_EQ(ctrl_.Get("DesKey").toString(), QStringLiteral("$Secret12"));
        }
    }
}

}  // namespace
