// What a job refuses or asks before its copy, in its order, and what the answers leave: an
// existing file at the place is overwritten only when the user agrees, and only while it is so.
#include "platform/fso/FileActs.h"
#include "tests/app/archive/ArchiveOrMigrateItemSupport.h"

using namespace klv;
using archivetest::Archive;
using archivetest::kKey;

TEST_F(Archive, RefusalsBeforeTheCopyLeaveEverythingAsItWas) {
    writeFile("usb/Notes/memo.doc", Text("on the stick"));
    addFile(4, "memo.doc", "usb/Notes/memo.doc", "STICK", "Box 1", 0, {{"Status", 0}});
    contents[4] = Text("on the stick");
    // 99 archived versions already: the next mark, A-100, does not fit its column.
    addRow("Migration", {{"ObjectID", 3},
                         {"Source", "x"},
                         {"Destination", "y/"},
                         {"Type", "A"},
                         {"Version", "Ver99"},
                         {"Storetype", "Fixed"},
                         {"Attributes", "-"}});
    struct Case {
        QString name;
        int id;
        QString operation;
        std::function<void(ArchMigItem&)> change;
        QString message;  // how the message starts
    };
    const QList<Case> cases = {
        {"same removable medium",
         4,
         "Migrate",
         {},
         "Cannot Archive memo.doc. Source and destination media is same."},
        {"no source path", 1, "Archive", [](ArchMigItem& i) { i.SourcePath.clear(); },
         "Plan.doc File not Accessible."},
        {"A-100", 3, "Archive", {}, "Cannot Archive report.doc : Archived holds 4 characters: A-100"},
        {"long label", 1, "Archive", [](ArchMigItem& i) { i.Label = QString(101, 'L'); },
         "Cannot Archive Plan.doc : Label holds 100 characters"},
        {"no store type", 1, "Migrate", [](ArchMigItem& i) { i.StoreType.clear(); },
         "Cannot Migrate Plan.doc : Storetype cannot be empty"},
        {"the open catalogue", 1, "Archive", [this](ArchMigItem& i) { i.SourcePath = dbPath; },
         "Cannot Archive Plan.doc : it is the open catalogue."},
        // Reading it would wait for a writer for ever.
        {"a FIFO", 1, "Archive",
         [this](ArchMigItem& i) {
             i.SourcePath = at("docs/Work/pipe.doc");
             ASSERT_EQ(::mkfifo(QFile::encodeName(i.SourcePath).constData(), 0600), 0);
         },
         "Cannot Archive Plan.doc : it is a FIFO, not a regular file."},
        {"missing folder", 1, "Migrate",
         [this](ArchMigItem& i) {
             QString gone = at("usb/none");
             i.Destination = MakeStoredPath(dbPath, gone, false) + "/";
         },
         "Path not accessible."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        prompt.clear();
        prompt.answer(MsgResult::OK);
        ArchMigItem item = job(c.id);
        if (c.change) c.change(item);
        EXPECT_EQ(run(item, options(c.operation, true, true)), 0);
        ASSERT_EQ(prompt.messageTexts().size(), 1);
        EXPECT_TRUE(prompt.messageTexts()[0].startsWith(c.message)) << prompt.messageTexts()[0].toStdString();
        EXPECT_EQ(files("usb"), QStringList{"Notes/memo.doc"});
        EXPECT_EQ(versions(c.id).size(), c.id == 3 ? 1 : 0);
    }
    expectNothingLost();
}

TEST_F(Archive, AnEncryptedSourceNeedsItsKeyAndNothingGoesWithoutIt) {
    layer("docs/Work/Plan.doc", ".kle");
    struct Case {
        QString name;
        std::function<void()> answer;
        int result;
    };
    const QList<Case> cases = {
        {"cancelled", [this] { prompt.cancel(); }, 0},
        {"wrong", [this] { prompt.answerText("wrongkey1").answer(MsgResult::OK); }, 0},
        {"right", [this] { prompt.answerText(kKey); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        prompt.clear();
        c.answer();
        ArchMigItem item = job(1);
        EXPECT_EQ(run(item, options("Migrate", true, true)), c.result);
        EXPECT_EQ(prompt.pendingAnswers(), 0);
        EXPECT_EQ(FindStoredFile(at("docs/Work/Plan.doc")).isEmpty(), c.result == 1);
        EXPECT_EQ(files("usb").size(), c.result);
        expectNothingLost();
    }
}

// The file the user agreed to overwrite goes in one step with its last look: a save into it at the
// moment the verified copy takes its place (exchanged with it, or moved aside where the file system
// refuses the exchange) brings it back as saved, and the job fails saying why.
TEST_F(Archive, AFileSavedAtTheMomentItIsOverwrittenComesBack) {
    for (const bool refused : {false, true}) {
        for (const bool saved : {false, true}) {
            SCOPED_TRACE(std::string(refused ? "flags refused" : "flags taken") + (saved ? ", saved" : ""));
            QDir(at("usb")).removeRecursively();
            db()->Execute("delete from Migration");
            writeFile("usb/Work/Plan.doc", "someone else's file");
            prompt.clear();
            prompt.answer(MsgResult::OK).answer(MsgResult::OK);
            fso::ScopedActHooks hooks({refused, [&](const QString& movedOut) {
                                           if (!saved) return;
                                           QFile f(movedOut);
                                           ASSERT_TRUE(f.open(QIODevice::Append));
                                           f.write(" and a save");
                                       }});
            ArchMigItem item = job(1);
            EXPECT_EQ(run(item, options("Archive")), saved ? 0 : 1);
            EXPECT_EQ(readFile("usb/Work/Plan.doc"),
                      saved ? QByteArray("someone else's file and a save") : contents[1]);
            EXPECT_EQ(files("usb"), QStringList{"Work/Plan.doc"});
            const QString said = prompt.messageTexts().mid(1).join("|");
            EXPECT_EQ(said.contains(at("usb/Work/Plan.doc") +
                                    " changed after you were asked; it was left as it is."),
                      saved)
                << said.toStdString();
            expectNothingLost();
        }
    }
}

TEST_F(Archive, AnExistingFileIsOverwrittenOnlyWhenTheUserAgrees) {
    writeFile("usb/Work/Plan.doc", "someone else's file");
    prompt.answer(MsgResult::Cancel);
    ArchMigItem item = job(1);
    EXPECT_EQ(run(item, options("Archive")), 0);
    EXPECT_EQ(prompt.messageTexts(),
              QStringList{at("usb/Work/Plan.doc") + " Exists! Press OK to Overwrite."});
    EXPECT_EQ(readFile("usb/Work/Plan.doc"), "someone else's file");

    prompt.clear();
    prompt.answer(MsgResult::OK);
    ArchMigItem again = job(1);
    EXPECT_EQ(run(again, options("Archive", true)), 1);
    EXPECT_EQ(files("usb"), QStringList{"Work/Plan.doc.klc"});
    // A second archive onto this medium finds its version there.
    prompt.clear();
    prompt.answer(MsgResult::OK);
    ArchMigItem third = job(1);
    EXPECT_EQ(run(third, options("Archive", true)), 0);
    EXPECT_TRUE(
        prompt.messageTexts().value(0).startsWith("Current Mounted Volume already has an archived version."));
    expectNothingLost();
}

// What the source's look finds is told first, as when the look came before everything else: a
// source that is no document, or that is gone, is never preceded by a question about its copy's
// place, and that place is left as it was.
TEST_F(Archive, TheSourcesLookIsToldBeforeAnyQuestionAboutTheDestination) {
    struct Case {
        QString name;
        std::function<QString()> source;  // makes the source, returns its path
        QStringList told;
    };
    const QList<Case> cases = {
        {"a FIFO",
         [this] {
             const QString pipe = at("docs/Work/pipe.doc");
             EXPECT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
             return pipe;
         },
         {"Cannot Archive Plan.doc : it is a FIFO, not a regular file."}},
        // Gone from a fixed disk: nothing to copy and nothing to say.
        {"gone", [this] { return at("docs/Work/gone.doc"); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        prompt.clear();
        prompt.answer(MsgResult::OK).answer(MsgResult::OK);
        ArchMigItem item = job(1);
        item.SourcePath = c.source();
        const QString target = at("usb/Work/") + QFileInfo(item.SourcePath).fileName();
        writeFile("usb/Work/" + QFileInfo(item.SourcePath).fileName(), "someone else's file");
        EXPECT_EQ(run(item, options("Archive")), 0);
        EXPECT_EQ(prompt.messageTexts(), c.told);
        EXPECT_EQ(readFile("usb/Work/" + QFileInfo(target).fileName()), "someone else's file");
        EXPECT_TRUE(versions(1).isEmpty());
    }
    expectNothingLost();
}

// A place holds one item's document: the archived version of another item (a document of the same
// path on another disk), or a document another item registers there, is never offered for
// overwriting; the item fails saying whose it is, and the file keeps its bytes.
TEST_F(Archive, AnotherItemsVersionOrDocumentAtThePlaceIsNeverOverwritten) {
    mount("docs2", DriveType::Fixed, "DATA2");
    addDocument(11, "Plan.doc", "docs2/Work/Plan.doc", Text("another plan"));
    ArchMigItem first = job(1);
    ASSERT_EQ(run(first, options("Archive")), 1);
    const QString place = at("usb/Work/Plan.doc");
    ASSERT_EQ(readFile("usb/Work/Plan.doc"), contents[1]);
    struct Case {
        int id;
        QString said;
    };
    for (const Case& c : {Case{11, "Cannot Archive Plan.doc : " + place +
                                       " is version Ver1 of item 1; it is not overwritten."},
                          Case{1, "Cannot Archive Plan.doc : " + place +
                                      " is the document of item 12; it is not overwritten."}}) {
        SCOPED_TRACE(c.id);
        if (c.id == 1) {
            // The version's row is gone; another item registers its file as its own document.
            db()->Execute("delete from Migration");
            addFile(12, "Shelf copy", "usb/Work/Plan.doc");
        }
        prompt.clear();
        prompt.answer(MsgResult::OK);
        ArchMigItem item = job(c.id);
        EXPECT_EQ(run(item, options("Archive")), 0);
        EXPECT_EQ(prompt.messageTexts(), QStringList{c.said});
        EXPECT_EQ(readFile("usb/Work/Plan.doc"), contents[1]);
        EXPECT_EQ(files("usb"), QStringList{"Work/Plan.doc"});
    }
}
