// The places where paper documents, miscellaneous items and notes are kept, offered again
// when the user says where a new one lies.
#pragma once

#include <QStringList>

namespace klv {

// The distinct places (FilePath) of the memos of a subtype: "PaperDocs", "MiscItems" or
// "Notes", or "*" for the three together, in the order the database gives them; a place
// never given (Null) is passed over, an empty one kept. Nothing for another subtype, or when
// the current database cannot be opened; errors are silent.
QStringList StoredAtPlaces(const QString& subtype);

}  // namespace klv
