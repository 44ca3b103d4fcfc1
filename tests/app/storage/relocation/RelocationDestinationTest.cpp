// Relocation at its destination: what lies there or at the first free numbered name, a medium
// swapped, pulled or its folder moved while documents are placed, a placing stopped while its
// share did not answer, and a source replaced before it is placed or gone before it is removed.
#include <sys/stat.h>
#include <unistd.h>

#include <QTimer>
#include <functional>

#include "app/storage/layers/ZlibInt.h"
#include "app/storage/runs/RunMedia.h"
#include "support/BlockedRead.h"
#include "support/SmallDisk.h"
#include "tests/app/storage/relocation/RelocationFixture.h"

using namespace klv;
using relocationtest::Relocate;

namespace {

struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};

FileId idOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return {st.st_dev, st.st_ino};
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Does act on the window's thread, at one of its turns, once held is true.
class WhenHeld {
public:
    WhenHeld(std::function<bool()> held, std::function<void()> act)
        : held_(std::move(held)), act_(std::move(act)) {
        QObject::connect(&turns_, &QTimer::timeout, [this] {
            if (done_ || !held_()) return;
            done_ = true;
            turns_.stop();
            act_();
        });
        turns_.start(2);
    }
    bool done() const { return done_; }

private:
    std::function<bool()> held_;
    std::function<void()> act_;
    QTimer turns_;
    bool done_ = false;
};

}  // namespace

// The destination folder is held open for the run: the medium swapped for another at its mount
// point, pulled (the bare mount point left on the disk below) or the folder moved away and another
// made at its path, while a document is being placed, receives nothing; what the run placed
// before it noticed is taken away from where it went, and the run stops once, saying why.
TEST_F(Relocate, AMediumSwappedPulledOrMovedWhileDocumentsArePlacedReceivesNothing) {
    const QString usb = at("usb");
    const QString was = at("usb-was");
    // Compressed: it arrives plain, copied through the folder held open.
    writeFile("src/Tax/c.doc", "tax c");
    ASSERT_TRUE(ZlibInt().Compress(at("src/Tax/c.doc"), at("src/Tax/c.doc.klc")));
    ASSERT_TRUE(QFile::remove(at("src/Tax/c.doc")));
    addFile(7, "Tax c", "src/Tax/c.doc");
    struct Case {
        const char* what;
        std::function<void()> change;
        QStringList thereAfter;  // what the test itself put at the mount point
    };
    const QList<Case> cases = {
        {"another disk at its mount point, with the same label file",
         [&] {
             fake.add(usb, DriveType::Removable, "STICK").uuid = "2222-BBBB";
             label("usb", "STICK:Box 1");
         },
         {"klv.lbl"}},
        {"pulled: the bare mount point on the disk below", [&] { fake.remove(usb); }, {}},
        {"the folder moved away and another made at its path", [] {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(usb).removeRecursively();
        QDir(was).removeRecursively();
        mount("usb", DriveType::Removable, "STICK");
        label("usb", "STICK:Box 1");
        prompt.clear();
        prompt.answer(MsgResult::OK);
        // The second document's open is held until the medium changed.
        klvtest::BlockedRead blocked(at("src/Tax/b.doc"), true);
        WhenHeld change(
            [&] { return blocked.holding() == 1; },
            [&] {
                ASSERT_EQ(::rename(QFile::encodeName(usb).constData(), QFile::encodeName(was).constData()),
                          0);
                ASSERT_TRUE(QDir().mkpath(usb));
                c.change();
                blocked.release();
            });
        RelocationRun run(CollectRelocationRows({7, 4, 3}), usb, true, RunMedia(NoteMedium(usb)), kOneBatch);
        const QList<RowReport> reports = runAll(run);
        ASSERT_TRUE(change.done());
        EXPECT_FALSE(run.stopped().isEmpty());
        ASSERT_EQ(prompt.messageTexts().size(), 1) << prompt.messageTexts().join("|").toStdString();
        EXPECT_TRUE(prompt.messageTexts()[0].endsWith("The run stopped: 3 items were not done."))
            << prompt.messageTexts()[0].toStdString();
        EXPECT_EQ(entries(usb), c.thereAfter) << "nothing reached what is at the mount point now";
        EXPECT_EQ(entries(was), QStringList{"klv.lbl"}) << "what the run placed there was taken away";
        ASSERT_EQ(reports.size(), 3);
        for (const RowReport& r : reports) EXPECT_EQ(r.outcome, RowOutcome::Failed);
        EXPECT_EQ(where(7), stored("src/Tax/c.doc"));
        EXPECT_EQ(where(4), stored("src/Tax/b.doc"));
        EXPECT_EQ(where(3), stored("src/Mail/a.doc"));
        EXPECT_TRUE(QFile::exists(at("src/Tax/c.doc.klc")));
        EXPECT_EQ(readFile("src/Tax/b.doc"), "tax b");
        EXPECT_EQ(readFile("src/Mail/a.doc"), "mail a");
    }
}

// Stopped while the share under a document did not answer, the row fails; once the share answers,
// the second name its placing would have made is not made, nor left, at the destination.
TEST_F(Relocate, APlacingStoppedWhileItsShareDidNotAnswerLeavesNothingOnceItAnswers) {
    klvtest::BlockedRead blocked(at("src/Tax/b.doc"), true);
    prompt.answer(MsgResult::OK);
    RelocationRun run(CollectRelocationRows({4, 3}), at("usb"), true, {}, kRowAtATime);
    bool stop = false;
    run.stopWanted = [&] { return stop; };
    QList<RowReport> reports;
    run.itemEnded = [&](int, const RowReport& report) { reports << report; };
    WhenHeld press([&] { return blocked.holding() == 1; }, [&] { stop = true; });
    EXPECT_EQ(run.runFrom(0), 1);
    ASSERT_TRUE(press.done());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].outcome, RowOutcome::Failed);
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts()[0].contains(at("src/Tax/b.doc") + ": reading it was stopped."))
        << prompt.messageTexts()[0].toStdString();
    // The share answers.
    blocked.release();
    ASSERT_TRUE(klvtest::ReadsReturned());
    EXPECT_EQ(entries(at("usb")), QStringList{"klv.lbl"});
    EXPECT_EQ(readFile("src/Tax/b.doc"), "tax b");
    EXPECT_EQ(where(4), stored("src/Tax/b.doc"));
    EXPECT_EQ(where(3), stored("src/Mail/a.doc")) << "not come to";
}

// What lies at the destination, or at the first free numbered name beside another document's: the
// document already there under a second name, or a complete copy a killed run left (on this file
// system or another), is taken up as it is; a file of other bytes is the destination that exists,
// replaced only when allowed; an unrelated file at "name (2)" is never the document's place.
TEST_F(Relocate, WhatLiesAtTheDestinationOrAtTheFirstFreeNameDecidesWhereTheDocumentGoes) {
    klvtest::SmallDisk disk(1 << 20);
    if (disk.isTmpfs()) fake.add(disk.path(), DriveType::Removable, "OTHER");
    const QString source = at("src/Tax/b.doc");
    struct Case {
        const char* what;
        bool otherDevice;
        std::function<void(const QString& folder)> put;
        bool replace;
        RowOutcome outcome;
        const char* destination;  // the row's, in the destination folder
        // What the folder holds afterwards, by name, besides klv.lbl.
        QMap<QString, QByteArray> after;
        const char* takenUp;  // the file there that stays the very file it was (no copy made)
    };
    const auto put = [](QList<std::pair<QString, QByteArray>> files) {
        return [files](const QString& folder) {
            for (const auto& [name, bytes] : files) {
                QFile f(folder + "/" + name);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(bytes);
            }
        };
    };
    const auto registerOther = [&](const QString& folder) {
        // Another document is stored at the destination.
        QFile f(folder + "/b.doc");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("another document");
        f.close();
        QString p = folder + "/b.doc";
        addRow("Object", {{"ObjectID", 8},
                          {"masterID", 8},
                          {"ObjectName", "Other b"},
                          {"ObjectType", "Electronic Files"},
                          {"ObjectContainer", "Cab\\"},
                          {"FilePath", MakeStoredPath(dbPath, p, false)}});
    };
    const QList<Case> cases = {
        {"a second name of the document",
         false,
         [&](const QString& folder) {
             ASSERT_EQ(::link(QFile::encodeName(source).constData(),
                              QFile::encodeName(folder + "/b.doc").constData()),
                       0);
         },
         true,
         RowOutcome::Moved,
         "b.doc",
         {{"b.doc", "tax b"}},
         "b.doc"},
        {"a complete copy a killed run left",
         false,
         put({{"b.doc", "tax b"}}),
         true,
         RowOutcome::Moved,
         "b.doc",
         {{"b.doc", "tax b"}},
         "b.doc"},
        {"a complete copy a killed run left on another file system",
         true,
         put({{"b.doc", "tax b"}}),
         true,
         RowOutcome::Moved,
         "b.doc",
         {{"b.doc", "tax b"}},
         "b.doc"},
        {"a file of other bytes, overwriting off",
         false,
         put({{"b.doc", "stray"}}),
         false,
         RowOutcome::DestinationExists,
         "b.doc",
         {{"b.doc", "stray"}},
         "b.doc"},
        {"a file of other bytes, overwriting on",
         false,
         put({{"b.doc", "stray"}}),
         true,
         RowOutcome::Moved,
         "b.doc",
         {{"b.doc", "tax b"}},
         nullptr},
        {"another document there, an unrelated file at the first free name",
         false,
         [&](const QString& folder) {
             registerOther(folder);
             put({{"b (2).doc", "unrelated"}})(folder);
         },
         true,
         RowOutcome::Moved,
         "b (3).doc",
         {{"b.doc", "another document"}, {"b (2).doc", "unrelated"}, {"b (3).doc", "tax b"}},
         "b (2).doc"},
        {"another document there, the document's copy at the first free name",
         false,
         [&](const QString& folder) {
             registerOther(folder);
             put({{"b (2).doc", "tax b"}})(folder);
         },
         true,
         RowOutcome::Moved,
         "b (2).doc",
         {{"b.doc", "another document"}, {"b (2).doc", "tax b"}},
         "b (2).doc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherDevice && !disk.isTmpfs()) continue;
        const QString folder = c.otherDevice ? disk.path() : at("usb");
        for (const QString& name : entries(folder))
            if (name != "klv.lbl") QFile::remove(folder + "/" + name);
        db()->Execute("delete from Object where ObjectID = 8");
        writeFile("src/Tax/b.doc", "tax b");
        setWhere(4, "src/Tax/b.doc");
        c.put(folder);
        const FileId before = c.takenUp ? idOf(folder + "/" + c.takenUp) : FileId{};
        prompt.clear();
        RelocationRun run(CollectRelocationRows({4}), folder, true, {}, kRowAtATime);
        run.replaceExisting = c.replace;
        const RowReport report = runAll(run).value(0);
        EXPECT_EQ(report.outcome, c.outcome);
        EXPECT_EQ(report.destination, folder + "/" + c.destination);
        EXPECT_TRUE(prompt.messageTexts().isEmpty()) << prompt.messageTexts().join("|").toStdString();
        QMap<QString, QByteArray> after;
        for (const QString& name : entries(folder)) {
            if (name == "klv.lbl") continue;
            QFile f(folder + "/" + name);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            after.insert(name, f.readAll());
        }
        EXPECT_EQ(after, c.after);
        if (c.takenUp) {
            EXPECT_TRUE(idOf(folder + "/" + c.takenUp) == before) << "the file there stays as it was";
        }
        const bool moved = c.outcome == RowOutcome::Moved;
        QString placed = folder + "/" + c.destination;
        EXPECT_EQ(where(4), moved ? MakeStoredPath(dbPath, placed, false) : stored("src/Tax/b.doc"));
        EXPECT_EQ(QFile::exists(source), !moved);
    }
}

// A source replaced after it was looked at (saved anew by another program, as many save: a new
// file renamed over it), before its placing began or right at its open: nothing is placed, the row
// says why, and the file that replaced it stays where it is. An old file already gone when it is
// to be removed is no failure to remove it.
TEST_F(Relocate, ASourceReplacedBeforeItIsPlacedIsLeftAndOneGoneBeforeItsRemovalIsNoFailure) {
    const QString source = at("src/Tax/b.doc");
    const auto saveAnew = [&] {
        writeFile("src/Tax/b.new", "saved anew");
        ASSERT_EQ(::rename(QFile::encodeName(at("src/Tax/b.new")).constData(),
                           QFile::encodeName(source).constData()),
                  0);
    };
    for (const bool atOpen : {false, true}) {
        SCOPED_TRACE(atOpen ? "replaced as it is opened" : "replaced before its placing began");
        writeFile("src/Tax/b.doc", "tax b");
        prompt.clear();
        prompt.answer(MsgResult::OK);
        std::optional<ScopedDocumentFileCalls> calls;
        bool replaced = false;
        if (atOpen)
            calls.emplace(DocumentFileCalls{.open = [&](const QByteArray& path, int flags) {
                if (path == QFile::encodeName(source) && !std::exchange(replaced, true)) saveAnew();
                return ::open(path.constData(), flags);
            }});
        // The first row has no document: told at once, after the second was looked at.
        RelocationRun run(CollectRelocationRows({6, 4}), at("usb"), true, {}, kOneBatch);
        RowReport told;
        run.itemEnded = [&](int index, const RowReport& report) {
            if (index == 1) told = report;
            if (index == 0 && !atOpen) {
                saveAnew();
                replaced = true;
            }
        };
        EXPECT_EQ(run.runFrom(0), 2);
        ASSERT_TRUE(replaced);
        EXPECT_EQ(told.outcome, RowOutcome::Failed);
        EXPECT_TRUE(told.why.contains(source)) << "the row says why: " << told.why.toStdString();
        EXPECT_EQ(entries(at("usb")), QStringList{"klv.lbl"}) << "nothing placed";
        EXPECT_EQ(readFile("src/Tax/b.doc"), "saved anew");
        EXPECT_EQ(where(4), stored("src/Tax/b.doc"));
        ASSERT_EQ(prompt.messageTexts().size(), 1);
        EXPECT_TRUE(prompt.messageTexts()[0].contains(source)) << prompt.messageTexts()[0].toStdString();
    }

    writeFile("src/Tax/b.doc", "tax b");
    prompt.clear();
    RelocationRun run(CollectRelocationRows({4}), at("usb"), true, {}, kRowAtATime);
    run.onStep = [&](RelocationStep s) {
        if (s == RelocationStep::RecordsRewritten) {
            ASSERT_TRUE(QFile::remove(source));
        }
    };
    EXPECT_EQ(runAll(run).value(0).outcome, RowOutcome::Moved);
    EXPECT_EQ(prompt.messageTexts(), QStringList()) << "no old file could not be removed";
    EXPECT_EQ(where(4), stored("usb/b.doc"));
    EXPECT_EQ(readFile("usb/b.doc"), "tax b");
}
