// Makes the small sample catalogue that scripts/run opens on a fresh machine: a few cabinets,
// folders and memos of every kind, written through the program's own add paths.
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/dbclass.h"
#include "platform/dao/Database.h"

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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: klv_sample <new catalogue.klv>\n";
        return 2;
    }
    const QString path = QFile::decodeName(argv[1]);
    if (QFile::exists(path)) {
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
    using namespace klv;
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
    dbclass db;
    db.createDB(path);
    if (!QFile::exists(path)) {
        err << "klv_sample: could not create " << path << "\n";
        return 1;
    }
    const dao::DatabasePtr conn = OpenKlvDatabase(path);
    if (!conn) return 1;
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
    if (added != 7) {
        err << "klv_sample: the sample is incomplete\n";
        QFile::remove(path);
        return 1;
    }
    return 0;
}
