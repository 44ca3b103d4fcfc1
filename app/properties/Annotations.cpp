/*
 * Keeps annotation texts in the Annotation table and turns them into list rows and editable
 * records. ReadAnnotationList, ReadAnnotation and WriteAnnotation work on a database handed to
 * them and let errors through, so a write can be part of a larger transaction. SaveAnnotation,
 * LoadAnnotation and DeleteAnnotation open the current database themselves, report what is thrown
 * during the work and turn it into an outcome or an empty result. A save ends in WriteAnnotation,
 * which either edits the row found or adds one.
 */
#include "app/properties/Annotations.h"

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/WriteTransaction.h"
#include "app/database/ObjectRecord.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/explorer/PlainTextPreview.h"
#include "platform/clock/Clock.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/Recordset.h"
#include "platform/rtf/RtfPlainText.h"

namespace klv {

namespace {

// The cut plus the three dots makes exactly 50, so no summary is longer than that: a text of 50
// characters is shown whole, one of 51 as its first 47 and the dots. Change both numbers together.
constexpr int kSummaryLength = 50;
constexpr int kSummaryCut = 47;

// Reads the row the recordset stands on, so callers check IsEOF first. Null columns become an
// empty text or an invalid date.
AnnotationText readRow(const dao::RecordsetPtr& rs) {
    AnnotationText a;
    a.annoId = rs->Field(QStringLiteral("AnnoID")).toInt();
    const QVariant text = rs->Field(QStringLiteral("Annotation"));
    a.text = text.isNull() ? QString() : text.toString();
    const QVariant created = rs->Field(QStringLiteral("AnnoCreation"));
    a.created = created.isNull() ? QDateTime() : created.toDateTime();
    const QVariant modified = rs->Field(QStringLiteral("AnnoModification"));
    a.modified = modified.isNull() ? QDateTime() : modified.toDateTime();
    return a;
}

}  // namespace

QString AnnotationSummary(const QString& text) {
    const QString plain = GetPlainTextPreview(text);
    return plain.size() > kSummaryLength ? plain.left(kSummaryCut) + QStringLiteral("...") : plain;
}

QList<AnnotationRow> ReadAnnotationList(const dao::DatabasePtr& db, qint32 masterId) {
    QList<AnnotationRow> rows;
    const dao::RecordsetPtr rs = RunParamQuery(
        db, QStringLiteral("PARAMETERS [pObjID] Long;select * from Annotation where objectid = [pObjID]"),
        {masterId});
    for (; !rs->IsEOF(); rs->MoveNext()) {
        const AnnotationText a = readRow(rs);
        rows << AnnotationRow{a.annoId, AnnotationSummary(a.text)};
    }
    return rows;
}

std::optional<AnnotationText> ReadAnnotation(const dao::DatabasePtr& db, qint32 annoId) {
    if (annoId == 0) return std::nullopt;
    const dao::RecordsetPtr rs = QueryAnnotationByID(db, annoId);
    if (rs->IsEOF()) return std::nullopt;
    return readRow(rs);
}

std::optional<AnnotationText> WriteAnnotation(const dao::DatabasePtr& db, const PendingAnnotation& pending,
                                              const QDateTime& now) {
    // The test is on the plain form because rich text that shows nothing can still hold markup. It
    // comes before any query, so emptying an existing annotation leaves its stored text as it was.
    if (rtf::RtfToPlainText(pending.text).isEmpty()) return std::nullopt;
    dao::RecordsetPtr rs;
    AnnotationText stored;
    if (pending.annoId != 0) rs = QueryAnnotationByID(db, pending.annoId);
    // rs is still null for a new annotation, which was never looked up, so the pointer has to be
    // tested before IsEOF.
    if (rs && !rs->IsEOF()) {
        rs->Edit();
        stored.annoId = pending.annoId;
    } else {
        // Deleted meanwhile by someone else: the text is kept as a new annotation of its item,
        // unless the item went as well.
        if (pending.annoId != 0 && !ReadObjectByID(db, pending.objectId)) return std::nullopt;
        stored.annoId = GetNextAnnoID(db);
        if (stored.annoId <= 0)
            throw dao::DaoError(dao::jet::ReservedError, QStringLiteral("The next AnnoID could not be read."),
                                QStringLiteral("SaveAnnotation"));
        rs = OpenTable(db, QStringLiteral("Annotation"));
        rs->AddNew();
        rs->SetField(QStringLiteral("ObjectID"), pending.objectId);
        rs->SetField(QStringLiteral("AnnoID"), stored.annoId);
    }
    // The database keeps dates to the second.
    const auto toSecond = [](const QDateTime& t) { return t.addMSecs(-t.time().msec()); };
    // Cutting the milliseconds here makes the returned dates equal the stored ones: 10:15:30.750
    // becomes 10:15:30.000 in both.
    const QDateTime when = toSecond(now);
    stored.created = pending.created.isValid() ? toSecond(pending.created) : when;
    stored.modified = when;
    stored.text = pending.text;
    rs->SetField(QStringLiteral("AnnoCreation"), stored.created);
    rs->SetField(QStringLiteral("AnnoModification"), stored.modified);
    rs->SetField(QStringLiteral("Annotation"), stored.text);
    rs->Update();
    return stored;
}

SaveAnnotationResult SaveAnnotation(const PendingAnnotation& pending) {
    SaveAnnotationResult result;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    // The outcome is still its default, Failed, here and after an exception below.
    if (!db) return result;
    if (dbstate().DbReadOnly) {
        result.outcome = SaveOutcome::NothingToSave;
        return result;
    }
    try {
        result.stored = InWriteTransaction(db, [&] { return WriteAnnotation(db, pending, Clock::now()); });
    } catch (...) {
        ReportCurrentException(QStringLiteral("SaveAnnotation"));
        return result;
    }
    result.outcome = result.stored ? SaveOutcome::Saved : SaveOutcome::NothingToSave;
    return result;
}

std::optional<AnnotationText> LoadAnnotation(qint32 annoId) {
    if (annoId == 0) return std::nullopt;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return std::nullopt;
    try {
        return ReadAnnotation(db, annoId);
    } catch (...) {
        ReportCurrentException(QStringLiteral("ShowAnnotation"));
        return std::nullopt;
    }
}

DeleteOutcome DeleteAnnotation(qint32 annoId) {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db || dbstate().DbReadOnly) return DeleteOutcome::NothingDone;
    try {
        const long long deleted = InWriteTransaction(db, [&] {
            return ExecuteComposed(
                db, {QStringLiteral(
                         "PARAMETERS [pAnnoID] Long;DELETE * from Annotation where AnnoID = [pAnnoID]"),
                     {{QStringLiteral("pAnnoID"), QVariant(int(annoId))}}});
        });
        // The count of deleted rows tells the two apart: zero means the statement ran but found no
        // such AnnoID.
        return deleted > 0 ? DeleteOutcome::Deleted : DeleteOutcome::Gone;
    } catch (...) {
        ReportCurrentException(QStringLiteral("AnnotationDelete"));
        return DeleteOutcome::Failed;
    }
}

}  // namespace klv
