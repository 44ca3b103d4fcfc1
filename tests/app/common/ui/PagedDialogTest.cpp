// The paged-dialog frame: which tabs the strip shows, when the dialog's tab handler runs, and the
// pages' read-only and modified questions.
#include "app/common/ui/PagedDialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTabBar>

using namespace klv;

namespace {

// A page that lets the test see what the frame passes down and decide what it answers: setReadOnly
// keeps the last value received, and isModified returns a flag the test sets.
class FlagPage : public DialogPage {
public:
    void setReadOnly(bool readOnly) override { readOnly_ = readOnly; }
    bool isModified() const override { return modified_; }
    bool readOnly_ = false;
    bool modified_ = false;
};

QStringList tabTexts(const QTabBar* bar) {
    QStringList texts;
    for (int i = 0; i < bar->count(); ++i) texts << bar->tabText(i);
    return texts;
}

class PagedFrameTest : public ::testing::Test {
protected:
    // The members are constructed before this body runs, so the spy already listens while the
    // pages are added. Only "one" gets a caption; the other tabs are expected to show their keys.
    PagedFrameTest() {
        frame.addPage("one", first, "&First");
        frame.addPage("two", second);
        frame.addPage("plain", plain);
    }
    PagedFrame frame;
    FlagPage* first = new FlagPage;
    FlagPage* second = new FlagPage;
    QLabel* plain = new QLabel("no questions");
    QSignalSpy activated{&frame, &PagedFrame::tabActivated};
};

}  // namespace

TEST_F(PagedFrameTest, TabsChangedByCodeRunNoHandlerAndSelectingRunsItOnceEvenForTheSelectedTab) {
    EXPECT_EQ(frame.tabBar()->objectName(), "TabStrip1");
    EXPECT_EQ(frame.tabBar()->count(), 0) << "a page has no tab until it is given one";
    frame.showTabs({"two", "one", "plain"});
    EXPECT_EQ(tabTexts(frame.tabBar()), QStringList({"two", "&First", "plain"}));
    frame.hidePage("two");
    frame.hidePage("missing");
    EXPECT_EQ(tabTexts(frame.tabBar()), QStringList({"&First", "plain"}));
    EXPECT_EQ(frame.page("two"), second) << "a hidden page stays";
    // QTabBar itself signals a new current index when its first tab is added or its current tab
    // removed, and both happened above. The frame must keep those signals from its tab handler.
    EXPECT_EQ(activated.size(), 0);

    // The strip is now "&First" at 0 and "plain" at 1. The second call selects the tab already
    // selected, for which a bare QTabBar would signal nothing, yet it must count as an activation
    // with index 1.
    frame.selectTab("plain");
    frame.selectTab("plain");
    ASSERT_EQ(activated.size(), 2);
    EXPECT_EQ(activated.at(1).at(0).toInt(), 1);
    EXPECT_EQ(frame.currentTabKey(), "plain");
    frame.selectTab("two");
    EXPECT_EQ(activated.size(), 2) << "a page without a tab is not selected";

    frame.tabBar()->setCurrentIndex(0);  // the user's click
    ASSERT_EQ(activated.size(), 3);
    EXPECT_EQ(frame.tabKey(activated.at(2).at(0).toInt()), "one");
    EXPECT_EQ(frame.shownPage(), first) << "which page a tab shows is the dialog's choice";
    frame.showPage(plain);
    EXPECT_EQ(frame.keyOf(frame.shownPage()), "plain");
}

TEST_F(PagedFrameTest, ReadOnlyReachesEveryPageAlsoOnesAddedLaterAndAnyModifiedPageCounts) {
    frame.setReadOnly(true);
    auto* late = new FlagPage;
    // Read-only was set before this page existed, so the frame has to remember the value and hand
    // it over on adding.
    frame.addPage("late", late);
    EXPECT_TRUE(first->readOnly_ && second->readOnly_ && late->readOnly_);
    frame.setReadOnly(false);
    EXPECT_FALSE(first->readOnly_ || late->readOnly_);

    EXPECT_FALSE(frame.isModified());
    late->modified_ = true;
    EXPECT_TRUE(frame.isModified()) << "a page without a tab is asked too";
}
