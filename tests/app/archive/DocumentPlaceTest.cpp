// Where a copy for a new item goes when another item's document holds its place: the free names
// beside it, what lies there, and the item's own document placed beside another's earlier.
#include <QDir>

#include "app/archive/DocumentPlace.h"
#include "app/storage/files/StoredFileUse.h"
#include "tests/app/archive/ArchiveSupport.h"

using namespace klv;
using archivetest::ArchiveTest;

namespace {

class DocumentPlaceTest : public ArchiveTest {};

TEST_F(DocumentPlaceTest, ANumberedNameIsTakenOnlyWhenFreeOwnOrHoldingTheCopysBytes) {
    // The plan's place is the plan's document (row 1); the copy is another item's, or item 7's.
    const QByteArray copy = "the copy's bytes";
    struct Case {
        const char* name;
        QByteArray second;  // the file at "Plan (2).doc"; empty: none
        bool secondIsOwn;   // item 7's row names "Plan (2).doc"
        bool secondIsFolder;
        QString path;  // the place chosen, relative
        bool whole, own;
    };
    const Case cases[] = {
        {"nothing there", {}, false, false, "docs/Work/Plan (2).doc", false, false},
        {"a file named by no row, other bytes", "someone's", false, false, "docs/Work/Plan (3).doc", false,
         false},
        {"a file named by no row, the copy's bytes", copy, false, false, "docs/Work/Plan (2).doc", true,
         false},
        {"a folder", {}, false, true, "docs/Work/Plan (3).doc", false, false},
        {"the item's own document, other bytes", "its older edition", true, false, "docs/Work/Plan (2).doc",
         false, true},
        {"the item's own document, the copy's bytes", copy, true, false, "docs/Work/Plan (2).doc", true,
         true},
    };
    // Each case chosen as publish chooses, its looks made at once, and as a synchronization does,
    // which hands every look at the disk (the places', and the catalogue's reader's) to its run's
    // watch: the same place either way.
    for (const bool handed : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (handed ? ", looks handed over" : ""));
            db()->Execute("delete from Object where ObjectID = 7");
            QFile::remove(at("docs/Work/Plan (2).doc"));
            QDir(at("docs/Work/Plan (2).doc")).removeRecursively();
            if (!c.second.isEmpty()) writeFile("docs/Work/Plan (2).doc", c.second);
            if (c.secondIsFolder) QDir().mkpath(at("docs/Work/Plan (2).doc"));
            if (c.secondIsOwn) addFile(7, "Plan.doc", "docs/Work/Plan (2).doc");
            QStringList placeLooks;
            QStringList rowLooks;
            const auto recordedIn = [](QStringList& looks) -> FileLook {
                return [&looks](const QString& path, std::function<void()> call) {
                    looks << path;
                    call();
                };
            };
            StoredFileUse use(db(), dbPath);
            if (handed) use.lookWith(recordedIn(rowLooks));
            const DocumentPlace place = ChooseDocumentPlace(
                use, at("docs/Work/Plan.doc"),
                [&](const QString& there) {
                    QFile f(there);
                    return f.open(QIODevice::ReadOnly) && f.readAll() == copy;
                },
                [](const StoredFileUser& user) { return user.objectId == 7; },
                handed ? recordedIn(placeLooks) : FileLook());
            EXPECT_EQ(place.path, at(c.path));
            EXPECT_EQ(place.whole, c.whole);
            EXPECT_EQ(place.own, c.own);
            EXPECT_EQ(place.passedOver, at("docs/Work/Plan.doc"));
            EXPECT_EQ(place.passedOverFor, 1);
            EXPECT_EQ(place.existing, c.second.isEmpty() || c.path != "docs/Work/Plan (2).doc"
                                          ? QString()
                                          : at("docs/Work/Plan (2).doc"));
            if (!handed) continue;
            EXPECT_TRUE(placeLooks.contains(at("docs/Work/Plan.doc"))) << placeLooks.join(", ").toStdString();
            EXPECT_TRUE(placeLooks.contains(at(c.path))) << placeLooks.join(", ").toStdString();
            // A place no row names by its text is looked at for a row that names its file.
            if (!c.secondIsOwn) {
                EXPECT_TRUE(rowLooks.contains(at(c.path))) << rowLooks.join(", ").toStdString();
            }
        }
    }
}

}  // namespace
