// Copying a stored document with layers added or removed: every row of the layer table, and
// what a cancelled key, a full disk or a missing source leave at the destination.
#include <QDir>

#include "app/storage/files/CopyStoredFile.h"
#include "app/storage/layers/CEInterface.h"
#include "app/storage/layers/LayerComponents.h"
#include "app/storage/layers/VeDesInt.h"
#include "app/storage/layers/ZlibInt.h"
#include "platform/com/ComFactory.h"
#include "support/SmallDisk.h"
#include "tests/app/storage/FakeComponents.h"
#include "tests/app/storage/LayerFixture.h"

using namespace klv;

namespace {

class CopyStoredFileTest : public klvtest::LayerFixture {
protected:
    void SetUp() override {
        LayerFixture::SetUp();
        ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("src")));
        ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("dst")));
    }

    // The document stored as src/x.doc with the given suffixes, innermost first.
    QString stored(const QByteArray& doc, const QString& suffixes) {
        return AddLayers(write(QStringLiteral("src/x.doc"), doc), suffixes);
    }

    // What a stored file at the destination holds once every layer is undone.
    QByteArray decoded(const QString& file) {
        QString key = kKey;
        const QString copy = CEInterface().CEGetOriginalCopy(file, key);
        const QByteArray bytes = Read(copy);
        if (copy != file) QDir(fso::GetParentFolderName(copy)).removeRecursively();
        return bytes;
    }
};

TEST_F(CopyStoredFileTest, EveryRowOfTheLayerTable) {
    struct Row {
        const char* source;  // suffixes of the stored source, innermost first
        bool compress;
        bool encrypt;
        const char* result;  // the one file at the destination
        bool sameBytes;      // a byte-for-byte copy of the source
    };
    const Row rows[] = {
        {"", false, false, "x.doc", true},
        {"", true, false, "x.doc.klc", false},
        {"", false, true, "x.doc.kle", false},
        {"", true, true, "x.doc.klc.kle", false},
        {".klc", false, false, "x.doc", false},
        {".klc", false, true, "x.doc.kle", false},
        {".klc", true, false, "x.doc.klc", true},
        {".klc", true, true, "x.doc.klc.kle", false},
        {".kle", false, false, "x.doc", false},
        {".kle", true, false, "x.doc.klc", false},
        {".kle", false, true, "x.doc.kle", true},
        {".kle", true, true, "x.doc.kle.klc", false},
        {".klc.kle", false, false, "x.doc", false},
        {".kle.klc", false, false, "x.doc", false},
        {".klc.kle", true, true, "x.doc.klc.kle", true},
        {".kle.klc", true, true, "x.doc.kle.klc", true},
        // A source with both layers gets exactly the one asked for, not both.
        {".klc.kle", true, false, "x.doc.klc", false},
        {".klc.kle", false, true, "x.doc.kle", false},
        {".kle.klc", true, false, "x.doc.klc", false},
        {".kle.klc", false, true, "x.doc.kle", false},
    };
    const QByteArray doc = Document();
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.source) + (r.compress ? " compress" : "") + (r.encrypt ? " encrypt" : ""));
        const QString source = stored(doc, QString::fromLatin1(r.source));
        const QByteArray sourceBytes = Read(source);
        QString key = kKey;
        CopyStoredFile(path(QStringLiteral("src/x.doc")), path(QStringLiteral("dst/x.doc")), r.compress,
                       r.encrypt, key);
        EXPECT_EQ(entries(path(QStringLiteral("dst"))), QStringList{QString::fromLatin1(r.result)});
        const QString result = path(QStringLiteral("dst/")) + QString::fromLatin1(r.result);
        if (r.sameBytes) {
            EXPECT_EQ(Read(result), sourceBytes);
        }
        EXPECT_EQ(decoded(result), doc);
        // The source is never changed.
        EXPECT_EQ(entries(path(QStringLiteral("src"))), QStringList{fso::GetFileName(source)});
        EXPECT_EQ(Read(source), sourceBytes);
        QDir(path(QStringLiteral("dst"))).removeRecursively();
        QDir(path(QStringLiteral("src"))).removeRecursively();
        QDir(dir_.path()).mkdir(QStringLiteral("src"));
        QDir(dir_.path()).mkdir(QStringLiteral("dst"));
    }
    EXPECT_TRUE(keyPrompts().isEmpty());
}

TEST_F(CopyStoredFileTest, EmptyKeyIsAskedOnceAndWrittenBack) {
    const QByteArray doc = Document();
    stored(doc, QStringLiteral(".klc.kle"));
    prompt_.answerText(kKey);
    QString key;
    // Decrypt, decompress, encrypt again: three steps, one key.
    CopyStoredFile(path(QStringLiteral("src/x.doc")), path(QStringLiteral("dst/x.doc")), false, true, key);
    EXPECT_EQ(key, kKey);
    EXPECT_EQ(keyPrompts().size(), 1);
    EXPECT_EQ(entries(path(QStringLiteral("dst"))), QStringList{"x.doc.kle"});
    EXPECT_EQ(decoded(path(QStringLiteral("dst/x.doc.kle"))), doc);
}

TEST_F(CopyStoredFileTest, CancelledKeyLeavesNothingAtTheDestination) {
    for (const QString& source : {QString(), QStringLiteral(".klc"), QStringLiteral(".kle")}) {
        SCOPED_TRACE(source.toStdString());
        const QByteArray sourceBytes = Read(stored(Document(), source));
        prompt_.cancel();
        QString key;
        CopyStoredFile(path(QStringLiteral("src/x.doc")), path(QStringLiteral("dst/x.doc")), false,
                       source != QLatin1String(".kle"), key);
        EXPECT_EQ(entries(path(QStringLiteral("dst"))), QStringList());
        EXPECT_EQ(Read(path(QStringLiteral("src/x.doc")) + source), sourceBytes);
        QDir(path(QStringLiteral("src"))).removeRecursively();
        QDir(dir_.path()).mkdir(QStringLiteral("src"));
    }
}

TEST_F(CopyStoredFileTest, CopyOntoItselfLosesNothing) {
    struct Case {
        const char* source;
        bool compress;
        bool encrypt;
    };
    // Each would write the source's own file.
    const Case cases[] = {
        {"", false, false}, {".klc", true, false}, {".kle", false, true}, {".klc.kle", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const QString source = stored(Document(), QString::fromLatin1(c.source));
        const QByteArray bytes = Read(source);
        QString key = kKey;
        EXPECT_EQ(ErrorOf([&] {
                      CopyStoredFile(path(QStringLiteral("src/x.doc")), path(QStringLiteral("src/x.doc")),
                                     c.compress, c.encrypt, key);
                  }),
                  70);
        EXPECT_EQ(entries(path(QStringLiteral("src"))), QStringList{fso::GetFileName(source)});
        EXPECT_EQ(Read(source), bytes);
        QFile::remove(source);
    }
}

TEST_F(CopyStoredFileTest, MissingSourceCopiesNothingAndSaysNothing) {
    QString key;
    CopyStoredFile(path(QStringLiteral("src/none.doc")), path(QStringLiteral("dst/none.doc")), true, true,
                   key);
    EXPECT_EQ(entries(path(QStringLiteral("dst"))), QStringList());
    EXPECT_TRUE(prompt_.questions().isEmpty());
}

TEST_F(CopyStoredFileTest, FullDiskAtTheDestinationLeavesNothingThereOrInThePrivateFolder) {
    klvtest::SmallDisk disk(32 * 1024);
    const QByteArray noise = klvtest::IncompressibleBytes(56 * 1024);
    stored(noise, QString());
    QString key = kKey;
    // The compressed intermediate is made in the private folder; the encrypted copy does not fit.
    disk.beginFull();
    const int error = ErrorOf([&] {
        CopyStoredFile(path(QStringLiteral("src/x.doc")), disk.path(QStringLiteral("x.doc")), true, true,
                       key);
    });
    disk.endLimit();
    // A full device is "Disk full" from either control; a file-size limit stands in for one
    // where no device can be mounted, and that is a failed write.
    EXPECT_EQ(error, disk.isTmpfs() ? 61 : 57);
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
    EXPECT_EQ(OwnPrivateTemporaries(), QStringList());
    EXPECT_EQ(Read(path(QStringLiteral("src/x.doc"))), noise);
}

TEST_F(CopyStoredFileTest, IntermediatesNeverStandAtTheDestination) {
    struct Row {
        const char* source;
        bool compress;
        bool encrypt;
        const char* intermediate;  // what the encryption reads
        const char* result;
    };
    // The encryption is the last step of each; what it reads was made by the step before.
    const Row rows[] = {
        {"", true, true, "x.doc.klc", "x.doc.klc.kle"},
        {".klc", false, true, "x.doc", "x.doc.kle"},
        {".klc.kle", false, true, "x.doc", "x.doc.kle"},
    };
    QStringList readFrom;
    QStringList destinationMeanwhile;
    ScopedComponentFactory hooked([&](const QString& progId) -> com::ComObject {
        com::ComObject real = com::CreateObject(progId);
        if (progId != kVeDesProgId) return real;
        return com::ComObject(std::make_unique<HookedCipher>(std::move(real), [&](const QString& in) {
            readFrom << in;
            destinationMeanwhile << entries(path(QStringLiteral("dst"))).join(QLatin1Char(','));
        }));
    });
    for (const Row& r : rows) {
        SCOPED_TRACE(r.source);
        readFrom.clear();
        destinationMeanwhile.clear();
        stored(Document(), QString::fromLatin1(r.source));
        QString key = kKey;
        CopyStoredFile(path(QStringLiteral("src/x.doc")), path(QStringLiteral("dst/x.doc")), r.compress,
                       r.encrypt, key);
        ASSERT_FALSE(readFrom.isEmpty());
        const QString intermediate = readFrom.last();
        EXPECT_EQ(fso::GetFileName(intermediate), QString::fromLatin1(r.intermediate));
        EXPECT_TRUE(intermediate.startsWith(fso::PrivateTempFolder() + QLatin1Char('/')))
            << intermediate.toStdString();
        EXPECT_EQ(destinationMeanwhile.last(), QString::fromLatin1(r.result));
        EXPECT_EQ(entries(path(QStringLiteral("dst"))), QStringList{QString::fromLatin1(r.result)});
        EXPECT_FALSE(QFileInfo::exists(intermediate));
        QDir(path(QStringLiteral("dst"))).removeRecursively();
        QDir(path(QStringLiteral("src"))).removeRecursively();
        QDir(dir_.path()).mkdir(QStringLiteral("src"));
        QDir(dir_.path()).mkdir(QStringLiteral("dst"));
    }
}

TEST_F(CopyStoredFileTest, AFolderThatIsNotThereIsRefusedWithItsNumber) {
    stored(Document(), QString());
    QString key = kKey;
    EXPECT_EQ(ErrorOf([&] {
                  CopyStoredFile(path(QStringLiteral("src/x.doc")), path(QStringLiteral("none/x.doc")), true,
                                 true, key);
              }),
              76);
    EXPECT_EQ(OwnPrivateTemporaries(), QStringList());
}

TEST_F(CopyStoredFileTest, IntermediateThatCannotBeRemovedIsReported) {
    stored(Document(), QString());
    ScopedComponentFactory hooked([](const QString& progId) -> com::ComObject {
        com::ComObject real = com::CreateObject(progId);
        if (progId != kVeDesProgId) return real;
        // After the encryption, something that is no file stands where its input was.
        return com::ComObject(std::make_unique<HookedCipher>(std::move(real), [](const QString& in) {
            QFile::remove(in);
            QDir().mkdir(in);
        }));
    });
    QString key = kKey;
    QString description;
    try {
        CopyStoredFile(path(QStringLiteral("src/x.doc")), path(QStringLiteral("dst/x.doc")), true, true, key);
    } catch (const NumberedError& e) {
        EXPECT_EQ(e.number(), 70);
        description = e.description();
    }
    EXPECT_TRUE(
        description.startsWith(QStringLiteral("Permission denied: ") + fso::PrivateTempFolder() + '/'))
        << description.toStdString();
    EXPECT_TRUE(description.endsWith(QStringLiteral("/x.doc.klc"))) << description.toStdString();
    EXPECT_TRUE(fso::FileExists(path(QStringLiteral("dst/x.doc.klc.kle"))));
}

}  // namespace
