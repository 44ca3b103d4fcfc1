// Where a document copied for a new item goes on the receiving side (publishing and
// synchronization): a place holds one item's document, so a copy never lands on another's.
#pragma once

// The copy goes to the place its document would have there, unless a row there names that place
// (another item's document, or a version's copy) by any path that reaches the same file, or on a
// medium that ignores letter case by any spelling of it (StoredFileUse): then it takes the first
// free name beside it, "name (2).ext", "name (3).ext", ... . A numbered name is free when no row
// names it and nothing lies there (a folder or a link keeps its name too), or when the file there
// already holds the copy's bytes (left by a run whose rows were not kept); one the item's own row
// names is its place again. The question whether to replace a file is asked only about the first
// place, and only when no other item's document lies there; a file there with the copy's bytes is
// taken up without one.

#include <QString>
#include <functional>

#include "app/storage/files/FileDoor.h"

namespace klv {

class StoredFileUse;
struct StoredFileUser;

struct DocumentPlace {
    QString path;              // plain: the first place, or the free name beside it
    QString existing;          // the stored file at path that the copy would replace; empty when none
    bool whole = false;        // existing holds the copy's bytes already: nothing to copy or ask
    bool own = false;          // a row standing for the item itself names path
    QString passedOver;        // the first place, when another item's document kept it
    qint32 passedOverFor = 0;  // the ObjectID (of the master, for a version) that names it
};

// "name (n).ext" beside path.
QString NumberedPlace(const QString& path, int n);

// use reads the receiving catalogue; holdsCopy(stored) tells whether a stored file holds the
// copy's bytes; isOwn(user) whether a row that names the first place stands for the item itself
// (its further filing), whose document a newer copy may replace after the question. Engine
// errors go to the caller. look makes each look at a place on the disk (a caller whose catalogue
// stays on its thread hands the looks to a run's watch); empty, they are made at once.
DocumentPlace ChooseDocumentPlace(StoredFileUse& use, const QString& place,
                                  const std::function<bool(const QString& stored)>& holdsCopy,
                                  const std::function<bool(const StoredFileUser& user)>& isOwn = {},
                                  const FileLook& look = {});

}  // namespace klv
