// What the tests of one archive or migrate job share: their fixture, and the name of the
// document each copy reads, for steps told on reading threads.
#pragma once

#include <fcntl.h>

#include "app/archive/ArchiveOrMigrateItem.h"
#include "app/storage/files/WatchedRead.h"
#include "tests/app/archive/ArchiveSupport.h"

namespace archivetest {

class Archive : public ArchiveTest {};

// The document the copy on this reading thread opened last, for steps told on reading threads
// (two copies are under way in a run) to name their job by.
inline thread_local QString tCopying;

// Notes each document a copy opens under docs (not the copies it reads back) in tCopying, by its
// path below docs.
class NamedCopies {
public:
    explicit NamedCopies(QString docs)
        : calls_({.open = [docs = std::move(docs)](const QByteArray& path, int flags) {
              const QString name = QFile::decodeName(path);
              if (name.startsWith(docs + "/")) tCopying = name.mid(docs.size() + 1);
              return ::open(path.constData(), flags);
          }}) {}
    // The document whose copy told the step under way.
    static QString copying() { return tCopying; }

private:
    klv::ScopedDocumentFileCalls calls_;
};

}  // namespace archivetest
