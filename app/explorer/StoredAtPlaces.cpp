#include "app/explorer/StoredAtPlaces.h"

#include <optional>

#include "app/common/CurrentDatabase.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "platform/dao/JetText.h"
#include "platform/dao/Recordset.h"
#include "platform/error/NumberedError.h"

namespace klv {

namespace {

// The place of a memo of the subtype that comes next after `after` in the column's order (the
// first when there is no after), nothing past the last. One seek along the index of ObjectType,
// Type and FilePath, however many memos share a place: a DISTINCT would read every memo.
std::optional<QString> nextPlace(const dao::DatabasePtr& db, const QString& subtype,
                                 const std::optional<QString>& after) {
    const ComposedQuery query =
        !after
            ? ComposedQuery{QStringLiteral("PARAMETERS [pSubType] string;select min(FilePath) as Place from "
                                           "Object where ObjectType = \"Memo\" and Type = [pSubType]"),
                            {{QStringLiteral("pSubType"), subtype}}}
            : ComposedQuery{
                  QStringLiteral("PARAMETERS [pSubType] string, [pAfter] string;select min(FilePath) "
                                 "as Place from Object where ObjectType = \"Memo\" and Type = "
                                 "[pSubType] and FilePath > [pAfter]"),
                  {{QStringLiteral("pSubType"), subtype}, {QStringLiteral("pAfter"), *after}}};
    const dao::RecordsetPtr rs = RunComposed(db, query);
    if (rs->IsEOF()) return std::nullopt;
    const QVariant place = rs->Field(0);
    if (place.isNull()) return std::nullopt;
    return place.toString().isNull() ? QString(QLatin1String("")) : place.toString();
}

// Orders as the FilePath column does.
int compareAsColumn(const QString& a, const QString& b) {
    const QByteArray ua = a.toUtf8();
    const QByteArray ub = b.toUtf8();
    return dao::jettext::compareUtf8(reinterpret_cast<const unsigned char*>(ua.constData()), int(ua.size()),
                                     reinterpret_cast<const unsigned char*>(ub.constData()), int(ub.size()));
}

}  // namespace

QStringList StoredAtPlaces(const QString& subtype) {
    QStringList places;
    const QStringList known{QLatin1String(memotype::PaperDocs), QLatin1String(memotype::MiscItems),
                            QLatin1String(memotype::Notes)};
    QStringList subtypes{subtype};
    if (subtype == QLatin1String("*"))
        subtypes = known;
    else if (!known.contains(subtype))
        return places;
    const QString path = dbstate().CurrentDbPath;
    if (path.isEmpty()) return places;
    const dao::DatabasePtr db = OpenKlvDatabase(path);
    if (!db) return places;
    try {
        // Place after place in the column's order, the smallest next one of any of the subtypes.
        std::optional<QString> last;
        for (;;) {
            std::optional<QString> next;
            for (const QString& s : subtypes) {
                const std::optional<QString> candidate = nextPlace(db, s, last);
                if (candidate && (!next || compareAsColumn(*candidate, *next) < 0)) next = candidate;
            }
            if (!next) break;
            places << *next;
            last = *next;
        }
    } catch (const NumberedError&) {
        // What was read is offered.
    }
    return places;
}

}  // namespace klv
