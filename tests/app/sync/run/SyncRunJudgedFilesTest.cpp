// A run acts on a file only while it is the file the comparison judged: a document saved since,
// swapped for a link or replaced by another file is left as it is, and the row says why.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>

#include "platform/fso/FileActs.h"
#include "tests/app/sync/run/SyncRunSupport.h"

using namespace klv;
using namespace synctest;

// A document saved after the comparison is the user's now, on either side: a row that would
// replace it leaves it as it is and says why, whether the save came before the run reached the
// row or while the copy was made; a file that came where the comparison saw none stays too.
TEST_F(SyncRunTest, ADocumentSavedAfterTheComparisonIsLeftAsItIsAndTheRowSaysWhy) {
    enum When { BeforeTheRun, WhileItIsCopied };
    struct Save {
        const char* what;
        std::function<void(const QString& relative)> save;
        bool theirsOnly = false;  // made where the comparison saw none: their side only
    };
    const Save saves[] = {
        {"written in place", [&](const QString& relative) { writeFile(relative, "saved in place"); }},
        {"written anew by an editor",
         [&](const QString& relative) {
             writeFile(relative + ".new", "saved by an editor");
             ASSERT_TRUE(::rename(QFile::encodeName(at(relative + ".new")).constData(),
                                  QFile::encodeName(at(relative)).constData()) == 0);
         }},
        {"another file of the same size and time",
         [&](const QString& relative) {
             const QByteArray same = readFile(relative);
             const QDateTime when = QFileInfo(at(relative)).lastModified();
             writeFile(relative + ".new", same);
             setTime(relative + ".new", when);
             ASSERT_TRUE(::rename(QFile::encodeName(at(relative + ".new")).constData(),
                                  QFile::encodeName(at(relative)).constData()) == 0);
         }},
        {"made where there was none", [&](const QString& relative) { writeFile(relative, "made meanwhile"); },
         true},
    };
    for (const Save& s : saves) {
        for (const bool ours : {false, true}) {
            if (s.theirsOnly && ours) continue;
            for (const When when : {BeforeTheRun, WhileItIsCopied}) {
                SCOPED_TRACE(std::string(s.what) + (ours ? " / this side's" : " / theirs") +
                             (when == BeforeTheRun ? " / before the run" : " / while it is copied"));
                // The report on both sides, the newer one to be copied over the other.
                freshOther();
                putOtherFile(4, "Cab\\", "report.doc", "other/Mail/report.doc", "their report", kOld);
                writeFile("docs/Mail/report.doc", "a report");
                setField(db(), 3, "Modified", kOld);
                setTime("other/Mail/report.doc", ours ? kFuture : kOld);
                setTime("docs/Mail/report.doc", ours ? kOld : kNew);
                const QString replaced = ours ? "docs/Mail/report.doc" : "other/Mail/report.doc";
                if (s.theirsOnly) QFile::remove(at(replaced));
                compare();
                checkOnly({"report.doc"});
                std::atomic<bool> saved{false};
                QByteArray afterSave;
                const DocumentFileCalls before = CurrentDocumentFileCalls();
                std::optional<ScopedDocumentFileCalls> calls;
                if (when == BeforeTheRun) {
                    s.save(replaced);
                    afterSave = readFile(replaced);
                } else {
                    // Saved right before the copy would take its place.
                    calls.emplace(DocumentFileCalls{{},
                                                    {},
                                                    [&](int fd, const QString& temp, const QString& placed) {
                                                        if (!saved.exchange(true)) {
                                                            s.save(replaced);
                                                            afterSave = readFile(replaced);
                                                        }
                                                        return before.flush(fd, temp, placed);
                                                    },
                                                    {}});
                }
                const SyncRunSummary summary = run();
                calls.reset();
                if (when == WhileItIsCopied) {
                    EXPECT_TRUE(saved);
                }
                EXPECT_EQ(readFile(replaced), afterSave);
                EXPECT_NE(readFile(replaced), ours ? QByteArray("their report") : contents[3]);
                EXPECT_EQ(summary.failed, 0) << summary.text().toStdString();
                EXPECT_EQ(summary.skipped, 1) << summary.text().toStdString();
                EXPECT_TRUE(summary.messages.contains(at(replaced) +
                                                      " changed after the comparison; it was left as it is."))
                    << summary.text().toStdString();
                EXPECT_EQ(files("other").filter(".tmp"), QStringList{});
                EXPECT_EQ(files("docs").filter(".tmp"), QStringList{});
            }
        }
    }
}

// A document is replaced in one step with its judgement: a save into it at the very moment the
// copy takes its place (exchanged with it, or moved aside where the file system refuses the
// exchange) brings it back as saved, and the row says why. With times of whole steps, a save of
// the same size right after the comparison keeps its times: its bytes are not known, so it stays.
TEST_F(SyncRunTest, ADocumentSavedAsTheCopyTakesItsPlaceIsLeftAsItIs) {
    struct Case {
        const char* label;
        bool refused;
        bool savedAsReplaced;
        bool coarse;  // whole steps; saved in place, the same size, right after the comparison
        bool kept;
    };
    const Case cases[] = {
        {"saved as it is replaced", false, true, false, true},
        {"saved as it is replaced, flags refused", true, true, false, true},
        {"not saved, flags refused", true, false, false, false},
        {"the same size saved in the same step", false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        freshOther();
        putOtherFile(4, "Cab\\", "report.doc", "other/Mail/report.doc", "their report", kOld);
        writeFile("docs/Mail/report.doc", "a report");
        setField(db(), 3, "Modified", kOld);
        setTime("other/Mail/report.doc", kFuture);
        const QString replaced = "docs/Mail/report.doc";
        std::optional<fso::ScopedCoarseFileTimes> coarse;
        if (c.coarse)
            coarse.emplace(std::chrono::hours(24));
        else
            setTime(replaced, kOld);
        compare();
        checkOnly({"report.doc"});
        if (c.coarse) writeFile(replaced, "A REPORT");
        const QByteArray before = readFile(replaced);
        fso::ScopedActHooks hooks({c.refused, [&](const QString& movedOut) {
                                       if (!c.savedAsReplaced) return;
                                       QFile f(movedOut);
                                       ASSERT_TRUE(f.open(QIODevice::Append));
                                       f.write(" and a save");
                                   }});
        const SyncRunSummary summary = run();
        if (c.kept) {
            EXPECT_EQ(readFile(replaced), c.coarse ? before : before + " and a save");
            EXPECT_EQ(summary.skipped, 1) << summary.text().toStdString();
            EXPECT_TRUE(summary.messages.contains(at(replaced) +
                                                  " changed after the comparison; it was left as it is."))
                << summary.text().toStdString();
        } else {
            EXPECT_EQ(readFile(replaced), "their report");
            EXPECT_EQ(summary.skipped, 0) << summary.text().toStdString();
        }
        EXPECT_EQ(summary.failed, 0) << summary.text().toStdString();
        EXPECT_EQ(files("docs/Mail"), QStringList{"report.doc"});
        EXPECT_EQ(files("other").filter(".tmp"), QStringList{});
    }
}

// The file a new item's document was to replace, once the user agreed, is replaced only while
// it is the file the question was about: saved while the copy is made, it stays, the item is not
// added without its document, and the row says the file changed after the user was asked.
TEST_F(SyncRunTest, AFileSavedAfterTheUserAgreedToReplaceItStays) {
    writeFile("other/Work/Plan.doc", "a file of theirs");
    setTime("other/Work/Plan.doc", kFuture);
    compare();
    checkOnly({"Plan.doc"});
    prompt.clear();
    prompt.answer(MsgResult::OK);
    std::atomic<bool> saved{false};
    const DocumentFileCalls before = CurrentDocumentFileCalls();
    ScopedDocumentFileCalls calls({{},
                                   {},
                                   [&](int fd, const QString& temp, const QString& placed) {
                                       if (!saved.exchange(true))
                                           writeFile("other/Work/Plan.doc", "saved meanwhile");
                                       return before.flush(fd, temp, placed);
                                   },
                                   {}});
    const SyncRunSummary summary = run();
    EXPECT_TRUE(saved);
    EXPECT_EQ(prompt.messageTexts().value(0), at("other/Work/Plan.doc") + " is newer, replace it?");
    EXPECT_EQ(readFile("other/Work/Plan.doc"), "saved meanwhile");
    EXPECT_EQ(otherField("select count(*) from Object where ObjectName = 'Plan.doc'"), "0");
    EXPECT_EQ(summary.failed, 0) << summary.text().toStdString();
    EXPECT_EQ(summary.skipped, 1) << summary.text().toStdString();
    EXPECT_TRUE(summary.messages.join("\n").contains(at("other/Work/Plan.doc") +
                                                     " changed after you were asked; it was left as it is."))
        << summary.text().toStdString();
    EXPECT_EQ(files("other").filter(".tmp"), QStringList{});
}

// A document is read from the very file the comparison judged. The other catalogue's, swapped
// afterwards for a link, reached through a folder swapped for one, or replaced by another name of
// a private file, is not read: this side's document, or the item new here, stays as it was. This
// side's own document replaced by another file is not copied either.
TEST_F(SyncRunTest, ADocumentIsReadOnlyFromTheFileTheComparisonJudged) {
    writeFile("home/secret.txt", "the user's private file");
    writeFile("home/Mail/report.doc", "a private report");
    enum Shape { Theirs, NewHere, Ours };
    const auto replaceWith = [&](const QString& from, const QString& relative) {
        ASSERT_EQ(::rename(QFile::encodeName(from).constData(), QFile::encodeName(at(relative)).constData()),
                  0);
    };
    struct Case {
        const char* what;
        Shape shape;
        std::function<void()> swap;
        QString said;  // in the row's reason
        bool failed;   // else passed over: it changed, nothing is wrong
    };
    const Case cases[] = {
        {"their document swapped for a link", Theirs,
         [&] {
             QFile::remove(at("other/Mail/report.doc"));
             ASSERT_TRUE(QFile::link(at("home/secret.txt"), at("other/Mail/report.doc")));
         },
         at("other/Mail/report.doc") + " is reached through a link; it was not read.", true},
        {"a folder on its way swapped for a link", Theirs,
         [&] {
             ASSERT_TRUE(QDir().rename(at("other/Mail"), at("other/Mail away")));
             ASSERT_TRUE(QFile::link(at("home/Mail"), at("other/Mail")));
         },
         at("other/Mail/report.doc") + " is reached through a link; it was not read.", true},
        {"their document replaced by another name of a private file", Theirs,
         [&] {
             ASSERT_EQ(::link(QFile::encodeName(at("home/secret.txt")).constData(),
                              QFile::encodeName(at("other/Mail/report.tmp")).constData()),
                       0);
             replaceWith(at("other/Mail/report.tmp"), "other/Mail/report.doc");
         },
         at("other/Mail/report.doc") + " is another file than the one compared.", false},
        {"a new item's document swapped for a link", NewHere,
         [&] {
             QFile::remove(at("other/Mail/stray.doc"));
             ASSERT_TRUE(QFile::link(at("home/secret.txt"), at("other/Mail/stray.doc")));
         },
         at("other/Mail/stray.doc") + " is reached through a link; it was not read.", true},
        {"this side's document replaced by another file", Ours,
         [&] {
             writeFile("docs/Mail/report.new", "another file");
             replaceWith(at("docs/Mail/report.new"), "docs/Mail/report.doc");
         },
         at("docs/Mail/report.doc") + " is another file than the one compared.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshOther();
        QFile::remove(at("docs/Mail/stray.doc"));
        db()->Execute("delete from Object where ObjectName = 'stray.doc'");
        writeFile("docs/Mail/report.doc", "a report");
        setField(db(), 3, "Modified", kOld);
        if (c.shape == NewHere) {
            putOtherFile(7, "Cab\\", "stray.doc", "other/Mail/stray.doc", "their stray", kOld);
        } else {
            putOtherFile(4, "Cab\\", "report.doc", "other/Mail/report.doc", "their report", kOld);
            setTime("other/Mail/report.doc", c.shape == Theirs ? kFuture : kOld);
            setTime("docs/Mail/report.doc", c.shape == Theirs ? kOld : kNew);
        }
        compare();
        checkOnly({c.shape == NewHere ? "stray.doc" : "report.doc"});
        const QByteArray theirs = readFile("other/Mail/report.doc");
        c.swap();
        const SyncRunSummary summary = run();
        EXPECT_EQ(summary.done, 0) << summary.text().toStdString();
        EXPECT_EQ(summary.failed, c.failed ? 1 : 0) << summary.text().toStdString();
        EXPECT_EQ(summary.skipped, c.failed ? 0 : 1) << summary.text().toStdString();
        EXPECT_TRUE(summary.messages.join("\n").contains(c.said)) << summary.text().toStdString();
        EXPECT_EQ(readFile("docs/Mail/report.doc"), c.shape == Ours ? "another file" : "a report");
        if (c.shape == Ours) {
            EXPECT_EQ(readFile("other/Mail/report.doc"), theirs);
        }
        EXPECT_EQ(db()->OpenRecordset("select count(*) from Object where ObjectName = 'stray.doc'")
                      ->Field(0)
                      .toInt(),
                  0);
        for (const QString& f : files("docs"))
            EXPECT_NE(readFile("docs/" + f), "the user's private file") << f.toStdString();
        EXPECT_EQ(files("docs").filter(".tmp"), QStringList{});
        // What the swap left goes with the next case's fresh side.
        QFile::remove(at("other/Mail"));
    }
}
