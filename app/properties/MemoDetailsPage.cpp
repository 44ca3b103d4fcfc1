/*
 * Maps a memo row to the captions, choices and values of its page, and holds the rules for its
 * schedule and dates. ShowMemoDetails branches on the subtype, since the same columns serve
 * different purposes: FilePath holds a storage place or a status text, and Status a repeat code.
 * The schedule functions translate between codes and options through kScheduleChoices, where an
 * option's number is its index. The date checks take their values as arguments and touch no stored
 * data.
 */
#include "app/properties/MemoDetailsPage.h"

#include "app/database/ObjectTypes.h"
#include "app/explorer/StoredAtPlaces.h"
#include "app/properties/SelectItemList.h"
#include "app/shell/reminders/Reminders.h"

namespace klv {

namespace {

// An option is its place in the one table of schedule choices.
constexpr int kOptions = int(std::size(kScheduleChoices));
// Stops the build when the table and the enum differ in length. It compares counts alone, so the
// rows must still be kept in the order of the enum.
static_assert(kOptions == int(ScheduleOption::Yearly) + 1);

// The places a paper document, an item or a note lists: those of its subtype, the current one
// as the text (or the first when there is none).
void offerPlaces(MemoDetailsView& v, const QString& subtype, const QString& current) {
    v.placedAtItems = StoredAtPlaces(subtype);
    // value(0) gives an empty string for an empty list, so a subtype without known places needs no
    // check.
    v.placedAtText = current.isEmpty() ? v.placedAtItems.value(0) : current;
}

}  // namespace

int RepeatCodeOf(ScheduleOption option) {
    const int i = int(option);
    // The range check guards the array access against a number cast to ScheduleOption from
    // elsewhere; such a value counts as one-time.
    return i >= 0 && i < kOptions ? kScheduleChoices[i].code : reschedule::OneTime;
}

ScheduleOption ScheduleOptionOf(int code) {
    for (int i = 0; i < kOptions; ++i) {
        if (kScheduleChoices[i].code == code) return ScheduleOption(i);
    }
    // This result does not tell an unknown code from a real one-time code; IsScheduleCode does.
    return ScheduleOption::Once;
}

bool IsScheduleCode(int code, bool isNull) {
    if (isNull) return false;
    for (const ScheduleChoice& choice : kScheduleChoices) {
        if (choice.code == code) return true;
    }
    return false;
}

MemoDetailsView ShowMemoDetails(const ObjectRecord& row) {
    MemoDetailsView v;
    v.type = row.Type;
    // The default tip for the subtypes; the notes branch replaces it below.
    v.placedAtToolTip = QString::fromLatin1(kPlacedAtTip);
    const QString& t = row.Type;
    const bool reminder = t == QLatin1String(memotype::Reminder);
    if (t == QLatin1String(memotype::PaperDocs) || t == QLatin1String(memotype::MiscItems)) {
        offerPlaces(v, t, row.FilePath);
        v.storedAtCaption = QStringLiteral("Status/Stored At:");
        const bool paper = t == QLatin1String(memotype::PaperDocs);
        v.date1Caption = paper ? QStringLiteral("Document dated") : QStringLiteral("Purchase Date");
        v.date2Caption = paper ? QStringLiteral("Receiving Date") : QStringLiteral("Disposal Date");
    } else if (HoldsRepeatCode(t)) {
        v.placedAtItems =
            reminder ? QStringList{QString(), QStringLiteral("Active"), QStringLiteral("Stopped")}
                     : QStringList{QString(), QStringLiteral("Pending"), QStringLiteral("In Progress"),
                                   QStringLiteral("Suspended"), QStringLiteral("Completed")};
        // The stored status is shown as it is, even if it is not among the choices offered.
        v.placedAtText = row.FilePath;
        v.storedAtCaption = QStringLiteral("Status:");
        v.date1Caption = reminder ? QStringLiteral("Start Reminding") : QStringLiteral("Starting Date");
        v.date2Caption = reminder ? QStringLiteral("Stop Reminding") : QStringLiteral("Completion Date");
        v.rescheduleShown = true;
        v.schedule = ScheduleOptionOf(row.Status);
        // Kept beside schedule because an unknown or Null code also shows as One Time; false marks
        // that the option shown is not what is stored.
        v.scheduleKnown = IsScheduleCode(row.Status, row.StatusIsNull);
        v.stickyShown = true;
        v.stickyTicked = row.Arguments.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0;
    } else if (t == QLatin1String(memotype::Notes)) {
        v.storedAtCaption = QStringLiteral("Status:");
        v.date1Caption = QStringLiteral("Creation Date");
        v.date2Caption = QStringLiteral("Modification Date");
        v.placedAtToolTip = QStringLiteral("Status for the note.");
        offerPlaces(v, t, row.FilePath);
        v.isNote = true;
    }
    // Copied for any subtype, including one that no branch above matched, which then has values
    // but no captions.
    v.date1 = row.ObjDate1;
    v.date2 = row.ObjDate2;
    v.AddressedBy = row.AddressedBy;
    v.AddressTo = row.AddressTo;
    v.caption = MemoPageCaption(row);
    return v;
}

QString MemoPageCaption(const ObjectRecord& row) { return row.Type + QStringLiteral(": ") + row.ObjectName; }

// Suggests a status for the dates being edited and returns it without storing it. For a start on 1
// March and an end on 5 March, the 3rd gives Active, and 28 February gives Rescheduled. The 10th
// gives Expired if the reminder is one-time, otherwise nothing.
std::optional<QString> UpdateReminderStatus(const ObjectRecord& row, const QString& statusText,
                                            const QDateTime& start, const QDateTime& end,
                                            const QDateTime& now) {
    if (row.Type != QLatin1String(memotype::Reminder) || statusText == QLatin1String(memostatus::Stopped))
        return std::nullopt;
    if (!start.isValid() || !end.isValid()) return std::nullopt;
    if (start < now && end > now) return QString::fromLatin1(memostatus::Active);
    // Tested before the start, so an end in the past settles the matter even when the start lies
    // ahead.
    if (end < now) {
        // A Null status does not count as one-time here, although the page shows it as One Time.
        if (!row.StatusIsNull && row.Status == reschedule::OneTime)
            return QString::fromLatin1(memostatus::Expired);
        return std::nullopt;
    }
    if (start > now) return QString::fromLatin1(memostatus::Rescheduled);
    // Left over are the exact ties, such as a start equal to now, for which no status is
    // suggested.
    return std::nullopt;
}

bool StartEndInOrder(const QDateTime& start, const QDateTime& end, bool timePicker) {
    if (!start.isValid() || !end.isValid()) return true;
    // Equal values pass for dates, so an item may start and end on the same day, but a time span
    // must not be empty.
    return timePicker ? start < end : start <= end;
}

}  // namespace klv
