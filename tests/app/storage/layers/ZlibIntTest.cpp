// Compression of stored files: the copy is checked before its original goes, and every
// failure leaves the document where it was.
#include <QProcess>
#include <QStandardPaths>

#include "app/storage/layers/LayerComponents.h"
#include "app/storage/layers/ZlibInt.h"
#include "support/OwnLedger.h"
#include "support/SmallDisk.h"
#include "tests/app/storage/FakeComponents.h"
#include "tests/app/storage/LayerFixture.h"

using namespace klv;

namespace {

// Runs ZlibInt on real files and judges each call by what is left on disk: the folder's entries,
// the bytes of the files and the number ErrorOf catches. The in-place calls take one path and
// remove their source once the result stands; Compress and Decompress take two paths and leave the
// source alone. Most tests use the real component, while the one for bad copies puts a fake in its
// place through ScopedComponentFactory. Several tests also require that prompt_ saw no question,
// since compression has to succeed or fail without asking the user.
class ZlibIntTest : public klvtest::LayerFixture {};

TEST_F(ZlibIntTest, CompressInPlaceGivesAGzipFileAndRemovesThePlainOne) {
    const QByteArray doc = Document();
    const QString plain = write(QStringLiteral("report.doc"), doc);
    EXPECT_EQ(ZlibInt().GetOriginalFileCompressed(plain), plain + QStringLiteral(".klc"));
    EXPECT_EQ(entries(), QStringList{"report.doc.klc"});
    EXPECT_LT(QFileInfo(plain + QStringLiteral(".klc")).size(), doc.size() / 3);
    // A reader other than ZlibInt shows that the file is real gzip, not just something ZlibInt can
    // read back. Where the tool is not installed, the test goes on without this step.
    if (!QStandardPaths::findExecutable(QStringLiteral("gzip")).isEmpty()) {
        QProcess gzip;
        gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), plain + QStringLiteral(".klc")});
        ASSERT_TRUE(gzip.waitForFinished());
        EXPECT_EQ(gzip.exitCode(), 0);
        EXPECT_EQ(gzip.readAllStandardOutput(), doc);
    }

    // The plain name is passed although only report.doc.klc exists by now; the stored form is
    // found from it, and the plain path comes back.
    EXPECT_EQ(ZlibInt().GetOriginalFileDecompressed(plain), plain);
    EXPECT_EQ(entries(), QStringList{"report.doc"});
    EXPECT_EQ(Read(plain), doc);
    EXPECT_TRUE(prompt_.questions().isEmpty());
}

TEST_F(ZlibIntTest, TheFolderOfATransformIsNotedForAStartUpAfterACrash) {
    // Where a control writes its output, as a copy to another folder does.
    QDir(dir_.path()).mkdir(QStringLiteral("sub"));
    const QString plain = write(QStringLiteral("n.doc"), Document());
    ZlibInt().Compress(plain, path(QStringLiteral("sub/n.doc")));
    // The source lies in the parent folder, so only the output's folder can account for this
    // entry. It is still noted after the transform has succeeded.
    EXPECT_TRUE(klvtest::OwnLedgerFolders().contains(path(QStringLiteral("sub"))));
}

// An empty document must pass the check of its copy like any other, and .klc in the middle of a
// name must not be taken for the suffix: x.klc.doc becomes x.klc.doc.klc and then x.klc.doc again.
TEST_F(ZlibIntTest, EmptyAndSuffixNamedDocumentsGoBothWays) {
    for (const QString& name : {QStringLiteral("empty.txt"), QStringLiteral("x.klc.doc")}) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray doc = name == QLatin1String("empty.txt") ? QByteArray() : Document(3000);
        const QString plain = write(name, doc);
        const QString packed = ZlibInt().GetOriginalFileCompressed(plain);
        EXPECT_EQ(packed, plain + QStringLiteral(".klc"));
        EXPECT_EQ(entries(), QStringList{name + QStringLiteral(".klc")});
        EXPECT_EQ(ZlibInt().GetOriginalFileDecompressed(plain), plain);
        EXPECT_EQ(entries(), QStringList{name});
        EXPECT_EQ(Read(plain), doc);
        // entries() is compared as a whole, so a file left from this round would fail the next
        // one.
        QFile::remove(plain);
    }
    EXPECT_TRUE(prompt_.questions().isEmpty());
}

// The attribute does not keep the original from being removed after compression; it passes on to
// the copy that takes its place.
TEST_F(ZlibIntTest, ReadOnlyDocumentGivesAReadOnlyCompressedFile) {
    const QString plain = write(QStringLiteral("locked.doc"), Document());
    attributes_.setAttributes(plain, attr::ReadOnly);
    EXPECT_EQ(ZlibInt().GetOriginalFileCompressed(plain), plain + QStringLiteral(".klc"));
    EXPECT_EQ(entries(), QStringList{"locked.doc.klc"});
    EXPECT_TRUE(fso::IsReadOnly(plain + QStringLiteral(".klc")));
}

TEST_F(ZlibIntTest, TargetsThatCannotTakeTheCopyAreLeftAlone) {
    const QByteArray doc = Document();
    const QString plain = write(QStringLiteral("a.doc"), doc);
    // A read-only file where the copy would go is refused, not replaced.
    const QString locked = write(QStringLiteral("a.doc.klc"), "older copy");
    attributes_.setAttributes(locked, attr::ReadOnly);
    EXPECT_EQ(ErrorOf([&] { ZlibInt().GetOriginalFileCompressed(plain); }), 70);
    EXPECT_EQ(Read(locked), QByteArray("older copy"));
    EXPECT_EQ(Read(plain), doc);

    // A folder that is not there is refused with its own number; nothing is written.
    EXPECT_EQ(ErrorOf([&] { ZlibInt().Compress(plain, path(QStringLiteral("none/a.doc"))); }), 76);
    // The plain form is written at the output, so the output's place is the one probed.
    ZlibInt().Compress(plain, path(QStringLiteral("b.doc")));
    // Decompress takes the output first and the compressed file second, the reverse of Compress.
    // The source b.doc.klc exists, so 76 can only come from the missing output folder.
    EXPECT_EQ(ErrorOf([&] {
                  ZlibInt().Decompress(path(QStringLiteral("none/b.doc")), path(QStringLiteral("b.doc.klc")));
              }),
              76);
    // a.doc is still here after a successful Compress to b.doc because only the in-place call
    // removes its source.
    EXPECT_EQ(entries(), (QStringList{"a.doc", "a.doc.klc", "b.doc.klc"}));
    EXPECT_TRUE(prompt_.questions().isEmpty());
}

TEST_F(ZlibIntTest, WhatStandsInThePlaceOfThePlainFormIsNotReplaced) {
    const QByteArray doc = Document();
    const QString plain = write(QStringLiteral("c.doc"), doc);
    ZlibInt().GetOriginalFileCompressed(plain);
    const QString packed = plain + QStringLiteral(".klc");
    const QByteArray packedBytes = Read(packed);
    // The order matters: the second round first removes the folder that the first one made, then
    // puts a read-only file in its place.
    for (bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "folder" : "read-only file");
        if (folder) {
            ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("c.doc")));
        } else {
            ASSERT_TRUE(QDir(dir_.path()).rmdir(QStringLiteral("c.doc")));
            write(QStringLiteral("c.doc"), "an older plain copy");
            attributes_.setAttributes(plain, attr::ReadOnly);
        }
        // Here the compressed name is passed rather than the plain one; both forms are accepted.
        // The compressed file must survive the refusal, as it holds the only copy of the current
        // document.
        EXPECT_EQ(ErrorOf([&] { ZlibInt().GetOriginalFileDecompressed(packed); }), 70);
        EXPECT_EQ(Read(packed), packedBytes);
    }
    EXPECT_EQ(Read(plain), QByteArray("an older plain copy"));
    EXPECT_TRUE(prompt_.questions().isEmpty());
}

TEST_F(ZlibIntTest, ReadOnlyMediumIsRefusedWithItsNumberAndLeftAsItIs) {
    klvtest::SmallDisk disc(1 << 20);
    if (!disc.isTmpfs()) GTEST_SKIP() << "no read-only medium can be mounted here";
    const QByteArray doc = Document();
    const QString plain = WriteTo(disc.path(QStringLiteral("a.doc")), doc);
    const QString other = WriteTo(disc.path(QStringLiteral("b.doc")), doc);
    // Both starting states, one plain and one compressed file, have to be made while the medium
    // can still be written.
    ASSERT_EQ(ZlibInt().GetOriginalFileCompressed(other), other + QStringLiteral(".klc"));
    ASSERT_TRUE(disc.makeReadOnly());

    EXPECT_EQ(ErrorOf([&] { ZlibInt().GetOriginalFileCompressed(plain); }), 70);
    EXPECT_EQ(ErrorOf([&] { ZlibInt().GetOriginalFileDecompressed(other); }), 70);
    // A copy onto it, as an archive would make one, is refused alike.
    EXPECT_EQ(ErrorOf([&] {
                  // The source is written to the fixture's own folder, which stays writable, so
                  // the 70 comes from the target alone.
                  ZlibInt().Compress(write(QStringLiteral("x.doc"), doc),
                                     disc.path(QStringLiteral("copy.doc")));
              }),
              70);
    EXPECT_EQ(ErrorOf([&] { ZlibInt().Decompress(disc.path(QStringLiteral("copy.doc")), other); }), 70);
    EXPECT_TRUE(prompt_.questions().isEmpty());
    EXPECT_EQ(entries(disc.path()), (QStringList{"a.doc", "b.doc.klc"}));
    EXPECT_EQ(Read(plain), doc);
}

TEST_F(ZlibIntTest, DamagedCompressedFileIsKeptAndNothingIsWritten) {
    const QString bad = write(QStringLiteral("bad.doc.klc"), "this is no gzip data");
    // The file is found from its plain name, and the failure to unpack it raises 621. No partial
    // bad.doc may remain, and the damaged file stays as it was.
    EXPECT_EQ(ErrorOf([&] { ZlibInt().GetOriginalFileDecompressed(path(QStringLiteral("bad.doc"))); }), 621);
    EXPECT_EQ(entries(), QStringList{"bad.doc.klc"});
    EXPECT_TRUE(prompt_.questions().isEmpty());
}

TEST_F(ZlibIntTest, FullDiskKeepsThePlainDocument) {
    klvtest::SmallDisk disk(64 * 1024);
    // The device holds 65536 bytes and the document takes 49152 of them, so at most 16384 are
    // left. Bytes that do not compress need about their full size again, so the copy cannot fit.
    const QByteArray noise = klvtest::IncompressibleBytes(1 << 20, 2463534242u);
    const QString plain = WriteTo(disk.path(QStringLiteral("noise.bin")), noise.left(48 * 1024));
    // The document fits on the device, its compressed copy beside it does not.
    disk.beginFull();
    const int error = ErrorOf([&] { ZlibInt().GetOriginalFileCompressed(plain); });
    // The limit covers only the call under test: it starts after the document is written and ends
    // before anything is checked.
    disk.endLimit();
    // The exact number is required only on a tmpfs; elsewhere it is enough that the call fails.
    if (disk.isTmpfs()) {
        EXPECT_EQ(error, 61);
    } else {
        EXPECT_NE(error, 0);
    }
    EXPECT_EQ(entries(disk.path()), QStringList{"noise.bin"});
    EXPECT_EQ(Read(plain), noise.left(48 * 1024));
}

TEST_F(ZlibIntTest, CopyThatDoesNotDecompressToTheDocumentIsRemovedAndRaised) {
    const QByteArray doc = Document();
    const QString plain = write(QStringLiteral("d.doc"), doc);
    struct Case {
        const char* what;
        FakeLayerComponent::Produce produce;
        qlonglong reported;
    };
    // None of these outputs unpacks to the document. The last one reports 1234 bytes while
    // producing none, so the component's own report cannot stand in for a look at the file.
    const Case cases[] = {
        {"cut short", [](const QByteArray& in) { return qCompress(in).left(100); }, -1},
        {"garbage", [](const QByteArray&) { return QByteArray(500, 'g'); }, -1},
        {"nothing written", [](const QByteArray&) { return QByteArray(); }, 1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The factory lives for one round, so each case runs against its own fake component.
        ScopedComponentFactory fake([&](const QString&) {
            return com::ComObject(std::make_unique<FakeLayerComponent>(c.produce, c.reported));
        });
        EXPECT_EQ(ErrorOf([&] { ZlibInt().GetOriginalFileCompressed(plain); }), 57);
        EXPECT_EQ(entries(), QStringList{"d.doc"});
        EXPECT_EQ(Read(plain), doc);
    }
    // An older compressed copy in the place is no proof either: it stays, and so does the document.
    write(QStringLiteral("d.doc.klc"), "older copy");
    // The reported 10 is exactly the length of "older copy", so a check by size alone would accept
    // the old file as the new output and remove the document.
    ScopedComponentFactory silent([](const QString&) {
        return com::ComObject(
            std::make_unique<FakeLayerComponent>([](const QByteArray&) { return QByteArray(); }, 10));
    });
    EXPECT_EQ(ErrorOf([&] { ZlibInt().GetOriginalFileCompressed(plain); }), 57);
    EXPECT_EQ(entries(), (QStringList{"d.doc", "d.doc.klc"}));
    EXPECT_EQ(Read(plain), doc);
}

}  // namespace
