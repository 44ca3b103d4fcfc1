/*
 * Resolves a command's target, words its refusals and finds name clashes in bulk. A command first
 * gets the target's path from TargetPath, because the later steps compare it and build new paths
 * from it, then sorts out rows with RefusalFor and asks NamesTakenIn about the rest. The set that
 * comes back holds keys made by NameKey, so a caller has to pass a name through NameKey before
 * looking it up.
 */
#include "app/explorer/itemops/ItemOpsCommon.h"

#include <algorithm>

#include "app/database/QueryStrings.h"
#include "platform/dao/IdList.h"
#include "platform/dao/JetText.h"
#include "platform/dao/Recordset.h"

namespace klv {

std::optional<QString> TargetPath(const dao::DatabasePtr& db, const QString& target, ItemOpResult& result) {
    if (const std::optional<ObjectRecord> row = FindContainerRow(db, target)) return OwnPath(*row);
    result.refused << QStringLiteral("Folder: '") + target + QStringLiteral("' does not exist.");
    return std::nullopt;
}

QList<NamedObject> NamedObjects(const QList<SelectedItem>& items) {
    QList<NamedObject> named;
    for (const SelectedItem& i : items) named << NamedObject{i.ObjectID, i.ObjectName};
    return named;
}

QString RefusalFor(const ObjectPlace& row, const QString& target, const QString& verb) {
    const auto head = [&] { return QStringLiteral("Can not ") + verb + QLatin1Char(' ') + row.ObjectName; };
    if (row.ObjectType == QLatin1String(objtype::Cabinet))
        return head() + QStringLiteral(", it is a cabinet.");
    if (row.ObjectType == QLatin1String(objtype::Folder) && AtOrBelow(target, OwnPath(row)))
        return head() + QStringLiteral(", the destination folder is a subfolder of the source.");
    return QString();
}

bool SamePath(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString NameTakenText(const QString& name) {
    return name + QStringLiteral(" ") + QStringLiteral(" already exists.");
}

QString NameKey(const QString& name) {
    // Nearly every name is ASCII, which folds without leaving UTF-16.
    const bool ascii = std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        QString key(name.size(), Qt::Uninitialized);
        std::transform(name.cbegin(), name.cend(), key.begin(),
                       [](QChar c) { return QChar(char16_t(dao::jettext::fold(c.unicode()))); });
        return key;
    }
    // Past ASCII the folding runs on whole code points, so a character held as a surrogate pair is
    // folded as one and not as two halves.
    QList<uint> folded = name.toUcs4();
    for (uint& c : folded) c = dao::jettext::fold(char32_t(c));
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(folded.constData()), folded.size());
}

// The inner select turns the ids into names and the outer one looks for those names in the
// container. A row that already lies in the container therefore finds itself; MoveItems leaves
// such rows out of ids.
QSet<QString> NamesTakenIn(const dao::DatabasePtr& db, const QString& container, const QList<qint32>& ids) {
    QSet<QString> taken;
    if (ids.isEmpty()) return taken;
    // An empty container takes every name: the question over the ids is not asked at all.
    const dao::RecordsetPtr any = RunComposed(
        db, {QStringLiteral("PARAMETERS [pContainer] string;"
                            "select top 1 ObjectID from Object where ObjectContainer = [pContainer]"),
             {{QStringLiteral("pContainer"), container}}});
    if (any->IsEOF()) return taken;
    any->Close();
    // The engine compares the names, so the command refuses exactly what a row-by-row lookup would.
    const dao::RecordsetPtr rs = RunComposed(
        db, {QStringLiteral(
                 "PARAMETERS [pContainer] string, [pIds] string;"
                 "select ObjectName from Object where ObjectContainer = [pContainer] and ObjectName IN "
                 "(select ObjectName from Object where ObjectID IN ") +
                 dao::IdListIn(QStringLiteral("pIds")) + QLatin1Char(')'),
             {{QStringLiteral("pContainer"), container}, {QStringLiteral("pIds"), dao::IdListText(ids)}}});
    // Spellings that differ in case alone give one key, so the set can be smaller than the number
    // of rows read.
    for (; !rs->IsEOF(); rs->MoveNext()) taken.insert(NameKey(rs->Field(0).toString()));
    return taken;
}

}  // namespace klv
