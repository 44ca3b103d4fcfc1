// The compression control as the program reaches it: created by ProgID, gzip data that the
// standard tool reads both ways, and every refusal leaving the output as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/ComError.h"
#include "platform/com/ComEventSink.h"
#include "platform/com/ComFactory.h"
#include "platform/com/ComRegistry.h"
#include "platform/zlibtool/GzipFile.h"
#include "platform/zlibtool/ZlibToolError.h"
#include "support/AsNobody.h"
#include "support/QtPrint.h"
#include "support/RaisedError.h"
#include "support/ScratchFiles.h"
#include "support/SmallDisk.h"

namespace {

using klv::com::ComError;
using klv::com::ComObject;

// The fixture creates its control under this ProgID; the server test at the end looks it up in
// other letter cases and also expects it to fail once the entry is gone.
const QString kProgId = QStringLiteral("ZlibTool.zlibtoolctrl.1");

// Bytes from a linear congruential generator. The arithmetic is unsigned, so overflow wraps and
// the same size and seed give the same bytes on each call. Deflate finds nothing to shorten in
// them, so the tests use them where the packed file has to stay about as large as its input.
QByteArray Pattern(int size, unsigned seed = 7) {
    QByteArray data(size, Qt::Uninitialized);
    unsigned x = seed;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods; the top byte of the 32-bit
        // state looks random enough to resist compression.
        data[i] = static_cast<char>(x >> 24);
    }
    return data;
}

// Readable bytes that pack very well. The step of 7 over the 70 characters of the sentence (its
// closing NUL left out) comes back to index 0 after ten steps, so the result repeats every ten
// bytes.
QByteArray Text(int size) {
    static const char words[] = "the quick brown fox jumps over the lazy dog while klv files documents ";
    QByteArray data;
    data.reserve(size);
    for (int i = 0; data.size() < size; ++i) data.append(words[(i * 7) % (sizeof words - 1)]);
    return data.left(size);
}

using klvtest::ErrorOf;

// Permission bits of a file (the link's target for a link), or -1.
int ModeOf(const QString& file) {
    // The mask keeps the set-id and sticky bits along with the nine permission bits, which the
    // 04750 case further down depends on, and drops the file type. No real mode equals -1, so a
    // missing file cannot pass a comparison.
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Each test gets its own scratch folder and a fresh control. Within a test the one control serves
// all calls, so a Level or a pump hook stays in force until the test changes it.
class ZlibToolTest : public ::testing::Test, protected klvtest::ScratchFiles {
protected:
    // A fatal failure here keeps the test body from running, so the bodies may use the folder and
    // the control without checking them again.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ctrl_ = klv::com::CreateObject(kProgId);
        ASSERT_TRUE(ctrl_);
    }

    // Sorted by name so that tests can compare with a literal list. Folders and hidden files are
    // left out; the System flag brings in FIFOs and links that lead nowhere.
    QStringList entries() const {
        return QDir(dir_.path()).entryList(QDir::Files | QDir::System, QDir::Name);
    }
    // Every file of the folder (of the test's folder when empty), hidden ones too, so that a
    // temporary file left behind shows.
    QStringList allEntries(const QString& folder = QString()) const {
        return QDir(folder.isEmpty() ? dir_.path() : folder)
            .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    // Both paths are set before each call, so none is left over from an earlier one. An error
    // raised by the control passes through to the caller, which is how the refusal tests catch it
    // with ErrorOf. The result is the number of bytes written to the output.
    qlonglong run(const char* method, const QString& in, const QString& out) {
        ctrl_.Set("InputFile", in);
        ctrl_.Set("OutputFile", out);
        return ctrl_.Call(method).toLongLong();
    }
    qlonglong compress(const QString& in, const QString& out) { return run("Compress", in, out); }
    qlonglong decompress(const QString& in, const QString& out) { return run("Decompress", in, out); }

    ComObject ctrl_;
};

// gzip itself, when the machine has it: stdin to stdout with the given arguments.
std::optional<QByteArray> Gzip(const QStringList& args, const QByteArray& input) {
    // Three outcomes are kept apart: no value when the machine has no gzip, so callers pass over
    // the check; a marker text when gzip fails, which matches no test document; otherwise what
    // gzip wrote.
    if (QStandardPaths::findExecutable(QStringLiteral("gzip")).isEmpty()) return std::nullopt;
    QProcess p;
    p.start(QStringLiteral("gzip"), args);
    p.write(input);
    // gzip reads until its input ends, so without closing the channel it would wait for more and
    // the call would run into the 60 second limit.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QByteArray("<gzip failed>");
    return p.readAllStandardOutput();
}

// Every case is checked in both directions: packed and unpacked by the control, packed by the
// control and read by gzip, packed by gzip and read by the control. The cases share their file
// names, so from the second one on each output replaces the one before.
TEST_F(ZlibToolTest, RoundTripsAndStandardGzipReadsItBothWays) {
    struct Case {
        const char* what;
        QByteArray data;
        QString level;
    };
    // The sizes sit on the edges: nothing, one byte, 256 KiB exactly (262144 bytes), one byte
    // more, and 1 MiB of noise that still fills several chunks once packed. Level 0 adds a stream
    // of stored blocks.
    const Case cases[] = {
        {"empty document", QByteArray(), QString()},
        {"one byte", "x", QString()},
        {"text", Text(100000), QString()},
        {"one chunk exactly", Pattern(256 * 1024), QString()},
        {"a chunk and a byte", Text(256 * 1024 + 1), QString()},
        {"several chunks of noise", Pattern(1 << 20), QStringLiteral("9")},
        {"stored, level 0", Text(300000), QStringLiteral("0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set on every pass, also when empty, because the control would otherwise keep the level
        // of an earlier case.
        ctrl_.Set("Level", c.level);
        const QString plain = write(QStringLiteral("doc.txt"), c.data);
        const QString packed = path(QStringLiteral("doc.txt.klc"));
        const qlonglong written = compress(plain, packed);
        // Compress reports the size of the packed file, not of the document it read; Decompress
        // below reports the unpacked size.
        EXPECT_EQ(written, QFileInfo(packed).size());
        EXPECT_EQ(decompress(packed, path(QStringLiteral("back.txt"))), c.data.size());
        EXPECT_EQ(Read(path(QStringLiteral("back.txt"))), c.data);
        if (auto viaGzip = Gzip({QStringLiteral("-dc")}, Read(packed))) {
            EXPECT_EQ(*viaGzip, c.data);
        }
        if (auto made = Gzip({QStringLiteral("-6c")}, c.data)) {
            write(QStringLiteral("made.gz"), *made);
            decompress(path(QStringLiteral("made.gz")), path(QStringLiteral("fromgzip.txt")));
            EXPECT_EQ(Read(path(QStringLiteral("fromgzip.txt"))), c.data);
        }
    }
    EXPECT_EQ(entries(), (QStringList{"back.txt", "doc.txt", "doc.txt.klc", "fromgzip.txt", "made.gz"}));
}

TEST_F(ZlibToolTest, LevelsDecideTheSizeAndTheDefaultIsSix) {
    // The text part nearly vanishes when packed while the 20000 bytes of noise stay, so the result
    // at level 6 lies far below a quarter of the stored size, which is about 55000.
    const QString plain = write(QStringLiteral("doc.txt"), Text(200000) + Pattern(20000));
    auto sizeAt = [&](const QString& level) {
        ctrl_.Set("Level", level);
        return compress(plain, path(QStringLiteral("out.klc")));
    };
    const qlonglong stored = sizeAt(QStringLiteral("0"));
    const qlonglong six = sizeAt(QStringLiteral("6"));
    // Level 0 shortens nothing, and the gzip header, the trailer and the block headers come on top
    // of the 220000 bytes, so the file must be larger than its input.
    EXPECT_GT(stored, 220000);
    EXPECT_LT(six, stored / 4);
    EXPECT_EQ(sizeAt(QString()), six);

    for (const QString& bad : {QStringLiteral("10"), QStringLiteral("-1"), QStringLiteral("fast")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_EQ(ErrorOf([&] { ctrl_.Set("Level", bad); }), 380);
        // The last call of sizeAt left the level empty, so an empty value here means the refused
        // one was not taken over.
        EXPECT_EQ(ctrl_.Get("Level").toString(), QString());
    }
}

TEST_F(ZlibToolTest, HeaderIsGzipWithTheInputsTimeAndOutputsKeepTheTimes) {
    // Whole seconds, because the time field of a gzip header holds no fraction and the comparisons
    // below are exact.
    const QDateTime past(QDate(2003, 4, 5), QTime(6, 7, 8));
    const QString plain = write(QStringLiteral("doc.txt"), Text(5000));
    {
        QFile f(plain);
        // ReadWrite opens the file without emptying it, which WriteOnly alone would do. The block
        // closes the file before it is compressed.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(past, QFileDevice::FileModificationTime));
    }
    compress(plain, path(QStringLiteral("doc.klc")));
    const QByteArray packed = Read(path(QStringLiteral("doc.klc")));
    // The shortest frame is a header of 10 bytes and a trailer of 8, so past this check the fixed
    // offsets read below lie inside the data.
    ASSERT_GE(packed.size(), 18);
    EXPECT_EQ(static_cast<uchar>(packed[0]), 0x1f);
    EXPECT_EQ(static_cast<uchar>(packed[1]), 0x8b);
    EXPECT_EQ(packed[2], 8);  // deflate
    EXPECT_EQ(packed[3], 0);  // no name, comment or extra field
    const auto* p = reinterpret_cast<const uchar*>(packed.constData());
    // The field is little-endian at offsets 4 to 7. The top byte is widened to unsigned before the
    // shift, since a value of 128 or more shifted by 24 does not fit a signed int.
    const quint32 mtime = p[4] | p[5] << 8 | p[6] << 16 | static_cast<quint32>(p[7]) << 24;
    EXPECT_EQ(mtime, past.toSecsSinceEpoch());
    EXPECT_EQ(QFileInfo(path(QStringLiteral("doc.klc"))).lastModified(), past);

    // The header field and the packed file's own time both hold the same moment here, so the check
    // shows that the time survives, not which of the two it was taken from.
    decompress(path(QStringLiteral("doc.klc")), path(QStringLiteral("back.txt")));
    EXPECT_EQ(QFileInfo(path(QStringLiteral("back.txt"))).lastModified(), past);
}

// Gzip files joined end to end are one valid file whose content is the joined contents, here 70000
// + 300000 = 370000 bytes. The second member is noise, so its data reach past the first 256 KiB of
// the joined file. A reader that stopped at the end of the first member would return 70000.
TEST_F(ZlibToolTest, EveryMemberOfAConcatenatedFileIsRead) {
    const QString a = write(QStringLiteral("a.txt"), Text(70000));
    const QString b = write(QStringLiteral("b.txt"), Pattern(300000));
    compress(a, path(QStringLiteral("a.klc")));
    compress(b, path(QStringLiteral("b.klc")));
    const QString both = write(QStringLiteral("both.klc"),
                               Read(path(QStringLiteral("a.klc"))) + Read(path(QStringLiteral("b.klc"))));
    EXPECT_EQ(decompress(both, path(QStringLiteral("both.txt"))), 370000);
    EXPECT_EQ(Read(path(QStringLiteral("both.txt"))), Read(a) + Read(b));
}

TEST_F(ZlibToolTest, DamagedInputIsRefusedAndTheOutputKept) {
    const QByteArray plain = Text(200000) + Pattern(100000);
    compress(write(QStringLiteral("doc.txt"), plain), path(QStringLiteral("good.klc")));
    const QByteArray good = Read(path(QStringLiteral("good.klc")));
    // Changes one bit in a copy of the good file. A negative position counts from the end: the
    // trailer is four bytes of CRC and then four of length, so -8 hits the first CRC byte and -1
    // the last length byte.
    auto flipped = [&](int at) {
        QByteArray d = good;
        d[at < 0 ? d.size() + at : at] = static_cast<char>(d[at < 0 ? d.size() + at : at] ^ 0x10);
        return d;
    };
    struct Case {
        const char* what;
        QByteArray data;
    };
    // Several of these go wrong late: with a bad trailer or trailing junk the whole document has
    // already been unpacked when the fault appears, and the output must still be kept. The middle
    // of the good file lies in the packed noise, which makes up most of it.
    const Case cases[] = {
        {"empty file", QByteArray()},
        {"not gzip at all", Text(1000)},
        {"cut short in the data", good.left(good.size() / 2)},
        {"cut short in the trailer", good.left(good.size() - 3)},
        {"a byte of data changed", flipped(good.size() / 2)},
        {"wrong CRC", flipped(-8)},
        {"wrong length", flipped(-1)},
        {"trailing bytes that are no member", good + "junk"},
        {"zlib rather than gzip", QByteArray::fromHex("789c4b040000620062")},
    };
    // Written once, before the loop, so harm done by one case would still show in those after it.
    const QString out = write(QStringLiteral("out.txt"), "keep me");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString in = write(QStringLiteral("bad.klc"), c.data);
        EXPECT_EQ(ErrorOf([&] { decompress(in, out); }), 621);
        EXPECT_EQ(Read(out), QByteArray("keep me"));
        EXPECT_EQ(entries(), (QStringList{"bad.klc", "doc.txt", "good.klc", "out.txt"}));
    }
}

// An input that cannot be read as a file gives 53, an output that cannot be written gives 75.
TEST_F(ZlibToolTest, InputsAndOutputsThatCannotServeAreRefused) {
    const QString plain = write(QStringLiteral("doc.txt"), Text(1000));
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("folder")));
    ASSERT_TRUE(QFile::link(plain, path(QStringLiteral("alias.txt"))));
    struct Case {
        const char* what;
        QString in;
        QString out;
        int error;
    };
    // Three cases reach the input through the output name: directly, through the link, and by a
    // path with \"..\" in it. That last path resolves because the folder made above exists.
    // Comparing names as text would miss the second and the third.
    const Case cases[] = {
        {"missing input", path(QStringLiteral("none.txt")), path(QStringLiteral("none.klc")), 53},
        {"input is a folder", path(QStringLiteral("folder")), path(QStringLiteral("folder.klc")), 53},
        {"output is a folder", plain, path(QStringLiteral("folder")), 75},
        {"output is the input", plain, plain, 75},
        {"output is the input by a link", plain, path(QStringLiteral("alias.txt")), 75},
        {"output is the input spelt otherwise", plain, dir_.path() + QStringLiteral("/folder/../doc.txt"),
         75},
        {"output folder missing", plain, path(QStringLiteral("nowhere/doc.klc")), 75},
        {"no output named", plain, QString(), 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorOf([&] { compress(c.in, c.out); }), c.error);
        // Where the output is the input, writing would destroy the document itself, so its content
        // is compared after each case.
        EXPECT_EQ(Read(plain), Text(1000));
        EXPECT_EQ(entries(), (QStringList{"alias.txt", "doc.txt"}));
    }
    // The failure is the member's own: the next one starts clean.
    EXPECT_GT(compress(plain, path(QStringLiteral("doc.klc"))), 0);
}

TEST_F(ZlibToolTest, FullDeviceLeavesNothingHalfWritten) {
    klvtest::SmallDisk disk(64 * 1024);
    // 1 MiB of noise does not shrink, so the packed data are about sixteen times what the 64 KiB
    // disk can hold.
    const QString plain = write(QStringLiteral("noise.bin"), Pattern(1 << 20));
    const QString existing = WriteTo(disk.path(QStringLiteral("old.klc")), "keep me");
    disk.beginFull();
    // The errors are kept in variables and compared after endLimit, so the limit covers the two
    // compressions and not the checks.
    const int intoExisting = ErrorOf([&] { compress(plain, existing); });
    const int intoNew = ErrorOf([&] { compress(plain, disk.path(QStringLiteral("new.klc"))); });
    disk.endLimit();
    const int expected = disk.isTmpfs() ? 61 : 57;
    EXPECT_EQ(intoExisting, expected);
    EXPECT_EQ(intoNew, expected);
    EXPECT_EQ(Read(existing), QByteArray("keep me"));
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.klc"});
}

// A small file that unpacks to much more than its disk holds stops before the disk is full,
// with room to spare, and leaves the output as it was. The disk's room is told by the test: it
// shrinks by what the unpacking wrote.
TEST_F(ZlibToolTest, UnpackingStopsBeforeItsDiskIsFullAndLeavesNothingBehind) {
    constexpr std::int64_t kMiB = 1024 * 1024;
    // Kept in memory for the comparison, since the file made from it is removed and its name then
    // serves as the output.
    const QByteArray zeros(8 * kMiB, '\0');
    const QString packed = path(QStringLiteral("zeros.klc"));
    compress(write(QStringLiteral("zeros.bin"), zeros), packed);
    QFile::remove(path(QStringLiteral("zeros.bin")));
    struct Case {
        const char* what;
        std::int64_t size, freeBefore;
        bool fits;
    };
    // The output takes 8 MiB, so 80 free becomes 72 and passes the 64 to be kept, while 70 would
    // become 62. On 100 MiB a tenth is 10: 20 becomes 12 and passes, 15 would become 7. The pairs
    // also show that the smaller reserve counts: a tenth of 1024 MiB would refuse 72, and 64 MiB
    // would refuse 12.
    const Case cases[] = {
        {"a large disk keeps 64 MiB: 72 left", 1024 * kMiB, 80 * kMiB, true},
        {"a large disk keeps 64 MiB: 62 would be left", 1024 * kMiB, 70 * kMiB, false},
        {"a small disk keeps a tenth: 12 of 100 left", 100 * kMiB, 20 * kMiB, true},
        {"a small disk keeps a tenth: 7 of 100 would be left", 100 * kMiB, 15 * kMiB, false},
    };
    for (const bool existing : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (existing ? ", over a file" : ", a new file"));
            const QString out = path(QStringLiteral("zeros.bin"));
            QFile::remove(out);
            if (existing) write(QStringLiteral("zeros.bin"), "keep me");
            zlibtool::GzipJob job;
            job.inPath = QFile::encodeName(packed).toStdString();
            job.outPath = QFile::encodeName(out).toStdString();
            // The descriptor is that of the file being written, so its size is what the unpacking
            // has used so far and the free room falls as it grows. The lambda holds the case by
            // reference, which is valid because the job does not outlive this pass.
            job.space = [&](int fd) {
                struct stat st {};
                EXPECT_EQ(::fstat(fd, &st), 0);
                return std::optional<zlibtool::DiskSpace>({c.freeBefore - st.st_size, c.size});
            };
            // Stays 0 when nothing is refused. An exception of another type is not caught here and
            // fails the test.
            int number = 0;
            std::int64_t written = 0;
            try {
                written = zlibtool::DecompressFile(job);
            } catch (const zlibtool::ZlibToolError& e) {
                number = e.number();
            }
            if (c.fits) {
                EXPECT_EQ(number, 0);
                EXPECT_EQ(written, zeros.size());
                EXPECT_EQ(Read(out), zeros);
            } else {
                EXPECT_EQ(number, zlibtool::kErrNoRoom);
                // Read gives \"<missing>\" for a file that is not there, so a refused new output
                // must not exist at all.
                EXPECT_EQ(Read(out), existing ? QByteArray("keep me") : QByteArray("<missing>"));
            }
            // The condition groups as (existing || c.fits): the output is listed when it was there
            // before or was fully written. Hidden names count too, so a leftover temporary file
            // fails the check.
            EXPECT_EQ(allEntries(), existing || c.fits ? (QStringList{"zeros.bin", "zeros.klc"})
                                                       : QStringList{"zeros.klc"});
        }
    }
}

// The same through the control, on a small disk of its own, with the room the system tells.
TEST_F(ZlibToolTest, UnpackingOntoASmallDiskStopsBeforeItIsFull) {
    klvtest::SmallDisk disk(4 * 1024 * 1024);
    if (!disk.isTmpfs()) GTEST_SKIP() << "no disk of its own can be mounted here";
    const QString packed = path(QStringLiteral("zeros.klc"));
    compress(write(QStringLiteral("zeros.bin"), QByteArray(8 * 1024 * 1024, '\0')), packed);
    QString said;
    // The text is checked as well as the number, to tell a stop made ahead of time from a write
    // that failed on a full disk.
    EXPECT_EQ(ErrorOf([&] { decompress(packed, disk.path(QStringLiteral("zeros.bin"))); }, &said),
              zlibtool::kErrNoRoom);
    EXPECT_TRUE(said.contains(QStringLiteral("stopped before the disk was full"))) << said.toStdString();
    // AllEntries takes in folders, so the entries \".\" and \"..\" have to be left out for an
    // empty disk to give an empty list.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{});
}

TEST_F(ZlibToolTest, PumpRunsAtMostEveryTwentyMillisecondsAndMembersAreRefusedMeanwhile) {
    const QByteArray plain = Text(24 << 20);
    const QString in = write(QStringLiteral("big.txt"), plain);
    int pumps = 0;
    std::vector<int> refusals;
    // The hook runs inside Compress and Decompress, while the control is busy, and tries two
    // property changes and a nested call each time. It refers to locals of this test, so the
    // control must not be run after the body ends.
    ASSERT_TRUE(klv::com::InstallPumpHook(ctrl_.get(), [&] {
        ++pumps;
        refusals.push_back(ErrorOf([&] { ctrl_.Set("OutputFile", path(QStringLiteral("elsewhere"))); }));
        refusals.push_back(ErrorOf([&] { ctrl_.Set("Level", QStringLiteral("1")); }));
        refusals.push_back(ErrorOf([&] { ctrl_.Call("Decompress"); }));
    }));
    QElapsedTimer clock;
    clock.start();
    compress(in, path(QStringLiteral("big.klc")));
    const qint64 compressMs = clock.elapsed();
    decompress(path(QStringLiteral("big.klc")), path(QStringLiteral("big.out")));
    const qint64 totalMs = clock.elapsed();

    EXPECT_EQ(Read(path(QStringLiteral("big.out"))), plain);
    // A fast machine may finish before a pump is due, so one is demanded only after a run of more
    // than 100 ms.
    if (compressMs > 100) {
        EXPECT_GT(pumps, 0);
    }
    // One pump per 20 ms at most, with two to spare for the two calls: a total of 1000 ms allows
    // 52.
    EXPECT_LE(pumps, totalMs / 20 + 2);
    // Three attempts were made per pump, and each must have been refused with 622.
    EXPECT_EQ(refusals, std::vector<int>(3 * static_cast<std::size_t>(pumps), 622));
    // The properties still hold what was set before the calls, so the refused changes left no
    // trace.
    EXPECT_EQ(ctrl_.Get("OutputFile").toString(), path(QStringLiteral("big.out")));
    EXPECT_EQ(ctrl_.Get("Level").toString(), QString());
    EXPECT_EQ(entries(), (QStringList{"big.klc", "big.out", "big.txt"}));
}

TEST_F(ZlibToolTest, APumpRunsByTimeWhileADocumentThatPackedWellUnpacks) {
    // 256 MiB of zeros pack into one chunk of input: the pump must not wait for the next one.
    const QString zeros = path(QStringLiteral("zeros.bin"));
    {
        QFile f(zeros);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Growing the empty file makes it read as zeros without 256 MiB being written by the test.
        ASSERT_TRUE(f.resize(256ll << 20));
    }
    ASSERT_GT(compress(zeros, path(QStringLiteral("zeros.klc"))), 0);
    // The test rests on the packed file fitting into 256 KiB. Deflate reaches at most about 1032
    // to 1, which makes roughly 260100 bytes of 256 MiB, just under the limit of 262144; a larger
    // document would not fit.
    ASSERT_LT(QFileInfo(path(QStringLiteral("zeros.klc"))).size(), 256 * 1024);
    QFile::remove(zeros);
    QElapsedTimer clock;
    std::vector<qint64> pumps;
    // Installed after the compression, so the times recorded belong to the unpacking alone. The
    // clock starts just before that call, which makes each entry the time since its start.
    ASSERT_TRUE(klv::com::InstallPumpHook(ctrl_.get(), [&] { pumps.push_back(clock.elapsed()); }));
    clock.start();
    EXPECT_EQ(decompress(path(QStringLiteral("zeros.klc")), zeros), 256ll << 20);
    const qint64 end = clock.elapsed();
    if (end < 300) GTEST_SKIP() << "unpacked in " << end << " ms: too fast to tell";
    // The longest stretch without a pump while unpacking, from the start to the last pump: the
    // flush of the whole output after it takes what the disk takes, pumped or not.
    ASSERT_GE(pumps.size(), 2u) << "unpacked in " << end << " ms";
    // The gap before the first pump counts too, as last starts at 0. Pumps at 20, 45 and 200 ms
    // give gaps of 20, 25 and 155; the longest is over half of 200, so the check below would fail.
    // Measuring against the run itself keeps it independent of the machine's speed.
    qint64 longest = 0;
    qint64 last = 0;
    for (qint64 t : pumps) {
        longest = std::max(longest, t - last);
        last = t;
    }
    EXPECT_LT(longest, last / 2) << pumps.size() << " pumps in " << last << " ms";
}

// Opening a FIFO for reading normally blocks until someone opens it for writing, which would hang
// the caller. The refusal must come without that wait.
TEST_F(ZlibToolTest, AFifoAsInputIsRefusedAtOnce) {
    const QString fifo = path(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (bool compressing : {true, false}) {
        SCOPED_TRACE(compressing ? "compressed" : "decompressed");
        // Should the open wait for a writer, one comes after a while so the test can go on.
        std::atomic<bool> done{false};
        std::atomic<bool> rescued{false};
        std::thread writer([&] {
            // Waits up to 50 times 100 ms, five seconds in all, and looks at the flag each time so
            // that a prompt refusal ends the thread early.
            for (int i = 0; i < 50 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (done) return;
            rescued = true;
            // With O_NONBLOCK this open fails at once when nobody is reading, instead of blocking
            // the helper thread and with it the join below.
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        });
        const int error = ErrorOf([&] {
            compressing ? compress(fifo, path(QStringLiteral("pipe.klc")))
                        : decompress(fifo, path(QStringLiteral("pipe.out")));
        });
        // Set before the join; otherwise the thread would run its full five seconds and then
        // report a rescue that was not needed.
        done = true;
        writer.join();
        EXPECT_FALSE(rescued) << "the open waited for a writer";
        EXPECT_EQ(error, 53);
    }
    EXPECT_EQ(allEntries(), QStringList{"pipe"});
}

TEST_F(ZlibToolTest, AnOutputIsWrittenUnderATemporaryOfTheOneFormForTheUserAlone) {
    const QString in = write(QStringLiteral("noise.bin"), Pattern(24 << 20));
    // The name carries the process number and two groups of eight hex digits. Its length does not
    // depend on the output's name, so even an output with the longest possible name can have a
    // temporary file.
    const QRegularExpression form(
        QStringLiteral("^\\.klv-%1-[0-9a-f]{8}-[0-9a-f]{8}\\.tmp$").arg(::getpid()));
    QStringList seen;
    QList<int> modes;
    // The temporary file exists only during the call, so the hook looks for it from inside and
    // notes its name and mode at each pump.
    ASSERT_TRUE(klv::com::InstallPumpHook(ctrl_.get(), [&] {
        for (const QString& name : allEntries()) {
            if (name.startsWith(QLatin1Char('.'))) {
                seen << name;
                modes << ModeOf(path(name));
            }
        }
    }));
    // With this mask a file created with 0666 ends up as 0640, which differs from the 0600 of the
    // temporary file, so the final check can tell them apart. The mask belongs to the whole
    // process and is put back after the call.
    const mode_t saved = ::umask(027);
    QElapsedTimer clock;
    clock.start();
    compress(in, path(QStringLiteral("noise.klc")));
    const qint64 took = clock.elapsed();
    ::umask(saved);
    for (const QString& name : seen) EXPECT_TRUE(form.match(name).hasMatch()) << name.toStdString();
    for (int mode : modes) EXPECT_EQ(mode, 0600);
    if (took > 100) {
        EXPECT_FALSE(seen.isEmpty());
    }
    // Done, a new output has the mode of a file created afresh.
    EXPECT_EQ(ModeOf(path(QStringLiteral("noise.klc"))), 0640);
    EXPECT_EQ(allEntries(), (QStringList{"noise.bin", "noise.klc"}));
}

TEST_F(ZlibToolTest, AReplacedOutputKeepsItsOwnerModeAndLink) {
    const QByteArray plain = Text(5000);
    const QString in = write(QStringLiteral("doc.txt"), plain);
    const QString packed = path(QStringLiteral("doc.klc"));
    ASSERT_GT(compress(in, packed), 0);
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("sub")));
    const QString real = path(QStringLiteral("sub/real.out"));
    // The target is relative and is resolved from the folder that holds the link.
    ASSERT_TRUE(QFile::link(QStringLiteral("sub/real.out"), path(QStringLiteral("link.out"))));
    // 255 bytes is the longest file name on the usual Linux file systems; a temporary name made by
    // adding to it could not be created.
    const QString longest = QString(255, QLatin1Char('p'));
    struct Case {
        const char* what;
        QString out;
        QString file;  // what the output names
        mode_t mode;
        uid_t uid;
        gid_t gid;
    };
    const Case cases[] = {
        {"a private file of another owner", real, real, 0640, 1234, 5678},
        {"a set-id mode", real, real, 04750, 0, 0},
        {"a file only its owner may write", real, real, 0200, 0, 0},
        {"a link, written through", path(QStringLiteral("link.out")), real, 0604, 0, 0},
        {"a name of the longest length", path(longest), path(longest), 0644, 0, 0},
    };
    for (const Case& c : cases) {
        for (bool compressing : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (compressing ? ", compressed" : ", decompressed"));
            WriteTo(c.file, "old content");
            // The owner is set before the mode because a change of owner can clear the set-id
            // bits, and 04750 would be lost. Giving a file to another user needs root.
            ASSERT_EQ(::chown(QFile::encodeName(c.file).constData(), c.uid, c.gid), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(c.file).constData(), c.mode), 0);
            EXPECT_EQ(compressing ? compress(in, c.out) : decompress(packed, c.out),
                      compressing ? QFileInfo(packed).size() : plain.size());
            // Comparing with the earlier packed file works because the input, its time, which goes
            // into the header, and the level are the same in both runs.
            EXPECT_EQ(Read(c.file), compressing ? Read(packed) : plain);
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(c.file).constData(), &st), 0);
            EXPECT_EQ(static_cast<int>(st.st_mode & 07777), static_cast<int>(c.mode));
            EXPECT_EQ(st.st_uid, c.uid);
            EXPECT_EQ(st.st_gid, c.gid);
        }
    }
    // Still a link afterwards: the file it names was replaced, not the link.
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("link.out"))).isSymLink());
    EXPECT_EQ(allEntries(), (QStringList{"doc.klc", "doc.txt", "link.out", longest}));
    EXPECT_EQ(allEntries(path(QStringLiteral("sub"))), QStringList{"real.out"});
}

TEST_F(ZlibToolTest, OutputsThatMustNotBeReplacedAreRefusedAndLeftAsTheyWere) {
    const QString in = write(QStringLiteral("doc.txt"), Text(1000));
    const QString packed = path(QStringLiteral("doc.klc"));
    ASSERT_GT(compress(in, packed), 0);
    // Anyone may create files in both folders, so only each file's own permission stands in
    // the way of the caller acting as another user.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("sub")));
    // Qt keeps four groups of permission bits, one hex digit each for owner, user, group and
    // others, so 0x7777 means read, write and enter for everybody.
    for (const QString& folder : {dir_.path(), path(QStringLiteral("sub"))})
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
    const QString locked = write(QStringLiteral("sub/locked.out"), "keep me");
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0444), 0);
    const QString theirs = write(QStringLiteral("sub/theirs.out"), "keep me");
    ASSERT_EQ(::chmod(QFile::encodeName(theirs).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("sub/locked.out"), path(QStringLiteral("locked-link.out"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("sub/nowhere.out"), path(QStringLiteral("dangling.out"))));
    struct Case {
        const char* what;
        QString out;
        bool asNobody;  // permission bits bind only a caller without privilege
        int error;
    };
    // The first two cases expect 70 even when the test runs as root, whom the system itself would
    // let write, so the mode bits have to be looked at. The last name is one character over the
    // limit of 255.
    const Case cases[] = {
        {"no write permission for anyone", locked, false, 70},
        {"the same through a link", path(QStringLiteral("locked-link.out")), false, 70},
        {"no write permission for this caller", theirs, true, 70},
        {"a link that leads nowhere", path(QStringLiteral("dangling.out")), false, 75},
        {"a name longer than any file can have", path(QString(256, QLatin1Char('n'))), false, 75},
    };
    for (const Case& c : cases) {
        if (c.asNobody && ::geteuid() != 0) continue;  // acting as another user needs root
        for (bool compressing : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (compressing ? ", compressed" : ", decompressed"));
            // Holds the change of user for one call. It is reset before the result is checked, and
            // leaving the scope early destroys it as well.
            std::optional<klvtest::AsNobody> nobody;
            if (c.asNobody) {
                ASSERT_TRUE(nobody.emplace().ok());
            }
            const int error = ErrorOf([&] { compressing ? compress(in, c.out) : decompress(packed, c.out); });
            nobody.reset();
            EXPECT_EQ(error, c.error);
        }
    }
    EXPECT_EQ(Read(locked), QByteArray("keep me"));
    EXPECT_EQ(ModeOf(locked), 0444);
    EXPECT_EQ(Read(theirs), QByteArray("keep me"));
    // The dangling link is still there, and the list of the subfolder below shows that its target
    // was not created either.
    EXPECT_EQ(allEntries(), (QStringList{"dangling.out", "doc.klc", "doc.txt", "locked-link.out"}));
    EXPECT_EQ(allEntries(path(QStringLiteral("sub"))), (QStringList{"locked.out", "theirs.out"}));
}

TEST(ZlibToolServerTest, RegisteredByItsOwnEntryAndCreatedByProgIdInAnyCase) {
    const QString library = QCoreApplication::applicationDirPath() + QStringLiteral("/libzlibtool.so");
    QTemporaryDir emptyProgramDir;
    // The program folder given here is empty, so the control has to be found through its
    // registration.
    const klv::com::ComLocations where{klv::com::ComRegistry::StorePath(), emptyProgramDir.path()};
    klv::com::ComRegistry::RegisterServer(library);
    EXPECT_EQ(klv::com::ComRegistry::RegisteredLibrary(QStringLiteral("zlibtool.ZLIBTOOLCTRL.1")),
              QFileInfo(library).absoluteFilePath());
    ComObject ctrl = klv::com::CreateObject(QStringLiteral("ZLIBTOOL.ZlibToolCtrl.1"), where);
    ASSERT_TRUE(ctrl);
    // Property names, like the ProgID, are matched without regard to case: the value set under one
    // spelling is read back under another.
    ctrl.Set("inputfile", QStringLiteral("a.txt"));
    EXPECT_EQ(ctrl.Get("InputFile").toString(), QStringLiteral("a.txt"));
    klv::com::ComRegistry::UnregisterServer(library);
    // With the entry removed the same lookup fails with 429, which confirms that the object above
    // came from the registration.
    EXPECT_EQ(ErrorOf([&] { klv::com::CreateObject(kProgId, where); }), 429);
}

}  // namespace
