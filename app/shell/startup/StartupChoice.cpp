#include "app/shell/startup/StartupChoice.h"

#include <QDir>
#include <QFileInfo>

#include "app/database/dbclass.h"
#include "app/database/settings/KlvSettings.h"
#include "app/database/settings/MRUdbs.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"
#include "platform/registry/Registry.h"
#include "platform/shell/SpecialFolders.h"

namespace klv {

namespace {

struct SampleContainer {
    const char* name;
    int parent;  // row of the table (1-based) that holds it; 0 for the cabinet
    const char* description;
    const char* keywords;
};

const SampleContainer kSample[] = {
    {"MyCabinet", 0, "Sample Cabinet for Personal Information", "Personal, Cars, Home, Family, Birthdays"},
    {"Office", 1, "Office Information", "Office, work"},
    {"Home", 1, "Home Information", "Home, Mortgage, Repairs"},
    {"HomeMortgage", 3, "Home Mortgage/Rental Information", "Mortgage, Rental"},
    {"HomeRepairs", 3, "Home Repairs Information", "Repairs"},
    {"Cars", 1, "Car Repairs, lease, etc.", "Cars, Auto, Automobile, Repairs, Lease"},
    {"Insurance", 1, "Health, Life, Dental, Automobile", "Health, Life, Dental, Home, Insurance"},
    {"Reminders", 1, "Reminders", ""},
    {"ToDo", 1, "Things to do", ""},
    {"Family", 1, "Family Information", ""},
    {"Investments", 1, "Investments, etc.", ""},
};

QString existing(const QString& path) { return !path.isEmpty() && fso::FileExists(path) ? path : QString(); }

QString fromRecentDatabases() {
    for (const char* name : {"0", "1", "2"}) {
        const QString path =
            GetUserSetting(QString::fromLatin1(settings::kMRUFiles), QString::fromLatin1(name));
        if (path.isEmpty()) return QString();
        if (fso::FileExists(path)) return path;
    }
    return QString();
}

}  // namespace

QString SampleDatabasePath() { return DocumentsFolder() + QStringLiteral("MyCabs/MyCab.KLV"); }

DatabaseChoice ChooseStartupDatabase(const QString& commandLineDatabase) {
    DatabaseChoice choice;
    if (!commandLineDatabase.isEmpty()) {
        choice.path = existing(commandLineDatabase);
    } else {
        // Read as a key opened for full access: a user who may not change the machine-wide
        // store, and so could not delete the value after use, reads nothing.
        const QString handedOver = RegReadString(settings::CurDB.root, SettingSubkey(settings::CurDB),
                                                 QString::fromLatin1(settings::CurDB.name), RegAccess::Full);
        if (QFileInfo(handedOver).isAbsolute() && fso::FileExists(handedOver)) {
            choice.path = handedOver;
            DeleteSetting(settings::CurDB);
        } else {
            choice.path = fromRecentDatabases();
        }
    }
    if (!choice.path.isEmpty()) return choice;

    const MsgResult answer =
        MsgBox(QStringLiteral(
                   "Could not find a default database to open.\r\nPress 'Yes' to create a default database."),
               MsgButtons::YesNo, MsgIcon::None, QStringLiteral("Klv"));
    if (answer != MsgResult::Yes) return choice;
    const QString path = SampleDatabasePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    choice.path = path;
    choice.sampleAccepted = true;
    return choice;
}

bool CreateSampleDatabase(const QString& path) {
    if (QFileInfo::exists(path)) return true;
    dbclass db;
    db.createDB(path);
    if (!fso::FileExists(path)) return false;
    qint32 ids[std::size(kSample) + 1] = {0};
    for (std::size_t i = 0; i < std::size(kSample); ++i) {
        const SampleContainer& c = kSample[i];
        ids[i + 1] = db.CreateContainer(path, ids[c.parent], QString::fromLatin1(c.name),
                                        QString::fromLatin1(c.description), QString::fromLatin1(c.keywords));
        if (ids[i + 1] == 0) return false;
    }
    return true;
}

}  // namespace klv
