// The compress and decompress commands on the stored files of selected items: the layer
// rules, the messages, the restore offer and the LastAccessed stamp.
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLockFile>
#include <QSysInfo>
#include <functional>
#include <optional>

#include "support/BlockedRead.h"
#include "support/DiskCalls.h"
#include "support/GoneProcess.h"
#include "support/SmallDisk.h"
#include "support/StalledShare.h"
#include "support/WindowTurns.h"
#include "tests/app/storage/FakeComponents.h"
#include "tests/app/storage/LayerFixture.h"
#include "tests/app/storage/ScriptedRestore.h"

#include "app/common/BusyPointer.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/Temporaries.h"
#include "app/database/DbHost.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/database/dbclass.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/layers/LayerComponents.h"
#include "app/storage/layers/TransformStoredFile.h"
#include "app/storage/layers/VeDesInt.h"
#include "app/storage/layers/ZlibInt.h"
#include "platform/clock/Clock.h"
#include "platform/com/ComFactory.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/fso/FileActs.h"
#include "platform/volumes/FakeVolumeTable.h"

using namespace klv;

namespace {

// Runs the two transform commands on real files in the test's own folder and compares what they
// leave behind: the file names in the folder, the prompts shown and the LastAccessed stamp in the
// catalogue. The answers to prompts are queued before a command starts, because it takes them
// while it runs. The first tests use ordinary folders and mounted media. The later ones put a held
// lock, a read-only disk, a slow or silent share, or a save at a chosen moment in the command's
// way and expect the document unchanged and unstamped.
const QDateTime kNow(QDate(2024, 5, 6), QTime(7, 8, 9));
using Op = TransformOperation;
using Kind = LayerKind;

// Gives a test a catalogue of its own, an empty docs folder beside it and a clock that stands
// still. Documents go into docs while the catalogue and helper files stay outside it, so a test
// can compare the whole listing of docs with the names it expects.
class TransformTest : public klvtest::LayerFixture {
protected:
    // The base SetUp runs first because path() and dir_ are used right after it. The clock is set
    // before any command runs, so that a stamp can be compared with kNow for equality instead of
    // within a margin. The ASSERT leaves SetUp early when the new catalogue did not become the
    // current one, as db() would then open something else.
    void SetUp() override {
        LayerFixture::SetUp();
        Clock::setFixed(kNow);
        dbclass().createDB(path(QStringLiteral("catalogue.klv")));
        ASSERT_EQ(dbstate().CurrentDbPath, path(QStringLiteral("catalogue.klv")));
        QDir(dir_.path()).mkdir(QStringLiteral("docs"));
    }
    // Opens by the current path at each call instead of keeping a handle in the fixture, so the
    // helpers follow whichever catalogue the commands themselves see as current.
    dao::DatabasePtr db() { return OpenKlvDatabase(dbstate().CurrentDbPath); }

    // Without a recorded medium unless one is named: documents in the test's folder lie on
    // whatever volume holds it.
    void addObject(qint32 id, const QString& name, const QString& type, const QString& filePath,
                   int status = 1, const QString& label = QString(), const QString& volName = QString()) {
        dao::RecordsetPtr rs = OpenTable(db(), QStringLiteral("Object"));
        rs->AddNew();
        rs->SetField(QStringLiteral("ObjectID"), id);
        rs->SetField(QStringLiteral("masterID"), id);
        rs->SetField(QStringLiteral("ObjectName"), name);
        rs->SetField(QStringLiteral("ObjectContainer"), QStringLiteral("Cab\\"));
        rs->SetField(QStringLiteral("ObjectType"), type);
        rs->SetField(QStringLiteral("FilePath"), filePath);
        // The tests use 1 for a document expected at its path, and 4, 2 or 2 | 8 for one the
        // command has to report as missing. LastAccessed is not among the fields set here, which
        // is what lets an invalid value mean that no stamp was made.
        rs->SetField(QStringLiteral("Status"), status);
        rs->SetField(QStringLiteral("Label"), label);
        rs->SetField(QStringLiteral("VolName"), volName);
        rs->Update();
    }

    // A document item stored as docs/<name> with the given suffixes, innermost first.
    QString document(qint32 id, const QString& name, const QString& suffixes, const QByteArray& doc) {
        // The plain file is written first and AddLayers then turns it into the stored form. With
        // the name a.doc and the suffixes ".klc.kle" the folder ends up holding a.doc.klc.kle,
        // compressed first and encrypted over that.
        const QString plain = write(QStringLiteral("docs/") + name, doc);
        AddLayers(plain, suffixes);
        // The row keeps the plain path even when the stored file carries suffixes, so the command
        // has to find the layered variant by itself. The plain path is also what the tests get
        // back and expect in messages.
        addObject(id, name, QStringLiteral("Electronic Files"), plain);
        return plain;
    }

    // Returned as a variant so that a row without a stamp can be told from a stamped one by
    // isValid(). The id must have a row: the test that uses the unknown id 99 leaves this call out
    // for it.
    QVariant lastAccessed(qint32 id) {
        return QueryObjectByID(db(), id)->Field(QStringLiteral("LastAccessed"));
    }

    // The root on a fixed disk and folder (below the test's) a removable medium named volName.
    void mountRemovable(const QString& folder, const QString& volName) {
        // The root entry covers every path outside the removable folder, so a test path falls on
        // one volume or the other. The table is handed over by address, which is why it is a
        // member of the fixture and not a local of this method.
        volumes_.add(QStringLiteral("/"), DriveType::Fixed);
        volumes_.add(path(folder), DriveType::Removable, volName);
        volumes::install(&volumes_);
    }

    FakeVolumeTable volumes_;
};

// Goes through the layer rules case by case. Adding puts on what is missing, outermost: ".kle"
// with Both gains just .klc and becomes x.doc.kle.klc, without a key. Removing works from the
// outside in: ".klc.kle" without Encryption leaves x.doc.klc, while ".kle.klc" refuses the same
// request because the compression lies on top. A layer that is already as asked counts as done and
// is stamped.
TEST_F(TransformTest, LayerRulesOfEachCommand) {
    struct Case {
        const char* stored;  // suffixes of the stored file, innermost first
        Op op;
        Kind kind;
        // Serves both as the number of key answers queued and as the number of key prompts
        // expected. It is 0 where no encryption is added or taken off, and also where a layer in
        // the way ends the command before a key is needed.
        int keyPrompts;
        const char* after;    // the one file left in docs
        const char* message;  // shown, with the item's name before it
    };
    const Case cases[] = {
        {"", Op::ApplyLayers, Kind::Compression, 0, "x.doc.klc", nullptr},
        {"", Op::ApplyLayers, Kind::Encryption, 1, "x.doc.kle", nullptr},
        {"", Op::ApplyLayers, Kind::Both, 1, "x.doc.klc.kle", nullptr},
        {".kle", Op::ApplyLayers, Kind::Compression, 0, "x.doc.kle.klc", nullptr},
        {".klc.kle", Op::ApplyLayers, Kind::Compression, 0, "x.doc.klc.kle", nullptr},
        {".kle.klc", Op::ApplyLayers, Kind::Encryption, 0, "x.doc.kle.klc", nullptr},
        {".klc", Op::ApplyLayers, Kind::Compression, 0, "x.doc.klc", nullptr},
        {".klc", Op::ApplyLayers, Kind::Both, 1, "x.doc.klc.kle", nullptr},
        {".kle", Op::ApplyLayers, Kind::Both, 0, "x.doc.kle.klc", nullptr},
        {".klc", Op::RemoveLayers, Kind::Compression, 0, "x.doc", nullptr},
        {".kle", Op::RemoveLayers, Kind::Encryption, 1, "x.doc", nullptr},
        {".klc.kle", Op::RemoveLayers, Kind::Both, 1, "x.doc", nullptr},
        {".kle.klc", Op::RemoveLayers, Kind::Both, 1, "x.doc", nullptr},
        {".klc.kle", Op::RemoveLayers, Kind::Encryption, 1, "x.doc.klc", nullptr},
        {"", Op::RemoveLayers, Kind::Compression, 0, "x.doc", nullptr},
        {"", Op::RemoveLayers, Kind::Both, 0, "x.doc", nullptr},
        {".kle.klc", Op::RemoveLayers, Kind::Encryption, 0, "x.doc.kle.klc",
         " is compressed.\r\nDecompress it first."},
        {".klc.kle", Op::RemoveLayers, Kind::Compression, 0, "x.doc.klc.kle",
         " is encrypted.\r\nDecrypt it first."},
    };
    const QByteArray doc = Document();
    qint32 id = 100;
    for (const Case& c : cases) {
        // A new row for each case, starting at 101, so the stamp of an earlier case cannot be
        // mistaken for one made by this case.
        ++id;
        SCOPED_TRACE(std::string(c.stored) + (c.op == Op::ApplyLayers ? " apply " : " remove ") +
                     std::to_string(int(c.kind)));
        // The folder is emptied because the check below compares its complete listing with one
        // name. A file left by the previous case would fail this one.
        QDir(path(QStringLiteral("docs"))).removeRecursively();
        QDir(dir_.path()).mkdir(QStringLiteral("docs"));
        document(id, QStringLiteral("x.doc"), QString::fromLatin1(c.stored), doc);
        prompt_.clear();
        // As many answers as the case expects prompts, so a command that asks once too often finds
        // no key waiting for it. The one message box, where there is one, gets its OK after the
        // keys.
        for (int i = 0; i < c.keyPrompts; ++i) prompt_.answerText(kKey);
        if (c.message) prompt_.answer(MsgResult::OK);

        // The result is kOpenDone even for the two refused cases: the user has been told, and the
        // caller has nothing further to do. The refusal shows in the message and in the missing
        // stamp.
        EXPECT_EQ(TransformStoredFile(id, c.op, c.kind), kOpenDone);
        EXPECT_EQ(entries(path(QStringLiteral("docs"))), QStringList{QString::fromLatin1(c.after)});
        EXPECT_EQ(keyPrompts().size(), c.keyPrompts);
        EXPECT_EQ(prompt_.messageTexts(),
                  c.message ? QStringList{QStringLiteral("File: x.doc") + QString::fromLatin1(c.message)}
                            : QStringList());
        // A layer in the way leaves the document as it was: nothing done, nothing stamped.
        if (c.message) {
            EXPECT_FALSE(lastAccessed(id).isValid());
        } else {
            EXPECT_EQ(lastAccessed(id).toDateTime(), kNow);
        }
        EXPECT_EQ(prompt_.verify(), QString());
    }
}

// Separates the items that have nothing to transform from those whose file cannot be reached.
// Notes and links give kOpenNothingToOpen, folders, cabinets and an unknown id end quietly as
// done, and a status that marks the file as missing is handed back to the caller without a
// message.
TEST_F(TransformTest, ItemsWithoutAStoredDocument) {
    addObject(1, QStringLiteral("A note"), QStringLiteral("Memo"), QString());
    addObject(2, QStringLiteral("A site"), QStringLiteral("Internet Links"),
              QStringLiteral("https://example.org"));
    addObject(3, QStringLiteral("Folder"), QStringLiteral("Folder"), QString());
    addObject(4, QStringLiteral("Cab"), QStringLiteral("Cabinet"), QString());
    addObject(5, QStringLiteral("gone.doc"), QStringLiteral("Electronic Files"),
              path(QStringLiteral("docs/gone.doc")), 4);
    addObject(6, QStringLiteral("moved.doc"), QStringLiteral("Electronic Files"),
              path(QStringLiteral("docs/moved.doc")), 2 | 8);
    addObject(7, QStringLiteral("away.doc"), QStringLiteral("Electronic Files"),
              path(QStringLiteral("docs/away.doc")), 1);
    // A relative path whose folder does not exist. In contrast to away.doc, which has an absolute
    // path in an existing folder and ends without a word, this one is answered with a message.
    addObject(8, QStringLiteral("lost.doc"), QStringLiteral("Electronic Files"),
              QStringLiteral("nowhere/lost.doc"));
    struct Case {
        qint32 id;
        OpenObjectResult result;
        QStringList messages;
    };
    const Case cases[] = {
        {1, kOpenNothingToOpen, {}},
        {2, kOpenNothingToOpen, {}},
        {3, kOpenDone, {}},
        {4, kOpenDone, {}},
        {5, kOpenFileMissingWithVersion, {}},
        {6, kOpenFileMissingWithVersion, {}},
        {7, kOpenDone, {}},  // nobody to ask for the medium: the item ends
        {8, kOpenDone, {QStringLiteral("File not Accessible.")}},
        {99, kOpenDone, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        prompt_.clear();
        for (int i = 0; i < c.messages.size(); ++i) prompt_.answer(MsgResult::OK);
        EXPECT_EQ(TransformStoredFile(c.id, Op::ApplyLayers, Kind::Both), c.result);
        EXPECT_EQ(prompt_.messageTexts(), c.messages);
        for (const auto& q : prompt_.questions()) EXPECT_EQ(q.icon, MsgIcon::Critical);
        // Id 99 has no row in the catalogue, so there is no LastAccessed field to read for it.
        if (c.id != 99) {
            EXPECT_FALSE(lastAccessed(c.id).isValid());
        }
    }
}

// The file is absent when the command starts and appears during the callback. The command
// therefore has to look again after the callback returns true instead of relying on its first
// search.
TEST_F(TransformTest, MediumAskedForWhenTheFileIsNotFound) {
    const QByteArray doc = Document();
    mountRemovable(QStringLiteral("docs"), QStringLiteral("VOL"));
    addObject(7, QStringLiteral("away.doc"), QStringLiteral("Electronic Files"),
              path(QStringLiteral("docs/away.doc")), 1, QStringLiteral("L1"), QStringLiteral("VOL"));
    TransformServices services;
    QStringList asked;
    // The path comes as a reference, so the callback may change it; here it leaves it alone. Label
    // and volume name are those of the item's row.
    services.mountMediaForFile = [&](QString& file, const QString& label, const QString& volName) {
        asked << file << label << volName;
        write(QStringLiteral("docs/away.doc"), doc);  // the user put the medium in
        return true;
    };
    EXPECT_EQ(TransformStoredFile(7, Op::ApplyLayers, Kind::Compression, services), kOpenDone);
    // Each call of the callback adds three entries, so this equality also shows that the medium
    // was asked for once: a second request would make six.
    EXPECT_EQ(asked, (QStringList{path(QStringLiteral("docs/away.doc")), "L1", "VOL"}));
    EXPECT_EQ(entries(path(QStringLiteral("docs"))), QStringList{"away.doc.klc"});
    EXPECT_EQ(lastAccessed(7).toDateTime(), kNow);
}

// The row says docs/away.doc, but the volume is mounted at stick. The file has to be compressed at
// the place the callback names, while the stamp still goes to the item with id 7.
TEST_F(TransformTest, AMediumMountedElsewhereIsTransformedWhereItIs) {
    const QByteArray doc = Document();
    mountRemovable(QStringLiteral("stick"), QStringLiteral("VOL"));
    addObject(7, QStringLiteral("away.doc"), QStringLiteral("Electronic Files"),
              path(QStringLiteral("docs/away.doc")), 1, QStringLiteral("L1"), QStringLiteral("VOL"));
    TransformServices services;
    services.mountMediaForFile = [&](QString& file, const QString&, const QString&) {
        QDir().mkpath(path(QStringLiteral("stick")));
        write(QStringLiteral("stick/away.doc"), doc);  // the medium came back at another mount point
        // Writing to the reference is how the new place reaches the command. Returning true with
        // the path unchanged would send it back to docs, where there is no file.
        file = path(QStringLiteral("stick/away.doc"));
        return true;
    };
    EXPECT_EQ(TransformStoredFile(7, Op::ApplyLayers, Kind::Compression, services), kOpenDone);
    EXPECT_EQ(entries(path(QStringLiteral("stick"))), QStringList{"away.doc.klc"});
    EXPECT_EQ(lastAccessed(7).toDateTime(), kNow);
}

// Four rows cover the paths through the command: a is selected and present, b is present but not
// selected, c is missing and gets restored, d is missing and the offer is declined. The two
// answers queued below belong to c and d in the order of the rows.
TEST_F(TransformTest, SelectedRowsAreTransformedAndMissingOnesOfferedForRestore) {
    const QByteArray doc = Document();
    document(1, QStringLiteral("a.doc"), QString(), doc);
    document(2, QStringLiteral("b.doc"), QString(), doc);
    addObject(3, QStringLiteral("c.doc"), QStringLiteral("Electronic Files"),
              path(QStringLiteral("docs/c.doc")), 4);
    addObject(4, QStringLiteral("d.doc"), QStringLiteral("Electronic Files"),
              path(QStringLiteral("docs/d.doc")), 2);
    ScriptedRestore restore;
    bool busyMeanwhile = false;
    restore.onShow = [&](QList<qint32>& ids) {
        // The cursor is looked at from inside the restore, since that is a moment in the middle of
        // the command. After the command it has to be gone again, which the last check covers.
        busyMeanwhile = QGuiApplication::overrideCursor() != nullptr;
        // The file name follows from the id: for id 3, 'a' + 3 - 1 gives 'c', so docs/c.doc is
        // written. Once it exists, the same command goes on to compress it.
        for (qint32 id : ids)
            write(QStringLiteral("docs/") + QChar('a' + id - 1) + QStringLiteral(".doc"), doc);
    };
    TransformServices services;
    services.restore = &restore;
    prompt_.answer(MsgResult::Yes).answer(MsgResult::No);

    const QList<ListRow> rows = {{QStringLiteral("a.doc"), true, 1},
                                 {QStringLiteral("b.doc"), false, 2},
                                 {QStringLiteral("c.doc"), true, 3},
                                 {QStringLiteral("d.doc"), true, 4}};
    TransformSelectedDocuments(rows, Op::ApplyLayers, Kind::Compression, services);

    ASSERT_EQ(prompt_.messageTexts(), (QStringList{"c.doc does not exist.\r\nDo you wish to restore it?",
                                                   "d.doc does not exist.\r\nDo you wish to restore it?"}));
    EXPECT_EQ(prompt_.question(0).buttons, MsgButtons::YesNo);
    // One call with the single id 3. Item 4 must not reach the restore, because its question was
    // answered with No.
    EXPECT_EQ(restore.shown, QList<QList<qint32>>{{3}});
    EXPECT_EQ(entries(path(QStringLiteral("docs"))), (QStringList{"a.doc.klc", "b.doc", "c.doc.klc"}));
    EXPECT_TRUE(busyMeanwhile) << "the hourglass while the command runs";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// With the default services there is no restore to offer, so the text ends after "does not exist."
// and one OK is enough. It is the same missing item as in the test above, with the question left
// off.
TEST_F(TransformTest, WithoutARestoreTheMissingFileIsReported) {
    addObject(3, QStringLiteral("c.doc"), QStringLiteral("Electronic Files"),
              path(QStringLiteral("docs/c.doc")), 4);
    prompt_.answer(MsgResult::OK);
    TransformSelectedDocuments({{QStringLiteral("c.doc"), true, 3}}, Op::RemoveLayers, Kind::Both);
    EXPECT_EQ(prompt_.messageTexts(), QStringList{"c.doc does not exist."});

    // Nothing selected: nothing but the hourglass, gone again afterwards.
    prompt_.clear();
    TransformSelectedDocuments({{QStringLiteral("c.doc"), false, 3}}, Op::RemoveLayers, Kind::Both);
    EXPECT_TRUE(prompt_.questions().isEmpty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The prompts are answered in row order: the cancel falls on a.doc, the key on b.doc. Cancelling
// one document must not end the command for the rows after it, and a key must not be carried over
// from one document to the next.
TEST_F(TransformTest, EachDocumentGetsItsOwnKeyAndACancelledOneStaysPlain) {
    const QByteArray doc = Document();
    document(1, QStringLiteral("a.doc"), QString(), doc);
    document(2, QStringLiteral("b.doc"), QString(), doc);
    prompt_.cancel().answerText(QStringLiteral("otherkey2"));
    TransformSelectedDocuments({{QStringLiteral("a.doc"), true, 1}, {QStringLiteral("b.doc"), true, 2}},
                               Op::ApplyLayers, Kind::Encryption);
    EXPECT_EQ(entries(path(QStringLiteral("docs"))), (QStringList{"a.doc", "b.doc.kle"}));
    EXPECT_EQ(keyPrompts().size(), 2);
    QString key = QStringLiteral("otherkey2");
    // Decrypting with the key that was typed shows that b.doc was encrypted under it and not under
    // kKey, the key used in the other tests. Checking for the .kle suffix alone would not tell the
    // two apart.
    EXPECT_EQ(VeDesInt().GetOriginalFileDecrypted(path(QStringLiteral("docs/b.doc")), key),
              path(QStringLiteral("docs/b.doc")));
    EXPECT_EQ(Read(path(QStringLiteral("docs/b.doc"))), doc);
}

// Both layers are to go, and the outer one is the encryption, so the wrong key stops the command
// before the compression is touched. The error travels out of the command as number 604 instead of
// a message box.
TEST_F(TransformTest, WrongKeyEndsTheCommandWithTheEncryptedFileKept) {
    document(1, QStringLiteral("a.doc"), QStringLiteral(".klc.kle"), Document());
    // Kept to compare byte for byte afterwards, since a file of the same name could still have
    // been rewritten by the failed attempt.
    const QByteArray stored = Read(path(QStringLiteral("docs/a.doc.klc.kle")));
    prompt_.answerText(QStringLiteral("wrongkey9"));
    EXPECT_EQ(
        ErrorOf([&] {
            TransformSelectedDocuments({{QStringLiteral("a.doc"), true, 1}}, Op::RemoveLayers, Kind::Both);
        }),
        604);
    EXPECT_EQ(entries(path(QStringLiteral("docs"))), QStringList{"a.doc.klc.kle"});
    EXPECT_EQ(Read(path(QStringLiteral("docs/a.doc.klc.kle"))), stored);
    EXPECT_FALSE(lastAccessed(1).isValid());
}

}  // namespace

namespace {

TEST_F(TransformTest, StaleVariantNeverTakesThePlaceOfTheTransformedDocument) {
    const QByteArray doc = Document();
    // An older encrypted-then-compressed copy lies beside the encrypted document: compressing
    // the document replaces it.
    document(1, QStringLiteral("a.doc"), QStringLiteral(".kle"), doc);
    // Exactly the name the compressed result will take: a.doc.kle plus .klc. The command has to
    // replace the old file rather than stop at it or take it for the finished result.
    write(QStringLiteral("docs/a.doc.kle.klc"), "stale");
    TransformStoredFile(1, Op::ApplyLayers, Kind::Compression);
    EXPECT_EQ(entries(path(QStringLiteral("docs"))), QStringList{"a.doc.kle.klc"});
    EXPECT_NE(Read(path(QStringLiteral("docs/a.doc.kle.klc"))), QByteArray("stale"));

    // A later variant stays, but the document found afterwards is the one just written.
    document(2, QStringLiteral("b.doc"), QStringLiteral(".klc"), doc);
    // Here the leftover does not share the name of the result. Decompressing gives b.doc, and
    // b.doc.kle remains beside it, so FindStoredFile has two candidates and must return the plain
    // one.
    write(QStringLiteral("docs/b.doc.kle"), "stale");
    TransformStoredFile(2, Op::RemoveLayers, Kind::Compression);
    EXPECT_EQ(FindStoredFile(path(QStringLiteral("docs/b.doc"))), path(QStringLiteral("docs/b.doc")));
    EXPECT_EQ(Read(path(QStringLiteral("docs/b.doc"))), doc);
}

}  // namespace

namespace {

// Each command that would have to change something on the read-only disk must fail with 70 before
// a prompt appears. The catalogue lies outside that disk and stays writable, so a missing stamp
// shows that the command did not make one, not that it could not be written.
TEST_F(TransformTest, RefusalsSayWhyAndStampNothing) {
    // One mebibyte, 1048576 bytes, which has to hold the three documents together with the files
    // that AddLayers makes of two of them.
    klvtest::SmallDisk disc(1 << 20);
    if (!disc.isTmpfs()) GTEST_SKIP() << "no read-only medium can be mounted here";
    const QByteArray doc = Document();
    // On a medium that becomes read-only: a plain, a compressed and an encrypted document.
    const QString plain = WriteTo(disc.path(QStringLiteral("p.doc")), doc);
    const QString packed = WriteTo(disc.path(QStringLiteral("c.doc")), doc);
    const QString sealed = WriteTo(disc.path(QStringLiteral("e.doc")), doc);
    // The layers are put on while the disk can still be written, and the rows keep the plain
    // paths. Both steps have to come before makeReadOnly().
    AddLayers(packed, QStringLiteral(".klc"));
    AddLayers(sealed, QStringLiteral(".kle"));
    addObject(1, QStringLiteral("p.doc"), QStringLiteral("Electronic Files"), plain);
    addObject(2, QStringLiteral("c.doc"), QStringLiteral("Electronic Files"), packed);
    addObject(3, QStringLiteral("e.doc"), QStringLiteral("Electronic Files"), sealed);
    ASSERT_TRUE(disc.makeReadOnly());
    // Taken once, after the disk became read-only, and compared after each case, so a temporary or
    // half-written file left by a refused command would show.
    const QStringList before = entries(disc.path());
    struct Case {
        const char* what;
        qint32 id;
        Op op;
        Kind kind;
    };
    const Case cases[] = {
        {"compress", 1, Op::ApplyLayers, Kind::Compression},
        {"encrypt", 1, Op::ApplyLayers, Kind::Encryption},
        {"compress and encrypt", 1, Op::ApplyLayers, Kind::Both},
        {"decompress", 2, Op::RemoveLayers, Kind::Compression},
        {"decrypt", 3, Op::RemoveLayers, Kind::Encryption},
        {"decrypt and decompress", 3, Op::RemoveLayers, Kind::Both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompt_.clear();
        // The error is raised to the caller, and no answers are queued for these cases. A key
        // prompt shown before the write check would therefore be noticed in the next line.
        EXPECT_EQ(ErrorOf([&] { TransformStoredFile(c.id, c.op, c.kind); }), 70);
        EXPECT_TRUE(prompt_.questions().isEmpty()) << "refused before any key is asked for";
        EXPECT_FALSE(lastAccessed(c.id).isValid());
        EXPECT_EQ(entries(disc.path()), before);
    }
    // Nothing to do is no refusal: the document was reached and is as asked.
    EXPECT_EQ(TransformStoredFile(1, Op::RemoveLayers, Kind::Compression), kOpenDone);
    EXPECT_EQ(lastAccessed(1).toDateTime(), kNow);
}

// A cancelled prompt is tried in both directions, adding a layer and taking one off. One cancel is
// queued for each of the two commands, and neither may change its file or count as an access.
TEST_F(TransformTest, ACancelledKeyStampsNothing) {
    document(1, QStringLiteral("a.doc"), QString(), Document());
    document(2, QStringLiteral("b.doc"), QStringLiteral(".kle"), Document());
    prompt_.cancel().cancel();
    TransformStoredFile(1, Op::ApplyLayers, Kind::Encryption);
    TransformStoredFile(2, Op::RemoveLayers, Kind::Encryption);
    EXPECT_EQ(entries(path(QStringLiteral("docs"))), (QStringList{"a.doc", "b.doc.kle"}));
    EXPECT_FALSE(lastAccessed(1).isValid());
    EXPECT_FALSE(lastAccessed(2).isValid());
}

TEST_F(TransformTest, TheLabelOfTheMediumIsCheckedFirst) {
    mountRemovable(QStringLiteral("docs"), QStringLiteral("STICK"));
    // The part before the colon is the volume name and matches the row. The part after it is the
    // label, Holiday, and differs from the row's Tax, which is what brings up the question.
    write(QStringLiteral("docs/klv.lbl"), "STICK:Holiday");
    const QString plain = write(QStringLiteral("docs/a.doc"), Document());
    addObject(1, QStringLiteral("a.doc"), QStringLiteral("Electronic Files"), plain, 1, QStringLiteral("Tax"),
              QStringLiteral("STICK"));
    const QString question = QStringLiteral(
        "Internal label: 'Holiday' differs from \r\nrequested label 'Tax'\r\n"
        "Press \"OK\" to continue.");

    // Cancel answers the question, and the OK is for the second message that follows a cancel. The
    // command still returns kOpenDone, so the untouched document and the missing stamp are what
    // tell it apart from a success.
    prompt_.answer(MsgResult::Cancel).answer(MsgResult::OK);
    EXPECT_EQ(TransformStoredFile(1, Op::ApplyLayers, Kind::Compression), kOpenDone);
    EXPECT_EQ(prompt_.messageTexts(),
              (QStringList{question, QStringLiteral("Incorrect Volume Name and label.")}));
    EXPECT_EQ(entries(path(QStringLiteral("docs"))), (QStringList{"a.doc", "klv.lbl"}));
    EXPECT_FALSE(lastAccessed(1).isValid());

    // The second run asks the same question again, as a refusal is not remembered. OK lets the
    // command go on despite the different label, and the label file itself is not treated as a
    // document.
    prompt_.clear();
    prompt_.answer(MsgResult::OK);
    EXPECT_EQ(TransformStoredFile(1, Op::ApplyLayers, Kind::Compression), kOpenDone);
    EXPECT_EQ(prompt_.messageTexts(), QStringList{question});
    EXPECT_EQ(entries(path(QStringLiteral("docs"))), (QStringList{"a.doc.klc", "klv.lbl"}));
    EXPECT_EQ(lastAccessed(1).toDateTime(), kNow);
}

TEST_F(TransformTest, ADocumentAnotherProcessIsChangingIsLeftToIt) {
    const QByteArray doc = Document();
    const QString plain = document(1, QStringLiteral("a.doc"), QString(), doc);
    // Another process holds the document's lock for its whole run.
    QLockFile other(path(QStringLiteral("docs/")) + StoredFileLockName(QStringLiteral("a.doc")));
    // A timeout of 0 means the lock is taken at once or not at all. Without it the loop below
    // would be testing an unlocked document, hence the ASSERT.
    ASSERT_TRUE(other.tryLock(0));
    for (Kind kind : {Kind::Compression, Kind::Encryption, Kind::Both}) {
        QString description;
        EXPECT_EQ(klvtest::NumberRaised<NumberedError>([&] { TransformStoredFile(1, Op::ApplyLayers, kind); },
                                                       &description),
                  70);
        EXPECT_EQ(description, QStringLiteral("Permission denied: another process is changing ") + plain);
    }
    // No key was queued and none may have been asked for: the lock has to be tried before the
    // prompt, or the user would type a key for a document that cannot be changed.
    EXPECT_TRUE(keyPrompts().isEmpty());
    EXPECT_EQ(Read(plain), doc);
    EXPECT_FALSE(lastAccessed(1).isValid());

    // Once it is done, the document is ours to change; the lock goes with the run.
    other.unlock();
    prompt_.answerText(kKey);
    TransformStoredFile(1, Op::ApplyLayers, Kind::Both);
    EXPECT_EQ(entries(path(QStringLiteral("docs"))), QStringList{"a.doc.klc.kle"});
    // Listed with hidden files included, so that a lock file left behind would be seen even if its
    // name is a hidden one.
    EXPECT_EQ(QDir(path(QStringLiteral("docs"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{"a.doc.klc.kle"});
}

// Puts something other than a regular file at the lock's name. The command must treat it like a
// lock held by another process, give the same error 70 and leave the entry in place, since it did
// not create it.
TEST_F(TransformTest, AnEntryUnderTheLockNameThatIsNoFileCountsAsHeldAndIsNeverOpened) {
    const QByteArray doc = Document();
    const QString plain = document(1, QStringLiteral("a.doc"), QString(), doc);
    const QString lock = path(QStringLiteral("docs/")) + StoredFileLockName(QStringLiteral("a.doc"));
    // mkfifo takes the path as native bytes, while the Qt calls take the QString. The closures
    // below refer to both variables, so these have to live as long as the table.
    const QByteArray native = QFile::encodeName(lock);
    struct Case {
        const char* what;
        std::function<bool()> make;
    };
    const Case cases[] = {
        // Reading a FIFO to judge whether its holder is gone would wait for a writer for ever.
        {"a FIFO", [&] { return ::mkfifo(native.constData(), 0600) == 0; }},
        {"a folder", [&] { return QDir().mkdir(lock); }},
        {"a link to nothing", [&] { return QFile::link(path(QStringLiteral("docs/nowhere")), lock); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.make());
        QString description;
        EXPECT_EQ(klvtest::NumberRaised<NumberedError>(
                      [&] { TransformStoredFile(1, Op::ApplyLayers, Kind::Compression); }, &description),
                  70);
        EXPECT_EQ(description, QStringLiteral("Permission denied: another process is changing ") + plain);
        EXPECT_EQ(Read(plain), doc);
        QFileInfo entry(lock);
        // exists() follows links and is false for a link whose target is missing, so the third
        // case is recognised by isSymLink() alone.
        EXPECT_TRUE(entry.exists() || entry.isSymLink()) << "the entry is left as it was";
        // The name has to be free again before the next case can create its own entry there.
        // isDir() follows links as well, so a link is ruled out before rmdir, which is meant for
        // the real folder.
        if (entry.isDir() && !entry.isSymLink())
            QDir().rmdir(lock);
        else
            QFile::remove(lock);
    }
}

TEST_F(TransformTest, ALockLeftByAProcessThatIsGoneIsTakenOver) {
    const QString plain = document(1, QStringLiteral("a.doc"), QString(), Document());
    // What a killed run leaves: the lock file naming a process that no longer runs.
    const QString lock = path(QStringLiteral("docs/")) + StoredFileLockName(QStringLiteral("A.DOC"));
    // The lines are those of a QLockFile: process id, application name, host name. The host has to
    // be this machine, because a process id says nothing about another one. The lock is named
    // after A.DOC while the document is a.doc, so taking it over also requires that the lock name
    // does not depend on case; otherwise this file would still be in the listing below.
    WriteTo(lock, QByteArray::number(klvtest::GoneProcess()) + "\nklv\n" +
                      QSysInfo::machineHostName().toUtf8() + "\n");
    TransformStoredFile(1, Op::ApplyLayers, Kind::Compression);
    EXPECT_EQ(QDir(path(QStringLiteral("docs"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{"a.doc.klc"});
    EXPECT_EQ(lastAccessed(1).toDateTime(), kNow);
}

}  // namespace

// Compress of a document on a share that stops answering: the window is served while the command
// waits, the wait shows with Cancel, and Cancel ends the command at once with the one message; the
// window made no call on the share's files, and once the share answers the given-up call leaves
// the document as it was.
TEST_F(TransformTest, CompressOnAShareThatStopsAnsweringEndsAtCancelWithTheWindowServed) {
    // The document is created before the share is set up over its folder, so that preparing the
    // test does not run into the stall.
    const QByteArray doc = Document();
    const QString plain = document(1, QStringLiteral("x.doc"), QString(), doc);
    klvtest::StalledShare share(path(QStringLiteral("docs")), prompt_);
    const QString message = share.messageOf([] {
        TransformSelectedDocuments({{QStringLiteral("x.doc"), true, 1}}, Op::ApplyLayers, Kind::Compression);
    });
    share.expectEndedAtOnceWithTheWindowServed();
    EXPECT_EQ(message, plain + QStringLiteral(": the disk did not answer"));
    EXPECT_EQ(prompt_.waits(), QStringList{QStringLiteral("Waiting for the disk: ") + plain});
    // One call is still waiting on the disk although the command has already ended. Cancel gives
    // up the wait, not the call itself, which is why the test has to let it return before looking
    // at the files.
    EXPECT_EQ(share.disk.holding(), 1);
    share.disk.answer();
    // The given-up call finishes on its own time after answer(). Reading the folder before it has
    // returned could pass by luck, with the call still able to change something afterwards.
    ASSERT_TRUE(klvtest::ReadsReturned());
    EXPECT_EQ(entries(path(QStringLiteral("docs"))), QStringList{QStringLiteral("x.doc")});
    EXPECT_FALSE(lastAccessed(1).isValid());
}

// The gzip tool and the cipher take Cancel between two chunks while the share still answers,
// its reads slowly: the command ends without a message, the document as it was and nothing of the
// unfinished layer left.
TEST_F(TransformTest, CancelEndsACompressionOrEncryptionBetweenTwoChunks) {
    for (const Kind kind : {Kind::Compression, Kind::Encryption}) {
        SCOPED_TRACE(int(kind));
        QDir(path(QStringLiteral("docs"))).removeRecursively();
        QDir(dir_.path()).mkdir(QStringLiteral("docs"));
        // 16 << 20 is 16777216 bytes, enough that reading takes many chunks and a cancel can fall
        // between two of them. A document read in one go would leave no such point.
        const QByteArray doc = Document(16 << 20);
        // The id comes from the kind, so the two rounds use different rows and the selected row
        // below has to use the same sum.
        document(int(kind) + 1, QStringLiteral("big.doc"), QString(), doc);
        prompt_.clear();
        if (kind == Kind::Encryption) prompt_.answerText(kKey);
        // The cancel is queued in advance and takes effect when the wait is shown, which happens
        // while the command below is running.
        prompt_.cancelWait();
        klvtest::DiskCalls disk(path(QStringLiteral("docs")));
        disk.slowReads(20);
        // The window's turns all through the command, which waits on the share from its start.
        const klvtest::WindowTurns turns([] { return true; });
        QElapsedTimer elapsed;
        elapsed.start();
        // Cancelling leaves the command as a DoorCancelled exception and not as a message, which
        // keeps it apart from the silent share, where the user is told that the disk did not
        // answer.
        EXPECT_THROW(TransformSelectedDocuments({{QStringLiteral("big.doc"), true, int(kind) + 1}},
                                                Op::ApplyLayers, kind),
                     DoorCancelled);
        // In milliseconds. The bound shows that the command stops at a chunk and does not go
        // through the rest of the slowly read 16 MiB first.
        EXPECT_LT(elapsed.elapsed(), 1500);
        EXPECT_GE(turns.whileHeld(), klvtest::WindowTurns::kServed) << "the window was not served";
        // Lists the disk calls made from the window's own thread. It has to be empty, as a single
        // slow call there would freeze the window whatever the worker does.
        EXPECT_TRUE(disk.onWindowThread().isEmpty());
        EXPECT_EQ(prompt_.waits().size(), 1);
        EXPECT_EQ(entries(path(QStringLiteral("docs"))), QStringList{QStringLiteral("big.doc")});
        EXPECT_EQ(Read(path(QStringLiteral("docs/big.doc"))), doc);
        EXPECT_EQ(prompt_.verify(), QString());
        EXPECT_TRUE(klvtest::ReadsReturned());
    }
}

// On a share slow to answer each call that still answers, Cancel pressed while the document is
// still being looked for, before its first chunk, ends the command quietly at its next step: no
// message, the document as it was, and the next command on it goes through.
TEST_F(TransformTest, CancelOnASlowShareBeforeTheFirstChunkEndsTheCommandQuietly) {
    const QByteArray doc = Document();
    document(1, QStringLiteral("x.doc"), QString(), doc);
    {
        klvtest::DiskCalls disk(path(QStringLiteral("docs")));
        // Every call is slow here, not just the reads, so the search for the document already
        // takes long enough for the wait to appear and be cancelled before any content is read.
        disk.slow(300);
        prompt_.cancelWait();
        const klvtest::WindowTurns turns([] { return true; });
        EXPECT_THROW(TransformSelectedDocuments({{QStringLiteral("x.doc"), true, 1}}, Op::ApplyLayers,
                                                Kind::Compression),
                     DoorCancelled);
        EXPECT_GE(turns.whileHeld(), klvtest::WindowTurns::kServed) << "the window was not served";
        EXPECT_TRUE(disk.onWindowThread().isEmpty());
        EXPECT_EQ(prompt_.waits().size(), 1);
        EXPECT_EQ(prompt_.messageTexts(), QStringList{});
    }
    ASSERT_TRUE(klvtest::ReadsReturned());
    EXPECT_EQ(entries(path(QStringLiteral("docs"))), QStringList{QStringLiteral("x.doc")});
    EXPECT_EQ(Read(path(QStringLiteral("docs/x.doc"))), doc);
    // Runs after the block has ended and the slow disk with it. It succeeds only if the cancelled
    // command gave back what it held on the document, its lock above all, and if the earlier
    // cancel does not carry over.
    TransformSelectedDocuments({{QStringLiteral("x.doc"), true, 1}}, Op::ApplyLayers, Kind::Compression);
    EXPECT_EQ(entries(path(QStringLiteral("docs"))), QStringList{QStringLiteral("x.doc.klc")});
    EXPECT_EQ(prompt_.verify(), QString());
}

namespace {

// The bytes the real component of progId makes of plain (gzip, or encryption under kKey), by way
// of files of its own beside the documents' folder.
QByteArray RealLayerOf(const QString& folder, const QString& progId, const QByteArray& plain,
                       const QString& key) {
    // Callers pass the parent of docs as the folder. The helper files therefore do not appear in
    // the listings of docs, and they are not held up when the share over docs has stopped
    // answering.
    const QString in = folder + QStringLiteral("/layer-in");
    const QString out = folder + QStringLiteral("/layer-out");
    {
        QFile f(in);
        if (!f.open(QIODevice::WriteOnly) || f.write(plain) != plain.size()) return {};
    }
    com::ComObject real = com::CreateObject(progId);
    // The two components do the same job under different property names, so each branch sets its
    // own. The key is passed with a "$" in front of it.
    if (progId == kZlibToolProgId) {
        real.Set("InputFile", in);
        real.Set("OutputFile", out);
        real.Set("Level", QString());
        real.Call("Compress");
    } else {
        real.Set("InFile", in);
        real.Set("OutFile", out);
        real.Set("DesKey", QStringLiteral("$") + key);
        real.Call("EncryptFile");
    }
    // Stays empty if the output cannot be opened, just as the early return above gives an empty
    // result. The file is closed by the end of the block, before it is removed.
    QByteArray made;
    {
        QFile f(out);
        if (f.open(QIODevice::ReadOnly)) made = f.readAll();
    }
    QFile::remove(in);
    QFile::remove(out);
    return made;
}

// Adds to the file in place, without replacing it, so a document that has a second name is changed
// under both. It returns nothing because ASSERT_TRUE can be used just in void functions; the write
// reaches the disk when f goes out of scope.
void AppendTo(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(bytes);
}

}  // namespace

// A save made while the layer is made of the document, or at the very moment the document goes
// (it moved out of its name, or, where the file system refuses the rename's flags, given a second
// name), keeps the document as saved: its layered form goes, the item is not stamped, and the
// message says the document changed while it was compressed or encrypted, not that a copy
// failed. Without a save, the document becomes its layered form either way.
TEST_F(TransformTest, ASaveWhileTheLayerIsMadeKeepsTheDocumentAsSaved) {
    const QByteArray doc = Document();
    const QString plain = path(QStringLiteral("docs/x.doc"));
    struct Case {
        Kind kind;
        const char* when;  // "reading": while the component reads; "acting": as the document goes
        bool refused;
        const char* said;  // empty: no save, the layered form takes the place
        const char* left;
    };
    // The last three rows are the counterpart without a save: the same hooks are in place, yet the
    // layered form must win. Without them, a command that refused every document would pass the
    // first seven.
    const Case cases[] = {
        {Kind::Compression, "reading", false, "compressed", "x.doc"},
        {Kind::Encryption, "reading", false, "encrypted", "x.doc"},
        {Kind::Compression, "acting", false, "compressed", "x.doc"},
        {Kind::Encryption, "acting", false, "encrypted", "x.doc"},
        {Kind::Both, "acting", false, "compressed", "x.doc"},
        {Kind::Compression, "acting", true, "compressed", "x.doc"},
        {Kind::Encryption, "acting", true, "encrypted", "x.doc"},
        {Kind::Compression, "acting", true, "", "x.doc.klc"},
        {Kind::Encryption, "acting", true, "", "x.doc.kle"},
        {Kind::Both, "acting", false, "", "x.doc.klc.kle"},
    };
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.when) + " " + std::to_string(int(c.kind)) +
                     (c.refused ? " refused " : " ") + c.said);
        QDir(path(QStringLiteral("docs"))).removeRecursively();
        QDir(dir_.path()).mkdir(QStringLiteral("docs"));
        document(++id, QStringLiteral("x.doc"), QString(), doc);
        prompt_.clear();
        // An empty text in the table means that nobody saves in this case. The answers, the hooks
        // and the expectations below all depend on it.
        const bool saved = *c.said != '\0';
        // With Both and a save, the compression comes first and already finds the document
        // changed, so the command ends before it would ask for a key. Encryption alone needs its
        // key in either case.
        if (c.kind == Kind::Encryption || (c.kind == Kind::Both && !saved)) prompt_.answerText(kKey);
        if (saved) prompt_.answer(MsgResult::OK);
        const QString folder = dir_.path();
        // Filled just for the "reading" cases and emptied at the end of each round, so the other
        // cases run with the usual components.
        std::optional<ScopedComponentFactory> whileRead;
        if (saved && std::string(c.when) == "reading") {
            whileRead.emplace([&, folder](const QString& progId) {
                return com::ComObject(
                    std::make_unique<FakeLayerComponent>([&, folder, progId](const QByteArray& in) {
                        // The layer is made from the bytes already read and the save comes after
                        // that. The result is therefore a valid layer of an outdated document, and
                        // putting it in place would lose the save.
                        const QByteArray made = RealLayerOf(folder, progId, in, kKey);
                        AppendTo(plain, " and a save");
                        return made;
                    }));
            });
        }
        // The first value makes the file system refuse the rename's flags, the second runs as the
        // document goes. In both situations the callback gets a path that leads to the document
        // itself, so appending there acts like a program that still has the file open. Names
        // ending in .klc are passed over, since for Both those belong to the compressed form and
        // not to the user's document.
        fso::ScopedActHooks hooks({c.refused, [&](const QString& movedOut) {
                                       if (saved && std::string(c.when) == "acting" &&
                                           !movedOut.endsWith(QStringLiteral(".klc")))
                                           AppendTo(movedOut, " and a save");
                                   }});
        TransformSelectedDocuments({{QStringLiteral("x.doc"), true, id}}, Op::ApplyLayers, c.kind);
        EXPECT_EQ(entries(path(QStringLiteral("docs"))), QStringList{QString::fromLatin1(c.left)});
        if (saved) {
            // In the "acting" cases the text was added under the name the hook was given, yet it
            // has to be found under x.doc. The command must bring the changed document back to its
            // own name, not just keep it somewhere.
            EXPECT_EQ(Read(plain), doc + " and a save");
            EXPECT_EQ(prompt_.messageTexts(),
                      QStringList{plain + QStringLiteral(" changed while it was ") +
                                  QString::fromLatin1(c.said) + QStringLiteral("; it was left as it is.")});
            EXPECT_FALSE(lastAccessed(id).isValid());
        } else {
            EXPECT_EQ(prompt_.messageTexts(), QStringList{});
            EXPECT_EQ(lastAccessed(id).toDateTime(), kNow);
        }
        EXPECT_EQ(prompt_.verify(), QString());
    }
}

// Encrypt given up while the share stopped answering once the encrypted form was written (Cancel,
// "<path>: the disk did not answer") never completes later: once the share answers, the document
// is still as it was and its encrypted form is gone.
TEST_F(TransformTest, AnEncryptionGivenUpNeverCompletesOnceTheShareAnswers) {
    const QByteArray doc = Document();
    const QString plain = document(1, QStringLiteral("x.doc"), QString(), doc);
    // Unlike the earlier use of this class, the share answers at first. The command can find and
    // read the document and stops at a point the test chooses.
    klvtest::StalledShare share(path(QStringLiteral("docs")), prompt_,
                                klvtest::StalledShare::AnswersForNow{});
    prompt_.answerText(kKey);
    const QString folder = dir_.path();
    ScopedComponentFactory stallsAfter([&, folder](const QString& progId) {
        return com::ComObject(std::make_unique<FakeLayerComponent>([&, folder, progId](const QByteArray& in) {
            // The layer is made through files outside docs and is complete before the share
            // stalls. The next call on docs is then the one that hangs, with the encrypted bytes
            // ready and the document not yet replaced, which is where a late completion would do
            // damage.
            const QByteArray made = RealLayerOf(folder, progId, in, kKey);
            // The share stops answering as the encrypted form is written.
            share.disk.stall();
            return made;
        }));
    });
    const QString message = share.messageOf([] {
        TransformSelectedDocuments({{QStringLiteral("x.doc"), true, 1}}, Op::ApplyLayers, Kind::Encryption);
    });
    EXPECT_EQ(message, plain + QStringLiteral(": the disk did not answer"));
    share.disk.answer();
    // All calls have to be back before the folder is judged. The claim is that nothing happens
    // later, so a check made while one is still on its way would prove nothing.
    ASSERT_TRUE(klvtest::ReadsReturned());
    EXPECT_EQ(entries(path(QStringLiteral("docs"))), QStringList{QStringLiteral("x.doc")});
    EXPECT_EQ(Read(plain), doc);
    EXPECT_FALSE(lastAccessed(1).isValid());
}
