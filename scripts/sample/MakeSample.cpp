// Makes the small sample catalogue that scripts/run opens on a fresh machine: a few cabinets,
// folders and memos of every kind, a few small documents in a folder beside it and a link, so
// that every command can be tried at once; all written through the program's own add paths.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include "app/common/CurrentDatabase.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/dbclass.h"
#include "app/registration/RegisterItems.h"
#include "app/registration/clsRegister.h"
#include "app/storage/media/VolNameAndLabel.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/dao/Database.h"
#include "platform/prompt/Prompt.h"

namespace {

struct Memo {
    const char* name;
    const char* description;
    const char* keywords;
    const char* kind;
    int dueInDays;
};

struct Folder {
    const char* cabinet;
    const char* name;
    QList<Memo> memos;
};

struct Document {
    const char* name;
    const char* text;
};

// The documents and the folder they are registered in.
const char* const kDocumentsFolder = "Office\\Projects\\";
const QList<Document> kDocuments = {
    {"Project plan.txt",
     "Project plan\n\n1. Gather the figures from the accounts.\n2. Write the summary.\n3. Review in "
     "January.\n"},
    {"Budget.csv", "Item,Amount\nPaper,40\nPrinter ink,75\nFiling boxes,30\n"},
    {"Minutes.html",
     "<html><body><h1>Minutes</h1><p>Agreed: the new filing plan starts in January.</p></body></html>\n"},
};

// Every box the program would show becomes the reason of one line: a tool run from a script has
// nobody to answer it.
class LinePrompt : public klv::Prompt {
public:
    QString said;
    klv::MsgResult message(const klv::MessageRequest& r) override {
        if (said.isEmpty()) {
            said = r.text.simplified();
            // The line goes on after it.
            while (said.endsWith(u'.')) said.chop(1);
        }
        return klv::EscapeAnswer(r.buttons);
    }
    std::optional<QString> input(const klv::InputRequest&) override { return std::nullopt; }
    std::optional<QStringList> files(const klv::FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> folder(const klv::FolderRequest&) override { return std::nullopt; }
    std::optional<QString> secret(const klv::SecretRequest&) override { return std::nullopt; }
    std::optional<klv::PrinterChoice> printer(const klv::PrinterRequest&) override { return std::nullopt; }
};

// The identity the Register page shows for the documents' medium without asking: its label
// file's, the system disk's own, else the disk's own name alone, which writes no label file.
void takeMediumIdentity(const QString& folder, klv::RegisterRequest& r) {
    const std::optional<klv::Volume> drive = klv::DriveOf(folder);
    if (!drive) return;
    klv::VolNameAndLabel file;
    if (file.InitializeKLVLabel(folder)) {
        r.VolName = klv::MediumVolumeName(*drive);
        r.VolLabel = file.MediaLabel;
    } else if (const auto own = klv::SystemDiskIdentityOf(*drive)) {
        r.VolName = own->volumeName;
        r.VolLabel = own->label;
    } else {
        r.VolName = drive->name;
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    // An option (--help) is no name for a catalogue: a name beginning with "-" is given as ./-name.
    if (argc != 2 || argv[1][0] == '-') {
        err << "usage: klv_sample <new catalogue.klv>\n";
        return 2;
    }
    const QString path = QFile::decodeName(argv[1]);
    if (path.isEmpty()) {
        err << "klv_sample: the name of the new catalogue is empty; nothing written\n";
        return 1;
    }
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        err << "klv_sample: " << path << " exists already; nothing written\n";
        return 1;
    }
    // Said here, plainly: the catalogue's own making would only report that it could not.
    const QFileInfo parent(QFileInfo(path).absolutePath());
    if (!parent.isDir()) {
        err << "klv_sample: the folder " << parent.filePath()
            << (parent.exists() ? " is not a folder" : " does not exist") << "; nothing written\n";
        return 1;
    }
    if (!parent.isWritable()) {
        err << "klv_sample: the folder " << parent.filePath() << " cannot be written; nothing written\n";
        return 1;
    }
    const QString documents =
        QDir(parent.absoluteFilePath())
            .filePath(QFileInfo(path).completeBaseName() + QStringLiteral(" documents"));
    if (QFileInfo::exists(documents) || QFileInfo(documents).isSymLink()) {
        err << "klv_sample: " << documents << " exists already; nothing written\n";
        return 1;
    }
    using namespace klv;
    LinePrompt prompt;
    Prompt::install(&prompt);
    const QList<Folder> folders = {
        {"Home",
         "Insurance",
         {{"Car insurance policy", "Policy and green card, renewed every March", "car, insurance",
           memotype::PaperDocs, 0},
          {"Renew car insurance", "Compare two offers before the renewal", "car, insurance",
           memotype::Reminder, 30}}},
        {"Home",
         "Recipes",
         {{"Bread", "500 g flour, 10 g salt, 7 g yeast, 350 ml water", "baking", memotype::Notes, 0}}},
        {"Office",
         "Projects",
         {{"Quarterly report", "Figures from the accounts, then the summary", "report, quarter",
           memotype::ToDo, 7},
          {"Meeting notes", "Agreed: the new filing plan starts in January", "meeting", memotype::Notes, 0},
          {"Spare keys", "In the grey box, second drawer", "", memotype::MiscItems, 0}}},
        {"Office",
         "Contracts",
         {{"Lease", "Signed original in the fire-proof cabinet", "lease, contract", memotype::PaperDocs, 0}}},
    };
    // Whatever was made goes again when the sample cannot be made whole.
    const auto fail = [&](const QString& why) {
        err << "klv_sample: " << why << "; nothing written\n";
        ResetDbState();
        QFile::remove(path);
        QDir(documents).removeRecursively();
        return 1;
    };
    dbclass db;
    db.createDB(path);
    if (!QFile::exists(path))
        return fail(QStringLiteral("could not create ") + path +
                    (prompt.said.isEmpty() ? QString() : QStringLiteral(": ") + prompt.said));
    const dao::DatabasePtr conn = OpenKlvDatabase(path);
    if (!conn) return fail(QStringLiteral("could not open ") + path);
    conn->BeginTrans(true);
    const QDateTime now = QDateTime::currentDateTime();
    int added = 0;
    for (const Folder& f : folders) {
        const qint32 cabinet = db.CreateContainer(path, 0, f.cabinet, QString(), QString());
        const qint32 folder = cabinet ? db.CreateContainer(path, cabinet, f.name, QString(), QString()) : 0;
        if (!folder) break;
        for (const Memo& m : f.memos) {
            const QDateTime due = now.addDays(m.dueInDays);
            db.CreateMiscObject(path, folder, m.name, m.description, m.keywords, m.kind, due, due, 0,
                                QString());
            ++added;
        }
    }
    conn->CommitTrans();
    if (added != 7) return fail(QStringLiteral("the sample is incomplete"));

    if (!QDir().mkdir(documents)) return fail(QStringLiteral("could not make ") + documents);
    for (const Document& d : kDocuments) {
        QFile file(QDir(documents).filePath(QString::fromUtf8(d.name)));
        if (!file.open(QIODevice::NewOnly | QIODevice::WriteOnly) ||
            file.write(d.text) != qint64(qstrlen(d.text)))
            return fail(QStringLiteral("could not write ") + file.fileName());
    }
    dbstate().CurrentDbPath = path;
    clsRegister documentsFound;
    documentsFound.InitRegister();
    documentsFound.AddFilesInFolder(documents, false);
    RegisterRequest request;
    request.dblocation = QString::fromLatin1(kDocumentsFolder);
    takeMediumIdentity(documents, request);
    const RegisterOutcome registered = documentsFound.RegisterFilesInDatabase(request);
    if (registered.added.size() != kDocuments.size())
        return fail(
            QStringLiteral("the documents could not be registered") +
            (registered.error.isEmpty() ? QString() : QStringLiteral(": ") + registered.error.simplified()));
    NewLink link;
    link.name = QStringLiteral("Example site");
    link.url = QStringLiteral("https://example.org/");
    link.location = QString::fromLatin1(kDocumentsFolder);
    link.description = QStringLiteral("A web page to open from the catalogue");
    link.registeredOn = now;
    if (AddInternetLink(link).result != ItemAdded::Added)
        return fail(QStringLiteral("the link could not be added"));
    ResetDbState();
    return 0;
}
