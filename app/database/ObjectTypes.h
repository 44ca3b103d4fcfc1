// The words the Object table's rows are told apart by: the object types (column ObjectType), the
// memo subtypes (column Type of a memo), the bits of a document's Status column and the repeat
// codes a reminder's or to-do's Status holds instead, with the questions asked of them. Defined
// once here, beside the row they describe; compared exactly unless a caller says otherwise.
#pragma once

#include <QLatin1StringView>
#include <QStringView>

namespace klv {

namespace objtype {
inline constexpr const char* ElectronicFiles = "Electronic Files";
inline constexpr const char* InternetLinks = "Internet Links";
inline constexpr const char* Memo = "Memo";
inline constexpr const char* Cabinet = "Cabinet";
inline constexpr const char* Folder = "Folder";
}  // namespace objtype

namespace memotype {
inline constexpr const char* Notes = "Notes";
inline constexpr const char* Reminder = "Reminder";
inline constexpr const char* ToDo = "ToDo";
inline constexpr const char* PaperDocs = "PaperDocs";
inline constexpr const char* MiscItems = "MiscItems";
}  // namespace memotype

// The Status column of an electronic file (a reminder's or to-do's holds its repeat code instead).
namespace statusbit {
inline constexpr int Registered = 1;   // every registered document carries it
inline constexpr int Migrated = 2;     // a migrated version exists
inline constexpr int Archived = 4;     // an archived version exists
inline constexpr int Restored = 8;     // a version was restored into place
inline constexpr int Compressed = 16;  // Status of a Migration row only: the version is stored compressed
inline constexpr int Published = 256;  // the item was published into another catalogue
}  // namespace statusbit

// The repeat codes of reminders and to-dos (column Status).
namespace reschedule {
inline constexpr int OneTime = 0;
inline constexpr int Daily = 16;
inline constexpr int Weekly = 1;
inline constexpr int Monthly = 2;
inline constexpr int Quarterly = 8;
inline constexpr int Yearly = 4;
}  // namespace reschedule

// The schedule options of the memo pages (the Register and Properties dialogs), in the order they
// are shown: each option's control name, caption and repeat code. The one table both build from.
struct ScheduleChoice {
    const char* name;
    const char* caption;
    int code;
};
inline constexpr ScheduleChoice kScheduleChoices[] = {
    {"ScheduleOnce", "One Time", reschedule::OneTime},
    {"ScheduleDaily", "Daily", reschedule::Daily},
    {"ScheduleWeekly", "Weekly", reschedule::Weekly},
    {"ScheduleMonthly", "Monthly", reschedule::Monthly},
    {"ScheduleQuarterly", "Quarterly", reschedule::Quarterly},
    {"ScheduleYearly", "Yearly", reschedule::Yearly}};

// A cabinet or a folder: a row that holds others.
inline bool IsContainer(QStringView objectType, Qt::CaseSensitivity cs = Qt::CaseSensitive) {
    return objectType.compare(QLatin1StringView(objtype::Cabinet), cs) == 0 ||
           objectType.compare(QLatin1StringView(objtype::Folder), cs) == 0;
}

// A memo of this subtype (a reminder or a to-do) keeps a repeat code in Status, not status bits.
inline bool HoldsRepeatCode(QStringView memoSubtype) {
    return memoSubtype == QLatin1StringView(memotype::Reminder) ||
           memoSubtype == QLatin1StringView(memotype::ToDo);
}
// The same for a row of any type: only a memo's subtype counts.
inline bool HoldsRepeatCode(QStringView objectType, QStringView type) {
    return objectType == QLatin1StringView(objtype::Memo) && HoldsRepeatCode(type);
}

}  // namespace klv
