#include "app/properties/FileDetailsPage.h"

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/database/settings/LocaleObj.h"
#include "app/properties/SelectItemList.h"
#include "app/storage/files/FileDetails.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/media/MediaChecks.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"

namespace klv {

bool PromptedMedia::contains(const QString& key) const { return keys_.contains(key, Qt::CaseInsensitive); }

void PromptedMedia::add(const QString& key) {
    if (!contains(key)) keys_ << key;
}

namespace {

void fillFromFile(FileDetailsView& v, const QString& file, const ObjectRecord& row) {
    v.present = true;
    Quietly([&] {
        const qint64 size = fso::FileSize(file);
        if (size >= 0) v.FileSize = FormatFileSize(size);
    });
    Quietly([&] { v.FileModified = FormatGeneralDate(fso::DateLastModified(file)); });
    Quietly([&] { v.FileCreation = FormatGeneralDate(fso::DateCreated(file)); });
    Quietly([&] { v.FileLastAccessed = FormatGeneralDate(fso::DateLastAccessed(file)); });
    if (v.FileLastAccessed.isEmpty()) v.FileLastAccessed = FormatGeneralDate(row.LastAccessed);
}

}  // namespace

FileDetailsView ShowFileDetails(const ObjectRecord& row, PromptedMedia& prompted) {
    FileDetailsView v;
    QString place;
    Quietly([&] { place = StoredPlace(dbstate().CurrentDbPath, row.FilePath); });
    v.FilePath = place;
    const bool restorable = FlagSet(row.Migrated) || FlagSet(row.Archived);
    Quietly([&] {
        if (row.FilePath.isEmpty()) {
            v.Browse = !restorable;
            return;
        }
        for (;;) {
            const QString found = FindStoredFile(place);
            if (!found.isEmpty()) {
                fillFromFile(v, found, row);
                return;
            }
            if (CheckMediaLabel(place, row.VolName, row.Label, true)) {
                v.Browse = !restorable;
                return;
            }
            if (const auto moved = FindMediumElsewhere(place, row.VolName, row.Label, true)) {
                const QString there = FindStoredFile(*moved);
                if (there.isEmpty()) return;
                v.FilePath = *moved;
                fillFromFile(v, there, row);
                return;
            }
            const QString key = row.VolName + QLatin1Char(':') + row.Label;
            if (prompted.contains(key)) return;
            const MsgResult answer =
                MsgBox(place + QStringLiteral(": is inaccessible, load media with VolName:Label - ") + key,
                       MsgButtons::RetryCancel);
            if (answer != MsgResult::Retry) {
                prompted.add(key);
                return;
            }
        }
    });
    v.VolName = row.VolName;
    v.Label = row.Label;
    v.StoreType = row.StoreType;
    v.EFilesObjName = row.ObjectName;
    v.Type = row.Type;
    return v;
}

QString ShowInternetLink(const ObjectRecord& row) {
    return row.FilePath.isEmpty() ? row.ObjectName : row.FilePath;
}

}  // namespace klv
