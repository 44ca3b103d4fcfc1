/*
 * Turns a document's directory into a chain of folder rows below a container and returns the
 * container path of the innermost one. The directory names and the length of the whole path are
 * checked before any row is touched; then level finds or adds one folder at a time, and the path
 * it returns is the parent for the next. Two caches live as long as the object: one answers for a
 * whole directory, the other for single levels that different directories share.
 */
#include "app/registration/ContainerPath.h"

#include "app/common/CurrentDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/storage/paths/StoredPaths.h"
#include "platform/clock/Clock.h"
#include "platform/dao/DataType.h"
#include "platform/dao/Recordset.h"
#include "platform/fso/Fso.h"

namespace klv {

ContainerPathMaker::ContainerPathMaker(dao::DatabasePtr db, ObjectIdAllocator& ids)
    : db_(std::move(db)), ids_(ids) {}

QString ContainerPathMaker::CreateContainerPath(const QString& container, const QString& documentPath) {
    const QString directory = fso::GetParentFolderName(documentPath);
    const QString cacheKey = container + QLatin1Char('\n') + directory;
    const auto known = byDirectory_.constFind(cacheKey);
    if (known != byDirectory_.constEnd()) return *known;

    const std::optional<Volume> drive = DriveOf(documentPath);
    QString below = directory;
    // With the drive's root at "/mnt/a" and the directory "/mnt/a/x/y", "/x/y" is left and gives
    // the names x and y, so the container "Home\" leads to "Home\x\y\". Empty parts are skipped,
    // so a slash at the start adds no nameless folder.
    if (drive && volumes::IsUnder(directory, drive->root)) below = directory.mid(drive->root.size());
    const QStringList names = below.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString whole = container;
    for (const QString& name : names) {
        const QString problem = ContainerNameProblem(name);
        if (!problem.isEmpty()) throw RegistrationRefusal{problem};
        whole += name + QLatin1Char('\\');
    }
    // Refused before any folder of it is made, so a long path leaves no folders half made.
    if (!dao::FitsTextColumn(whole))
        throw RegistrationRefusal{
            QStringLiteral("its folder path is longer than %1 characters").arg(dao::kDefaultTextSize)};
    QString path = container;
    for (const QString& name : names) path = level(path, name);
    byDirectory_.insert(cacheKey, path);
    return path;
}

QString ContainerPathMaker::level(const QString& parent, const QString& name) {
    const QString path = parent + name + QLatin1Char('\\');
    const QString folded = path.toCaseFolded();
    if (levels_.contains(folded)) return path;
    dao::RecordsetPtr rs = QueryObjectsByContainerAndName(db_, parent, name, QString());
    const ObjectColumns columns(*rs);
    for (; !rs->IsEOF(); rs->MoveNext()) {
        const ObjectRecord row = columns.read(*rs);
        // Another kind of row may hold the same name in this container; it is passed over, and a
        // folder is still added beside it.
        if (row.ObjectType == QLatin1String(objtype::Folder)) {
            levels_.insert(folded, true);
            // The folder as it is spelled in the database.
            return parent + row.ObjectName + QLatin1Char('\\');
        }
    }
    // Opened at the first folder that has to be added and then kept for the later ones.
    if (!rows_) rows_ = NewObjectRows(db_);
    const qint32 id = ids_.take();
    const QDateTime now = Clock::now();
    rows_->AddNew();
    rows_->SetField(QStringLiteral("ObjectID"), id);
    rows_->SetField(QStringLiteral("MasterID"), id);
    rows_->SetField(QStringLiteral("ObjectName"), name);
    rows_->SetField(QStringLiteral("ObjectContainer"), parent);
    rows_->SetField(QStringLiteral("ObjectType"), ObjectTypeText(objtype::Folder));
    rows_->SetField(QStringLiteral("Creator"), dbstate().CurrentLoginName);
    rows_->SetField(QStringLiteral("RegisteredOn"), now);
    rows_->SetField(QStringLiteral("Modified"), now);
    rows_->Update();
    // Noted only after Update has succeeded, so a row that failed to be written is neither
    // reported as made nor taken as existing.
    created_ << id;
    levels_.insert(folded, true);
    return path;
}

}  // namespace klv
