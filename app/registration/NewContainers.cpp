/*
 * Adds a cabinet or a folder as one row of the object table, both through the same routine with a
 * flag for the differences. The name is checked first; the search for a duplicate, the taking of
 * the ID and the insert then run in one write transaction, so no other writer can come between
 * them. Refusals come back as values with their text, not as exceptions, and listeners hear of the
 * new row only after the transaction has returned.
 */
#include "app/registration/NewContainers.h"

#include "app/common/CurrentDatabase.h"
#include "app/common/WriteTransaction.h"
#include "app/database/ObjectTypes.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/registration/RegistrationRows.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"

namespace klv {

namespace {

ContainerAdded refused(ContainerAdded::Result result, const QString& text) {
    ContainerAdded out;
    out.result = result;
    out.text = text;
    return out;
}

// The flag decides three things: where a duplicate is looked for, whether a location must exist
// and be stored, and which type the row gets.
ContainerAdded add(const NewContainer& typed, bool cabinet) {
    // Blanks around a name would make a node key other than the row's container path.
    NewContainer c = typed;
    c.name = c.name.trimmed();
    const dao::DatabasePtr db = OpenCurrentDatabase();
    // A default ContainerAdded already carries the result NoDatabase.
    if (!db) return ContainerAdded();
    const QString problem = ContainerNameProblem(c.name);
    if (!problem.isEmpty()) return refused(ContainerAdded::Refused, problem);
    const ContainerAdded out = InWriteTransaction(db, [&]() -> ContainerAdded {
        if (cabinet) {
            if (!QueryObjectsByNameAndType(db, c.name, ObjectTypeText(objtype::Cabinet), QString())->IsEOF())
                return refused(ContainerAdded::Duplicate, AlreadyExistsText(c.name));
        } else {
            // Looked up inside the transaction, since the location may have been removed after the
            // user chose it.
            if (!FindContainerRow(db, c.location))
                return refused(ContainerAdded::Refused, MissingContainerText(c.location));
            if (!QueryObjectsByContainerAndName(db, c.location, c.name, QString())->IsEOF())
                return refused(ContainerAdded::Duplicate, AlreadyExistsText(c.name));
        }
        ContainerAdded added;
        added.result = ContainerAdded::Added;
        added.id = ObjectIdAllocator(db).take();
        // The folder "Letters" in "Home\" gets the key "Home\Letters\"; the cabinet "Home" gets
        // "Home\". The closing backslash lets the key serve directly as the location of a further
        // folder.
        added.key = (cabinet ? QString() : c.location) + c.name + QLatin1Char('\\');
        const QDateTime day(c.date, QTime(0, 0));
        dao::RecordsetPtr rs = NewObjectRows(db);
        rs->AddNew();
        rs->SetField(QStringLiteral("ObjectID"), added.id);
        rs->SetField(QStringLiteral("MasterID"), added.id);
        rs->SetField(QStringLiteral("ObjectName"), c.name);
        rs->SetField(QStringLiteral("Creator"), dbstate().CurrentLoginName);
        rs->SetField(QStringLiteral("RegisteredOn"), day);
        rs->SetField(QStringLiteral("Modified"), day);
        rs->SetField(QStringLiteral("Description"), c.description);
        rs->SetField(QStringLiteral("Keywords"), c.keywords);
        // A cabinet has no parent, so its ObjectContainer is left unset.
        if (!cabinet) rs->SetField(QStringLiteral("ObjectContainer"), c.location);
        rs->SetField(QStringLiteral("ObjectType"),
                     ObjectTypeText(cabinet ? objtype::Cabinet : objtype::Folder));
        rs->Update();
        rs->Close();
        return added;
    });
    // A duplicate or refusal wrote no row, so nothing is announced for it.
    if (out.result == ContainerAdded::Added) AnnounceObjects({out.id}, ItemChange::Added);
    return out;
}

}  // namespace

QString AlreadyExistsText(const QString& name) {
    return name + QStringLiteral(" ") + QStringLiteral(" already exists.");
}

ContainerAdded AddCabinet(const NewContainer& cabinet) { return add(cabinet, true); }

ContainerAdded AddFolder(const NewContainer& folder) { return add(folder, false); }

std::optional<QString> LastCabinetName(const dao::DatabasePtr& db) {
    const dao::RecordsetPtr cabinets = QueryObjectsByType(db, ObjectTypeText(objtype::Cabinet), QString());
    // MoveLast needs a current row, so an empty result has to be answered first.
    if (cabinets->IsEOF()) return std::nullopt;
    cabinets->MoveLast();
    return cabinets->Field(QStringLiteral("ObjectName")).toString();
}

}  // namespace klv
