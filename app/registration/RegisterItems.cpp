/*
 * Adds one internet link or one memo to the current database. Each function checks the field
 * lengths first, then opens a write transaction in which it looks for the container, looks for
 * duplicates, takes an ObjectID and writes the row. A refusal or duplicate returns from inside the
 * transaction before anything is added. Only an added row is announced, and only after the
 * transaction has ended, so that listeners can find it.
 */
#include "app/registration/RegisterItems.h"

#include "app/common/CurrentDatabase.h"
#include "app/common/WriteTransaction.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/registration/RegistrationRows.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"

namespace klv {

namespace {

constexpr int kMaxName = 255;
constexpr int kMaxKeywords = 255;

// For results that carry only a message: id stays 0 and warning stays empty.
ItemAdded outcome(ItemAdded::Result result, const QString& text) {
    ItemAdded out;
    out.result = result;
    out.text = text;
    return out;
}

// What refuses a name or keywords before anything is written; empty when they fit.
QString fieldProblem(const QString& name, const QString& keywords) {
    // size() counts UTF-16 units: 255 pass and 256 are refused.
    if (name.size() > kMaxName) return QStringLiteral("A name may hold at most 255 characters.");
    if (keywords.size() > kMaxKeywords) return QStringLiteral("Keywords may hold at most 255 characters.");
    return QString();
}

// The first row found: its text in the column given.
QString firstOf(const dao::RecordsetPtr& rs, const QString& column) {
    // When no row was found the string is null, which the callers test with isNull() to tell
    // "none" from a match.
    return rs->IsEOF() ? QString() : rs->Field(column).toString();
}

void setNo(const dao::RecordsetPtr& rs) {
    for (const char* column : {"Migrated", "Archived", "Restored", "Published"})
        rs->SetField(QLatin1String(column), QStringLiteral("No"));
    for (const char* column : {"VolName", "Label"})
        rs->SetField(QLatin1String(column), QString(QLatin1String("")));
}

}  // namespace

QString ExistsText(const QString& found) { return found + QStringLiteral(" already exists."); }

// The address decides whether a link is a duplicate, while its name can only cause a warning. This
// differs from AddMemo, where the name decides.
ItemAdded AddInternetLink(const NewLink& link) {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return ItemAdded();
    // A row always has a name: without one typed, the address names the link.
    const QString name = link.name.trimmed().isEmpty() ? link.url : link.name;
    // The name checked is the one that will be stored. A link with a blank name and an address of
    // 300 characters is therefore refused as having too long a name.
    if (const QString problem = fieldProblem(name, link.keywords); !problem.isEmpty())
        return outcome(ItemAdded::Refused, problem);
    const ItemAdded out = InWriteTransaction(db, [&]() -> ItemAdded {
        if (!FindContainerRow(db, link.location))
            return outcome(ItemAdded::Refused, MissingContainerText(link.location));
        // Looked up inside the transaction, together with the write that depends on the answer.
        const QString sameUrl =
            firstOf(QueryObjectsByContainerAndFilePath(db, link.location, link.url, QString()),
                    QStringLiteral("FilePath"));
        if (!sameUrl.isNull()) return outcome(ItemAdded::Duplicate, ExistsText(sameUrl));
        ItemAdded added;
        added.result = ItemAdded::Added;
        const QString sameName = firstOf(QueryObjectsByContainerAndName(db, link.location, name, QString()),
                                         QStringLiteral("ObjectName"));
        // The link is still added; the warning travels back with the Added result.
        if (!sameName.isNull()) added.warning = ExistsText(sameName);
        // Taken after the checks, so a refused or duplicate link uses no number.
        added.id = ObjectIdAllocator(db).take();
        dao::RecordsetPtr rs = NewObjectRows(db);
        rs->AddNew();
        rs->SetField(QStringLiteral("ObjectID"), added.id);
        // A new item is its own master, so both columns get the same number.
        rs->SetField(QStringLiteral("MasterID"), added.id);
        rs->SetField(QStringLiteral("ObjectName"), name);
        rs->SetField(QStringLiteral("FilePath"), link.url);
        for (const char* column : {"RegisteredOn", "Modified", "LastAccessed"})
            rs->SetField(QLatin1String(column), link.registeredOn);
        rs->SetField(QStringLiteral("Keywords"), link.keywords);
        rs->SetField(QStringLiteral("Description"), link.description);
        rs->SetField(QStringLiteral("ObjectContainer"), link.location);
        rs->SetField(QStringLiteral("ObjectType"), ObjectTypeText(objtype::InternetLinks));
        setNo(rs);
        if (link.favourite) rs->SetField(QStringLiteral("Favourite"), QStringLiteral("Yes"));
        rs->Update();
        rs->Close();
        return added;
    });
    // id is set only for an added row; the other results carry 0, which must not be announced.
    if (out.result == ItemAdded::Added) AnnounceObjects({out.id}, ItemChange::Added);
    return out;
}

// The subtype decides how several columns are filled. A timed memo, one whose subtype holds a
// repeat code, stores its reschedule code and sticky-note mark; the others store the place where
// the item is kept.
ItemAdded AddMemo(const NewMemo& memo) {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return ItemAdded();
    if (const QString problem = fieldProblem(memo.name, memo.keywords); !problem.isEmpty())
        return outcome(ItemAdded::Refused, problem);
    const bool timed = HoldsRepeatCode(memo.subtype);
    const ItemAdded out = InWriteTransaction(db, [&]() -> ItemAdded {
        if (!FindContainerRow(db, memo.location))
            return outcome(ItemAdded::Refused, MissingContainerText(memo.location));
        const QString sameName =
            firstOf(QueryObjectsByContainerAndName(db, memo.location, memo.name, QString()),
                    QStringLiteral("ObjectName"));
        // Unlike a link, a memo is not added beside an item with the same name.
        if (!sameName.isNull()) return outcome(ItemAdded::Duplicate, ExistsText(sameName));
        ItemAdded added;
        added.result = ItemAdded::Added;
        added.id = ObjectIdAllocator(db).take();
        dao::RecordsetPtr rs = NewObjectRows(db);
        rs->AddNew();
        rs->SetField(QStringLiteral("ObjectID"), added.id);
        rs->SetField(QStringLiteral("MasterID"), added.id);
        rs->SetField(QStringLiteral("ObjectName"), memo.name);
        rs->SetField(QStringLiteral("ObjectContainer"), memo.location);
        for (const char* column : {"RegisteredOn", "Modified", "LastAccessed"})
            rs->SetField(QLatin1String(column), memo.now);
        rs->SetField(QStringLiteral("ObjDate1"), memo.first);
        rs->SetField(QStringLiteral("ObjDate2"), memo.second);
        rs->SetField(QStringLiteral("Keywords"), memo.keywords);
        rs->SetField(QStringLiteral("Description"), memo.description);
        rs->SetField(QStringLiteral("ObjectType"), ObjectTypeText(objtype::Memo));
        setNo(rs);
        rs->SetField(QStringLiteral("Type"), memo.subtype);
        // Status is written only for a timed memo, so reschedule is ignored for the other
        // subtypes.
        if (timed) rs->SetField(QStringLiteral("Status"), memo.reschedule);
        // placedAt is dropped for a timed memo, even when the caller filled it in.
        rs->SetField(QStringLiteral("FilePath"), timed ? QString(QLatin1String("")) : memo.placedAt);
        // Both conditions are needed: stickyNote set on a memo that is not timed has no effect.
        rs->SetField(QStringLiteral("Arguments"),
                     timed && memo.stickyNote ? QStringLiteral("Yes") : QString(QLatin1String("")));
        rs->Update();
        rs->Close();
        return added;
    });
    if (out.result == ItemAdded::Added) AnnounceObjects({out.id}, ItemChange::Added);
    return out;
}

}  // namespace klv
