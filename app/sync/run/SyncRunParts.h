// What the source files of the synchronization run share; for them alone.
#pragma once

#include <QString>

#include "platform/dao/DaoTypes.h"

namespace klv::syncrun {

inline const char* const kAnnotationColumns[] = {"AnnoCreation", "AnnoModification", "Annotation"};

// The name of a row of db, for messages; "another item" when it cannot be read.
QString ItemName(const dao::DatabasePtr& db, qint32 id);

// The item named name, " - " and the text of a publish result code ("Cannot Synchronize" for
// publish's "Cannot Publish").
QString SyncErrorMessage(const QString& name, int code);

// Whether the file at path is the user's to keep as it is: marked read-only, or not writable by
// the user. Such a document is never replaced.
bool ReadOnlyFile(const QString& path);

}  // namespace klv::syncrun
