// The places where paper documents, miscellaneous items and notes are kept, offered again
// when the user says where a new one lies.
#pragma once

#include <QStringList>

namespace klv {

// The distinct places (FilePath) of the memos of a subtype: "PaperDocs", "MiscItems" or
// "Notes", or "*" for the three together, in the column's order (without regard to case; of
// places that differ only in case, the first registered); a place never given (Null) is passed
// over, an empty one kept. Nothing for another subtype, or when
// the current database cannot be opened; errors are silent.
QStringList StoredAtPlaces(const QString& subtype);

}  // namespace klv
