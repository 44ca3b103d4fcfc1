// What a run puts on the medium, and when: each copy flushed privately before it takes its place,
// its folder after it, and both catalogues' commits after their documents.
#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "tests/platform/dao/FlushLog.h"

#include "tests/app/sync/run/SyncRunSupport.h"

using namespace klv;
using namespace synctest;

// Each catalogue's commit is on the medium when the run reports its items: the journal's removal
// is flushed with the catalogue's folder, on this side and on the other.
TEST_F(SyncRunTest, BothCataloguesCommitsReachTheMedium) {
    addRow("Object", noteRow(20, 20, "Mine", "Cab\\", {{"Modified", kNew}}));
    put(other(), noteRow(7, 7, "Theirs", "Cab\\", {{"Modified", kNew}}));
    db()->Execute("delete from Object where ObjectType = 'Electronic Files'");
    compare();
    const daotest::FlushLog flushes;
    const SyncRunSummary summary = run();
    ASSERT_EQ(summary.done, 2) << summary.text().toStdString();
    // Of what each catalogue flushed (its file, its journal, its folder), the folder came last:
    // after the journal went.
    const QStringList seen = flushes.paths();
    for (const QString& file : {dbPath, otherPath}) {
        const QString catalogue = QFileInfo(file).canonicalFilePath();
        const QString folder = QFileInfo(catalogue).path();
        QStringList own;
        for (const QString& p : seen)
            if (p == catalogue || p == catalogue + "-journal" || p == folder) own << p;
        ASSERT_FALSE(own.isEmpty()) << seen.join('\n').toStdString();
        EXPECT_EQ(own.last(), folder) << own.join('\n').toStdString();
    }
}

// A document is on the medium, its new name with its folder, before the commit that names or
// dates it: the folder of each placed document is flushed before the other catalogue's commit.
TEST_F(SyncRunTest, PlacedDocumentsFoldersReachTheMediumBeforeTheCommit) {
    bothDocumentsNewerHere();
    setField(db(), 3, "Modified", kNew);
    compare();
    const daotest::FlushLog flushes;
    const SyncRunSummary summary = run();
    ASSERT_EQ(summary.failed, 0) << summary.text().toStdString();
    const QStringList seen = flushes.paths();
    const QString catalogue = QFileInfo(otherPath).canonicalFilePath();
    const qsizetype commit = seen.lastIndexOf(catalogue);
    ASSERT_GE(commit, 0) << seen.join('\n').toStdString();
    for (const char* folder : {"other/Mail", "other/Work"}) {
        const qsizetype flushed = seen.indexOf(QFileInfo(at(folder)).canonicalFilePath());
        EXPECT_GE(flushed, 0) << folder << "\n" << seen.join('\n').toStdString();
        EXPECT_LT(flushed, commit) << folder << "\n" << seen.join('\n').toStdString();
    }
}

// Each document a run places (a newer copy over the old one, a new item's, or one a stopped run
// left that is taken up as it is) reaches the medium, and then its name with its folder, before
// the commit that names it; a flush that fails, of the document or of its folder, fails its item
// and no row names it.
TEST_F(SyncRunTest, EveryPlacedDocumentReachesTheMediumWithItsFolderBeforeItsRowOrItsItemFails) {
    enum Shape { NewerCopy, NewItem, TakenUp };
    enum Failing { Nothing, TheDocument, ItsFolder };
    struct Case {
        Shape shape;
        Failing failing;
    };
    QList<Case> cases;
    for (const Shape shape : {NewerCopy, NewItem, TakenUp})
        for (const Failing failing : {Nothing, TheDocument, ItsFolder}) cases.append({shape, failing});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.shape)) + " failing " + std::to_string(int(c.failing)));
        freshOther();
        setField(db(), 3, "Published", "No");
        // The report is held there in an older edition, its record too, or it is new there.
        setField(db(), 3, "Modified", kNew);
        setTime("docs/Mail/report.doc", kNew);
        if (c.shape == NewerCopy) {
            putOtherFile(4, "Cab\\", "report.doc", "other/Mail/report.doc", "their report", kOld);
            setTime("other/Mail/report.doc", kOld);
        }
        // As a stopped run leaves it: the copy in place, no row naming it.
        if (c.shape == TakenUp) writeFile("other/Mail/report.doc", contents[3]);
        compare();
        checkOnly({"report.doc"});
        const QString placed = at("other/Mail/report.doc");
        const QString catalogue = QFileInfo(otherPath).canonicalFilePath();
        daotest::FlushLog log;
        // A medium that fails its writes: the copy's own flush, or its folder's.
        std::optional<klv::ScopedDocumentFileCalls> calls;
        if (c.failing == TheDocument) {
            if (c.shape == TakenUp)
                log.failFlushesOf(placed, EIO);
            else
                calls.emplace(
                    klv::DocumentFileCalls{{}, {}, [](int, const QString&, const QString&) { return EIO; }});
        }
        if (c.failing == ItsFolder) log.failFlushesOf(at("other/Mail"), EIO);
        const SyncRunSummary summary = run();
        const QStringList seen = log.paths();
        calls.reset();
        const QString reportRow = otherRow("report.doc", {"ObjectID"});
        if (c.failing == Nothing) {
            EXPECT_EQ(summary.failed, 0) << summary.text().toStdString();
            EXPECT_EQ(summary.done, 1) << summary.text().toStdString();
            EXPECT_EQ(readFile("other/Mail/report.doc"), contents[3]);
            EXPECT_TRUE(
                archivetest::FlushedBeforeCommit(seen, QFileInfo(placed).canonicalFilePath(), catalogue,
                                                 c.shape == TakenUp ? QString() : log.renamedFrom(placed)));
            continue;
        }
        EXPECT_EQ(summary.done, 0) << summary.text().toStdString();
        EXPECT_EQ(summary.failed, 1) << summary.text().toStdString();
        EXPECT_TRUE(summary.messages.join("\n").contains("Input/output error"))
            << summary.text().toStdString();
        // No row there names a document that may not survive; an item new there is not marked
        // published here.
        if (c.shape == NewerCopy)
            EXPECT_EQ(reportRow, "4");
        else
            EXPECT_EQ(reportRow, "<no row>");
        EXPECT_NE(objectField(3, "Published"), "Yes");
        // A copy whose own flush failed never took the place.
        if (c.failing == TheDocument && c.shape != TakenUp) {
            EXPECT_EQ(readFile("other/Mail/report.doc"),
                      c.shape == NewerCopy ? QByteArray("their report") : QByteArray("<none>"));
        }
        EXPECT_EQ(files("other").filter(".tmp"), QStringList{});
    }
}

// A copy is the user's alone while it is written and flushed, and it is flushed before it takes
// its place; in place it has the mode of the file it replaced, or of its origin.
TEST_F(SyncRunTest, CopiesAreFlushedPrivateBeforeTheyTakeTheirPlaceWithTheRightMode) {
    putOtherFile(4, "Cab\\", "report.doc", "other/Mail/report.doc", "their report", kOld);
    setTime("other/Mail/report.doc", kOld);
    ASSERT_EQ(::chmod(QFile::encodeName(at("other/Mail/report.doc")).constData(), 0604), 0);
    setTime("docs/Mail/report.doc", kNew);
    ASSERT_EQ(::chmod(QFile::encodeName(at("docs/Work/Plan.doc")).constData(), 0640), 0);
    compare();
    struct Flush {
        QString placed;
        mode_t mode;
        QByteArray there;  // what the place held at the time
        qint64 size;
    };
    QList<Flush> flushes;
    klv::ScopedDocumentFileCalls calls(
        {{}, {}, [&](int fd, const QString&, const QString& placed) {
             struct stat st {};
             ::fstat(fd, &st);
             QFile f(placed);
             flushes << Flush{placed, mode_t(st.st_mode & 07777),
                              f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>"),
                              qint64(st.st_size)};
             return ::fdatasync(fd) == 0 ? 0 : errno;
         }});
    const SyncRunSummary summary = run();
    ASSERT_EQ(summary.failed, 0) << summary.text().toStdString();
    ASSERT_EQ(flushes.size(), 2);
    std::sort(flushes.begin(), flushes.end(),
              [](const Flush& a, const Flush& b) { return a.placed < b.placed; });
    EXPECT_EQ(flushes[0].placed, at("other/Mail/report.doc"));
    EXPECT_EQ(flushes[0].there, "their report") << "flushed before the rename";
    EXPECT_EQ(flushes[0].size, contents[3].size());
    EXPECT_EQ(flushes[1].placed, at("other/Work/Plan.doc"));
    EXPECT_EQ(flushes[1].there, "<none>");
    for (const Flush& f : flushes) EXPECT_EQ(f.mode, 0600) << f.placed.toStdString();
    const auto mode = [&](const QString& relative) {
        struct stat st {};
        ::stat(QFile::encodeName(at(relative)).constData(), &st);
        return st.st_mode & 07777;
    };
    EXPECT_EQ(mode("other/Mail/report.doc"), 0604u) << "the replaced file's";
    EXPECT_EQ(mode("other/Work/Plan.doc"), 0640u) << "the origin's";
    EXPECT_EQ(readFile("other/Mail/report.doc"), contents[3]);
}
