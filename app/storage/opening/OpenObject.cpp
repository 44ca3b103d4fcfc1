#include "app/storage/opening/OpenObject.h"

#include <QFileInfo>
#include <QSet>

#include "app/common/AppState.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/database/DatabaseConnector.h"
#include "app/database/ObjectRecord.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/layers/CEInterface.h"
#include "app/storage/media/MediaChecks.h"
#include "app/storage/opening/ShellOpen.h"
#include "app/storage/paths/Network.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/clock/Clock.h"
#include "platform/dao/Recordset.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr int kStatusMigrated = 2;
constexpr int kStatusArchived = 4;

OpenServices& installed() {
    static OpenServices services;
    return services;
}

// The item was reached: LastAccessed says when, and every list hears of it. A database that
// cannot be written keeps its old stamp; the item was opened all the same.
void stampAccess(const dao::RecordsetPtr& row, qint32 objectId) {
    Quietly([&] {
        row->Edit();
        row->SetField(QStringLiteral("LastAccessed"), Clock::now());
        row->Update();
    });
    Quietly([&] { AnnounceObjects({objectId}, ItemChange::Changed); });
}

void editNote(const dao::RecordsetPtr& row, const ObjectRecord& record) {
    const auto& create = installed().createNoteEditor;
    std::unique_ptr<NoteEditor> editor = create ? create() : nullptr;
    if (!editor) return;
    editor->SetContent(record.Description);
    editor->Run();
    const QString edited = editor->Content();
    editor.reset();
    // An edit closed without a change leaves the row as it was, also in a read-only catalogue.
    if (edited == record.Description) return;
    try {
        row->Edit();
        row->SetField(QStringLiteral("Description"), edited);
        row->Update();
    } catch (...) {
        // The user's typing must not vanish without a word.
        ReportCurrentException(QStringLiteral("OpenObject"));
        return;
    }
    AnnounceObjects({record.ObjectID}, ItemChange::Changed);
}

void openLink(const dao::RecordsetPtr& row, const ObjectRecord& record) {
    const bool named = record.FilePath.isEmpty();
    // Only what the desktop took was opened: a declined or failed open leaves the stamp.
    const bool opened = ShellOpenLink(named ? record.ObjectName : record.FilePath);
    if (!opened && !named) return;
    Quietly([&] {
        row->Edit();
        if (named) row->SetField(QStringLiteral("FilePath"), record.ObjectName);
        if (opened) row->SetField(QStringLiteral("LastAccessed"), Clock::now());
        row->Update();
    });
    Quietly([&] { AnnounceObjects({record.ObjectID}, ItemChange::Changed); });
}

// Runs fn and drops what it throws, except the user's Cancel of the wait, which ends the open.
template <typename Fn>
void unlessCancelled(Fn&& fn) {
    try {
        fn();
    } catch (const DoorCancelled&) {
        throw;
    } catch (...) {
    }
}

// Where opening a document's file got to.
struct OpenedFile {
    enum class What { Nothing, MissingWithVersion, Catalogue, Document } what = What::Nothing;
    QString path;  // the plain document, for Catalogue and Document
};

// From the resolved path on, the file part: the medium, the layers, the medium's identity. Off the
// window's thread (FileDoor.h), its questions asked on the window's. A step that fails on the way
// is passed over, except removing the layers, whose failure is shown: going on would only report
// the document as missing.
OpenedFile openFile(const ObjectRecord& record, QString path) {
    using What = OpenedFile::What;
    if (FindStoredFile(path).isEmpty()) {
        DriveState drive = DriveState::Ready;
        Quietly([&] { drive = DriveStateOf(path); });
        if (drive == DriveState::Unreachable) {
            if (record.StoreType == QLatin1String("Network")) {
                unlessCancelled([&] {
                    MsgBox(QStringLiteral("Network path - ") + fso::GetParentFolderName(path) +
                           QStringLiteral(" is inaccessible."));
                });
                return {};
            }
        } else if (drive == DriveState::Ready) {
            if (record.Status & (kStatusArchived | kStatusMigrated))
                return {What::MissingWithVersion, QString()};
        } else {
            bool mounted = true;
            unlessCancelled([&] { mounted = MountMediaForFile(path, record.Label, record.VolName); });
            if (!mounted) return {};
        }
    }

    QString plain;
    EndIfAsked();
    try {
        QString key;
        plain = CEInterface().CEGetOriginalFile(path, key);
    } catch (const DoorCancelled&) {
        throw;
    } catch (...) {
        ReportCurrentException(QStringLiteral("OpenObject"));
        return {};
    }
    if (plain.isEmpty() || !QFileInfo(plain).isFile()) {
        // A stored file still there was not given up by the user's choice (a cancelled key):
        // it is not missing.
        // Named: its folder may be gone too, and the item's name alone does not say where it was.
        if (!plain.isEmpty() || FindStoredFile(path).isEmpty())
            unlessCancelled([&] {
                MsgBox(path + QStringLiteral(" File not found."), MsgButtons::OK, MsgIcon::Critical);
            });
        return {};
    }
    path = plain;

    bool sameMedium = true;
    unlessCancelled([&] { sameMedium = CheckMediaLabel(path, record.VolName, record.Label, false); });
    if (!sameMedium) {
        MsgResult answer = MsgResult::OK;
        unlessCancelled([&] {
            answer = MsgBox(QStringLiteral("Incorrect Volume Name and label.") + kCrLf +
                                QStringLiteral("Press \"OK\" to continue opening the document."),
                            MsgButtons::OKCancel);
        });
        if (answer == MsgResult::Cancel) return {};
    }
    return {GetFileExtension(path).toUpper() == QLatin1String("KLV") ? What::Catalogue : What::Document,
            path};
}

// A document from its resolved path on: its file through the door, then the desktop or the
// connect. Throws DiskDidNotAnswer and DoorCancelled.
OpenObjectResult openDocument(const dao::RecordsetPtr& row, const ObjectRecord& record, const QString& path) {
    const OpenedFile opened = ThroughDoor(path, [record, path] { return openFile(record, path); });
    switch (opened.what) {
        case OpenedFile::What::Nothing:
            return kOpenDone;
        case OpenedFile::What::MissingWithVersion:
            return kOpenFileMissingWithVersion;
        case OpenedFile::What::Catalogue:
            // Stamped first: the row belongs to the catalogue that is about to be left.
            stampAccess(row, record.ObjectID);
            Quietly([&] {
                QString catalogue = opened.path;
                DatabaseConnector().Connect(catalogue);
            });
            return kOpenBecameCurrentDatabase;
        case OpenedFile::What::Document:
            break;
    }
    // A declined program or a document nothing opens was not opened.
    if (ShellOpen(opened.path)) stampAccess(row, record.ObjectID);
    return kOpenDone;
}

// OpenObject, but a disk that did not answer, or a wait the user cancelled, ends the caller's
// command too (DiskDidNotAnswer, DoorCancelled).
OpenObjectResult openItem(qint32 objectId, bool openNotes) {
    const DbState& state = dbstate();
    dao::RecordsetPtr row;
    ObjectRecord record;
    QString path;
    try {
        const dao::DatabasePtr db = OpenCurrentDatabase();
        if (!db) return kOpenDone;
        row = QueryObjectByID(db, objectId);
        if (row->IsEOF()) return kOpenDone;
        record = ReadObjectRecord(*row);
        if (record.ObjectType == QLatin1String(objtype::Memo)) {
            if (!openNotes || record.Type != QLatin1String(memotype::Notes)) return kOpenNothingToOpen;
            editNote(row, record);
            return kOpenDone;
        }
        if (record.ObjectType == QLatin1String(objtype::InternetLinks)) {
            openLink(row, record);
            return kOpenDone;
        }
        if (record.ObjectType != QLatin1String(objtype::ElectronicFiles)) return kOpenDone;
        const QString dbPath = state.CurrentDbPath;
        const QString stored = record.FilePath;
        // Resolving a relative path looks at the disk.
        path = ThroughDoor(NamedPlace(dbPath, StoredPathOf(stored)),
                           [dbPath, stored] { return ResolvePath(dbPath, stored); });
        if (path.isEmpty()) {
            MsgBox(QStringLiteral("File not Accessible."), MsgButtons::OK, MsgIcon::Critical);
            return kOpenDone;
        }
    } catch (const DiskDidNotAnswer&) {
        throw;
    } catch (const DoorCancelled&) {
        throw;
    } catch (...) {
        return kOpenDone;
    }
    return openDocument(row, record, path);
}

}  // namespace

NoteEditor::~NoteEditor() = default;

OpenServices& openServices() { return installed(); }

void InstallOpenServices(OpenServices services) { installed() = std::move(services); }

void ResetOpenServices() { installed() = OpenServices{}; }

OpenObjectResult OpenObject(qint32 objectId, bool openNotes) {
    try {
        return openItem(objectId, openNotes);
    } catch (...) {
        ReportCurrentException(QStringLiteral("OpenObject"));
    }
    return kOpenDone;
}

void OpenSelectedObjects(const QList<ListRow>& rows) {
    AppState& app = appstate();
    app.SelectedObjectIds.clear();
    QList<qint32> memos;
    QList<qint32> toRestore;
    QSet<qint32> seen;
    for (const ListRow& r : rows) {
        if (!r.selected || seen.contains(r.objectId)) continue;
        seen.insert(r.objectId);
        const dao::DatabasePtr db = OpenCurrentDatabase();
        if (!db) return;
        if (!ReadObjectByID(db, r.objectId)) {
            MsgBox(QStringLiteral("Item: '") + r.text + QStringLiteral("' does not exist."));
            continue;
        }
        switch (openItem(r.objectId, false)) {
            case kOpenFileMissingWithVersion:
                if (!installed().restore) {
                    MsgBox(r.text + QStringLiteral(" does not exist."));
                } else if (MsgBox(r.text + QStringLiteral(" does not exist.") + kCrLf +
                                      QStringLiteral("Do you wish to restore it?"),
                                  MsgButtons::YesNo, MsgIcon::Question) == MsgResult::Yes) {
                    toRestore << r.objectId;
                }
                break;
            case kOpenNothingToOpen:
                memos << r.objectId;
                break;
            case kOpenBecameCurrentDatabase:
                return;
            default:
                break;
        }
    }
    if (!toRestore.isEmpty()) {
        app.SelectedObjectIds = toRestore;
        installed().restore->ShowRestoreDialog(app.SelectedObjectIds);
        // The dialog may have changed the list; each entry left is opened once more.
        const QList<qint32> restored = app.SelectedObjectIds;
        for (const qint32 id : restored) openItem(id, false);
    }
    if (memos.isEmpty()) return;
    app.SelectedObjectIds = memos;
    const auto& show = installed().showProperties;
    if (show && show(memos)) return;
    MsgBox(QStringLiteral("Memos are shown in the Properties window, which is not available in this version "
                          "of Klv."),
           MsgButtons::OK, MsgIcon::Information);
}

}  // namespace klv
