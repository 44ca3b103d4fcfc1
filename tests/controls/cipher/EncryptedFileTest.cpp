// Encrypted files: the byte layout, the key check in the trailer, and every refusal.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <utility>

#include <QDateTime>
#include <QDir>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>
#include <openssl/evp.h>

#include "CipherFixture.h"
#include "platform/com/LateBinding.h"
#include "support/AsNobody.h"
#include "support/SmallDisk.h"
#include "support/TestEnv.h"

namespace {

using klvtest::ErrorOf;

// DES-ECB with the 8 bytes of a "$" key text, written independently of the control.
QByteArray ReferenceEcb(const QByteArray& key8, QByteArray data) {
    DES_key_schedule ks;
    QByteArray key = key8;
    DES_set_key_unchecked(reinterpret_cast<const_DES_cblock*>(key.data()), &ks);
    data.append(QByteArray((8 - data.size() % 8) % 8, '\0'));
    for (int o = 0; o < data.size(); o += 8) {
        auto* block = reinterpret_cast<DES_cblock*>(data.data() + o);
        DES_ecb_encrypt(block, block, &ks, DES_ENCRYPT);
    }
    return data;
}

QByteArray ReferenceSchedule(const QByteArray& key8) {
    DES_key_schedule ks;
    QByteArray key = key8;
    DES_set_key_unchecked(reinterpret_cast<const_DES_cblock*>(key.data()), &ks);
    return QByteArray(reinterpret_cast<const char*>(&ks), sizeof ks);
}

// Permission bits of a file (the link's target for a link), or -1.
int ModeOf(const QString& file) {
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

quint32 HeaderOf(const QByteArray& file) {
    const auto* p = reinterpret_cast<const uchar*>(file.constData());
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<quint32>(p[3]) << 24;
}

// The key check value sits in the trailer: a tag (8 bytes), the round count (32-bit
// little-endian), a 16-byte salt and the 32-byte PBKDF2-HMAC-SHA256 of the key bytes
// without their parity bits.
void PutRounds(QByteArray& file, quint32 rounds) {
    for (int i = 0; i < 4; ++i) file[file.size() - 128 + 8 + i] = static_cast<char>(rounds >> (8 * i));
}

// The file with a check value of `rounds` rounds, as a writer that chose that count makes it.
QByteArray WithCheckRounds(QByteArray file, QByteArray key8, quint32 rounds) {
    PutRounds(file, rounds);
    for (char& c : key8) c = static_cast<char>(c & 0xFE);
    auto* trailer = reinterpret_cast<unsigned char*>(file.data() + file.size() - 128);
    EXPECT_EQ(PKCS5_PBKDF2_HMAC(key8.constData(), 8, trailer + 12, 16, static_cast<int>(rounds), EVP_sha256(),
                                32, trailer + 28),
              1);
    return file;
}

class EncryptedFileTest : public CipherFixture {
protected:
    void SetUp() override {
        CipherFixture::SetUp();
        setKey(QStringLiteral("$password"));
    }

    QStringList entries() const {
        // Hidden too: a temporary file left behind must show.
        return QDir(dir_.path()).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    }

    // Encrypts big.bin and decrypts big.bin.kle into "out", made afresh or replacing a file of
    // mode 0644; whenever the host's pump runs meanwhile, any other file in the folder (the
    // output under its temporary name) must be closed to group and others.
    void expectPrivateWhileWritten(bool replacing) {
        const QString out = path(QStringLiteral("out"));
        // The hook outlives this call: what it sees goes into the fixture.
        ASSERT_TRUE(klv::com::InstallPumpHook(ctrl_.get(), [this] {
            const QStringList known = {"big.bin", "big.bin.kle", "out"};
            for (const QFileInfo& f : QDir(dir_.path()).entryInfoList(QDir::Files | QDir::Hidden)) {
                if (known.contains(f.fileName())) continue;
                writtenModes_ |= ModeOf(f.filePath());
                writtenSeen_ = true;
            }
        }));
        for (bool encrypting : {true, false}) {
            SCOPED_TRACE(encrypting ? "encrypting" : "decrypting");
            if (replacing) {
                write(QStringLiteral("out"), "old content");
                ASSERT_EQ(::chmod(QFile::encodeName(out).constData(), 0644), 0);
            }
            writtenModes_ = 0;
            writtenSeen_ = false;
            EXPECT_GT(encrypting ? encrypt(path(QStringLiteral("big.bin")), out)
                                 : decrypt(path(QStringLiteral("big.bin.kle")), out),
                      0);
            EXPECT_TRUE(writtenSeen_) << "the pump never ran while the output was written";
            EXPECT_EQ(writtenModes_ & 077, 0) << std::oct << writtenModes_;
            QFile::remove(out);
        }
    }
    int writtenModes_ = 0;
    bool writtenSeen_ = false;

    // A file encrypted under the current key, and its plain content.
    QString encrypted(const QString& name, const QByteArray& plain) {
        const QString in = write(name, plain);
        EXPECT_GT(encrypt(in, in + QStringLiteral(".kle")), 0);
        return in + QStringLiteral(".kle");
    }
};

TEST_F(EncryptedFileTest, LayoutMatchesAnIndependentWriterAndRoundTrips) {
    for (int size : {0, 1, 7, 8, 9, 16, 17, 600 * 1024 + 5}) {
        SCOPED_TRACE(size);
        const QByteArray plain = pattern(size);
        const QString in = write(QStringLiteral("plain.bin"), plain);
        const QString enc = path(QStringLiteral("plain.bin.kle"));
        const qlonglong blocks = (size + 7) / 8;
        EXPECT_EQ(encrypt(in, enc), 4 + 8 * blocks + 128);
        const QByteArray file = read(enc);
        ASSERT_EQ(file.size(), 4 + 8 * blocks + 128);
        EXPECT_EQ(HeaderOf(file), static_cast<quint32>(size));
        // Body: zero-filled last block, every block DES-ECB under the key's 8 bytes.
        EXPECT_EQ(file.mid(4, 8 * blocks), ReferenceEcb("password", plain));

        const QString out = path(QStringLiteral("plain.out"));
        EXPECT_EQ(decrypt(enc, out), size);
        EXPECT_EQ(read(out), plain);
        EXPECT_EQ(entries(), (QStringList{"plain.bin", "plain.bin.kle", "plain.out"}));
    }
}

TEST_F(EncryptedFileTest, TrailerCarriesNoKeyMaterial) {
    const QByteArray plain = pattern(1000);
    const QString first = encrypted(QStringLiteral("a.txt"), plain);
    const QString second = encrypted(QStringLiteral("b.txt"), plain);
    const QByteArray a = read(first);
    const QByteArray b = read(second);
    const QByteArray schedule = ReferenceSchedule("password");
    for (const QByteArray& file : {a, b}) {
        const QByteArray trailer = file.right(128);
        EXPECT_NE(trailer, schedule);
        EXPECT_FALSE(file.contains("password"));
        for (int o = 0; o < schedule.size(); o += 8) EXPECT_FALSE(file.contains(schedule.mid(o, 8))) << o;
    }
    // Same key and data, but the check value is salted per file.
    EXPECT_EQ(a.left(a.size() - 128), b.left(b.size() - 128));
    EXPECT_NE(a.right(128), b.right(128));
}

TEST_F(EncryptedFileTest, WrongKeyIsRefusedBeforeTheOutputIsTouched) {
    const QString enc = encrypted(QStringLiteral("doc.txt"), pattern(5000));
    setKey(QStringLiteral("$passwprd"));
    status_.clear();

    const QString existing = write(QStringLiteral("existing.txt"), "keep me");
    QString description;
    EXPECT_EQ(ErrorOf([&] { decrypt(enc, existing); }, &description), 604);
    EXPECT_FALSE(description.isEmpty());
    EXPECT_EQ(read(existing), QByteArray("keep me"));

    EXPECT_EQ(ErrorOf([&] { decrypt(enc, path(QStringLiteral("new.txt"))); }), 604);
    EXPECT_EQ(entries(), (QStringList{"doc.txt", "doc.txt.kle", "existing.txt"}));
    EXPECT_TRUE(status_.empty());
}

TEST_F(EncryptedFileTest, KeysThatGiveTheSameDesKeyDecrypt) {
    const QByteArray plain = pattern(333);
    const QString enc = encrypted(QStringLiteral("doc.txt"), plain);
    // Characters after the eighth, and differences in the parity bits only.
    for (const char* key : {"$password and more", "$qasswore"}) {
        SCOPED_TRACE(key);
        setKey(QString::fromLatin1(key));
        const QString out = path(QStringLiteral("doc.out"));
        EXPECT_EQ(decrypt(enc, out), 333);
        EXPECT_EQ(read(out), plain);
    }
}

TEST_F(EncryptedFileTest, FilesWithAnOlderTrailerStillDecrypt) {
    const QString fixture = klvtest::dataDir() + QStringLiteral("/cipher/old-trailer.txt.kle");
    const QByteArray expected = read(klvtest::dataDir() + QStringLiteral("/cipher/old-trailer.txt"));
    ASSERT_FALSE(expected.isEmpty());
    setKey(QStringLiteral("$Secret12"));
    const QString out = path(QStringLiteral("old.txt"));
    EXPECT_EQ(decrypt(fixture, out), expected.size());
    EXPECT_EQ(read(out), expected);

    // Such files cannot tell a wrong key: the output has the stored length.
    setKey(QStringLiteral("$Secret99"));
    EXPECT_EQ(decrypt(fixture, out), expected.size());
    EXPECT_EQ(read(out).size(), expected.size());
    EXPECT_NE(read(out), expected);

    // A trailer of any other content is no check value either, even one that differs from
    // a check value only in the last byte of its tag: the wrong key is not refused.
    setKey(QStringLiteral("$password"));
    const QByteArray good = read(encrypted(QStringLiteral("z.txt"), "other trailer"));
    QByteArray zeroed = good;
    zeroed.replace(good.size() - 128, 128, QByteArray(128, '\0'));
    QByteArray untagged = good;
    untagged[good.size() - 128 + 7] = 'X';
    setKey(QStringLiteral("$passwprd"));
    for (const QByteArray& file : {zeroed, untagged}) {
        EXPECT_EQ(decrypt(write(QStringLiteral("other.kle"), file), out), 13);
        EXPECT_EQ(read(out).size(), 13);
    }
    setKey(QStringLiteral("$password"));
    EXPECT_EQ(decrypt(write(QStringLiteral("other.kle"), untagged), out), 13);
    EXPECT_EQ(read(out), QByteArray("other trailer"));
}

TEST_F(EncryptedFileTest, MalformedInputIsRefusedWithoutOutput) {
    const QByteArray good = read(encrypted(QStringLiteral("g.txt"), pattern(17)));  // 4 + 24 + 128
    ASSERT_EQ(good.size(), 156);
    status_.clear();
    QByteArray longLength = good;
    longLength[0] = 25;  // more than the 24 bytes of data before the trailer
    QByteArray damagedCheck = good;
    damagedCheck.replace(good.size() - 128 + 8, 4, QByteArray(4, '\0'));  // iteration count 0
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"shorter than the header", QByteArray("\1\0\0", 3)},
        {"shorter than header and trailer", good.left(131)},
        {"one byte more", good + 'x'},
        {"one byte less", good.left(good.size() - 1)},
        {"trailer cut off", good.left(good.size() - 128)},
        {"length beyond the data", longLength},
        {"damaged check value", damagedCheck},
    };
    const QString existing = write(QStringLiteral("existing.txt"), "keep me");
    for (const auto& [label, data] : cases) {
        SCOPED_TRACE(label);
        const QString in = write(QStringLiteral("bad.kle"), data);
        EXPECT_EQ(ErrorOf([&] { decrypt(in, existing); }), 603);
        EXPECT_EQ(read(existing), QByteArray("keep me"));
        EXPECT_EQ(ErrorOf([&] { decrypt(in, path(QStringLiteral("bad.out"))); }), 603);
        EXPECT_EQ(entries(), (QStringList{"bad.kle", "existing.txt", "g.txt", "g.txt.kle"}));
    }
    EXPECT_TRUE(status_.empty());
}

TEST_F(EncryptedFileTest, SameFileOnBothSidesReturnsZeroAndTouchesNothing) {
    const QByteArray plain = pattern(100);
    const QString in = write(QStringLiteral("doc.txt"), plain);
    QDir(dir_.path()).mkdir(QStringLiteral("sub"));
    ASSERT_EQ(::link(QFile::encodeName(in).constData(),
                     QFile::encodeName(path(QStringLiteral("hard.txt"))).constData()),
              0);
    ASSERT_TRUE(QFile::link(in, path(QStringLiteral("soft.txt"))));
    for (const QString& out : {in, path(QStringLiteral("sub/../doc.txt")), path(QStringLiteral("hard.txt")),
                               path(QStringLiteral("soft.txt"))}) {
        SCOPED_TRACE(out.toStdString());
        EXPECT_EQ(encrypt(in, out), 0);
        EXPECT_EQ(decrypt(in, out), 0);
        EXPECT_EQ(read(in), plain);
    }
    EXPECT_EQ(entries(), (QStringList{"doc.txt", "hard.txt", "soft.txt"}));
    EXPECT_TRUE(status_.empty());
}

TEST_F(EncryptedFileTest, FilesThatCannotBeOpenedReturnZero) {
    const QString in = write(QStringLiteral("doc.txt"), "text");
    const QString enc = encrypted(QStringLiteral("e.txt"), "text");
    QDir(dir_.path()).mkdir(QStringLiteral("folder"));
    status_.clear();
    const std::vector<std::pair<QString, QString>> cases = {
        {path(QStringLiteral("missing.txt")), path(QStringLiteral("out.txt"))},
        {path(QStringLiteral("folder")), path(QStringLiteral("out.txt"))},
        {in, path(QStringLiteral("no/such/folder/out.txt"))},
        {in, path(QStringLiteral("folder"))},
        {in, QString()},
    };
    for (const auto& [from, to] : cases) {
        SCOPED_TRACE((from + QStringLiteral(" -> ") + to).toStdString());
        EXPECT_EQ(encrypt(from, to), 0);
        EXPECT_EQ(decrypt(from == in ? enc : from, to), 0);
    }
    EXPECT_EQ(entries(), (QStringList{"doc.txt", "e.txt", "e.txt.kle"}));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("folder"))).isDir());
    EXPECT_TRUE(status_.empty());
}

TEST_F(EncryptedFileTest, FailedWriteLeavesNoPartialOutput) {
    const QString in = write(QStringLiteral("big.bin"), pattern(1 << 20));
    const QString existing = write(QStringLiteral("existing.kle"), "keep me");
    // A file-size limit makes the write fail part-way: a failed write, not a full device.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const int number = ErrorOf([&] { encrypt(in, existing); });
    const int numberNew = ErrorOf([&] { encrypt(in, path(QStringLiteral("new.kle"))); });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(number, 57);
    EXPECT_EQ(numberNew, 57);
    EXPECT_EQ(read(existing), QByteArray("keep me"));
    EXPECT_EQ(entries(), (QStringList{"big.bin", "existing.kle"}));
}

TEST_F(EncryptedFileTest, AFullDeviceIsDiskFullAsTheCompressionControlSaysIt) {
    klvtest::SmallDisk disk(64 * 1024);
    if (!disk.isTmpfs()) GTEST_SKIP() << "no small device can be mounted here";
    const QString in = write(QStringLiteral("big.bin"), pattern(1 << 20));
    const QString enc = write(QStringLiteral("big.bin.kle"), QByteArray());
    ASSERT_GT(encrypt(in, enc), 0);
    const QString existing = disk.path(QStringLiteral("existing.kle"));
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    EXPECT_EQ(ErrorOf([&] { encrypt(in, existing); }), 61);
    EXPECT_EQ(ErrorOf([&] { encrypt(in, disk.path(QStringLiteral("new.kle"))); }), 61);
    EXPECT_EQ(ErrorOf([&] { decrypt(enc, disk.path(QStringLiteral("new.bin"))); }), 61);
    EXPECT_EQ(read(existing), QByteArray("keep me"));
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"existing.kle"});
}

TEST_F(EncryptedFileTest, InputsOfFourGigabytesAreRefused) {
    const QString in = path(QStringLiteral("huge.bin"));
    {
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(Q_INT64_C(0x100000000)));  // sparse
    }
    EXPECT_EQ(ErrorOf([&] { encrypt(in, path(QStringLiteral("huge.kle"))); }), 605);
    EXPECT_EQ(entries(), (QStringList{"huge.bin"}));
}

TEST_F(EncryptedFileTest, StatusReportsEachTenthThenHundred) {
    struct Case {
        int size;
        std::vector<int> encryptStatus;
        std::vector<int> decryptStatus;  // counted over the blocks after the header, trailer included
    };
    const Case cases[] = {
        {0, {100}, {6, 12, 25, 31, 43, 56, 62, 75, 81, 93, 100}},
        {9, {88, 100}, {5, 11, 22, 33, 44, 55, 61, 72, 83, 94, 100}},
        {100, {8, 16, 24, 32, 48, 56, 64, 72, 88, 96, 100}, {3, 10, 20, 31, 41, 51, 62, 72, 82, 93, 100}},
        {1000, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const QString in = write(QStringLiteral("doc.txt"), pattern(c.size));
        status_.clear();
        encrypt(in, in + QStringLiteral(".kle"));
        EXPECT_EQ(status_, c.encryptStatus);
        status_.clear();
        decrypt(in + QStringLiteral(".kle"), path(QStringLiteral("doc.out")));
        EXPECT_EQ(status_, c.decryptStatus);
    }
}

TEST_F(EncryptedFileTest, OutputsTakeTheInputsFileTimes) {
    const QDateTime past(QDate(2001, 2, 3), QTime(4, 5, 6));
    auto setTime = [&](const QString& file) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(past, QFileDevice::FileModificationTime));
    };
    const QString in = write(QStringLiteral("doc.txt"), "dated");
    setTime(in);
    encrypt(in, in + QStringLiteral(".kle"));
    EXPECT_EQ(QFileInfo(in + QStringLiteral(".kle")).lastModified(), past);
    decrypt(in + QStringLiteral(".kle"), path(QStringLiteral("doc.out")));
    EXPECT_EQ(QFileInfo(path(QStringLiteral("doc.out"))).lastModified(), past);

    // An empty plain file gets no times copied on decryption.
    const QString empty = write(QStringLiteral("empty.txt"), QByteArray());
    encrypt(empty, empty + QStringLiteral(".kle"));
    setTime(empty + QStringLiteral(".kle"));
    EXPECT_EQ(decrypt(empty + QStringLiteral(".kle"), path(QStringLiteral("empty.out"))), 0);
    EXPECT_EQ(QFileInfo(path(QStringLiteral("empty.out"))).size(), 0);
    EXPECT_NE(QFileInfo(path(QStringLiteral("empty.out"))).lastModified(), past);
}

TEST_F(EncryptedFileTest, PumpRunsDuringLongFilesAndMembersAreRefusedMeanwhile) {
    const QByteArray plain = pattern(16 << 20);
    const QString in = write(QStringLiteral("big.bin"), plain);
    int pumps = 0;
    std::vector<int> refusals;
    QString inFileSeen;
    ASSERT_TRUE(klv::com::InstallPumpHook(ctrl_.get(), [&] {
        ++pumps;
        auto tryCall = [&](const std::function<void()>& fn) { refusals.push_back(ErrorOf(fn)); };
        tryCall([&] { ctrl_.Set("DesKey", QStringLiteral("$otherkey")); });
        tryCall([&] { ctrl_.Set("InFile", path(QStringLiteral("elsewhere"))); });
        tryCall([&] { ctrl_.Set("OutFile", path(QStringLiteral("elsewhere"))); });
        tryCall([&] { ctrl_.Call("EncryptFile"); });
        tryCall([&] { ctrl_.Call("EncryptBuf"); });
        tryCall([&] { ctrl_.Call("AboutBox"); });
        inFileSeen = ctrl_.Get("InFile").toString();
    }));
    EXPECT_EQ(encrypt(in, in + QStringLiteral(".kle")), 4 + (16 << 20) + 128);
    ASSERT_GT(pumps, 0);
    EXPECT_EQ(refusals, std::vector<int>(6 * static_cast<std::size_t>(pumps), 602));
    EXPECT_EQ(inFileSeen, in);
    EXPECT_EQ(ctrl_.Get("DesKey").toString(), QStringLiteral("$password"));

    const int before = pumps;
    EXPECT_EQ(decrypt(in + QStringLiteral(".kle"), path(QStringLiteral("big.out"))), 16 << 20);
    EXPECT_GT(pumps, before);
    EXPECT_EQ(read(path(QStringLiteral("big.out"))), plain);
    EXPECT_EQ(entries(), (QStringList{"big.bin", "big.bin.kle", "big.out"}));
}

TEST_F(EncryptedFileTest, AReplacedOutputKeepsItsModeAndOwner) {
    const QByteArray plain = pattern(100);
    const QString in = write(QStringLiteral("doc.txt"), plain);
    const QString enc = encrypted(QStringLiteral("e.txt"), plain);
    struct Case {
        mode_t mode;
        uid_t uid;
        gid_t gid;
    };
    const Case cases[] = {{0600, 0, 0},       {0640, 0, 0}, {0604, 0, 0},
                          {0664, 1234, 5678}, {0200, 0, 0}, {04750, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        for (bool encrypting : {true, false}) {
            const QString out = write(QStringLiteral("out.bin"), "old content");
            ASSERT_EQ(::chown(QFile::encodeName(out).constData(), c.uid, c.gid), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(out).constData(), c.mode), 0);
            EXPECT_GT(encrypting ? encrypt(in, out) : decrypt(enc, out), 0);
            if (encrypting)
                EXPECT_EQ(read(out).left(108), read(enc).left(108));
            else
                EXPECT_EQ(read(out), plain);
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(out).constData(), &st), 0);
            EXPECT_EQ(static_cast<int>(st.st_mode & 07777), static_cast<int>(c.mode));
            EXPECT_EQ(st.st_uid, c.uid);
            EXPECT_EQ(st.st_gid, c.gid);
            QFile::remove(out);
        }
    }
    EXPECT_EQ(entries(), (QStringList{"doc.txt", "e.txt", "e.txt.kle"}));

    // A new output is made as any new file is: 0666 less the umask.
    const mode_t mask = ::umask(027);
    EXPECT_GT(encrypt(in, path(QStringLiteral("new.kle"))), 0);
    EXPECT_GT(decrypt(enc, path(QStringLiteral("new.txt"))), 0);
    ::umask(mask);
    EXPECT_EQ(ModeOf(path(QStringLiteral("new.kle"))), 0640);
    EXPECT_EQ(ModeOf(path(QStringLiteral("new.txt"))), 0640);
}

// Nobody but the owner reads a replacement before it has its final mode: a private document
// decrypted over another file, say.
TEST_F(EncryptedFileTest, AReplacingOutputIsPrivateWhileItIsWritten) {
    encrypted(QStringLiteral("big.bin"), pattern(4 << 20));
    expectPrivateWhileWritten(true);
}

// Nor a new output: it takes its mode (0666 less the umask) only once it is complete.
TEST_F(EncryptedFileTest, ANewOutputIsPrivateWhileItIsWritten) {
    encrypted(QStringLiteral("big.bin"), pattern(4 << 20));
    expectPrivateWhileWritten(false);
}

TEST_F(EncryptedFileTest, AReadOnlyOutputIsLeftAndTheResultIsZero) {
    const QString in = write(QStringLiteral("doc.txt"), pattern(100));
    const QString enc = encrypted(QStringLiteral("e.txt"), "text");
    QDir(dir_.path()).mkdir(QStringLiteral("sub"));
    status_.clear();
    // A file without write permission is read-only for every caller, as the attribute is.
    for (mode_t mode : {0444, 0400, 0555}) {
        SCOPED_TRACE(mode);
        const QString out = write(QStringLiteral("sub/out.kle"), "keep me");
        ASSERT_EQ(::chmod(QFile::encodeName(out).constData(), mode), 0);
        QFile::remove(path(QStringLiteral("link.kle")));
        ASSERT_TRUE(QFile::link(QStringLiteral("sub/out.kle"), path(QStringLiteral("link.kle"))));
        for (const QString& target : {out, path(QStringLiteral("link.kle"))}) {
            EXPECT_EQ(encrypt(in, target), 0);
            EXPECT_EQ(decrypt(enc, target), 0);
        }
        EXPECT_EQ(read(out), QByteArray("keep me"));
        EXPECT_EQ(ModeOf(out), static_cast<int>(mode));
        QFile::remove(out);
    }
    EXPECT_TRUE(status_.empty());
    EXPECT_EQ(entries(), (QStringList{"doc.txt", "e.txt", "e.txt.kle", "link.kle"}));
    EXPECT_TRUE(
        QDir(path(QStringLiteral("sub"))).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(EncryptedFileTest, AnOutputThatIsASymlinkIsWrittenThroughToItsTarget) {
    const QByteArray plain = pattern(100);
    const QString in = write(QStringLiteral("doc.txt"), plain);
    QDir(dir_.path()).mkdir(QStringLiteral("sub"));
    const QString real = write(QStringLiteral("sub/real.kle"), "old content");
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0640), 0);
    // A relative link, and a link to that link.
    ASSERT_TRUE(QFile::link(QStringLiteral("sub/real.kle"), path(QStringLiteral("link.kle"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("link.kle"), path(QStringLiteral("link2.kle"))));
    for (const QString& out : {path(QStringLiteral("link.kle")), path(QStringLiteral("link2.kle"))}) {
        SCOPED_TRACE(out.toStdString());
        QFile::remove(real);
        write(QStringLiteral("sub/real.kle"), "old content");
        ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0640), 0);
        EXPECT_EQ(encrypt(in, out), 4 + 104 + 128);
        EXPECT_TRUE(QFileInfo(out).isSymLink());
        EXPECT_EQ(QFileInfo(out).canonicalFilePath(), QFileInfo(real).canonicalFilePath());
        EXPECT_EQ(HeaderOf(read(real)), 100u);
        EXPECT_EQ(QFileInfo(real).size(), 4 + 104 + 128);
        EXPECT_EQ(ModeOf(real), 0640);

        const QString plainLink = path(QStringLiteral("plain-link.txt"));
        QFile::remove(plainLink);
        ASSERT_TRUE(QFile::link(QStringLiteral("sub/real.txt"), plainLink));
        write(QStringLiteral("sub/real.txt"), "old");
        EXPECT_EQ(decrypt(real, plainLink), 100);
        EXPECT_TRUE(QFileInfo(plainLink).isSymLink());
        EXPECT_EQ(read(path(QStringLiteral("sub/real.txt"))), plain);
    }
    // A link that leads nowhere cannot be opened: nothing is created at its far end.
    ASSERT_TRUE(QFile::link(QStringLiteral("sub/nowhere.kle"), path(QStringLiteral("dangling.kle"))));
    EXPECT_EQ(encrypt(in, path(QStringLiteral("dangling.kle"))), 0);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("sub/nowhere.kle"))));
    EXPECT_EQ(entries(), (QStringList{"dangling.kle", "doc.txt", "link.kle", "link2.kle", "plain-link.txt"}));
    EXPECT_EQ(
        QDir(path(QStringLiteral("sub"))).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
        (QStringList{"real.kle", "real.txt"}));
}

TEST_F(EncryptedFileTest, OutputNamesUpToTheLongestAllowedWork) {
    const QByteArray plain = pattern(50);
    const QString in = write(QStringLiteral("doc.txt"), plain);
    for (int length : {243, 250, 255}) {
        SCOPED_TRACE(length);
        const QString enc = path(QString(length - 4, QLatin1Char('e')) + QStringLiteral(".kle"));
        const QString out = path(QString(length, QLatin1Char('p')));
        EXPECT_EQ(encrypt(in, enc), 4 + 56 + 128);
        EXPECT_EQ(decrypt(enc, out), 50);
        EXPECT_EQ(read(out), plain);
        // Replacing them works as well.
        EXPECT_EQ(encrypt(in, enc), 4 + 56 + 128);
        EXPECT_EQ(decrypt(enc, out), 50);
        EXPECT_EQ(entries().size(), 3);
        QFile::remove(enc);
        QFile::remove(out);
    }
    // One byte more is a name no file can have: nothing is written.
    const QString tooLong = path(QString(256, QLatin1Char('n')));
    EXPECT_EQ(encrypt(in, tooLong), 0);
    EXPECT_EQ(entries(), (QStringList{"doc.txt"}));
}

TEST_F(EncryptedFileTest, KeyCheckRoundsAreTrustedUpToABoundAndThePumpRunsMeanwhile) {
    const QByteArray plain("a short document");
    const QByteArray good = read(encrypted(QStringLiteral("doc.txt"), plain));
    int pumps = 0;
    int pumpsBeforeFirstStatus = -1;
    ASSERT_TRUE(klv::com::InstallPumpHook(ctrl_.get(), [&] { ++pumps; }));
    klv::com::ConnectEvent(ctrl_.get(), "Status", [&](const QVariantList&) {
        if (pumpsBeforeFirstStatus < 0) pumpsBeforeFirstStatus = pumps;
    });

    // The most rounds a file may ask for: the check then takes long enough that the host's
    // pump must have run before the first block is decrypted.
    const QString atBound = write(QStringLiteral("bound.kle"), WithCheckRounds(good, "password", 1000000));
    const QString out = path(QStringLiteral("doc.out"));
    EXPECT_EQ(decrypt(atBound, out), plain.size());
    EXPECT_EQ(read(out), plain);
    EXPECT_GT(pumpsBeforeFirstStatus, 0);

    // More is a damaged file, refused before any work, wrong key or not.
    const QString existing = write(QStringLiteral("existing.txt"), "keep me");
    for (quint32 rounds : {1000001u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(rounds);
        QByteArray file = good;
        PutRounds(file, rounds);
        const QString over = write(QStringLiteral("over.kle"), file);
        pumpsBeforeFirstStatus = -1;
        EXPECT_EQ(ErrorOf([&] { decrypt(over, existing); }), 603);
        EXPECT_EQ(read(existing), QByteArray("keep me"));
        EXPECT_EQ(pumpsBeforeFirstStatus, -1);
    }
}

TEST_F(EncryptedFileTest, FilesThatChangeDuringTheOperationFailWithoutOutput) {
    // The first Status comes after the first chunk is read and before the next one: the
    // handler changes the files then, as another program could.
    const QByteArray plain = pattern(600 * 1024);
    std::function<void()> meanwhile;
    klv::com::ConnectEvent(ctrl_.get(), "Status", [&](const QVariantList&) {
        if (auto change = std::exchange(meanwhile, nullptr)) change();
    });
    const QString in = path(QStringLiteral("big.bin"));
    const QString enc = path(QStringLiteral("big.bin.kle"));
    const QString existing = path(QStringLiteral("existing.out"));
    const QString becomesFolder = path(QStringLiteral("folder.out"));
    auto shrink = [](const QString& file) { return [file] { QFile(file).resize(1000); }; };
    struct Case {
        const char* label;
        bool encrypting;
        QString output;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"the input of an encryption shrinks", true, existing, shrink(in)},
        {"the input of a decryption shrinks", false, existing, shrink(enc)},
        {"the output's place becomes a folder", true, becomesFolder, [&] { QDir().mkdir(becomesFolder); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        write(QStringLiteral("big.bin"), plain);
        ASSERT_GT(encrypt(in, enc), 0);
        write(QStringLiteral("existing.out"), "keep me");
        meanwhile = c.change;
        EXPECT_EQ(ErrorOf([&] { c.encrypting ? encrypt(in, c.output) : decrypt(enc, c.output); }), 57);
        EXPECT_FALSE(meanwhile) << "the change was not made";
        EXPECT_EQ(read(existing), QByteArray("keep me"));
        EXPECT_EQ(entries(), (QStringList{"big.bin", "big.bin.kle", "existing.out"}));
    }
    EXPECT_TRUE(QFileInfo(becomesFolder).isDir());
}

TEST_F(EncryptedFileTest, AnOutputThisCallerMayNotWriteIsLeft) {
    // Permission bits do not bind a privileged caller, so the control runs as an ordinary
    // user here, for whom the open of such a file would fail.
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    const QString in = write(QStringLiteral("doc.txt"), pattern(100));
    const QString enc = encrypted(QStringLiteral("e.txt"), "text");
    // The folder lets anyone create files, so only the file's own permission stands in the way.
    ASSERT_TRUE(QFile::setPermissions(dir_.path(), QFileDevice::Permissions(0x7777)));
    const QString theirs = write(QStringLiteral("theirs.out"), "keep me");
    ASSERT_EQ(::chmod(QFile::encodeName(theirs).constData(), 0644), 0);
    qlonglong encrypted = -1;
    qlonglong decrypted = -1;
    {
        klvtest::AsNobody nobody;
        ASSERT_TRUE(nobody.ok());
        encrypted = encrypt(in, theirs);
        decrypted = decrypt(enc, theirs);
    }
    EXPECT_EQ(encrypted, 0);
    EXPECT_EQ(decrypted, 0);
    EXPECT_EQ(read(theirs), QByteArray("keep me"));
    EXPECT_EQ(entries(), (QStringList{"doc.txt", "e.txt", "e.txt.kle", "theirs.out"}));
}

}  // namespace
