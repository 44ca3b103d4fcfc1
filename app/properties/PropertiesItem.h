// One item as the Properties dialog loads it: every value its pages show, read from the
// database in one go, so the dialog only puts values into controls.
#pragma once

// Loading resolves a reference row to its master: everything shown is the master's, and the
// ObjectID the item was opened by is kept for refreshing its rows. Each part of the item is
// read on its own: a part that fails stays empty and the others are still loaded.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/database/ObjectRecord.h"
#include "app/properties/Annotations.h"
#include "app/properties/FileDetailsPage.h"
#include "app/properties/ItemLinks.h"
#include "app/properties/MemoDetailsPage.h"
#include "app/properties/VersionDetails.h"

namespace klv {

class ImageList;

// The tabs by their captions (which are their keys).
namespace tab {
inline constexpr const char* Detail = "Detail";
inline constexpr const char* ElectronicFiles = "Electronic Files";
inline constexpr const char* Memo = "Memo";
inline constexpr const char* InternetLinks = "Internet Links";
inline constexpr const char* Status = "Status";
inline constexpr const char* Keyword = "Keyword";
inline constexpr const char* Annotation = "Annotation";
inline constexpr const char* AssociatedWith = "Associated With";
inline constexpr const char* AssociatedTo = "Associated To";
inline constexpr const char* References = "References";
inline constexpr const char* Editor = "Editor";
}  // namespace tab

struct PropertiesItem {
    qint32 listId = 0;  // the ObjectID the item was opened by (maybe a reference's)
    ObjectRecord master;
    // The Details frame's caption: the ObjectType, a memo's Type; nothing for a memo without a
    // Type (the caption stays).
    std::optional<QString> detailsCaption;
    QStringList tabs;  // left to right
    bool isNote = false;
    bool asTemplateShown = false;  // "Use as prototype" is an electronic file's
    QString registeredOn;
    QString lastAccessed;
    QString modifiedOn;
    // The flag boxes; cabinets and folders show them all clear.
    bool migrated = false;
    bool archived = false;
    bool published = false;
    bool quickLink = false;
    bool asTemplate = false;
    LocationList locations;
    VersionLists versions;
    // The version the Status page shows first: the first migrated one when there is one, else
    // the first archived one.
    std::optional<VersionDetails> version;
    QList<AnnotationRow> annotations;
    std::optional<AnnotationText> annotation;  // the first one, shown
    QList<AssociationRow> associatedWith;
    QList<AssociationRow> associatedTo;
    ReferenceLists references;
    std::optional<FileDetailsView> file;
    std::optional<MemoDetailsView> memo;
    std::optional<QString> linkUrl;
};

enum class LoadOutcome {
    Loaded,
    NoDatabase,  // the current database does not open: the dialog closes
    Gone,        // the row (or its master) is gone: nothing is loaded
};

struct LoadResult {
    LoadOutcome outcome = LoadOutcome::Gone;
    PropertiesItem item;
};

// Loads the item objectId (the "ID" column of a Select Item row) from the current database.
// The file page may ask for a missing medium (see ShowFileDetails); prompted keeps the media
// whose prompt was cancelled. Never throws.
LoadResult LoadPropertiesItem(qint32 objectId, PromptedMedia& prompted, ImageList* images);

}  // namespace klv
