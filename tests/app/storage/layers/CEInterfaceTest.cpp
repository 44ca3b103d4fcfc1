// Removing every layer of a stored file in one call, in place or into a private copy.
#include <QDir>

#include "app/storage/layers/CEInterface.h"
#include "app/storage/layers/VeDesInt.h"
#include "app/storage/layers/ZlibInt.h"
#include "platform/fso/Fso.h"
#include "support/SmallDisk.h"
#include "tests/app/storage/LayerFixture.h"

using namespace klv;

namespace {

// Checks the layer-removing calls against real files in a test folder. A test stores a document
// with its suffix layers, queues what the key prompt will answer, makes the call, then compares
// the returned path, the folder listing and the bytes. Listing the whole folder is what catches a
// leftover layer file. The in-place tests pass the plain name even though only the layered file
// exists, while the private copy is also asked for by its layered name.
class CEInterfaceTest : public klvtest::LayerFixture {
protected:
    // The document stored as name with the layers of `suffixes`, innermost first.
    QString stored(const QString& name, const QByteArray& doc, const QStringList& suffixes) {
        // The joined suffixes read in the order the layers go on: {".kle", ".klc"} becomes
        // ".kle.klc", so x.doc ends up as x.doc.kle.klc with compression outermost.
        return AddLayers(write(name, doc), suffixes.join(QString()));
    }
};

TEST_F(CEInterfaceTest, EveryLayerGoesWithOneKeyPromptAndTheLayerFilesAreDeleted) {
    const QByteArray doc = Document();
    for (const QStringList& suffixes : {QStringList{".kle", ".klc"}, QStringList{".klc", ".kle"},
                                        QStringList{".kle"}, QStringList{".klc"}}) {
        SCOPED_TRACE(suffixes.join(QString()).toStdString());
        stored(QStringLiteral("x.doc"), doc, suffixes);
        // Cleared after storing and before the call, so the prompt count below covers this pass
        // alone.
        prompt_.clear();
        if (suffixes.contains(QStringLiteral(".kle"))) prompt_.answerText(QStringLiteral("password1"));
        QString key;
        EXPECT_EQ(CEInterface().CEGetOriginalFile(path(QStringLiteral("x.doc")), key),
                  path(QStringLiteral("x.doc")));
        EXPECT_EQ(entries(), QStringList{"x.doc"});
        EXPECT_EQ(Read(path(QStringLiteral("x.doc"))), doc);
        // Compression needs no key, so the ".klc" pass expects no prompt at all.
        EXPECT_EQ(keyPrompts().size(), suffixes.contains(QStringLiteral(".kle")) ? 1 : 0);
        QFile::remove(path(QStringLiteral("x.doc")));
    }
}

TEST_F(CEInterfaceTest, PlainFileIsReturnedUntouchedAndMissingGivesEmpty) {
    const QString plain = write(QStringLiteral("p.doc"), "plain");
    // The plain file wins over a layered one beside it, which must be neither unpacked nor
    // deleted.
    write(QStringLiteral("p.doc.klc"), "a stale compressed copy");
    QString key;
    EXPECT_EQ(CEInterface().CEGetOriginalFile(plain, key), plain);
    EXPECT_EQ(entries(), (QStringList{"p.doc", "p.doc.klc"}));
    EXPECT_EQ(CEInterface().CEGetOriginalFile(path(QStringLiteral("none.doc")), key), QString());
    EXPECT_TRUE(prompt_.questions().isEmpty());
}

TEST_F(CEInterfaceTest, CancelledKeyLeavesTheLayersAlreadyRemoved) {
    // Compression is outermost here, so it comes off without a key and x.doc.kle is on disk by the
    // time the key is needed.
    stored(QStringLiteral("x.doc"), Document(), {QStringLiteral(".kle"), QStringLiteral(".klc")});
    prompt_.cancel();
    QString key;
    EXPECT_EQ(CEInterface().CEGetOriginalFile(path(QStringLiteral("x.doc")), key), QString());
    EXPECT_EQ(entries(), QStringList{"x.doc.kle"});
    EXPECT_EQ(key, QString());
}

TEST_F(CEInterfaceTest, WrongKeyStopsWithTheEncryptedLayerKept) {
    stored(QStringLiteral("x.doc"), Document(), {QStringLiteral(".kle"), QStringLiteral(".klc")});
    // The key arrives already filled in and no answer is queued. A wrong key raises an error,
    // whereas a cancelled prompt returns an empty path.
    QString key = QStringLiteral("notthekey");
    EXPECT_EQ(ErrorOf([&] { CEInterface().CEGetOriginalFile(path(QStringLiteral("x.doc")), key); }), 604);
    EXPECT_EQ(entries(), QStringList{"x.doc.kle"});
}

TEST_F(CEInterfaceTest, LayersOnAReadOnlyMediumAreRefusedAndStay) {
    klvtest::SmallDisk disc(1 << 20);
    if (!disc.isTmpfs()) GTEST_SKIP() << "no read-only medium can be mounted here";
    const QString plain = WriteTo(disc.path(QStringLiteral("x.doc")), Document());
    // Adds the compression layer, leaving only x.doc.klc, and has to run while the disk can still
    // be written.
    ZlibInt().GetOriginalFileCompressed(plain);
    ASSERT_TRUE(disc.makeReadOnly());
    QString key;
    EXPECT_EQ(ErrorOf([&] { CEInterface().CEGetOriginalFile(plain, key); }), 70);
    EXPECT_EQ(entries(disc.path()), QStringList{"x.doc.klc"});
    // Its private copy can still be made.
    const QString copy = CEInterface().CEGetOriginalCopy(plain, key);
    EXPECT_EQ(Read(copy), Document());
    QDir(fso::GetParentFolderName(copy)).removeRecursively();
}

TEST_F(CEInterfaceTest, PrivateCopyLeavesTheStoredFileAsItIs) {
    const QByteArray doc = Document();
    const QString file =
        stored(QStringLiteral("evil name.doc"), doc, {QStringLiteral(".klc"), QStringLiteral(".kle")});
    const QByteArray storedBytes = Read(file);
    prompt_.answerText(QStringLiteral("password1"));
    QString key;
    const QString copy = CEInterface().CEGetOriginalCopy(file, key);
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_EQ(fso::GetFileName(copy), QStringLiteral("evil name.doc"));
    // The added slash keeps a sibling folder whose name merely begins the same from matching.
    EXPECT_TRUE(copy.startsWith(fso::PrivateTempFolder() + QLatin1Char('/')));
    // Hidden files are listed too, so an intermediate "evil name.doc.klc" or a dot file left
    // behind would fail this.
    EXPECT_EQ(QDir(fso::GetParentFolderName(copy)).entryList(QDir::Files | QDir::Hidden),
              QStringList{"evil name.doc"});
    EXPECT_EQ(Read(copy), doc);
    EXPECT_EQ(entries(), QStringList{"evil name.doc.klc.kle"});
    EXPECT_EQ(Read(file), storedBytes);
    QDir(fso::GetParentFolderName(copy)).removeRecursively();

    // A cancelled key leaves no folder behind; a plain file needs no copy.
    const int before = QDir(fso::PrivateTempFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    prompt_.cancel();
    // A fresh key, because the earlier call could have filled the other one and the prompt would
    // then not be reached.
    QString none;
    EXPECT_EQ(CEInterface().CEGetOriginalCopy(file, none), QString());
    EXPECT_EQ(QDir(fso::PrivateTempFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), before);
    const QString plain = write(QStringLiteral("plain.doc"), "plain");
    // The result is the stored file itself, so removing its parent folder, as done for a real copy
    // above, would delete the stored files.
    EXPECT_EQ(CEInterface().CEGetOriginalCopy(plain, none), plain);
    EXPECT_EQ(CEInterface().CEGetOriginalCopy(path(QStringLiteral("missing.doc")), none), QString());
}

}  // namespace
