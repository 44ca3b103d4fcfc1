// Where a run reads documents from and writes them to: the place its row names on either side,
// the other catalogue's own folder, what is no document, another item's document, and a place
// that names nothing here.
#include <sys/mount.h>
#include <unistd.h>

#include <QTemporaryDir>

#include "tests/app/sync/run/SyncRunSupport.h"

using namespace klv;
using namespace synctest;

TEST_F(SyncRunTest, DestinationsThatAreNotTheDocumentsPlaceAreRefusedAndLeftAlone) {
    // Each case: what the other catalogue's report row names, and the file that must stay as it is.
    writeFile("home/notes.txt", "the user's own notes");
    writeFile("other/Mail/report.doc", "their report");
    QDir().mkpath(at("other/Out"));
    QFile::link(at("home"), at("other/Out/home"));
    struct Case {
        const char* what;
        QString file;     // what the row names
        QString guarded;  // the file that must not change
    };
    setTime("home/notes.txt", kOld);
    const Case cases[] = {
        {"outside the root", at("home/notes.txt"), at("home/notes.txt")},
        {"through a link out of the root", at("other/Out/home/notes.txt"), at("home/notes.txt")},
        {"the other catalogue itself", otherPath, otherPath},
        {"the open catalogue", dbPath, dbPath},
    };
    setField(db(), 3, "Modified", kNew);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        other()->Execute("delete from Object where ObjectID = 4");
        putOtherReport(c.file);
        setTime("docs/Mail/report.doc", kFuture);
        compare();
        const QByteArray before = readFile(c.guarded.mid(t.size() + 1));
        const SyncRunSummary summary = run();
        EXPECT_EQ(summary.failed, 1) << summary.text().toStdString();
        const QByteArray after = readFile(c.guarded.mid(t.size() + 1));
        EXPECT_NE(after, contents[3]);
        // A catalogue's own rows may change in the run; the user's file may not.
        if (c.guarded != otherPath && c.guarded != dbPath) {
            EXPECT_EQ(after, before);
        }
        EXPECT_EQ(integrity(), "ok");
        EXPECT_EQ(integrity(otherPath), "ok");
    }
    // A row that names a file of the root which is not the document's place: refused as well.
    SyncRun sync(sides(), QList<DiffRow>{[&] {
                     DiffRow r;
                     r.kind = DiffKind::File;
                     r.direction = SyncDirection::ToTarget;
                     r.source = {true, true, at("docs/Mail/report.doc"), kNew, 3, 3, 0};
                     r.target = {true, true, at("other/Mail/report.doc"), kOld, 4, 4, 0};
                     return r;
                 }()});
    closeOther();
    ASSERT_EQ(sync.open(), "");
    sync.runFrom(0);
    sync.close();
    EXPECT_EQ(sync.summary().failed, 1);
    EXPECT_TRUE(sync.summary().messages.value(0).contains("is not the place of a document"))
        << sync.summary().text().toStdString();
    EXPECT_EQ(readFile("other/Mail/report.doc"), "their report");
}

// A row of the other catalogue may name any file the user can read. An item new here whose
// document lies outside that catalogue's own folder (a link leading out counted) starts
// unchecked and says why; checked by the user, it is copied all the same.
TEST_F(SyncRunTest, ANewItemWhoseDocumentLiesOutsideTheOtherCataloguesFolderStartsUnchecked) {
    db()->Execute("delete from Object where ObjectType = 'Electronic Files'");
    writeFile("home/Out.doc", "the user's own file");
    QDir().mkpath(at("other/Out"));
    QFile::link(at("home"), at("other/Out/home"));
    writeFile("home/Linked.doc", "reached through a link");
    putOtherFile(2, "Cab\\", "In.doc", "other/Work/In.doc", "filed there");
    putOtherFile(5, "Cab\\", "Out.doc", "home/Out.doc", "the user's own file");
    putOtherFile(7, "Cab\\", "Linked.doc", "other/Out/home/Linked.doc", "reached through a link");
    compare();
    QMap<QString, QList<bool>> checks;  // name -> record and file row checked
    for (int i = 0; i < model.rowCount(); ++i) {
        const DiffRow& r = model.rowAt(i);
        if (r.kind != DiffKind::Record && r.kind != DiffKind::File) continue;
        const QString name = QFileInfo(r.target.text).fileName().section('\\', -1);
        checks[name] << model.isChecked(i);
        const QString tip =
            model.data(model.index(i, DifferenceModel::TargetName), Qt::ToolTipRole).toString();
        // The reason is seen in the row itself, not only in its tip.
        const QString shown =
            model.data(model.index(i, DifferenceModel::SourceName), Qt::DisplayRole).toString();
        if (name == "In.doc") {
            EXPECT_EQ(tip, "") << int(r.kind);
            EXPECT_EQ(shown, "");
        } else {
            EXPECT_TRUE(tip.startsWith("Not checked: its document ")) << tip.toStdString();
            EXPECT_TRUE(tip.endsWith(" lies outside the folder of " + otherPath + ".")) << tip.toStdString();
            EXPECT_EQ(shown, "(outside the folder of other.klv)");
        }
    }
    EXPECT_EQ(checks.value("In.doc"), (QList<bool>{true, true}));
    EXPECT_EQ(checks.value("Out.doc"), (QList<bool>{false, false}));
    EXPECT_EQ(checks.value("Linked.doc"), (QList<bool>{false, false}));
    for (int i = 0; i < model.rowCount(); ++i)
        if (model.rowAt(i).kind == DiffKind::Record && model.rowAt(i).target.text.endsWith("Out.doc"))
            model.setData(model.index(i, DifferenceModel::KindColumn), Qt::Checked, Qt::CheckStateRole);
    const SyncRunSummary summary = run();
    EXPECT_EQ(summary.done, 2) << summary.text().toStdString();
    EXPECT_EQ(readFile("docs/Work/In.doc"), "filed there");
    const auto placeHere = [&](const QString& name) {
        const dao::RecordsetPtr rs =
            db()->OpenRecordset("select FilePath from Object where ObjectName = '" + name + "'");
        return rs->IsEOF() ? QString("<no row>") : ResolvePath(dbPath, rs->Field(0).toString());
    };
    QFile out(placeHere("Out.doc"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << out.fileName().toStdString();
    EXPECT_EQ(out.readAll(), "the user's own file");
    EXPECT_EQ(placeHere("Linked.doc"), "<no row>");
}

// Every copy from the other catalogue is judged on the file itself, links followed to the end:
// a file outside that catalogue's folder, one reached through a link (even back into it), one
// with a hidden name on its way, and anything a catalogue kept in the home folder itself names,
// is not proposed, for an item new here as for a newer copy of a document of this side, also
// when the user turns a row to copy that way. Each such row says why; by default the user's
// document stays as it is, and an item new here is not made.
TEST_F(SyncRunTest, ADocumentTheOtherCatalogueNamesIsProposedOnlyWhenItIsAFileOfItsOwnFolder) {
    writeFile("home/secret.txt", "the user's private file");
    writeFile("other/Mail/theirs.doc", "their report");
    writeFile("other/.ssh/id_rsa", "a private key");
    writeFile("other/.netrc", "a password");
    QDir().mkpath(at("other/Out"));
    ASSERT_TRUE(QFile::link(at("home"), at("other/Out/home")));
    ASSERT_TRUE(QFile::link(at("home/secret.txt"), at("other/Mail/secret.doc")));
    ASSERT_TRUE(QFile::link(at("other/Mail"), at("other/Alias")));
    ASSERT_TRUE(QFile::link(at("other/Mail/theirs.doc"), at("other/Mail/alias.doc")));
    writeFile("home/named.txt", "another private file");
    ASSERT_EQ(::link(QFile::encodeName(at("home/named.txt")).constData(),
                     QFile::encodeName(at("other/Mail/named.doc")).constData()),
              0);
    const QByteArray homeBefore = qgetenv("HOME");
    struct Case {
        const char* what;
        QString stored;     // the FilePath of the other catalogue's row
        QString file;       // the file it names, as the test reaches it
        const char* why;    // what the row's reason says; empty: proposed
        bool home = false;  // the other catalogue lies in the home folder itself
    };
    const auto absolute = [&](const QString& relative) {
        QString p = at(relative);
        return MakeStoredPath(otherPath, p, false);
    };
    const Case cases[] = {
        {"a file of its folder", absolute("other/Mail/theirs.doc"), "other/Mail/theirs.doc", ""},
        {"the same, stored relative", "Mail/theirs.doc", "other/Mail/theirs.doc", ""},
        {"a file outside its folder", absolute("home/secret.txt"), "home/secret.txt",
         " lies outside the folder of "},
        {"a link in its folder leading out", absolute("other/Mail/secret.doc"), "home/secret.txt",
         " lies outside the folder of "},
        {"a linked folder leading out", "Out/home/secret.txt", "home/secret.txt",
         " lies outside the folder of "},
        {"a linked folder leading back in", absolute("other/Alias/theirs.doc"), "other/Mail/theirs.doc",
         " is reached through a link, to "},
        {"a link leading back in", absolute("other/Mail/alias.doc"), "other/Mail/theirs.doc",
         " is reached through a link, to "},
        {"a hidden folder", ".ssh/id_rsa", "other/.ssh/id_rsa", " is hidden in the folder of "},
        {"a hidden file", ".netrc", "other/.netrc", " is hidden in the folder of "},
        {"another name of a file outside its folder", absolute("other/Mail/named.doc"),
         "other/Mail/named.doc", " has more than one name (a hard link), so it may be any file of yours."},
        {"a file of a catalogue kept in the home folder", "Mail/theirs.doc", "other/Mail/theirs.doc",
         " lies in your home folder itself, so its document ", true},
    };
    enum Shape { HeldNewerThere, HeldTurned, NewHere };
    for (const Case& c : cases) {
        for (const Shape shape : {HeldNewerThere, HeldTurned, NewHere}) {
            SCOPED_TRACE(std::string(c.what) + " / " + std::to_string(int(shape)));
            qputenv("HOME", c.home ? at("other").toUtf8() : homeBefore);
            other()->Execute("delete from Object where ObjectID > 1");
            db()->Execute("delete from Object where ObjectName = 'stray.doc'");
            // What an earlier case placed here goes: only the plan and the report stay.
            for (const QString& f : files("docs"))
                if (f != "Work/Plan.doc" && f != "Mail/report.doc") QFile::remove(at("docs/" + f));
            writeFile("docs/Mail/report.doc", "a report");
            setField(db(), 3, "Modified", kOld);
            const QByteArray theirs = readFile(c.file);
            // Theirs newer, or ours newer for the user to turn.
            setTime(c.file, shape == HeldTurned ? kOld : kFuture);
            setTime("docs/Mail/report.doc", shape == HeldTurned ? kFuture : kOld);
            putOtherDocument(shape == NewHere ? "stray.doc" : "report.doc", c.stored, kOld);
            // The rows that would copy the other side's document here: the report's file row, or
            // the new item's record and file rows.
            const auto copyingHere = [&] {
                QList<int> out;
                bool strayEntry = false;
                for (int i = 0; i < model.rowCount(); ++i) {
                    const DiffRow& r = model.rowAt(i);
                    if (r.kind == DiffKind::Record) strayEntry = r.target.text.endsWith("\\stray.doc");
                    if (shape == NewHere
                            ? strayEntry && r.kind != DiffKind::Separator
                            : r.kind == DiffKind::File && r.source.text == at("docs/Mail/report.doc"))
                        out << i;
                }
                return out;
            };
            // Only those rows run.
            const auto runOnly = [&](const QList<int>& rows, bool checkThem) {
                for (int i = 0; i < model.rowCount(); ++i) {
                    if (model.rowAt(i).kind == DiffKind::Separator) continue;
                    const bool on = rows.contains(i) && (checkThem || model.isChecked(i));
                    model.setData(model.index(i, 0), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
                }
                return run();
            };
            compare();
            const QList<int> copying = copyingHere();
            ASSERT_EQ(copying.size(), shape == NewHere ? 2 : 1);
            if (shape == HeldTurned) {
                ASSERT_EQ(model.rowAt(copying[0]).direction, SyncDirection::ToTarget);
                ASSERT_TRUE(model.isChecked(copying[0]));
                ASSERT_TRUE(model.flipDirection(copying[0]));
            }
            for (int i : copying) {
                const DiffRow& r = model.rowAt(i);
                ASSERT_EQ(r.direction, SyncDirection::ToSource) << int(r.kind);
                const QString tip =
                    model.data(model.index(i, DifferenceModel::SourceName), Qt::ToolTipRole).toString();
                EXPECT_EQ(model.isChecked(i), !*c.why) << int(r.kind) << " " << tip.toStdString();
                if (*c.why) {
                    EXPECT_TRUE(tip.startsWith("Not checked: ")) << tip.toStdString();
                    EXPECT_TRUE(tip.contains(c.why)) << tip.toStdString();
                } else {
                    EXPECT_EQ(tip, "") << int(r.kind);
                }
            }
            const auto strayHere = [&] {
                return db()->OpenRecordset("select count(*) from Object where ObjectName = 'stray.doc'")
                           ->Field(0)
                           .toInt() > 0;
            };
            const bool proposed = !*c.why;
            const SyncRunSummary summary = runOnly(copying, false);
            EXPECT_EQ(summary.failed, 0) << summary.text().toStdString();
            if (shape == NewHere)
                EXPECT_EQ(strayHere(), proposed);
            else
                EXPECT_EQ(readFile("docs/Mail/report.doc"), proposed ? theirs : QByteArray("a report"));
            // The user may still ask for it.
            if (proposed || shape == HeldTurned) continue;
            compare();
            const SyncRunSummary asked = runOnly(copyingHere(), true);
            EXPECT_EQ(asked.failed, 0) << asked.text().toStdString();
            if (shape == NewHere)
                EXPECT_TRUE(strayHere());
            else
                EXPECT_EQ(readFile("docs/Mail/report.doc"), theirs);
        }
    }
    qputenv("HOME", homeBefore);
}

// What cannot be a document is never copied as one, whatever a row names: a file of the kernel's
// or the devices', either catalogue or a file the engine keeps beside one. Nothing is made for it:
// no row, no folder, no temporary; a document it would have replaced stays.
TEST_F(SyncRunTest, OriginsThatAreNoDocumentsAreRefused) {
    // This side's report older than the open catalogue, which a row there names as its newer edition.
    setTime("docs/Mail/report.doc", kOld);
    struct Case {
        const char* what;
        QString origin;
        bool newHere;  // else it names the origin of a newer edition of this side's report
    };
    const Case cases[] = {
        {"a file of the kernel's", "/proc/self/environ", true},
        {"a device", "/dev/zero", true},
        {"the other catalogue", otherPath, true},
        {"the open catalogue", dbPath, true},
        {"a file the engine keeps beside the other catalogue", otherPath + "-shm", true},
        {"the open catalogue, as a newer edition", dbPath, false},
        // Links in the other catalogue's folder, followed to the end.
        {"a link to a device", at("other/zero.doc"), true},
        {"a link to a file of the kernel's", at("other/environ.doc"), true},
        {"a link to a device, as a newer edition", at("other/zero.doc"), false},
    };
    ASSERT_TRUE(QFile::link("/dev/zero", at("other/zero.doc")));
    ASSERT_TRUE(QFile::link("/proc/self/environ", at("other/environ.doc")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        other()->Execute("delete from Object where ObjectID > 1");
        if (c.origin.endsWith("-shm")) writeFile("other/" + QFileInfo(c.origin).fileName(), "shared memory");
        QString origin = c.origin;
        putOtherDocument(c.newHere ? "stray.doc" : "report.doc", MakeStoredPath(otherPath, origin, false),
                         kFuture);
        compare();
        // Checked, whatever the list proposed.
        for (int i = 0; i < model.rowCount(); ++i)
            if (model.isExecutable(i))
                model.setData(model.index(i, DifferenceModel::KindColumn), Qt::Checked, Qt::CheckStateRole);
        const QByteArray report = readFile("docs/Mail/report.doc");
        const SyncRunSummary summary = run();
        EXPECT_EQ(summary.failed, 1) << summary.text().toStdString();
        EXPECT_TRUE(summary.messages.join("\n").contains(c.origin + " is not a document: it "))
            << summary.text().toStdString();
        EXPECT_EQ(readFile("docs/Mail/report.doc"), report);
        EXPECT_EQ(db()->OpenRecordset("select count(*) from Object where ObjectName = 'stray.doc'")
                      ->Field(0)
                      .toInt(),
                  0);
        for (const char* folder : {"docs/proc", "docs/dev", "docs/other"})
            EXPECT_FALSE(QFileInfo::exists(at(folder))) << folder;
        EXPECT_EQ(files("docs").filter(".tmp"), QStringList{});
        EXPECT_EQ(integrity(), "ok");
    }
}

// The kernel's file systems hold no documents wherever they are mounted: a file of proc, sysfs
// or devpts mounted in the other catalogue's own folder is refused as an origin, told by the
// file system itself.
TEST_F(SyncRunTest, KernelFileSystemsHoldNoDocumentsWhereverTheyAreMounted) {
    struct Case {
        const char* type;
        const char* file;  // below the mount point
    };
    const Case cases[] = {{"proc", "self/environ"}, {"sysfs", "kernel/address_bits"}, {"devpts", "ptmx"}};
    int mounted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const QString where = at(QString("other/") + c.type);
        QDir().mkpath(where);
        if (::mount(c.type, QFile::encodeName(where).constData(), c.type, MS_NOSUID | MS_NOEXEC, nullptr) !=
            0)
            continue;
        ++mounted;
        QString origin = where + "/" + c.file;
        other()->Execute("delete from Object where ObjectID > 1");
        putOtherDocument("stray.doc", MakeStoredPath(otherPath, origin, false), kFuture);
        compare();
        checkOnly({"stray.doc"});
        const SyncRunSummary summary = run();
        ::umount2(QFile::encodeName(where).constData(), MNT_DETACH);
        EXPECT_EQ(summary.failed, 1) << summary.text().toStdString();
        EXPECT_TRUE(summary.messages.join("\n").contains(
            " is not a document: it lies among the system's own files, which hold no documents."))
            << summary.text().toStdString();
        EXPECT_EQ(db()->OpenRecordset("select count(*) from Object where ObjectName = 'stray.doc'")
                      ->Field(0)
                      .toInt(),
                  0);
        EXPECT_EQ(files("docs").filter(".tmp"), QStringList{});
    }
    if (mounted == 0) GTEST_SKIP() << "no file system of the kernel's can be mounted here";
}

// A newer document whose place the other catalogue records where this computer cannot reach
// copies nothing and fails with the reason, instead of passing for done; a relative place whose
// file is gone is still a place, and takes the newer document.
TEST_F(SyncRunTest, ADocumentWhosePlaceThereNamesNothingHereFailsWithTheReason) {
    setField(db(), 3, "Modified", kNew);
    setTime("docs/Mail/report.doc", kFuture);
    struct Case {
        const char* what;
        QString stored;
        bool copied;
    };
    const Case cases[] = {
        {"a relative path climbing out of its folder", "../../elsewhere/report.doc", false},
        {"another computer's path", "file://otherhost/home/u/report.doc", false},
        {"a relative path whose file is gone", "Mail/report.doc", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        other()->Execute("delete from Object where ObjectID = 4");
        // The file is gone; its folder stays.
        QFile::remove(at("other/Mail/report.doc"));
        QDir().mkpath(at("other/Mail"));
        putOtherDocument("report.doc", c.stored, kOld);
        compare();
        const SyncRunSummary summary = run();
        if (c.copied) {
            EXPECT_EQ(summary.failed, 0) << summary.text().toStdString();
            EXPECT_EQ(readFile("other/Mail/report.doc"), contents[3]);
        } else {
            EXPECT_EQ(summary.failed, 1) << summary.text().toStdString();
            EXPECT_TRUE(summary.messages.contains("report.doc - its document's place in " + otherPath + ", " +
                                                  c.stored +
                                                  ", names no place on this computer; the document was "
                                                  "not copied."))
                << summary.text().toStdString();
            EXPECT_FALSE(QFile::exists(at("other/Mail/report.doc")));
        }
    }
}

TEST_F(SyncRunTest, ARootThatCannotBeOpenedFailsWithoutFallingBackToItsParent) {
    compare();  // Plan.doc and report.doc are new there
    SyncSides s = sides();
    s.target.rootDirectory = at("other/gone");
    const SyncRunSummary summary = run(s);
    EXPECT_EQ(summary.failed, 2) << summary.text().toStdString();
    EXPECT_EQ(summary.messages.value(0),
              "Plan.doc - Cannot Synchronize: the folder " + at("other/gone") + " cannot be opened.");
    EXPECT_FALSE(QFile::exists(at("other/Work/Plan.doc")));
    EXPECT_EQ(otherField("select count(*) from Object"), "1");
    EXPECT_NE(objectField(1, "Published"), "Yes");
}

// Neither catalogue, nor a file the engine keeps beside one, is a document's place: not as the
// place a row of the other catalogue names, and not as the place a new item's document would get.
TEST_F(SyncRunTest, NoFileOfEitherCatalogueIsEverADestination) {
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        for (const bool named : {true, false}) {
            SCOPED_TRACE(std::string(suffix) + (named ? " named by a row there" : " as a new item's place"));
            QString place = otherPath + suffix;
            freshOther();
            db()->Execute("delete from Object where ObjectID >= 40");
            if (named) {
                // The report there names the catalogue's companion file; this side's is newer.
                putOtherReport(place);
                setTime("docs/Mail/report.doc", kFuture);
            } else {
                // A document of this side whose place there would be the companion file.
                const QString name = QFileInfo(place).fileName();
                writeFile("docs/" + name, "not a journal");
                addFile(40, name, "docs/" + name);
            }
            compare();
            const SyncRunSummary summary = run();
            EXPECT_FALSE(QFile::exists(place)) << "nothing was written there";
            EXPECT_EQ(integrity(otherPath), "ok");
            // The item that would have written there failed; the others went.
            const QString name = named ? "report.doc" : QFileInfo(place).fileName();
            EXPECT_EQ(summary.failed, 1) << summary.text().toStdString();
            EXPECT_TRUE(summary.messages.join("\n").contains(place)) << summary.text().toStdString();
            EXPECT_NE(readFile(QFileInfo(place).fileName().prepend("other/")), "not a journal");
            EXPECT_EQ(otherField("select count(*) from Object where ObjectName = 'Plan.doc'"), "1");
            if (!named) {
                EXPECT_EQ(otherRow(name, {"ObjectName"}), "<no row>");
            }
        }
    }
}

// A place holds one item's document. Items new on each side whose documents would take the place
// of another item's there take the first free name beside it instead, with no question, and the
// summary says so: afterwards each file is named by one item on each side.
TEST_F(SyncRunTest, ANewItemsDocumentNeverTakesThePlaceOfAnotherItemsDocument) {
    // There: letter.doc where this side's report.doc would go, and a file no row names at the
    // first numbered name. Each is new on the other side.
    putOtherFile(4, "Cab\\", "letter.doc", "other/Mail/report.doc", "their letter", kOld);
    writeFile("other/Mail/report (2).doc", "a file of theirs");
    compare();
    const SyncRunSummary summary = run();
    EXPECT_EQ(prompt.messageTexts(), QStringList{});
    EXPECT_EQ(summary.failed, 0) << summary.text().toStdString();
    EXPECT_EQ(summary.done, 3) << summary.text().toStdString();
    // There: the letter and the stray file as they were; the report beside them.
    EXPECT_EQ(readFile("other/Mail/report.doc"), "their letter");
    EXPECT_EQ(readFile("other/Mail/report (2).doc"), "a file of theirs");
    EXPECT_EQ(readFile("other/Mail/report (3).doc"), contents[3]);
    QString there = at("other/Mail/report (3).doc");
    EXPECT_EQ(otherRow("report.doc", {"FilePath"}), MakeStoredPath(otherPath, there, false));
    // Here: the report as it was, the letter beside it.
    EXPECT_EQ(readFile("docs/Mail/report.doc"), contents[3]);
    EXPECT_EQ(readFile("docs/Mail/report (2).doc"), "their letter");
    QString here = at("docs/Mail/report (2).doc");
    EXPECT_EQ(db()->OpenRecordset("select FilePath from Object where ObjectName = 'letter.doc'")
                  ->Field(0)
                  .toString(),
              MakeStoredPath(dbPath, here, false));
    const QString said = summary.messages.join("\n");
    EXPECT_TRUE(said.contains("report.doc - its document was placed as " + there + ": " +
                              at("other/Mail/report.doc") + " is the document of letter.doc."))
        << said.toStdString();
    EXPECT_TRUE(said.contains("letter.doc - its document was placed as " + here + ": " +
                              at("docs/Mail/report.doc") + " is the document of report.doc."))
        << said.toStdString();
    for (const auto& [path, conn] : {std::pair{dbPath, db()}, std::pair{otherPath, other()}}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(conn->OpenRecordset("select count(*) from (select FilePath from Object where ObjectType = "
                                      "'Electronic Files' and ObjectID = masterID group by FilePath having "
                                      "count(*) > 1)")
                      ->Field(0)
                      .toInt(),
                  0);
    }
}

// A document row replaces the other side's copy only where no other item's document lies: a
// place that another item or a version there also names is left as it is.
TEST_F(SyncRunTest, ACopyThatIsAlsoAnotherItemsDocumentIsNotReplaced) {
    bothDocumentsNewerHere();
    struct Case {
        const char* what;
        std::function<void()> share;
    };
    const Case cases[] = {
        {"another item",
         [&] {
             put(other(), {{"ObjectID", 9},
                           {"masterID", 9},
                           {"ObjectName", "letter.doc"},
                           {"ObjectType", "Electronic Files"},
                           {"ObjectContainer", "Elsewhere\\"},
                           {"FilePath", otherField("select FilePath from Object where ObjectID = 4")}});
         }},
        {"a version's copy",
         [&] {
             QString folder = at("other/Mail");
             put(other(),
                 {{"ObjectID", 6},
                  {"Type", "A"},
                  {"Version", "Ver1"},
                  {"Destination", MakeStoredPath(otherPath, folder, false) + "/"},
                  {"UniqueName", "report.doc"},
                  {"Source", "report.doc"}},
                 "Migration");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        other()->Execute("delete from Object where ObjectID = 9");
        other()->Execute("delete from Migration");
        c.share();
        compare();
        const SyncRunSummary summary = run();
        EXPECT_EQ(readFile("other/Mail/report.doc"), "their report");
        EXPECT_EQ(summary.failed, 1) << summary.text().toStdString();
        EXPECT_TRUE(
            summary.messages.value(0).startsWith(at("other/Mail/report.doc") + " is also the document of "))
            << summary.text().toStdString();
        // The plan's copy there, which no one else names, was replaced.
        EXPECT_EQ(readFile("other/Work/Plan.doc"), contents[1]);
        writeFile("other/Work/Plan.doc", "their plan");
        setTime("other/Work/Plan.doc", kOld);
    }
}

// A newer copy takes the old one's place with no folder chosen for that side. The other
// catalogue's place is taken only under its own folder or the folder chosen for its documents;
// this catalogue's places are the user's own.
TEST_F(SyncRunTest, ANewerCopyTakesTheOldOnesPlaceWhereThatSideMayBeWritten) {
    mount("home", DriveType::Fixed, "HOME");
    // A folder of the user's beside this catalogue's, not below it.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    fake.add(elsewhere.path(), DriveType::Fixed, "ELSEWHERE");
    struct Case {
        const char* what;
        bool toHere;
        const char* theirPlace;
        const char* folderThere;  // chosen for the other side's documents, or none
        bool replaced;
        bool oursElsewhere = false;  // this catalogue's document outside its own folder
    };
    const Case cases[] = {
        {"there, in its catalogue's folder", false, "other/Mail/report.doc", "", true},
        {"there, outside its catalogue's folder", false, "home/Mail/report.doc", "", false},
        {"there, outside its catalogue's folder but in the folder chosen", false, "home/Mail/report.doc",
         "home", true},
        {"here", true, "other/Mail/report.doc", "", true},
        {"here, outside this catalogue's folder", true, "other/Mail/report.doc", "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshOther();
        const QString ours = c.oursElsewhere ? elsewhere.filePath("report.doc") : at("docs/Mail/report.doc");
        writeFile(QDir(t).relativeFilePath(ours), "ours");
        setTime(QDir(t).relativeFilePath(ours), c.toHere ? kOld : kNew);
        QString place = ours;
        setField(db(), 3, "FilePath", MakeStoredPath(dbPath, place, false));
        putOtherFile(4, "Cab\\", "report.doc", c.theirPlace, "theirs", kOld);
        setTime(c.theirPlace, c.toHere ? kNew : kOld);
        compare();
        // Only the document's row runs.
        for (int i = 0; i < model.rowCount(); ++i) {
            const DiffRow& r = model.rowAt(i);
            const bool report = r.kind == DiffKind::File && r.source.text.endsWith("report.doc");
            if (r.kind != DiffKind::Separator && !report)
                model.setData(model.index(i, 0), Qt::Unchecked, Qt::CheckStateRole);
            if (report) {
                ASSERT_TRUE(model.isChecked(i));
            }
        }
        SyncSides s = sides();
        s.source.rootDirectory.clear();
        s.target.rootDirectory = *c.folderThere ? at(c.folderThere) : QString();
        const SyncRunSummary summary = run(s);
        const QString receiver = c.toHere ? QDir(t).relativeFilePath(ours) : c.theirPlace;
        const QByteArray held = c.toHere ? "ours" : "theirs";
        const QByteArray sent = c.toHere ? "theirs" : "ours";
        EXPECT_EQ(summary.failed, c.replaced ? 0 : 1) << summary.text().toStdString();
        EXPECT_EQ(readFile(receiver), c.replaced ? sent : held);
        if (!c.replaced) {
            EXPECT_TRUE(summary.messages.contains(at(c.theirPlace) + " lies outside the folder of " +
                                                  otherPath +
                                                  " and the folder for its documents; it was left as it is."))
                << summary.text().toStdString();
        }
    }
}

// A new item's document whose place there holds a file replaces it only when the user agrees;
// declined, the file stays and the item is skipped.
TEST_F(SyncRunTest, ANewItemsDocumentReplacesAFileThereOnlyWhenTheUserAgrees) {
    for (const MsgResult answer : {MsgResult::OK, MsgResult::Cancel}) {
        SCOPED_TRACE(int(answer));
        freshOther();
        writeFile("other/Work/Plan.doc", "a file of theirs");
        setTime("other/Work/Plan.doc", kFuture);
        compare();
        prompt.clear();
        prompt.answer(answer);
        const SyncRunSummary summary = run();
        ASSERT_FALSE(prompt.messageTexts().isEmpty());
        EXPECT_EQ(prompt.messageTexts().first(), at("other/Work/Plan.doc") + " is newer, replace it?");
        const bool agreed = answer == MsgResult::OK;
        EXPECT_EQ(readFile("other/Work/Plan.doc"), agreed ? contents[1] : QByteArray("a file of theirs"));
        EXPECT_EQ(otherField("select count(*) from Object where ObjectName = 'Plan.doc'"),
                  agreed ? "1" : "0");
        EXPECT_EQ(summary.skipped, agreed ? 0 : 1) << summary.text().toStdString();
    }
}

// Another item's document there is known by what it is, not by how its row spells it: a row
// reaching the file through a symlinked folder or a hard link, or naming the place in other
// letters on a medium that ignores letter case, keeps it; so does a folder at the first free name.
TEST_F(SyncRunTest, AnotherItemsDocumentReachedByAnotherPathKeepsItsPlace) {
    struct Case {
        const char* name;
        QString letter;  // the file the letter's row names, relative to the test's folder
        std::function<void()> lay;
        QString placed;  // where the report goes
    };
    const Case cases[] = {
        {"a symlinked folder", "other/maillink/report.doc",
         [&] {
             writeFile("other/Mail/report.doc", "their letter");
             ASSERT_TRUE(QFile::link(at("other/Mail"), at("other/maillink")));
         },
         "other/Mail/report (2).doc"},
        {"a hard link", "other/Letters/letter.doc",
         [&] {
             writeFile("other/Letters/letter.doc", "their letter");
             QDir().mkpath(at("other/Mail"));
             ASSERT_EQ(::link(QFile::encodeName(at("other/Letters/letter.doc")).constData(),
                              QFile::encodeName(at("other/Mail/report.doc")).constData()),
                       0);
         },
         "other/Mail/report (2).doc"},
        {"other letters on a medium that ignores them", "other/MAIL/REPORT.DOC",
         [&] {
             fake.add(at("other"), DriveType::Fixed, "OTHER").fsType = "vfat";
             writeFile("other/MAIL/REPORT.DOC", "their letter");
         },
         "other/Mail/report (2).doc"},
        {"a symlinked folder and other letters on a medium that ignores them", "fatlink/MAIL/REPORT.DOC",
         [&] {
             fake.add(at("other"), DriveType::Fixed, "OTHER").fsType = "vfat";
             writeFile("other/MAIL/REPORT.DOC", "their letter");
             // The same file as the medium finds it under the place's own letters.
             writeFile("other/Mail/report.doc", "their letter");
             QFile::remove(at("fatlink"));
             ASSERT_TRUE(QFile::link(at("other"), at("fatlink")));
         },
         "other/Mail/report (2).doc"},
        {"a folder at the first free name", "other/Mail/report.doc",
         [&] {
             writeFile("other/Mail/report.doc", "their letter");
             QDir().mkpath(at("other/Mail/report (2).doc"));
         },
         "other/Mail/report (3).doc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshOther();
        mount("other", DriveType::Fixed, "OTHER");
        c.lay();
        put(other(), {{"ObjectID", 4},
                      {"masterID", 4},
                      {"ObjectName", "letter.doc"},
                      {"ObjectType", "Electronic Files"},
                      {"ObjectContainer", "Cab\\"},
                      {"FilePath", at(c.letter)},
                      {"Modified", kOld},
                      {"Status", 1}});
        compare();
        prompt.clear();
        const SyncRunSummary summary = run();
        EXPECT_EQ(prompt.messageTexts(), QStringList{});
        EXPECT_EQ(summary.failed, 0) << summary.text().toStdString();
        EXPECT_EQ(readFile(c.letter), "their letter");
        EXPECT_EQ(readFile(c.placed), contents[3]);
        QString placed = at(c.placed);
        EXPECT_EQ(otherRow("report.doc", {"FilePath"}), MakeStoredPath(otherPath, placed, false));
        EXPECT_TRUE(summary.messages.join("\n").contains(" is the document of letter.doc."))
            << summary.text().toStdString();
        // This side's own files are as they were.
        EXPECT_EQ(readFile("docs/Mail/report.doc"), contents[3]);
    }
}

// An item new here whose document's place climbs out of the other catalogue's folder names no
// place here: neither of its rows is proposed, each says why, and asked for all the same, the
// item is not added, neither without its document nor with the file the place climbs to.
TEST_F(SyncRunTest, AnItemWhoseDocumentNamesNoPlaceIsNeitherProposedNorAddedWithoutIt) {
    writeFile("home/secret.txt", "the user's private file");
    for (const QString& stored : {QString("Mail/../../home/secret.txt"), QString("../home/secret.txt")}) {
        SCOPED_TRACE(stored.toStdString());
        freshOther();
        putOtherDocument("stray.doc", stored, kOld);
        compare();
        int rows = 0;
        bool entry = false;
        for (int i = 0; i < model.rowCount(); ++i) {
            const DiffRow& r = model.rowAt(i);
            if (r.kind == DiffKind::Record) entry = r.target.text.endsWith("\\stray.doc");
            if (!entry || r.kind == DiffKind::Separator) continue;
            ++rows;
            EXPECT_FALSE(model.isChecked(i)) << int(r.kind);
            EXPECT_TRUE(model.data(model.index(i, DifferenceModel::SourceName), Qt::ToolTipRole)
                            .toString()
                            .contains(stored + " names no place on this computer"))
                << int(r.kind);
            EXPECT_EQ(model.data(model.index(i, DifferenceModel::SourceName), Qt::DisplayRole).toString(),
                      "(its place names nothing here)")
                << int(r.kind);
        }
        EXPECT_EQ(rows, 2);
        checkOnly({"stray.doc"});
        const SyncRunSummary summary = run();
        EXPECT_EQ(summary.failed, 1) << summary.text().toStdString();
        EXPECT_TRUE(summary.messages.contains("stray.doc - its document's place " + stored +
                                              " names no place on this computer; the item was not added."))
            << summary.text().toStdString();
        EXPECT_EQ(db()->OpenRecordset("select count(*) from Object where ObjectName = 'stray.doc'")
                      ->Field(0)
                      .toInt(),
                  0);
        EXPECT_EQ(files("docs"), (QStringList{"Mail/report.doc", "Work/Plan.doc"}));
    }
}
