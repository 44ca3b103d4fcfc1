/*
 * Gathers all that the dialog shows for one item into a PropertiesItem. It opens the current
 * database, swaps a reference for its master, and then reads annotations, associations,
 * references, page contents, locations and versions by the master's id. Tabs are appended as the
 * parts become known, so the order of these steps is also the order of the tabs. Many reads run
 * under their own Quietly, so a failed part keeps its default.
 */
#include "app/properties/PropertiesItem.h"

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/settings/LocaleObj.h"
#include "app/properties/SelectItemList.h"

namespace klv {

namespace {

// Type names compare without regard to letter case, so a row stored as "memo" and one stored as
// "Memo" get the same pages.
bool sameType(const QString& type, const char* word) {
    return type.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

}  // namespace

LoadResult LoadPropertiesItem(qint32 objectId, PromptedMedia& prompted, ImageList* images) {
    LoadResult result;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) {
        result.outcome = LoadOutcome::NoDatabase;
        return result;
    }
    std::optional<ObjectRecord> row;
    Quietly([&] {
        row = ReadObjectByID(db, objectId);
        // If the master no longer exists, this assignment empties row and the load ends as Gone.
        if (row && row->isReference()) row = ReadObjectByID(db, row->masterID);
    });
    // outcome still has its default, Gone, at this point.
    if (!row) return result;
    result.outcome = LoadOutcome::Loaded;
    PropertiesItem& item = result.item;
    // From here on two ids are in play: listId is the row that was opened, id the master's. For a
    // reference they differ, and the reads below need id.
    item.listId = objectId;
    item.master = *row;
    const ObjectRecord& m = item.master;
    const qint32 id = m.ObjectID;

    const bool file = sameType(m.ObjectType, objtype::ElectronicFiles);
    const bool memo = sameType(m.ObjectType, objtype::Memo);
    const bool link = sameType(m.ObjectType, objtype::InternetLinks);
    const bool container = IsContainer(m.ObjectType, Qt::CaseInsensitive);
    if (!memo)
        item.detailsCaption = m.ObjectType;
    else if (!m.TypeIsNull)
        item.detailsCaption = m.Type;
    item.isNote = IsNote(m);

    item.tabs << QString::fromLatin1(tab::Detail);
    if (file) item.tabs << QString::fromLatin1(tab::ElectronicFiles);
    if (memo) item.tabs << QString::fromLatin1(tab::Memo);
    if (link) item.tabs << QString::fromLatin1(tab::InternetLinks);
    if (file && (FlagSet(m.Migrated) || FlagSet(m.Archived))) item.tabs << QString::fromLatin1(tab::Status);
    item.tabs << QString::fromLatin1(tab::Keyword) << QString::fromLatin1(tab::Annotation);

    Quietly([&] {
        item.annotations = ReadAnnotationList(db, id);
        if (!item.annotations.isEmpty())
            item.annotation = ReadAnnotation(db, item.annotations.first().annoId);
    });
    // Both lists must be read before the tabs are decided, as an empty list gets no tab.
    item.associatedWith = ReadAssociationList(id, true, images);
    item.associatedTo = ReadAssociationList(id, false, images);
    if (!item.associatedWith.isEmpty()) item.tabs << QString::fromLatin1(tab::AssociatedWith);
    if (!item.associatedTo.isEmpty()) item.tabs << QString::fromLatin1(tab::AssociatedTo);
    Quietly([&] { item.references = ReadReferenceLists(db, id, images); });
    // Asks the lists as read, so a failed read, which leaves them empty, also leaves the tab out.
    if (item.references.shown()) item.tabs << QString::fromLatin1(tab::References);
    item.tabs << QString::fromLatin1(tab::Editor);

    item.asTemplateShown = file;
    // This step can wait for the user, as it may prompt for a missing medium; prompted carries the
    // answers over to the next load.
    if (file) item.file = ShowFileDetails(m, prompted);
    if (memo) Quietly([&] { item.memo = ShowMemoDetails(m); });
    if (link) item.linkUrl = ShowInternetLink(m);

    item.registeredOn = FormatGeneralDate(m.RegisteredOn);
    item.lastAccessed = FormatGeneralDate(m.LastAccessed);
    item.modifiedOn = FormatGeneralDate(m.Modified);
    // Cabinets and folders skip this block, so their flags stay false and no versions are read for
    // them below.
    if (!container) {
        item.migrated = FlagSet(m.Migrated);
        item.archived = FlagSet(m.Archived);
        item.published = FlagSet(m.Published);
        item.quickLink = FlagSet(m.Favourite);
        item.asTemplate = m.Arguments == QLatin1String("Yes");
    }
    Quietly([&] { item.locations = ReadLocations(db, id); });
    if (item.migrated || item.archived) {
        Quietly([&] {
            item.versions = ReadVersionLists(db, id);
            // Migrated comes last on purpose: its details replace the archived ones. With both
            // lists filled, version ends as the first migrated entry; with archived entries alone,
            // as the first of those.
            for (const auto& [list, type] :
                 {std::pair{&item.versions.archived, "A"}, std::pair{&item.versions.migrated, "M"}}) {
                if (list->isEmpty()) continue;
                // Assigned only when details were found, so a migrated entry without any does not
                // wipe out the archived version already set.
                if (auto shown = ReadVersionDetails(db, id, QLatin1String(type), list->first()))
                    item.version = shown;
            }
        });
    }
    return result;
}

}  // namespace klv
