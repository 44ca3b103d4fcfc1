// Finding and deleting a stored document under whichever layered name it has on disk.
#pragma once

#include <QString>

namespace klv {

class CatalogueFiles;

// The first of the path's stored names (StoredFileNaming::Candidates) that exists as a file;
// empty when none does or the path is empty. Never throws.
QString FindStoredFile(const QString& path);

// Deletes every stored variant of the path, so a compressed or encrypted copy never takes the
// place of a deleted document. A read-only variant is deleted only with force; without it the
// call fails with FsoError 70 before anything is deleted. The current catalogue, its working
// copy and journals (IsCatalogueFile) are never deleted: FsoError 75, nothing deleted. Nothing
// to delete is no error. Whether the document may go at all is StoredFileUse's question.
// Throws FsoError.
void DeleteStoredFile(const QString& path, bool force);
// The same, the catalogue's files as looked at once (by a run, whose removals may be made off the
// window's thread).
void DeleteStoredFile(const QString& path, bool force, const CatalogueFiles& catalogue);

// Deletes a file even when it is read-only and never reports an error; true when no file is
// left at the path, so callers that must not leave plain text behind can say so.
bool DeleteFileQuietly(const QString& path);

// The text after the last "." of the name (which may lie in a folder name: "/dir.old/file"
// gives "old/file"); empty when the name ends in "."; "-1" when there is no "." at all.
QString GetFileExtension(const QString& name);

}  // namespace klv
