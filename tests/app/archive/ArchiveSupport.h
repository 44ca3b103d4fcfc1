// The archive tests' fixture: a catalogue whose documents lie on a fake fixed disk, fake media
// to archive to, the real layer components, and the check that no document was lost.
#pragma once

#include <sqlite3.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDirIterator>
#include <QMap>
#include <QSet>

#include "app/archive/ArchiveOrMigrateItem.h"
#include "app/common/CurrentDatabase.h"
#include "app/database/ObjectTypes.h"
#include "app/database/QueryStrings.h"
#include "app/storage/files/CopyStoredFile.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/files/VersionFiles.h"
#include "app/storage/layers/VeDesInt.h"
#include "app/storage/layers/ZlibInt.h"
#include "platform/dao/SqlFunctions.h"
#include "tests/app/storage/MediaDbSupport.h"

namespace archivetest {

inline const QString kKey = QStringLiteral("password1");

// The process's umask for a test's lifetime, so the modes a test expects do not depend on the
// shell it was started from.
class PinnedUmask {
public:
    explicit PinnedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~PinnedUmask() { ::umask(previous_); }
    PinnedUmask(const PinnedUmask&) = delete;
    PinnedUmask& operator=(const PinnedUmask&) = delete;

private:
    mode_t previous_;
};

// The items announced through the current catalogue's one door for news while it lives.
class Announced {
public:
    Announced() {
        QObject::connect(&klv::currentDatabase(), &klv::CurrentDatabase::objectsChanged, &receiver_,
                         [this](const QList<qint32>& ids, klv::ItemChange) {
                             for (qint32 id : ids) ids_.insert(id);
                         });
    }
    const QSet<qint32>& ids() const { return ids_; }

private:
    QObject receiver_;
    QSet<qint32> ids_;
};

// A file's permission bits; -1 when it cannot be read.
inline int ModeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Where in a FlushLog's entries the flush of path that began at began ended: its "done" entry when
// the log held it, else its beginning.
inline qsizetype FlushEnded(const QStringList& flushed, const QString& path, qsizetype began) {
    if (began < 0) return -1;
    const qsizetype done = flushed.indexOf("done " + path, began + 1);
    return done >= 0 ? done : began;
}

// Of the flushes a FlushLog saw in order: file (a canonical path) reached the medium, then its
// folder, both before the next flush of the catalogue (its file or journal), which is its commit.
// A file flushed under a temporary name (flushedAs) and then renamed into place counts once its
// flush ended before the rename and its folder's flush began after it. Where the log held flushes,
// each counts from its end: one that was not waited for ends after the next step began.
inline ::testing::AssertionResult FlushedBeforeCommit(const QStringList& flushed, const QString& file,
                                                      const QString& catalogue,
                                                      const QString& flushedAs = QString()) {
    const auto shown = [&] { return flushed.join('\n').toStdString(); };
    const QString flushedName = flushedAs.isEmpty() ? file : flushedAs;
    const qsizetype began = flushed.indexOf(flushedName);
    if (began < 0)
        return ::testing::AssertionFailure() << file.toStdString() << " was never flushed:\n" << shown();
    qsizetype own = FlushEnded(flushed, flushedName, began);
    if (!flushedAs.isEmpty()) {
        const qsizetype renamed = flushed.indexOf("rename " + file, began + 1);
        if (renamed < 0 || renamed < own)
            return ::testing::AssertionFailure()
                   << file.toStdString() << " was not renamed into place after its flush from "
                   << flushedAs.toStdString() << ":\n"
                   << shown();
        own = renamed;
    }
    const QString folderPath = QFileInfo(file).path();
    const qsizetype folder = flushed.indexOf(folderPath, own + 1);
    qsizetype commit = own + 1;
    while (commit < flushed.size() && flushed[commit] != catalogue &&
           flushed[commit] != catalogue + "-journal")
        ++commit;
    if (commit == flushed.size())
        return ::testing::AssertionFailure() << "no commit after " << file.toStdString() << ":\n" << shown();
    if (folder < 0 || FlushEnded(flushed, folderPath, folder) > commit)
        return ::testing::AssertionFailure() << "the folder of " << file.toStdString()
                                             << " was not flushed after it and before the commit:\n"
                                             << shown();
    return ::testing::AssertionSuccess();
}

class ArchiveTest : public mediatest::MediaDbTest {
protected:
    void SetUp() override {
        MediaDbTest::SetUp();
        mount("docs", klv::DriveType::Fixed, "DATA");
        mount("usb", klv::DriveType::Removable, "STICK");
        label("usb", "STICK:Box 1");
        mount("disk", klv::DriveType::Fixed, "BACKUP");
        addDocument(1, "Plan.doc", "docs/Work/Plan.doc", Text("the plan"));
        // A reference to the plan: it carries the plan's marks.
        addFile(2, "Plan.doc (ref)", "docs/Work/Plan.doc", QString(), QString(), 1, {{"Status", 0}});
        addDocument(3, "report.doc", "docs/Mail/report.doc", Text("a report"));
    }

    static QByteArray Text(const QByteArray& seed, int size = 40000) {
        QByteArray data;
        for (int i = 0; data.size() < size; ++i) data += seed + " line " + QByteArray::number(i) + "\n";
        return data.left(size);
    }

    void addDocument(int id, const QString& name, const QString& relative, const QByteArray& bytes) {
        writeFile(relative, bytes);
        addFile(id, name, relative, QString(), QString(), 0,
                {{"Status", 0}, {"Archived", "No"}, {"Migrated", "No"}});
        contents[id] = bytes;
    }

    // Gives the document's stored file the layers (".klc", ".kle", ".klc.kle") under kKey.
    QString layer(const QString& relative, const QString& suffixes) {
        QString file = at(relative);
        for (const QString& s : suffixes.split('.', Qt::SkipEmptyParts)) {
            QString key = kKey;
            const QString next = file + "." + s;
            if (s == "klc")
                EXPECT_TRUE(klv::ZlibInt().Compress(file, next));
            else
                EXPECT_TRUE(klv::VeDesInt().Encrypt(file, next, key));
            QFile::remove(file);
            file = next;
        }
        return file;
    }

    // A job for the row, to the folder (relative to the test's folder) on the usb stick.
    klv::ArchMigItem job(int id, const QString& folder = "usb", const QString& volName = "STICK",
                         const QString& label = "Box 1", const QString& storeType = "Removable") {
        klv::ArchMigItem item;
        item.ObjectID = id;
        item.SourcePath = klv::ResolvePath(dbPath, objectField(id, "FilePath"));
        item.ItemName = objectField(id, "ObjectName");
        QString dir = at(folder);
        item.Destination = klv::MakeStoredPath(dbPath, dir, false) + "/";
        item.VolName = volName;
        item.Label = label;
        item.StoreType = storeType;
        return item;
    }
    klv::ArchMigJob options(const QString& operation, bool compress = false, bool removeOriginal = false) {
        klv::ArchMigJob j;
        j.operation = operation;
        j.comment = operation + "d in a test";
        j.compress = compress;
        j.removeOriginal = removeOriginal;
        j.key = &runKey;
        return j;
    }
    int run(klv::ArchMigItem& item, const klv::ArchMigJob& j) {
        klv::ArchiveOrMigrateItem(item, j);
        return item.Result;
    }

    struct Version {
        QString kind, version, destination, uniqueName, source, volName, label, storeType;
        int status = 0;
        QString path;  // where its copy is, for this computer
    };
    QList<Version> versions(int master) const {
        QList<Version> out;
        dao::RecordsetPtr rs = db()->OpenRecordset(
            QString("select * from Migration where ObjectID = %1 order by Type, Version").arg(master));
        for (; !rs->IsEOF(); rs->MoveNext()) {
            Version v;
            v.kind = rs->Field("Type").toString();
            v.version = rs->Field("Version").toString();
            v.destination = rs->Field("Destination").toString();
            v.uniqueName = rs->Field("UniqueName").toString();
            v.source = rs->Field("Source").toString();
            v.volName = rs->Field("VolName").toString();
            v.label = rs->Field("Label").toString();
            v.storeType = rs->Field("Storetype").toString();
            v.status = rs->Field("Status").toInt();
            v.path = klv::VersionCopyPath(dbPath, v.destination, v.uniqueName, v.source);
            out << v;
        }
        return out;
    }

    // The plain bytes of a stored document (any layers, under kKey); "<none>" when there is none.
    QByteArray plainOf(const QString& path) {
        const QString found = klv::FindStoredFile(path);
        if (found.isEmpty()) return "<none>";
        if (found == path) {
            QFile f(found);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
        }
        const QString plain = t + "/.plain-check";
        QFile::remove(plain);
        QString key = kKey;
        try {
            klv::CopyStoredFile(found, plain, false, false, key);
        } catch (...) {
            return "<undecodable>";
        }
        QFile f(plain);
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<undecodable>");
        f.remove();
        return bytes;
    }

    // Every document is readable from its original or from a version a row names, and the
    // catalogue is sound.
    void expectNothingLost() {
        for (auto it = contents.begin(); it != contents.end(); ++it) {
            SCOPED_TRACE(it.key());
            bool readable =
                plainOf(klv::ResolvePath(dbPath, objectField(it.key(), "FilePath"))) == it.value();
            for (const Version& v : versions(it.key())) readable = readable || plainOf(v.path) == it.value();
            EXPECT_TRUE(readable) << "document " << it.key() << " is lost";
        }
        EXPECT_EQ(integrity(), "ok");
    }

    // What the engine's own integrity check says of the catalogue file (or of another one), opened
    // as the program opens it: a killed writer's journal is rolled back first, which a read-only
    // connection cannot do.
    QString integrity(const QString& file = QString()) const {
        klv::ReleaseConnection();  // the program's connection holds the file exclusively
        sqlite3* handle = nullptr;
        QString answer = "<not opened>";
        if (sqlite3_open_v2(QFile::encodeName(file.isEmpty() ? dbPath : file).constData(), &handle,
                            SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            dao::detail::registerSqlFunctions(handle) == SQLITE_OK) {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(handle, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
                sqlite3_step(s) == SQLITE_ROW)
                answer = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
            else
                answer = QString::fromUtf8(sqlite3_errmsg(handle));
            sqlite3_finalize(s);
        }
        sqlite3_close(handle);
        return answer;
    }

    // Runs SQL the program's own layer does not take (a trigger that stands for a failing
    // medium) on the catalogue file (the open one when empty), through a connection of its own.
    void rawExec(const QString& sql, const QString& file = QString()) const {
        klv::ReleaseConnection();  // the program's connection holds the file exclusively
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file.isEmpty() ? dbPath : file).constData(), &handle,
                                  SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(dao::detail::registerSqlFunctions(handle), SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(handle, sql.toUtf8().constData(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(handle);
    }

    QStringList files(const QString& folder) const {
        QStringList out;
        QDirIterator it(at(folder), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) out << it.next().mid(at(folder).size() + 1);
        out.removeAll("klv.lbl");
        out.sort();
        return out;
    }

    QMap<int, QByteArray> contents;
    QString runKey;
};

}  // namespace archivetest
