// Validating registered files: the electronic-file entries whose file is gone for good (no
// stored file, the right medium in place, no version that restores it).
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "app/scan/ScanListModel.h"
#include "app/scan/WorkPace.h"
#include "platform/dao/DaoTypes.h"

namespace klv {

// The masterIDs found invalid, each once, in the order found.
class InvalidList {
public:
    void add(qint32 masterId) {
        if (!seen_.contains(masterId)) {
            seen_.insert(masterId);
            order_.append(masterId);
        }
    }
    const QList<qint32>& ids() const { return order_; }
    bool isEmpty() const { return order_.isEmpty(); }

private:
    QSet<qint32> seen_;
    QList<qint32> order_;
};

struct ValidationOutcome {
    InvalidList invalid;
    // "VolName:Label" of each medium the user declined to mount; its entries were not checked.
    QStringList skippedMedia;
    bool cancelled = false;  // the user stopped the run (or declined the medium of a volume)
};

// Validates the electronic files of one container ("Cabinet\Folder\") or, for an empty path,
// of every cabinet with all its folders; with includeSubFolders a container's folders follow
// its own files, depth first. A medium the user declines to mount is passed over for the rest
// of the run and named in skippedMedia. The catalogue is read in one pass. Query errors go to
// the caller; an error while one entry is checked asks whether to go on. The entries' files and
// media are checked through the FileDoor, the pace asked on the window's thread meanwhile; a disk
// that does not answer ends the run with DiskDidNotAnswer naming the entry's document.
ValidationOutcome ValidateContainers(const dao::DatabasePtr& db, const QString& dbPath,
                                     const QString& containerPath, bool includeSubFolders,
                                     const WorkPace& pace = {});

// Validates the master electronic-file entries recorded on one volume name and label.
// Declining the medium ends the run: cancelled is set.
ValidationOutcome ValidateVolume(const dao::DatabasePtr& db, const QString& dbPath, const QString& volName,
                                 const QString& label, const WorkPace& pace = {});

// The closing message of a run that found nothing, or that lists what it found; names the
// media not checked when there are any, so no success is claimed for them.
QString ValidationSummary(const ValidationOutcome& outcome);

// The list's rows of the invalid items ids: name, container and the document's usable path,
// keyed "O:" and the ID; an ID whose row is gone is left out. Engine errors go to the caller.
QList<ListedRow> InvalidRows(const dao::DatabasePtr& db, const QString& dbPath, const QList<qint32>& ids);

}  // namespace klv
