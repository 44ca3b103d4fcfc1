// The tips and about windows, and the proportional resizing of list dialogs.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

#include "app/database/settings/KlvSettings.h"
#include "app/shell/ui/AboutLg.h"
#include "app/shell/ui/ClsFormResize.h"
#include "app/shell/ui/frmTip.h"
#include "platform/shell/SpecialFolders.h"
#include "support/CleanState.h"
#include "support/Widgets.h"

using namespace klv;
using klvtest::Child;

namespace {

class Tips : public klvtest::CleanState {
protected:
    void SetUp() override {
        CleanState::SetUp();
        SetSpecialFolder(SpecialFolder::App, dir.path());
        QFile f(dir.filePath("TIPOFDAY.TXT"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("alpha\r\nbeta\r\ngamma\r\n");
    }
    void TearDown() override {
        for (frmTip* w : openWindows()) delete w;
        CleanState::TearDown();
    }
    static QList<frmTip*> openWindows() {
        QList<frmTip*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<frmTip*>(w); t && t->isVisible()) out << t;
        return out;
    }
    static QString shownTip() { return Child<QLabel>(*openWindows().value(0), "lblTipText")->text(); }
    QTemporaryDir dir;
};

TEST_F(Tips, NextTipCyclesAndTheNumberIsKeptForTheNextOpening) {
    ShowTipsAtStartup(false);
    ASSERT_EQ(openWindows().size(), 1);
    frmTip* w = openWindows().at(0);
    EXPECT_EQ(w->windowTitle(), "KLV Tips");
    EXPECT_EQ(shownTip(), "alpha");
    for (const char* expected : {"beta", "gamma", "alpha"}) {
        QTest::mouseClick(Child<QPushButton>(*w, "cmdNextTip"), Qt::LeftButton);
        EXPECT_EQ(shownTip(), expected);
    }
    QTest::mouseClick(Child<QPushButton>(*w, "cmdOK"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(openWindows().isEmpty());
    EXPECT_EQ(ReadCurrentTip(), 1);
    ShowTipsAtStartup(false);
    EXPECT_EQ(shownTip(), "beta");
}

TEST_F(Tips, ShowingAnOpenWindowOnlyBringsItToTheFront) {
    ShowTipsAtStartup(false);
    ShowTipsAtStartup(false);
    EXPECT_EQ(openWindows().size(), 1);
    EXPECT_EQ(shownTip(), "alpha") << "the tip does not advance";
}

TEST_F(Tips, TheCheckBoxShowsTheUsersChoiceAndOnlyAClickChangesIt) {
    WriteSetting(settings::ShowTipsAtStartup, "0");
    ShowTipsAtStartup(true);
    EXPECT_TRUE(openWindows().isEmpty()) << "turned off at start-up";
    ShowTipsAtStartup(false);
    ASSERT_EQ(openWindows().size(), 1);
    auto* box = Child<QCheckBox>(*openWindows().at(0), "chkLoadTipsAtStartup");
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(ReadShowTipsAtStartup()) << "opening the window keeps the choice";
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(ReadShowTipsAtStartup());
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(ReadShowTipsAtStartup());
}

TEST_F(Tips, AMissingFileExplainsItself) {
    QFile::remove(dir.filePath("TIPOFDAY.TXT"));
    ShowTipsAtStartup(false);
    EXPECT_TRUE(shownTip().startsWith("That the TIPOFDAY.TXT file was not found?"));
}

TEST(About, TitleAndVersion) {
    AboutLg about;
    const QString version = AboutLg::VersionText();
    EXPECT_TRUE(QRegularExpression("^Ledgerly Ver\\.\\d+\\.\\d+\\.\\d+$").match(version).hasMatch()) << version.toStdString();
    EXPECT_EQ(about.windowTitle(), "About - " + version);
    EXPECT_TRUE(Child<QLabel>(about, "Label1")->text().startsWith(version + " - Velmora Ledgerly\r\n"));
    EXPECT_EQ(Child<QPushButton>(about, "Command1")->text(), "&OK");
}

// A dialog with a list of three columns that keeps a ClsFormResize as its users do.
class ListDialog : public QWidget {
public:
    explicit ListDialog(bool followHeight) : followHeight_(followHeight) {
        list = new QTreeView(this);
        list->setModel(&model);
        model.setColumnCount(3);
        list->setGeometry(0, 0, 300, 100);
        for (int c = 0; c < 3; ++c) list->header()->resizeSection(c, 100);
        frame = new QWidget(this);
        frame->setGeometry(0, 110, 200, 30);
        second = new QTreeView(this);
        second->setGeometry(0, 150, 100, 40);
        resize(400, 200);
        resizer.InitFormResize(this, list);
        resizer.InitSecListView(second);
        resizer.InitFrame(frame);
    }
    void resizeTo(int w, int h) {
        resize(w, h);
        resizer.Resize(this, list, {1, 3}, !followHeight_);
        resizer.ResizeListView(this, second, {});
        resizer.ResizeFrame(this, frame);
    }
    int column(int c) const { return list->header()->sectionSize(c); }

    QStandardItemModel model;
    QTreeView* list;
    QTreeView* second;
    QWidget* frame;
    ClsFormResize resizer;

private:
    bool followHeight_;
};

TEST(FormResize, WiderScalesListsColumnsAndFrameNarrowerSnapsBack) {
    ListDialog d(false);
    d.resizeTo(800, 200);
    EXPECT_EQ(d.width(), 800);
    EXPECT_EQ(d.list->width(), 600);
    EXPECT_EQ(d.second->width(), 200);
    EXPECT_EQ(d.frame->width(), 400);
    EXPECT_EQ(d.column(0), 200);
    EXPECT_EQ(d.column(1), 100) << "only the listed columns";
    EXPECT_EQ(d.column(2), 200);

    // Back to exactly the loaded width: lists and columns keep their widths.
    d.resizeTo(400, 200);
    EXPECT_EQ(d.list->width(), 600);
    EXPECT_EQ(d.column(0), 200);
    EXPECT_EQ(d.resizer.widthRatio(), 0);

    // Narrower than loaded: the dialog snaps back, the list returns, columns scale by orig/last.
    d.resizeTo(800, 200);
    d.resizeTo(300, 200);
    EXPECT_EQ(d.width(), 400);
    EXPECT_EQ(d.list->width(), 300);
    EXPECT_EQ(d.second->width(), 100);
    EXPECT_EQ(d.frame->width(), 200);
    EXPECT_EQ(d.column(0), 200) << "400 at 800 wide, halved";
}

TEST(FormResize, TheHeightFollowsTheResultList) {
    ListDialog d(true);
    d.resizeTo(400, 350);
    EXPECT_EQ(d.height(), 200) << "an empty list keeps the loaded height";
    d.model.appendRow(new QStandardItem("row"));
    d.resizeTo(400, 350);
    EXPECT_EQ(d.height(), 100 + 200);
    EXPECT_EQ(d.resizer.OrigHeight(), 200);
}

TEST(FormResize, AMaximisedDialogIsLeftAlone) {
    ListDialog d(false);
    d.setWindowState(Qt::WindowMaximized);
    d.resizer.Resize(&d, d.list, {1}, false);
    EXPECT_EQ(d.list->width(), 300);
    EXPECT_EQ(d.resizer.widthRatio(), 0);
}

}  // namespace
