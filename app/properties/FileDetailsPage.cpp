/*
 * Works out what the page shows for a stored document: it resolves the stored path, looks for the
 * file or its medium away from the window's thread, and formats the result. ShowFileDetails passes
 * copies through ThroughDoor to findFile, which fills a FoundFile with raw values. Afterwards
 * these are turned into text and the declined media are handed back to the caller. An internet
 * link needs no disk, just the choice between path and name.
 */
#include "app/properties/FileDetailsPage.h"

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/database/settings/LocaleObj.h"
#include "app/properties/SelectItemList.h"
#include "app/storage/files/FileDetails.h"
#include "app/storage/files/FileDoor.h"
#include "app/storage/files/StoredFiles.h"
#include "app/storage/media/MediaChecks.h"
#include "app/storage/paths/Network.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"

namespace klv {

bool PromptedMedia::contains(const QString& key) const { return keys_.contains(key, Qt::CaseInsensitive); }

void PromptedMedia::add(const QString& key) {
    if (!contains(key)) keys_ << key;
}

namespace {

// What the file part finds: the document's file and its times, or why nothing is shown. Plain
// values: the window formats them.
struct FoundFile {
    QString filePath;  // where the document was found, when its medium turned up elsewhere
    bool present = false;
    bool browse = false;
    // -1 means the size could not be read and FileSize then stays empty; 0 is shown as a real
    // size.
    qint64 size = -1;
    QDateTime modified;
    QDateTime created;
    QDateTime accessed;
    PromptedMedia prompted;  // the caller's, with the medium the user declined now
};

// Each value is read under its own Quietly, so one that fails keeps its default and the others are
// still read.
void readFile(FoundFile& f, const QString& file) {
    f.present = true;
    Quietly([&] { f.size = fso::FileSize(file); });
    Quietly([&] { f.modified = fso::DateLastModified(file); });
    Quietly([&] { f.created = fso::DateCreated(file); });
    Quietly([&] { f.accessed = fso::DateLastAccessed(file); });
}

// The file part, off the window's thread (FileDoor.h): the stored file, or the medium asked for
// until it is there or the user declines it.
FoundFile findFile(const ObjectRecord& row, const QString& place, PromptedMedia prompted) {
    FoundFile f;
    f.prompted = std::move(prompted);
    const bool restorable = FlagSet(row.Migrated) || FlagSet(row.Archived);
    Quietly([&] {
        // Retry starts again from the stored place, so a medium loaded in the meantime is found;
        // the other outcomes leave the loop.
        for (;;) {
            const QString found = FindStoredFile(place);
            if (!found.isEmpty()) {
                readFile(f, found);
                return;
            }
            // The right medium is in place, so the document itself is missing and asking for the
            // medium would not help.
            if (CheckMediaLabel(place, row.VolName, row.Label, true)) {
                f.browse = !restorable;
                return;
            }
            if (const auto moved = FindMediumElsewhere(place, row.VolName, row.Label, true)) {
                const QString there = FindStoredFile(*moved);
                // filePath stays empty on this return, so ShowFileDetails falls back to the stored
                // place.
                if (there.isEmpty()) return;
                f.filePath = *moved;
                readFile(f, there);
                return;
            }
            const QString key = row.VolName + QLatin1Char(':') + row.Label;
            // Checked after both searches: a declined medium is still picked up once it is
            // mounted, and just the prompt is skipped.
            if (f.prompted.contains(key)) return;
            const MsgResult answer =
                MsgBox(place + QStringLiteral(": is inaccessible, load media with VolName:Label - ") + key,
                       MsgButtons::RetryCancel);
            if (answer != MsgResult::Retry) {
                f.prompted.add(key);
                return;
            }
        }
    });
    return f;
}

}  // namespace

FileDetailsView ShowFileDetails(const ObjectRecord& row, PromptedMedia& prompted) {
    FileDetailsView v;
    const QString dbPath = dbstate().CurrentDbPath;
    const StoredPath stored = StoredPathOf(row.FilePath);
    // Set before the disk is touched, so there is a path to show if the lookup throws.
    v.FilePath = NamedPlace(dbPath, stored);
    if (row.FilePath.isEmpty()) {
        v.Browse = !(FlagSet(row.Migrated) || FlagSet(row.Archived));
    } else {
        try {
            // Captured by value, so the work on the other thread does not refer to the caller's
            // row or prompted.
            const FoundFile f = ThroughDoor(v.FilePath, [row, dbPath, stored, prompted] {
                QString place;
                Quietly([&] { place = StoredPlace(dbPath, stored); });
                FoundFile found = findFile(row, place, prompted);
                if (found.filePath.isEmpty()) found.filePath = place;
                return found;
            });
            // Reached only when the lookup returned; after an exception the caller's set stays as
            // it was.
            prompted = f.prompted;
            v.FilePath = f.filePath;
            v.present = f.present;
            v.Browse = f.browse;
            if (f.present) {
                if (f.size >= 0) v.FileSize = FormatFileSize(f.size);
                v.FileModified = FormatGeneralDate(f.modified);
                v.FileCreation = FormatGeneralDate(f.created);
                v.FileLastAccessed = FormatGeneralDate(f.accessed);
                // The file system's access time comes first; the one in the record stands in when
                // that gives no text.
                if (v.FileLastAccessed.isEmpty()) v.FileLastAccessed = FormatGeneralDate(row.LastAccessed);
            }
        } catch (const DiskDidNotAnswer&) {
            // Said once; the page shows the document as not reached.
            ReportCurrentException(QStringLiteral("ShowFileDetails"));
        } catch (...) {
        }
    }
    // Filled outside the try block, so the record's own fields show even if the file could not be
    // reached.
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
