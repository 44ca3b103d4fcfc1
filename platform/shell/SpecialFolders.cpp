/*
 * Resolves each special folder in two steps: an override from g_overrides wins, and without one
 * the path is worked out afresh on each call. Overrides are stored with their trailing separator
 * already added, so a lookup returns them as they are. g_mutex guards the table.
 */
#include "platform/shell/SpecialFolders.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QStandardPaths>

#include "platform/fso/Fso.h"

namespace klv {

namespace {
QMutex g_mutex;
QHash<int, QString> g_overrides;
}  // namespace

QString GetSpecialFolder(SpecialFolder which) {
    {
        // The lock ends with this block, because the Documents case below calls this function
        // again and a QMutex is not recursive: held longer, it would deadlock there.
        QMutexLocker lock(&g_mutex);
        auto it = g_overrides.constFind(int(which));
        if (it != g_overrides.constEnd()) return *it;
    }
    switch (which) {
        case SpecialFolder::App:
            return fso::WithTrailingSeparator(QCoreApplication::applicationDirPath());
        case SpecialFolder::Documents: {
            // Kept as spelled: on this system names differ by case.
            QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            // Goes through the lookup again, so an override of App applies here too.
            if (docs.isEmpty()) return GetSpecialFolder(SpecialFolder::App);
            return fso::WithTrailingSeparator(docs);
        }
        case SpecialFolder::Temp:
            return fso::WithTrailingSeparator(fso::PrivateTempFolder());
    }
    return QString();
}

QString AppFolder() { return GetSpecialFolder(SpecialFolder::App); }
QString DocumentsFolder() { return GetSpecialFolder(SpecialFolder::Documents); }
QString TempFolder() { return GetSpecialFolder(SpecialFolder::Temp); }

void SetSpecialFolder(SpecialFolder which, const QString& path) {
    QMutexLocker lock(&g_mutex);
    if (path.isEmpty())
        g_overrides.remove(int(which));
    else
        g_overrides.insert(int(which), fso::WithTrailingSeparator(path));
}

void ResetSpecialFolders() {
    QMutexLocker lock(&g_mutex);
    g_overrides.clear();
}

}  // namespace klv
