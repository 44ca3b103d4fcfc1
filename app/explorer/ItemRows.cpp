/*
 * Turns object records into the rows of an item list, choosing icon, name, status, date, type and
 * description by the object's type. AddItemRow picks the builder for a record, and that builder
 * applies the filter, takes the row's identity and types from the row's own record and its shown
 * contents from the master record, then appends at most one row. Folders go through AddFolderRows,
 * which uses no filter and no separate master. ItemStatusText and FollowRestoredMark work as a
 * pair: the first notes where a restored mark belongs in the status, the second puts it in or
 * takes it out once the document's presence is known.
 */
#include "app/explorer/ItemRows.h"

#include "app/database/ObjectTypes.h"
#include "app/explorer/DocumentPresence.h"
#include "app/explorer/ImageList.h"
#include "app/explorer/PlainTextPreview.h"

namespace klv {

namespace {

const QString kElectronicFiles = QString::fromLatin1(objtype::ElectronicFiles);
// Keys shared by every row that shows them, not made anew per row.
const QString kFolderKey = QLatin1String(iconkey::Folder);
const QString kInternetKey = QLatin1String(iconkey::Internet);
const QString kMemoKey = QLatin1String(iconkey::Memo);
const QString kInternetLinks = QString::fromLatin1(objtype::InternetLinks);
const QString kMemo = QString::fromLatin1(objtype::Memo);

// The five memo subtypes with their Show Items kind and icon key.
struct Subtype {
    const char* type;
    int kind;
    QString icon;
};
// The filter tests, ConditionOf and the memo icons all read this table. ShownDate names its
// subtypes itself, so a new subtype that shows ObjDate1 has to be added there too.
const Subtype kSubtypes[] = {{memotype::Notes, showitems::Notes, QLatin1String(iconkey::Notes)},
                             {memotype::Reminder, showitems::Reminders, QLatin1String(iconkey::Reminder)},
                             {memotype::ToDo, showitems::Todos, QLatin1String(iconkey::ToDo)},
                             {memotype::PaperDocs, showitems::PaperDocs, QLatin1String(iconkey::PaperDocs)},
                             {memotype::MiscItems, showitems::MiscItems, QLatin1String(iconkey::MiscItems)}};

// Matches the exact case. Null means a memo of no known subtype, which the callers let through the
// filter and give the generic icon.
const Subtype* subtypeOf(const QString& type) {
    for (const Subtype& s : kSubtypes) {
        if (type == QLatin1String(s.type)) return &s;
    }
    return nullptr;
}

QString markedName(const ObjectRecord& master, bool associated) {
    return ListNameText(master.ObjectName, associated);
}

}  // namespace

// An open folder's key counts as a folder too; an unknown or empty key gives Item.
RowKind RowKindOf(const QString& iconKey) {
    if (iconKey == kFolderKey || iconKey == QLatin1String(iconkey::OpenFolder)) return RowKind::Folder;
    if (iconKey == QLatin1String(iconkey::Cabinet)) return RowKind::Cabinet;
    return RowKind::Item;
}

SelectionKinds SelectionKinds::OfIconKeys(const QStringList& iconKeys) {
    SelectionKinds kinds;
    for (const QString& key : iconKeys) kinds.add(RowKindOf(key));
    return kinds;
}

QString ListItemKey(qint32 objectId) { return QStringLiteral("O:") + QString::number(objectId); }

// Lets through what it can't classify: memos of no known subtype and other object types pass even
// a narrowed filter. ListsItem is stricter and refuses both then.
bool ShowItemsFilter::passes(const QString& objectType, const QString& type) const {
    if (all()) return true;
    if (objectType == kElectronicFiles) return shows(showitems::EDocs);
    if (objectType == kInternetLinks) return shows(showitems::ILinks);
    if (objectType == kMemo) {
        const Subtype* s = subtypeOf(type);
        return !s || shows(s->kind);
    }
    return true;
}

// The two whole object types are told apart by ObjectType, the memo kinds by Type:
// showitems::Notes gives "Type" with memotype::Notes. A kind found in neither place gives an empty
// condition.
KindCondition ConditionOf(int kind) {
    switch (kind) {
        case showitems::EDocs:
            return {QStringLiteral("ObjectType"), kElectronicFiles};
        case showitems::ILinks:
            return {QStringLiteral("ObjectType"), kInternetLinks};
        default:
            break;
    }
    for (const Subtype& s : kSubtypes) {
        if (s.kind == kind) return {QStringLiteral("Type"), QLatin1String(s.type)};
    }
    return {};
}

// Gives a pointer to the field, not a date, because the builders choose it by the row's types but
// read it from the master. A memo of unknown subtype falls to ObjDate2.
QDateTime ObjectRecord::*ShownDate(const QString& objectType, const QString& type) {
    if (objectType == kElectronicFiles) return &ObjectRecord::Modified;
    if (objectType == kMemo) {
        const bool first = type == QLatin1String(memotype::Reminder) ||
                           type == QLatin1String(memotype::ToDo) ||
                           type == QLatin1String(memotype::MiscItems);
        return first ? &ObjectRecord::ObjDate1 : &ObjectRecord::ObjDate2;
    }
    return &ObjectRecord::RegisteredOn;
}

// Letters come in the fixed order A, M, R(...), P. An archived, restored and published file whose
// Restored is "2" reads "AP" while its document isn't known to be there, and "AR(2)P" once it is.
// The mark is written only for a restored version with a path; otherwise it stays as passed in.
QString ItemStatusText(const ObjectRecord& master, const QString& dbPath, RestoredMark* mark) {
    if (master.ObjectType == kMemo) return master.FilePath;
    if (master.ObjectType != kElectronicFiles) return QString();
    const int s = master.Status;
    QString text;
    if (s & statusbit::Archived) text += QLatin1Char('A');
    if (s & statusbit::Migrated) text += QLatin1Char('M');
    // Only a restored version with the document in place counts. The document may be on a medium
    // that is slow to answer or does not answer at all: what the last look found is shown, and a
    // look goes off elsewhere.
    if ((s & (statusbit::Archived | statusbit::Migrated)) && (s & statusbit::Restored) &&
        !master.FilePath.isEmpty()) {
        RestoredMark m{DocumentPresence::lookOf(dbPath, master.FilePath),
                       QStringLiteral("R(") + master.Restored + QLatin1Char(')'), int(text.size())};
        // No answer yet counts as absent. The mark is handed out either way, so a later answer can
        // still change the text.
        m.shown = DocumentPresence::instance().known(m.look).value_or(false);
        if (m.shown) text += m.text;
        if (mark) *mark = std::move(m);
    }
    // Added after the mark, so the mark's position holds whether or not it is shown.
    if (master.Published == QLatin1String("Yes")) text += QLatin1Char('P');
    return text;
}

// The status must be unchanged since ItemStatusText made it, as the stored position and length are
// applied directly: with position 1 and "R(2)", "AP" becomes "AR(2)P", and removal cuts those four
// characters again. True means the text changed and the cell needs repainting.
bool FollowRestoredMark(QString& status, RestoredMark& mark) {
    if (mark.look.isEmpty()) return false;
    const bool present = DocumentPresence::instance().answer(mark.look).value_or(false);
    if (present == mark.shown) return false;
    if (present)
        status.insert(mark.at, mark.text);
    else
        status.remove(mark.at, mark.text.size());
    // Without this a second call with the same answer would insert the mark twice.
    mark.shown = present;
    return true;
}

QString ListNameText(const QString& name, bool associated) {
    return associated ? QLatin1String(kAssociationMark) + name : name;
}

// A memo without a type shows its object type, so the cell isn't blank; Internet links ignore
// their own type.
QString ListTypeText(const QString& objectType, const QString& type) {
    if (objectType == kElectronicFiles) return type;
    if (objectType == kMemo) return type.isEmpty() ? kMemo : type;
    if (objectType == kInternetLinks) return kInternetLinks;
    return objectType;
}

QString ListDescriptionText(const QString& objectType, const QString& description) {
    return objectType == kMemo ? GetPlainTextPreview(description) : description;
}

bool ListsItem(const ShowItemsFilter& filter, const QString& objectType, const QString& type) {
    if (objectType == kElectronicFiles) return filter.shows(showitems::EDocs);
    if (objectType == kInternetLinks) return filter.shows(showitems::ILinks);
    if (objectType != kMemo) return false;
    // Comes before the loop so that an open filter also lists memos whose subtype isn't in the
    // table.
    if (filter.all()) return true;
    for (const Subtype& s : kSubtypes) {
        if (filter.kinds.contains(s.kind) && type.compare(QLatin1String(s.type), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void AddFolderRows(const QVector<ObjectRecord>& folders, QVector<ItemRow>& rows) {
    for (const ObjectRecord& f : folders) {
        ItemRow r;
        r.id = f.ObjectID;
        r.masterId = f.masterID;
        r.objectType = f.ObjectType;
        r.iconKey = kFolderKey;
        r.name = f.ObjectName;
        r.date = ListDate::of(f.RegisteredOn);
        r.type = f.ObjectType;
        r.description = f.Description;
        rows.append(std::move(r));
    }
}

// An associated row keeps its own ID, and so its own list key, while showing the master's
// contents.
void AddElectronicFileRow(const ObjectRecord& row, const ObjectRecord& master, bool associated,
                          const RowContext& context, QVector<ItemRow>& rows) {
    if (!context.filter.shows(showitems::EDocs)) return;
    ItemRow r;
    r.id = row.ObjectID;
    r.masterId = master.ObjectID;
    r.objectType = row.ObjectType;
    r.iconKey = GetFileIconKey(master.FilePath, context.images);
    r.name = markedName(master, associated);
    // The mark is kept in the row so the list model can correct the status later without building
    // the row again.
    r.status = ItemStatusText(master, context.dbPath, &r.restored);
    r.date = ListDate::of(master.*ShownDate(row.ObjectType, row.Type));
    r.type = ListTypeText(kElectronicFiles, row.Type);
    r.description = master.Description;
    rows.append(std::move(r));
}

void AddMemoRow(const ObjectRecord& row, const ObjectRecord& master, bool associated,
                const RowContext& context, QVector<ItemRow>& rows) {
    const Subtype* subtype = subtypeOf(row.Type);
    if (!context.filter.all() && subtype && !context.filter.shows(subtype->kind)) return;
    ItemRow r;
    r.id = row.ObjectID;
    r.masterId = master.ObjectID;
    r.objectType = row.ObjectType;
    // A memo of no known subtype still gets a picture: the generic memo's.
    r.iconKey = subtype ? subtype->icon : kMemoKey;
    r.name = markedName(master, associated);
    r.status = master.FilePath;
    r.date = ListDate::of(master.*ShownDate(row.ObjectType, row.Type));
    r.type = ListTypeText(kMemo, row.Type);
    r.description = ListDescriptionText(kMemo, master.Description);
    rows.append(std::move(r));
}

void AddInternetLinkRow(const ObjectRecord& row, const ObjectRecord& master, bool associated,
                        const RowContext& context, QVector<ItemRow>& rows) {
    if (!context.filter.shows(showitems::ILinks)) return;
    ItemRow r;
    r.id = row.ObjectID;
    r.masterId = master.ObjectID;
    r.objectType = row.ObjectType;
    r.iconKey = kInternetKey;
    r.name = markedName(master, associated);
    r.date = ListDate::of(master.*ShownDate(row.ObjectType, row.Type));
    r.type = ListTypeText(kInternetLinks, row.Type);
    r.description = master.Description;
    rows.append(std::move(r));
}

// Other object types, folders included, append nothing, so a caller must check that a row came out
// before using it.
void AddItemRow(const ObjectRecord& row, const ObjectRecord& master, bool associated,
                const RowContext& context, QVector<ItemRow>& rows) {
    if (row.ObjectType == kElectronicFiles)
        AddElectronicFileRow(row, master, associated, context, rows);
    else if (row.ObjectType == kMemo)
        AddMemoRow(row, master, associated, context, rows);
    else if (row.ObjectType == kInternetLinks)
        AddInternetLinkRow(row, master, associated, context, rows);
}

}  // namespace klv
