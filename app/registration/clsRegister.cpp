#include "app/registration/clsRegister.h"

#include <QDir>
#include <QHash>

#include "app/common/BusyPointer.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/FileIdentity.h"
#include "app/common/HandlerGuard.h"
#include "app/common/WriteTransaction.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/registration/ContainerPath.h"
#include "app/registration/RegistrationRows.h"
#include "app/storage/files/DocumentEntry.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/layers/CEInterface.h"
#include "app/storage/media/VolNameAndLabel.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/clock/Clock.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/DataType.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/ErrorBox.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kAlreadyRegistered = QStringLiteral("are already registered and will not be registered.");
// Up to this many names are told in the box's text itself; more are listed.
constexpr int kNamesInText = 10;
// The name box shows at most this many names.
constexpr int kNamesInBox = 200;

QString plainNameOf(const QString& name) { return CEInterface().CEGetFileName(name); }

// Why a file a collection found is no document to register; empty when it is one.
QString WhyNotAListedDocument(const QString& path) {
    const QString why = WhyNotADocumentName(fso::GetFileName(path));
    return why.isEmpty() ? WhyNotADocument(path) : why;
}

const QString kTooLong =
    QStringLiteral("its stored path is longer than %1 characters").arg(dao::kDefaultTextSize);

// The medium of a document: the root of its drive (empty when it lies on none) and the word
// column StoreType records for the drive, looked up once per folder.
class MediumOf {
public:
    struct Medium {
        QString root;
        QString storeType;
    };
    Medium of(const QString& path) {
        const QString folder = fso::GetParentFolderName(path);
        const auto known = byFolder_.constFind(folder);
        if (known != byFolder_.constEnd()) return *known;
        const std::optional<Volume> drive = DriveOf(path);
        return *byFolder_.insert(folder, drive ? Medium{drive->root, StoreTypeName(drive->type)}
                                               : Medium{QString(), StoreTypeName(DriveType::Unknown)});
    }
    QString root(const QString& path) { return of(path).root; }

private:
    QHash<QString, Medium> byFolder_;
};

}  // namespace

QList<FileDetails>& FilesToRegister() {
    static QList<FileDetails> files;
    return files;
}

void clsRegister::InitRegister() {
    FilesToRegister().clear();
    RegisteredNames.clear();
    WalkErrors.clear();
    known_.reset();
    forms_.reset();
}

void clsRegister::preload(const dao::DatabasePtr& db, const QString& folder) {
    if (!known_) known_.emplace();
    if (!forms_) forms_.emplace(dbstate().CurrentDbPath);
    for (const bool folderRelative : {false, true})
        known_->load(db, StoredFolderPrefix(*forms_, QDir::cleanPath(folder), folderRelative));
}

bool clsRegister::addStored(const dao::DatabasePtr& db, const FileDetails& details, const QString& storedPath,
                            const QString& givenName) {
    if (!known_) known_.emplace();
    if (!forms_) forms_.emplace(dbstate().CurrentDbPath);
    const QString plain = plainNameOf(storedPath);
    const QString driveRelative = forms_->of(plain, false);
    bool registered = known_->contains(db, driveRelative);
    if (!registered) {
        const QString folderRelative = forms_->of(plain, true);
        registered = !folderRelative.isEmpty() && folderRelative != driveRelative &&
                     known_->contains(db, folderRelative);
    }
    if (registered) {
        RegisteredNames << givenName;
        return false;
    }
    FilesToRegister().append(details);
    return true;
}

namespace {

// A document found on disk with the details registration records of it.
struct FoundDocument {
    FileDetails details;
    QString storedPath;
    QString givenName;
    bool top = true;  // directly in the folder walked, not in one below it
};

// What a look at the disk found: the documents, and each file or folder left out with why.
struct Collected {
    QList<FoundDocument> found;
    QStringList errors;
    int topErrors = 0;  // of the folder walked itself
};

FoundDocument documentOf(const QFileInfo& stored, const QString& givenName, FileTypeNames& types) {
    FoundDocument d;
    d.storedPath = stored.filePath();
    d.givenName = givenName;
    FileDetailsOf(d.details, stored, types.of(d.storedPath));
    return d;
}

// The files of a folder (and of the folders below it, deepest first, with recurse), off the
// window's thread (FileDoor.h): the catalogue is asked about them afterwards.
void listFolder(const QString& folder, bool recurse, Collected& out, FileTypeNames& types, bool top = true) {
    QDir dir(folder);
    if (!dir.isReadable()) {
        out.errors << NumberedErrorText(fsoerr::PermissionDenied, QStringLiteral("Permission denied")) +
                          QStringLiteral(" - ") + folder;
        out.topErrors += top;
        return;
    }
    const QDir::Filters hidden = QDir::Hidden | QDir::System;
    if (recurse) {
        // A link to a folder could lead back above it: only real folders are walked.
        for (const QFileInfo& sub :
             dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | hidden, QDir::Unsorted))
            listFolder(sub.filePath(), recurse, out, types, false);
    }
    // System entries too (FIFOs, sockets, devices, links to nothing), and names the listing
    // cannot give: each is told why it is left out, never dropped without a word.
    for (const QString& name : NamesNotInEncoding(folder)) {
        out.errors << fso::BuildPath(folder, name) + QStringLiteral(": ") + QLatin1String(kNameNotInEncoding);
        out.topErrors += top;
    }
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files | hidden, QDir::Unsorted)) {
        if (const QString why = WhyNotAListedDocument(file.filePath()); !why.isEmpty()) {
            out.errors << file.filePath() + QStringLiteral(": ") + why;
            out.topErrors += top;
            continue;
        }
        out.found << documentOf(file, file.fileName(), types);
        out.found.last().top = top;
    }
}

}  // namespace

bool clsRegister::AddFileNameToRegister(const QString& strFileName) {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return false;
    // One look at the disk, through the door: the stored file, or a folder, or why it is none.
    struct Looked {
        bool folder = false;
        QString why;
        std::optional<FoundDocument> document;
    };
    const auto look = [strFileName] {
        Looked l;
        const QString stored = FindStoredFile(strFileName);
        if (stored.isEmpty()) {
            l.folder = fso::FolderExists(strFileName);
            if (!l.folder) l.why = strFileName + QStringLiteral(": ") + WhyNotADocument(strFileName);
            return l;
        }
        if (const QString why = WhyNotAListedDocument(stored); !why.isEmpty()) {
            l.why = stored + QStringLiteral(": ") + why;
            return l;
        }
        FileTypeNames types;
        l.document = documentOf(QFileInfo(stored), fso::GetFileName(strFileName), types);
        return l;
    };
    const std::optional<Looked> found =
        UnlessNotAnswering([&] { return ThroughDoor(strFileName, look); },
                           [this](const DiskDidNotAnswer& e) { WalkErrors << e.description(); });
    if (!found) return false;
    const Looked& looked = *found;
    if (!looked.why.isEmpty()) {
        WalkErrors << looked.why;
        return false;
    }
    if (looked.folder) {
        const QString folderName = fso::GetFileName(QDir::cleanPath(strFileName));
        const MsgResult answer =
            MsgBox(QStringLiteral("Register all folders in ") + folderName, MsgButtons::YesNo);
        AddFilesInFolder(strFileName, answer == MsgResult::Yes);
        return false;
    }
    return addStored(db, looked.document->details, looked.document->storedPath, looked.document->givenName);
}

bool clsRegister::AddFilesInFolder(const QString& folder, bool Recurse) {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return false;
    try {
        preload(db, folder);
    } catch (const std::exception&) {
        // Each file is then looked up in its own folder.
        ReportCurrentException(QStringLiteral("AddFilesInFolder"));
    }
    return walk(db, QDir::cleanPath(folder), Recurse);
}

bool clsRegister::walk(const dao::DatabasePtr& db, const QString& folder, bool recurse) {
    const std::optional<Collected> listed = UnlessNotAnswering(
        [&] {
            return ThroughDoor(folder, [folder, recurse] {
                Collected c;
                FileTypeNames types;
                listFolder(folder, recurse, c, types);
                return c;
            });
        },
        [this](const DiskDidNotAnswer& e) { WalkErrors << e.description(); });
    if (!listed) return false;
    const Collected& collected = *listed;
    WalkErrors << collected.errors;
    // Whether every file directly in the folder was appended; those below it count for nothing.
    bool all = collected.topErrors == 0;
    for (const FoundDocument& f : std::as_const(collected.found)) {
        try {
            const bool added = addStored(db, f.details, f.storedPath, f.givenName);
            if (f.top) all = added && all;
        } catch (const std::exception& e) {
            if (f.top) all = false;
            const auto* numbered = dynamic_cast<const NumberedError*>(&e);
            WalkErrors << NumberedErrorText(
                              numbered ? numbered->number() : 0,
                              numbered ? numbered->description() : QString::fromUtf8(e.what())) +
                              QStringLiteral(" - ") + f.storedPath;
        }
    }
    return all;
}

QString clsRegister::GetFileNamesAsString() const {
    QStringList names;
    names.reserve(FilesToRegister().size());
    for (const FileDetails& f : FilesToRegister()) names << f.Name;
    return names.join(QStringLiteral(", "));
}

void clsRegister::DisplayPreRegisteredFileList(QObject* owner) const {
    ShowAlreadyRegistered(RegisteredNames, owner);
}

void clsRegister::DisplayWalkErrors(QObject* owner) const {
    if (WalkErrors.isEmpty()) return;
    MsgBoxWithList(QStringLiteral("These folders or files are not listed, for the reason given:"), WalkErrors,
                   MsgButtons::OK, MsgIcon::Exclamation, QString(), owner);
}

void TellLabelNotWritten(const QString& path, QObject* owner) {
    const std::optional<Volume> drive = DriveOf(path);
    MsgBox(QStringLiteral("The KLV label file could not be written on the medium at ") +
               (drive ? drive->root : path) + QStringLiteral(".") + kCrLf +
               QStringLiteral("Its documents are registered with the volume name and label given."),
           MsgButtons::OK, MsgIcon::Exclamation, QString(), owner);
}

void ShowAlreadyRegistered(const QStringList& names, QObject* owner) {
    if (names.isEmpty()) return;
    if (names.size() <= kNamesInText) {
        QString text;
        for (const QString& name : names) text += name + QStringLiteral("; ");
        MsgBox(text + kCrLf + kAlreadyRegistered, MsgButtons::OK, MsgIcon::Information, QString(), owner);
        return;
    }
    MsgBoxWithList(QStringLiteral("These %1 files ").arg(names.size()) + kAlreadyRegistered, names,
                   MsgButtons::OK, MsgIcon::Information, QString(), owner);
}

QString PendingNamesText(const QList<FileDetails>& files) {
    QStringList names;
    const int shown = std::min<int>(int(files.size()), kNamesInBox);
    for (int i = 0; i < shown; ++i) names << files.at(i).Name;
    QString text = names.join(QStringLiteral(", "));
    if (files.size() > shown) text += QStringLiteral(", ... (%1 files)").arg(files.size());
    return text;
}

namespace {

// A pending file as the look right before storing found it: the catalogue itself, or gone or
// replaced since it was listed (why empty: it is there as listed).
struct Present {
    bool catalogue = false;
    QString why;
};
using PresentFiles = QHash<QString, Present>;

// The identity each medium of the pending files is registered with, and the media whose files
// stay pending (root -> why).
struct MediaIdentities {
    QHash<QString, MediumIdentity> identities;
    QHash<QString, QString> declined;
};

QString ErrorText(const std::exception& e) {
    const auto* numbered = dynamic_cast<const NumberedError*>(&e);
    return numbered ? NumberedErrorText(numbered->number(), numbered->description())
                    : QString::fromUtf8(e.what());
}

// Each pending file looked at once more, through the door. Nothing when the disk did not answer
// (error says so) or the user cancelled the wait.
std::optional<PresentFiles> LookAtPending(const QList<FileDetails>& pending, QString& error) {
    QStringList paths;
    for (const FileDetails& f : pending) paths << f.OriginalPath;
    return UnlessNotAnswering(
        [&] {
            return ThroughDoor(QString(), [paths, catalogues = CatalogueFiles()] {
                PresentFiles looked;
                for (const QString& path : paths) {
                    DoorAt(path);
                    Present p;
                    p.catalogue = catalogues.contains(path);
                    const QString source = FindStoredFile(path);
                    p.why = source.isEmpty() ? QStringLiteral("it is gone") : WhyNotADocumentToOpen(source);
                    looked.insert(path, p);
                }
                return looked;
            });
        },
        [&](const DiskDidNotAnswer& e) { error = e.description(); });
}

// The label step, once per medium: the first file's medium takes the identity typed in the
// dialog; another takes the one its label file names, the system disk's own, or the one the user
// gives for it. Nothing when a step failed (error says why) or a wait was cancelled.
std::optional<MediaIdentities> IdentifyMedia(const QList<FileDetails>& pending, const PresentFiles& present,
                                             MediumOf& mediumOf, RegisterRequest& r,
                                             const MediumQuestion& askMedium, QString& error) {
    try {
        return UnlessNotAnswering(
            [&] {
                MediaIdentities media;
                const QString first = mediumOf.root(pending.first().OriginalPath);
                VolNameAndLabel step;
                step.SetKlvVolAndlabel(pending.first().OriginalPath, r.VolName.trimmed(),
                                       r.VolLabel.trimmed(), false);
                if (step.LabelWriteFailed) TellLabelNotWritten(pending.first().OriginalPath);
                r.VolName = step.VolumeName;
                r.VolLabel = step.MediaLabel;
                media.identities.insert(first, MediumIdentity{r.VolName, r.VolLabel});
                for (const FileDetails& f : pending) {
                    const QString root = mediumOf.root(f.OriginalPath);
                    if (media.identities.contains(root) || media.declined.contains(root) ||
                        present.value(f.OriginalPath).catalogue)
                        continue;
                    VolNameAndLabel other;
                    if (!root.isEmpty() && other.InitializeKLVLabel(f.OriginalPath)) {
                        const std::optional<Volume> drive = DriveOf(f.OriginalPath);
                        media.identities.insert(
                            root, MediumIdentity{drive ? MediumVolumeName(*drive) : other.VolumeName,
                                                 other.MediaLabel});
                        continue;
                    }
                    // The disk the system runs from is known without a question.
                    if (const std::optional<Volume> drive = DriveOf(f.OriginalPath)) {
                        if (const std::optional<SystemDiskIdentity> own = SystemDiskIdentityOf(*drive)) {
                            media.identities.insert(root, MediumIdentity{own->volumeName, own->label});
                            continue;
                        }
                    }
                    const std::optional<MediumIdentity> given =
                        (askMedium && !root.isEmpty()) ? askMedium(f.OriginalPath) : std::nullopt;
                    if (!given) {
                        media.declined.insert(root,
                                              QStringLiteral("no volume name and label were given for ") +
                                                  (root.isEmpty() ? QStringLiteral("its medium") : root));
                        continue;
                    }
                    other.SetKlvVolAndlabel(f.OriginalPath, given->volumeName.trimmed(),
                                            given->label.trimmed(), false);
                    if (other.LabelWriteFailed) TellLabelNotWritten(f.OriginalPath);
                    media.identities.insert(root, MediumIdentity{other.VolumeName, other.MediaLabel});
                }
                return media;
            },
            [&](const DiskDidNotAnswer& e) { error = e.description(); });
    } catch (const std::exception& e) {
        error = ErrorText(e);
        return std::nullopt;
    }
}

// A row for every pending file that can be stored, written in the caller's transaction: the
// outcome of the pass, with in left the files that stay pending. Throws what undoes the pass.
RegisterOutcome WriteRows(const dao::DatabasePtr& db, const RegisterRequest& r,
                          const QList<FileDetails>& pending, const PresentFiles& present, MediumOf& mediumOf,
                          const MediaIdentities& media, QList<FileDetails>& left) {
    RegisterOutcome written;
    written.opened = true;
    left.clear();
    if (!FindContainerRow(db, r.dblocation)) throw RegistrationRefusal{MissingContainerText(r.dblocation)};
    const DbState& s = dbstate();
    ObjectIdAllocator ids(db);
    ContainerPathMaker folders(db, ids);
    KnownStoredPaths known;
    StoredFormCache forms(s.CurrentDbPath);
    dao::RecordsetPtr rows = NewObjectRows(db);
    const QDateTime now = Clock::now();
    const QString creator = s.CurrentLoginName;
    const QString yesNo[2] = {QStringLiteral("No"), QStringLiteral("Yes")};
    for (const FileDetails& f : std::as_const(pending)) {
        if (present.value(f.OriginalPath).catalogue) {
            written.notStored << f.Name + QStringLiteral(": it is the open catalogue");
            left << f;
            continue;
        }
        const MediumOf::Medium medium = mediumOf.of(f.OriginalPath);
        const QString root = medium.root;
        if (const auto why = media.declined.constFind(root); why != media.declined.constEnd()) {
            written.notStored << f.Name + QStringLiteral(": ") + *why;
            left << f;
            continue;
        }
        const QString name = plainNameOf(f.Name);
        if (name.isEmpty()) {
            written.notStored << f.OriginalPath + QStringLiteral(": the file could not be read");
            left << f;
            continue;
        }
        QString container = r.dblocation;
        if (r.AutoCreateFolders) {
            try {
                container = folders.CreateContainerPath(r.dblocation, f.OriginalPath);
            } catch (const RegistrationRefusal& refusal) {
                written.notStored << f.Name + QStringLiteral(": ") + refusal.text;
                left << f;
                continue;
            }
        }
        const QString stored = forms.of(f.OriginalPath, false);
        // Checked first, so one long path leaves just its file pending.
        if (!dao::FitsTextColumn(stored) || !dao::FitsTextColumn(name)) {
            written.notStored << f.Name + QStringLiteral(": ") + kTooLong;
            left << f;
            continue;
        }
        if (known.containsNamed(db, name, stored)) {
            ++written.skipped;
            continue;
        }
        // Gone or replaced since it was listed: it stays pending, and the user is told.
        if (const QString why = present.value(f.OriginalPath).why; !why.isEmpty()) {
            written.notStored << f.Name + QStringLiteral(": ") + why;
            left << f;
            continue;
        }
        const MediumIdentity identity = media.identities.value(root);
        const qint32 id = ids.take();
        rows->AddNew();
        rows->SetField(QStringLiteral("ObjectID"), id);
        rows->SetField(QStringLiteral("MasterID"), id);
        rows->SetField(QStringLiteral("ObjectName"), name);
        rows->SetField(QStringLiteral("FilePath"), stored);
        rows->SetField(QStringLiteral("Keywords"), r.Keywords);
        rows->SetField(QStringLiteral("Description"), r.Comments);
        rows->SetField(QStringLiteral("Creator"), creator);
        rows->SetField(QStringLiteral("StoreType"), medium.storeType);
        // The day the file was made, as a date: no text on the way.
        rows->SetField(QStringLiteral("RegisteredOn"), QDateTime(f.DateCreated.date(), QTime(0, 0)));
        rows->SetField(QStringLiteral("Modified"), now);
        rows->SetField(QStringLiteral("LastAccessed"), now);
        rows->SetField(QStringLiteral("ObjDate1"), f.DateLastModified);
        rows->SetField(QStringLiteral("ObjectContainer"), container);
        rows->SetField(QStringLiteral("Status"), statusbit::Registered);
        rows->SetField(QStringLiteral("Arguments"), yesNo[r.AsTemplate ? 1 : 0]);
        for (const char* column : {"Migrated", "Archived", "Restored", "Published"})
            rows->SetField(QLatin1String(column), yesNo[0]);
        rows->SetField(QStringLiteral("Favourite"), yesNo[r.addtofav ? 1 : 0]);
        rows->SetField(QStringLiteral("VolName"), identity.volumeName);
        rows->SetField(QStringLiteral("Label"), identity.label);
        rows->SetField(QStringLiteral("Type"), f.TypeName.isEmpty() ? QStringLiteral(" ") : f.TypeName);
        rows->SetField(QStringLiteral("VersionNo"), 1);
        rows->SetField(QStringLiteral("ObjectType"), ObjectTypeText(objtype::ElectronicFiles));
        rows->SetField(QStringLiteral("Password"), QStringLiteral("NULL"));
        rows->SetField(QStringLiteral("CheckedToWhom"), QString(QLatin1String("")));
        rows->Update();
        known.add(name, stored);
        written.added << id;
        written.lastContainer = container;
    }
    written.foldersAdded = folders.created();
    return written;
}

}  // namespace

RegisterOutcome clsRegister::RegisterFilesInDatabase(RegisterRequest& r, const MediumQuestion& askMedium) {
    RegisterOutcome out;
    QList<FileDetails>& pending = FilesToRegister();
    if (pending.isEmpty()) return out;

    const std::optional<PresentFiles> present = LookAtPending(pending, out.error);
    if (!present) return out;
    MediumOf mediumOf;
    const std::optional<MediaIdentities> media =
        IdentifyMedia(pending, *present, mediumOf, r, askMedium, out.error);
    if (!media) return out;

    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return out;
    out.opened = true;
    BusyPointer busy;
    QList<FileDetails> left;
    RegisterOutcome written;
    try {
        InWriteTransaction(db,
                           [&] { written = WriteRows(db, r, pending, *present, mediumOf, *media, left); });
    } catch (const RegistrationRefusal& refusal) {
        out.error = refusal.text;
        return out;
    } catch (const std::exception& e) {
        out.error = ErrorText(e);
        return out;
    }
    out = written;
    pending = left;
    AnnounceObjects(out.foldersAdded, ItemChange::Added);
    AnnounceObjects(out.added, ItemChange::Added);
    return out;
}

}  // namespace klv
