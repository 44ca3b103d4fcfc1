// Stored names of a document: the layers read from a name, the lookup order, deleting every
// variant, and the extension helper.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/storage/files/StoredFiles.h"
#include "app/storage/paths/StoredFileNaming.h"
#include "platform/fso/Fso.h"
#include "support/CleanState.h"

using namespace klv;
using Layer = StoredFileNaming::Layer;

TEST(StoredFileNaming, LayersAreReadFromTheEndOfTheName) {
    struct Case {
        const char* name;
        QList<Layer> layers;
    };
    const QList<Case> cases = {
        {"report.doc", {}},
        {"report.doc.klc", {Layer::Compressed}},
        {"report.doc.KLE", {Layer::Encrypted}},
        {"report.doc.klc.kle", {Layer::Compressed, Layer::Encrypted}},
        {"report.doc.kle.KLC", {Layer::Encrypted, Layer::Compressed}},
        // Two layers of one kind do not exist; the outer one alone counts.
        {"report.klc.klc", {Layer::Compressed}},
        // A suffix text before the end is part of the plain name.
        {"x.klc.doc", {}},
        {"/dir.klc/file", {}},
        // A file called ".klc" is a hidden file, not a layer of nothing.
        {"/dir/.klc", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StoredFileNaming::Layers(c.name), c.layers);
    }
}

TEST(StoredFileNaming, CandidatesInLookupOrder) {
    EXPECT_EQ(StoredFileNaming::Candidates("/m/report.doc"),
              QStringList({"/m/report.doc", "/m/report.doc.klc", "/m/report.doc.klc.kle", "/m/report.doc.kle",
                           "/m/report.doc.kle.klc"}));
    // A plain name holding a suffix text still has five distinct names, so a transform's output
    // never equals its input.
    EXPECT_EQ(StoredFileNaming::Candidates("x.klc.doc"),
              QStringList(
                  {"x.klc.doc", "x.klc.doc.klc", "x.klc.doc.klc.kle", "x.klc.doc.kle", "x.klc.doc.kle.klc"}));
    // A name that carries layers already gets no second layer of a kind; a hidden file's name is
    // no layer.
    struct Case {
        QString plain;
        QStringList candidates;
    };
    const Case layered[] = {
        {"/m/a.doc.klc", {"/m/a.doc.klc", "/m/a.doc.klc.kle"}},
        {"/m/a.doc.KLE", {"/m/a.doc.KLE", "/m/a.doc.KLE.klc"}},
        {"/m/a.kle.klc", {"/m/a.kle.klc"}},
        {"/m/.kle", {"/m/.kle", "/m/.kle.klc", "/m/.kle.klc.kle", "/m/.kle.kle", "/m/.kle.kle.klc"}},
    };
    for (const Case& c : layered) {
        SCOPED_TRACE(c.plain.toStdString());
        EXPECT_EQ(StoredFileNaming::Candidates(c.plain), c.candidates);
    }
    EXPECT_EQ(StoredFileNaming::WithoutLayers("/m/a.doc.kle.KLC"), "/m/a.doc");
    EXPECT_EQ(StoredFileNaming::WithoutLayers("x.klc.doc"), "x.klc.doc");
    EXPECT_EQ(StoredFileNaming::WithLayer("a.doc.klc", Layer::Compressed), "a.doc.klc");
    EXPECT_EQ(StoredFileNaming::WithLayer("a.doc.klc", Layer::Encrypted), "a.doc.klc.kle");
}

namespace {

class StoredFiles : public klvtest::CleanState {
protected:
    void SetUp() override {
        CleanState::SetUp();
        ASSERT_TRUE(dir.isValid());
        fso::installAttributes(&attributes);
        plain = dir.filePath("report.doc");
    }
    void make(const QString& name) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir dir;
    QString plain;
    FakeFileAttributes attributes;
};

}  // namespace

TEST_F(StoredFiles, FindTakesTheFirstNameThatExists) {
    struct Case {
        const char* label;
        QStringList present;
        QString found;  // a name in dir, or empty
    };
    const QList<Case> cases = {
        {"nothing", {}, ""},
        {"plain beats compressed", {"report.doc", "report.doc.klc"}, "report.doc"},
        {"compressed then encrypted beats encrypted",
         {"report.doc.klc.kle", "report.doc.kle"},
         "report.doc.klc.kle"},
        {"encrypted then compressed alone", {"report.doc.kle.klc"}, "report.doc.kle.klc"},
        {"a folder of the name is no document", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const QString& f : files()) QFile::remove(dir.filePath(f));
        for (const QString& p : c.present) make(p);
        EXPECT_EQ(FindStoredFile(plain), c.found.isEmpty() ? QString() : dir.filePath(c.found));
    }
    QDir(dir.path()).mkdir("report.doc");
    EXPECT_EQ(FindStoredFile(plain), QString());
    EXPECT_EQ(FindStoredFile(QString()), QString());
}

TEST_F(StoredFiles, DeleteRemovesEveryVariant) {
    make("report.doc");
    make("report.doc.klc");
    make("report.doc.kle.klc");
    make("other.doc");
    DeleteStoredFile(plain, false);
    // No layered copy reappears as the document once it is deleted.
    EXPECT_EQ(FindStoredFile(plain), QString());
    EXPECT_EQ(files(), QStringList{"other.doc"});
    // Nothing left to delete is no error.
    EXPECT_NO_THROW(DeleteStoredFile(plain, false));
}

TEST_F(StoredFiles, ReadOnlyVariantNeedsForceAndNothingGoesHalfway) {
    make("report.doc");
    make("report.doc.klc");
    attributes.setAttributes(dir.filePath("report.doc.klc"), attr::ReadOnly);
    try {
        DeleteStoredFile(plain, false);
        FAIL() << "a read-only variant was deleted without force";
    } catch (const FsoError& e) {
        EXPECT_EQ(e.number(), fsoerr::PermissionDenied);
    }
    EXPECT_EQ(files(), QStringList({"report.doc", "report.doc.klc"}));
    DeleteStoredFile(plain, true);
    EXPECT_EQ(files(), QStringList());
}

TEST_F(StoredFiles, DeleteQuietlySaysWhetherTheFileIsGone) {
    make("a.tmp");
    attributes.setAttributes(dir.filePath("a.tmp"), attr::ReadOnly);
    EXPECT_TRUE(DeleteFileQuietly(dir.filePath("a.tmp")));
    EXPECT_TRUE(DeleteFileQuietly(dir.filePath("missing.tmp")));
    QDir(dir.path()).mkdir("sub.tmp");
    EXPECT_FALSE(DeleteFileQuietly(dir.filePath("sub.tmp")));
}

TEST(GetFileExtension, TextAfterTheLastDot) {
    const QList<std::pair<const char*, const char*>> cases = {
        {"report.final.doc", "doc"},   {"README", "-1"},     {"name.", ""}, {"", "-1"},
        {"/dir.old/file", "old/file"}, {"a.doc.KLC", "KLC"},
    };
    for (const auto& [name, ext] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(GetFileExtension(name), QString(ext));
    }
}
