// The words the Object table's rows are told apart by: the object types (column ObjectType), the
// memo subtypes (column Type of a memo) and the bits of a document's Status column. Defined once
// here, beside the row they describe; compared exactly unless a caller says otherwise.
#pragma once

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

}  // namespace klv
