// Items dragged out to another program carry their documents' files, looked for through the
// window's door (here, where the file layer can be stalled).
#include <gtest/gtest.h>

#include <QMimeData>
#include <memory>

#include "ItemOpsFixture.h"
#include "app/explorer/ItemListActions.h"
#include "platform/fso/Fso.h"
#include "support/BlockedRead.h"
#include "support/StalledShare.h"

using namespace klv;

namespace {

class DraggingOut : public itemopstest::ItemOpsFixture {};

// A drag of documents on a share that stops answering: the window is served while the look waits,
// Cancel ends the drag at once with the one message; once the share answers, a drag names them.
TEST_F(DraggingOut, DocumentsOnAShareThatStopsAnsweringEndTheDragAtCancelWithTheWindowServed) {
    {
        klvtest::StalledShare share(path("docs"), prompt);
        const QString message = share.messageOf([] {
            const std::unique_ptr<QMimeData> data(ItemDragData({12, 10}));
        });
        share.expectEndedAtOnceWithTheWindowServed();
        EXPECT_EQ(message, plan + ": the disk did not answer");
        EXPECT_EQ(prompt.waits().size(), 1);
        share.disk.answer();
        ASSERT_TRUE(klvtest::ReadsReturned());
    }
    const std::unique_ptr<QMimeData> data(ItemDragData({12, 10, 14}));
    EXPECT_EQ(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(plan), QUrl::fromLocalFile(report)}));
}

// A document stored relative to the catalogue is named, and claimed, by where it lies: the claim
// of a stalled look matches the one of any later look at the same file.
TEST_F(DraggingOut, ADocumentStoredRelativeToTheCatalogueIsNamedByWhereItLies) {
    db->Execute("UPDATE Object SET FilePath = 'docs/plan.doc' WHERE ObjectID = 12");
    klvtest::StalledShare share(path("docs"), prompt);
    const QString message =
        share.messageOf([] { const std::unique_ptr<QMimeData> data(ItemDragData({12})); });
    EXPECT_EQ(message, plan + ": the disk did not answer");
    share.disk.answer();
    ASSERT_TRUE(klvtest::ReadsReturned());
}

}  // namespace
