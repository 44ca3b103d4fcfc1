// Logic only, no window: the shared file dialog's modes. Every place where the user picks a
// database file or a document names one of the modes below, and this decides open or save, filter, start
// folder and options, remembers the last folder per group of modes for the run, and keeps the open database
// from being overwritten. The dialog itself is the prompt service's.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "platform/prompt/Prompt.h"

namespace klv {

// The mode titles, which are also the dialog's titles.
namespace filedialogmode {
inline constexpr const char* OpenDatabase = "Open Database";
inline constexpr const char* RepairDatabase = "Repair Database";
inline constexpr const char* SynchronizeDatabase = "Synchronize Database";
inline constexpr const char* CreateDatabase = "Create Database";
inline constexpr const char* BackupDatabase = "Backup Database";
inline constexpr const char* SelectDocuments = "Select Documents";
inline constexpr const char* SelectADocument = "Select a document";
inline constexpr const char* NewDocumentAs = "New document as";
}  // namespace filedialogmode

// The modes that share a remembered folder.
enum class FolderGroup { OpenDb, CreateDb, BackupDb, NewDoc, Document };

// How a mode shows its dialog.
struct FileDialogSetup {
    FileDialogKind kind = FileDialogKind::Open;
    QString defaultExt;
    QString filter;
    int options = 0;  // the common dialog's flag values
    FolderGroup group = FolderGroup::OpenDb;
};

inline constexpr int kDatabaseDialogOptions = 2054;  // overwrite prompt, no read-only box, folder must exist
inline constexpr int kSelectDocumentsOptions = 0x80204;  // explorer style, several files, no read-only box
inline constexpr int kSelectADocumentOptions = 0x80004;  // explorer style, no read-only box

// The mode's dialog, or nothing for a text that is no mode (compared exactly, case counts).
// filterType and documentType are the caller's default extension and filter, used only by
// "New document as" when filterType is not empty.
std::optional<FileDialogSetup> FileDialogModeOf(const QString& mode, const QString& filterType = QString(),
                                                const QString& documentType = QString());

// The folder last chosen in a group during this run; empty at start.
QString RememberedFolder(FolderGroup group);
// Forgets every remembered folder (a new run; tests).
void ResetRememberedFolders();

// The hidden form that runs the dialog. Callers set the members, call Activate and read
// NewDbPath; ShowFileDialog does that for them.
class frmdlgconnectDB {
public:
    QString DlgCallType;
    QString filterType;
    QString documentType;
    QString NewDbPath;
    QObject* owner = nullptr;
    // "Create Database" on the open database returns the path as chosen, without asking and
    // without closing anything, for a caller that refuses it itself.
    bool keepOpenDatabase = false;
    // How "Backup Database" looks at the file chosen, which may lie on a share: through the
    // caller's door (false: the user cancelled the wait), or at once when empty.
    std::function<bool(const QString& path, const std::function<void()>& call)> throughDoor;

    // NewDbPath becomes the path chosen for DlgCallType.
    void Activate();

    // Runs the dialog for the mode strcaption and returns the chosen path, empty when the
    // user cancelled or was refused. "Select Documents" with several files returns the
    // folder and the names, separated by NUL characters. "Create Database" chosen on the
    // open database (any spelling or link of it) closes that database first when the user
    // agrees; "Backup Database" refuses the open database. Both leave an existing file at the
    // path for the caller to replace once the new file is complete. Never throws.
    QString GetdbName(const QString& strcaption, const QString& filterType, const QString& documentType);

private:
    QString runCreateDatabase(FileDialogRequest request);
    QString runBackupDatabase(FileDialogRequest request);
};

// Runs the shared file dialog in a mode with the owner window and returns the chosen path
// (empty when none was chosen).
QString ShowFileDialog(const QString& mode, QObject* owner, const QString& filterType = QString(),
                       const QString& documentType = QString());

}  // namespace klv
