// Which of a command's entries go with a cabinet or folder of the same command.
#include <gtest/gtest.h>

#include <QList>
#include <QString>

#include "app/explorer/itemops/ContainerPaths.h"

using namespace klv;

namespace {

struct Entry {
    qint32 id;
    QString own;        // a cabinet's or folder's own path; "" for an item
    QString container;  // ObjectContainer
};

QList<qint32> outermostIds(const QList<Entry>& entries) {
    QList<qint32> ids;
    for (const Entry& e : Outermost(
             entries, [](const Entry& e) { return e.id; }, [](const Entry& e) { return e.own; },
             [](const Entry& e) { return e.container; }))
        ids << e.id;
    return ids;
}

}  // namespace

// Looked up level by level instead of against every folder, the answer must stay what a
// comparison of whole components without regard to case gives.
TEST(Outermost, EntriesInsideAnotherEntrysFolderGoWithIt) {
    struct Case {
        const char* what;
        QList<Entry> entries;
        QList<qint32> kept;
    };
    const Case cases[] = {
        {"an item and a folder below a folder",
         {{1, "A\\F\\", "A\\"}, {2, "", "A\\F\\"}, {3, "A\\F\\G\\", "A\\F\\"}, {4, "", "A\\F\\G\\H\\"}},
         {1}},
        {"other capitals are the same folder",
         {{1, "A\\Letters\\", "A\\"}, {2, "", "a\\LETTERS\\"}, {3, "", "Ä\\letters\\"}},
         {1, 3}},
        {"whole components only",
         {{1, "A\\F\\", "A\\"}, {2, "", "A\\Fx\\"}, {3, "", "X\\A\\F\\"}, {4, "", "A\\"}},
         {1, 2, 3, 4}},
        {"a cabinet takes everything in it", {{5, "", "C\\D\\"}, {1, "C\\", ""}, {6, "C\\", ""}}, {1, 6}},
        {"each object once, first entry kept",
         {{2, "", "B\\"}, {3, "", "B\\"}, {2, "", "B\\"}, {4, "B\\X\\", "B\\"}},
         {2, 3, 4}},
        {"no folders: every item", {{7, "", "Q\\"}, {8, "", "R\\S\\"}}, {7, 8}},
        {"entries sharing a container are decided alike",
         {{2, "", "A\\F\\G\\"}, {5, "", "B\\"}, {1, "A\\F\\", "A\\"}, {3, "", "A\\F\\G\\"}, {6, "", "B\\"}},
         {5, 1, 6}},
        {"no entries", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(outermostIds(c.entries), c.kept) << c.what;
}
