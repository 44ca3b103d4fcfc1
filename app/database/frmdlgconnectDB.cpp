#include "app/database/frmdlgconnectDB.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <memory>

#include "app/common/CurrentDatabase.h"
#include "app/common/FileIdentity.h"
#include "app/common/HandlerGuard.h"
#include "app/database/OpenKlvDatabase.h"
#include "platform/dao/Workspace.h"
#include "platform/fso/Fso.h"
#include "platform/shell/SpecialFolders.h"

namespace klv {

namespace {

const QString kDatabaseExt = QStringLiteral("klv");
const QString kDatabaseFilter = QStringLiteral("Ledgerly Database (*.KLV)|*.klv");
const QString kAllFilesExt = QStringLiteral("*");
const QString kAllFilesFilter = QStringLiteral("All Files|*.*");

QHash<FolderGroup, QString>& rememberedFolders() {
    static QHash<FolderGroup, QString> folders;
    return folders;
}

void remember(FolderGroup group, const QString& chosen) {
    if (chosen.isEmpty()) return;
    // Several files come as the folder, a NUL and the names.
    const qsizetype nul = chosen.indexOf(QChar(u'\0'));
    rememberedFolders()[group] = nul >= 0 ? chosen.left(nul) : QFileInfo(chosen).absolutePath();
}

// The source the error boxes name.
const QString kSource = QStringLiteral("frmdlgconnectDB");

// Whether path is the database that is open now (the database itself or its working copy).
bool isOpenDatabase(const QString& path) {
    const DbState& s = dbstate();
    return IsSameFile(path, s.CurrentDbPath) || (HasOpenConnection() && IsSameFile(path, s.WorkingDbPath));
}

// The dialog's answer in the form callers expect: one path, or for several files the folder
// followed by the names, NUL-separated.
QString joinChosen(const QStringList& paths) {
    if (paths.isEmpty()) return QString();
    if (paths.size() == 1) return paths.first();
    QStringList parts{QFileInfo(paths.first()).absolutePath()};
    for (const QString& p : paths) parts << QFileInfo(p).fileName();
    return parts.join(QChar(u'\0'));
}

// Shows the dialog; empty when cancelled.
QString ask(const FileDialogRequest& request) {
    std::optional<QStringList> chosen = Prompt::instance().files(request);
    return chosen ? joinChosen(*chosen) : QString();
}

}  // namespace

std::optional<FileDialogSetup> FileDialogModeOf(const QString& mode, const QString& filterType,
                                                const QString& documentType) {
    using namespace filedialogmode;
    const FileDialogSetup database{FileDialogKind::Open, kDatabaseExt, kDatabaseFilter,
                                   kDatabaseDialogOptions, FolderGroup::OpenDb};
    FileDialogSetup setup = database;
    if (mode == QLatin1String(OpenDatabase) || mode == QLatin1String(RepairDatabase) ||
        mode == QLatin1String(SynchronizeDatabase)) {
        return setup;
    }
    if (mode == QLatin1String(CreateDatabase)) {
        setup.kind = FileDialogKind::Save;
        setup.group = FolderGroup::CreateDb;
        return setup;
    }
    if (mode == QLatin1String(BackupDatabase)) {
        setup.kind = FileDialogKind::Save;
        setup.group = FolderGroup::BackupDb;
        return setup;
    }
    if (mode == QLatin1String(NewDocumentAs)) {
        setup.kind = FileDialogKind::Save;
        setup.group = FolderGroup::NewDoc;
        if (!filterType.isEmpty()) {
            setup.defaultExt = filterType;
            setup.filter = documentType;
        }
        return setup;
    }
    if (mode == QLatin1String(SelectDocuments) || mode == QLatin1String(SelectADocument)) {
        const bool many = mode == QLatin1String(SelectDocuments);
        return FileDialogSetup{many ? FileDialogKind::OpenMany : FileDialogKind::Open, kAllFilesExt,
                               kAllFilesFilter, many ? kSelectDocumentsOptions : kSelectADocumentOptions,
                               FolderGroup::Document};
    }
    return std::nullopt;
}

QString RememberedFolder(FolderGroup group) { return rememberedFolders().value(group); }

void ResetRememberedFolders() { rememberedFolders().clear(); }

void frmdlgconnectDB::Activate() { NewDbPath = GetdbName(DlgCallType, filterType, documentType); }

QString frmdlgconnectDB::GetdbName(const QString& strcaption, const QString& filterTypeArg,
                                   const QString& documentTypeArg) {
    try {
        const std::optional<FileDialogSetup> setup =
            FileDialogModeOf(strcaption, filterTypeArg, documentTypeArg);
        if (!setup) return QString();

        FileDialogRequest request;
        request.kind = setup->kind;
        request.title = strcaption;
        request.filter = setup->filter;
        request.filterIndex = 1;
        request.defaultSuffix = setup->defaultExt;
        request.overwritePrompt = (setup->options & 2) != 0;
        request.folderMustExist = (setup->options & 0x800) != 0;
        request.fileMustExist = (setup->options & 0x1000) != 0;
        request.owner = owner;
        request.startFolder = DocumentsFolder();
        if (setup->filter == kDatabaseFilter) {
            const QString cabs = DocumentsFolder() + QStringLiteral("MyCabs");
            if (QFileInfo(cabs).isDir()) request.startFolder = cabs;
        }
        const QString last = RememberedFolder(setup->group);
        if (!last.isEmpty()) request.startFolder = last;

        if (strcaption == QLatin1String(filedialogmode::CreateDatabase)) return runCreateDatabase(request);
        if (strcaption == QLatin1String(filedialogmode::BackupDatabase)) return runBackupDatabase(request);
        const QString chosen = ask(request);
        remember(setup->group, chosen);
        return chosen;
    } catch (const std::exception&) {
        ReportCurrentException(kSource);
    }
    return QString();
}

QString frmdlgconnectDB::runCreateDatabase(FileDialogRequest request) {
    QString result = ask(request);
    remember(FolderGroup::CreateDb, result);
    if (result.isEmpty()) return result;

    DbState& s = dbstate();
    if (keepOpenDatabase) return result;
    if (isOpenDatabase(result)) {
        const MsgResult answer =
            MsgBox(result + QStringLiteral(" - is currently open, overwrite and create a new one?"),
                   MsgButtons::YesNo, MsgIcon::Information, QString(), owner);
        if (answer != MsgResult::Yes) return QString();
        try {
            ReleaseConnection();
            if (s.MainWorkspace) s.MainWorkspace->Close();
            s.MainWorkspace.reset();
            s.CurrentDbPath.clear();
            s.LoginPassed = false;
            emit currentDatabase().contentsReplaced();
        } catch (const std::exception&) {
            ReportCurrentException(kSource);
        }
        // Should closing have failed, the file is still in use: it is never replaced then.
        if (isOpenDatabase(result) && HasOpenConnection()) return QString();
    }
    // A file already there stays until a complete new database takes its place.
    return result;
}

QString frmdlgconnectDB::runBackupDatabase(FileDialogRequest request) {
    for (;;) {
        request.defaultName.clear();
        const QString name = ask(request);
        remember(FolderGroup::BackupDb, name);
        if (name.isEmpty()) return name;
        // The look holds by value what it uses: one given up may run on after this returned.
        const DbState& s = dbstate();
        const QString current = s.CurrentDbPath;
        const QString working = HasOpenConnection() ? s.WorkingDbPath : QString();
        auto open = std::make_shared<bool>(false);
        const std::function<void()> look = [name, current, working, open] {
            *open = fso::FileExists(name) &&
                    (IsSameFile(name, current) || (!working.isEmpty() && IsSameFile(name, working)));
        };
        if (!throughDoor) {
            look();
        } else if (!throughDoor(name, look)) {
            return QString();
        }
        // An existing backup stays until a complete new one replaces it.
        if (!*open) return name;
        MsgBox(QStringLiteral("Cannot replace open database: ") + name, MsgButtons::OK, MsgIcon::None,
               QString(), owner);
    }
}

QString ShowFileDialog(const QString& mode, QObject* owner, const QString& filterType,
                       const QString& documentType) {
    frmdlgconnectDB form;
    form.owner = owner;
    form.DlgCallType = mode;
    form.filterType = filterType;
    form.documentType = documentType;
    form.Activate();
    return form.NewDbPath;
}

}  // namespace klv
