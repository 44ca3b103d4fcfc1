// What the source files of the synchronization run share; for them alone.
#pragma once

#include <QString>

#include "platform/dao/DaoTypes.h"

namespace klv::syncrun {

inline const char* const kAnnotationColumns[] = {"AnnoCreation", "AnnoModification", "Annotation"};

// The name of a row of db, for messages; "another item" when it cannot be read.
QString ItemName(const dao::DatabasePtr& db, qint32 id);

bool ReadOnlyFile(const QString& path);

// The same after the copy: a stored form of the document that the new one replaces (another set
// of layers) would otherwise be found before it.
void DropSupersededForm(const QString& before, const QString& placed);

}  // namespace klv::syncrun
