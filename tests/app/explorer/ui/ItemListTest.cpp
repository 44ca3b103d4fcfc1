// The explorer's item list at work: the double-click and Enter open items and folders with the
// desktop recording what it was asked to open, rows whose records went, clicks off the rows, the
// focus leaving for the tree, drops from other programs and what a drag out carries.
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include "../ExplorerFixture.h"
#include "Form1Fixture.h"
#include "app/explorer/ItemListActions.h"
#include "app/explorer/ui/Form1.h"
#include "platform/volumes/FakeVolumeTable.h"
#include "support/RecordingLauncher.h"
#include "support/Widgets.h"

using namespace klv;

namespace {

// Works the item list of a shown Form1, which SetUp opens on Home\Letters, and compares what the
// launcher was asked to open, what the prompt was asked to show and what the form's state holds as
// selected. Helpers find rows by their text, so the tests do not depend on the sort order. An
// answer has to be queued in the prompt before the action that asks for it. Drops are sent
// straight to a viewport as an enter event and, if that is accepted, a drop event. The ItemDrag
// test at the end needs no window: it feeds raw bytes to the reader of drag data.
class ItemList : public explorertest::WithForm1<explorertest::OpeningFixture> {
protected:
    void SetUp() override {
        WithForm1::SetUp();
        form->state().ShowFolder("Home\\Letters\\");
        QCoreApplication::processEvents();
    }
    int rowOf(const QString& text) const {
        for (int r = 0; r < list->model()->rowCount(); ++r)
            if (list->model()->index(r, 0).data().toString() == text) return r;
        // A missing text counts as a failure but does not stop the test: -1 gives an invalid
        // index, and what is checked after that means nothing.
        ADD_FAILURE() << "no row " << text.toStdString();
        return -1;
    }
    QPoint at(const QString& text) const {
        return list->visualRect(list->model()->index(rowOf(text), 0)).center();
    }
    QPoint belowRows() const { return QPoint(10, list->viewport()->height() - 3); }
    void click(const QString& text, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(list->viewport(), button, {}, at(text));
        QCoreApplication::processEvents();
    }
    void doubleClick(const QString& text) {
        // The plain click comes first, so that the row is selected and the list holds the
        // selection when the double click arrives.
        click(text);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at(text));
        QCoreApplication::processEvents();
    }
    // Goes through the selection model, so no mouse or focus event takes part. Rows are added in
    // the order given and the last one ends up current, which decides the order SelectedListRows
    // returns.
    void select(const QStringList& texts) {
        QItemSelectionModel& selection = form->state().listSelection();
        selection.clearSelection();
        for (const QString& t : texts)
            selection.setCurrentIndex(list->model()->index(rowOf(t), 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QStringList listed() const {
        QStringList out;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            out << list->model()->index(r, 0).data().toString();
        return out;
    }
    QString label2() const { return klvtest::Child<QLabel>(*form, "Label2")->text(); }
    // A drag from another program entering the viewport and, when it is taken, dropped at pos.
    bool dropOn(QWidget* viewport, const QPoint& pos, QMimeData& data) {
        QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        // A target that refuses the enter event gets no drop in a real drag, so none is sent here
        // either.
        if (!enter.isAccepted()) return false;
        // Move is on offer too, but the target has to settle on copy: after a move the other
        // program may delete its original.
        EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
        QDropEvent drop(QPointF(pos), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);
        EXPECT_TRUE(drop.isAccepted());
        QCoreApplication::processEvents();
        return true;
    }
};

}  // namespace

TEST_F(ItemList, ADoubleClickOrEnterOpensTheItem) {
    QSignalSpy commands(form.get(), &Form1::commandStateNeeded);
    doubleClick("Report");
    EXPECT_EQ(launcher->opened, QList<QUrl>{QUrl::fromLocalFile(path("report.DOC"))});
    EXPECT_GE(commands.count(), 1);
    EXPECT_FALSE(form->state().selectionFromTree());

    // Emptied so that the next comparison holds just what Return opened.
    launcher->opened.clear();
    click("!!! Site");
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(launcher->opened, QList<QUrl>{QUrl("https://example.org")});
    EXPECT_TRUE(prompt.messageTexts().isEmpty());
}

TEST_F(ItemList, EverySelectedRowIsOpenedAndMemosGoTogetherToTheProperties) {
    list->setFocus();
    select({"Report", "Zebra note", "!!! Site", "apple"});
    // apple and Zebra note launch nothing and share one message, so a single OK is enough for four
    // selected rows.
    prompt.answer(MsgResult::OK);
    // Key_Enter is the key of the number pad; the test above uses Key_Return, and both have to
    // open the rows.
    QTest::keyClick(list, Qt::Key_Enter);
    EXPECT_EQ(launcher->opened,
              (QList<QUrl>{QUrl::fromLocalFile(path("report.DOC")), QUrl("https://example.org")}));
    expectMessages(
        {"Memos are shown in the Properties window, which is not available in this version of Klv."});
}

TEST_F(ItemList, ADoubleClickOnAFolderRowOpensItsNode) {
    // The row is a folder, so the double click moves the label, the tree and the list to its key
    // and the launcher is not asked for anything.
    doubleClick("2004");
    EXPECT_EQ(label2(), "Home\\Letters\\2004\\");
    EXPECT_EQ(form->state().currentKey(), "Home\\Letters\\2004\\");
    EXPECT_EQ(form->state().currentNodeImage(), "ofolder");
    EXPECT_EQ(form->state().tree().imageOf("Home\\Letters\\"), "folder") << "the folder left closes";
    // The parent has to be open, or the new current node would be hidden in a closed branch.
    EXPECT_TRUE(tree->isExpanded(form->state().tree().indexOfKey("Home\\Letters\\")));
    EXPECT_EQ(tree->currentIndex().data(CabinetTreeModel::KeyRole).toString(), "Home\\Letters\\2004\\");
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_TRUE(launcher->opened.isEmpty());
}

TEST_F(ItemList, AFolderRowTheTreeHasNotReadIsReachedByRebuildingTheTree) {
    // The folder's record goes in before the memo that lies inside it, and neither is announced to
    // the window.
    addObject(db, 6, "Fresh", "Home\\Letters\\", "Folder");
    addObject(db, 41, "inside", "Home\\Letters\\Fresh\\", "Memo", {{"Type", "ToDo"}});
    form->state().Node_refresh();  // the list shows the new folder, the tree does not yet
    // If the tree knew the folder already, the double click would find its node at once and the
    // rebuilding would go untested.
    ASSERT_FALSE(form->state().tree().contains("Home\\Letters\\Fresh\\"));
    doubleClick("Fresh");
    EXPECT_EQ(label2(), "Home\\Letters\\Fresh\\");
    EXPECT_EQ(listed(), QStringList{"inside"});
    EXPECT_EQ(tree->currentIndex().data(CabinetTreeModel::KeyRole).toString(), "Home\\Letters\\Fresh\\");
}

TEST_F(ItemList, RowsWhoseRecordsWentAreNamedAndTheViewReadAgain) {
    // Deleted directly in the database, so the row stays listed and can still be double-clicked;
    // the loss is noticed when it is opened.
    execute("DELETE * FROM Object WHERE ObjectID = 10");
    prompt.answer(MsgResult::OK);
    doubleClick("Report");
    expectMessages({"Item: 'Report' does not exist."});
    EXPECT_EQ(listed(), QStringList({"2004", "apple", "!!! Call", "!!! Site", "Zebra note"}));

    execute("DELETE * FROM Object WHERE ObjectID = 5");
    // The prompt starts afresh, so the messages compared next belong to the folder and not to
    // Report.
    prompt.clear();
    prompt.answer(MsgResult::OK);
    doubleClick("2004");
    expectMessages({"Folder: '2004' does not exist."});
    // A lost folder has to leave the tree as well as the list, while Letters, its parent, stays
    // the folder shown.
    EXPECT_FALSE(form->state().tree().contains("Home\\Letters\\2004\\"));
    EXPECT_EQ(label2(), "Home\\Letters\\");
    EXPECT_TRUE(launcher->opened.isEmpty());
}

TEST_F(ItemList, AClickOffTheRowsClearsTheSelectionAndTheRightButtonAsksForTheMenu) {
    QSignalSpy popup(form.get(), &Form1::popupMenuRequested);
    // Read while the tree still holds the selection. It is the measure for both later checks: the
    // colour differs after a click in the list and returns with ShowFolder.
    const QColor marked = tree->palette().color(QPalette::Highlight);
    click("Report");
    EXPECT_EQ(form->state().selectedObjectIds(), QList<qint32>{10});
    EXPECT_NE(tree->palette().color(QPalette::Highlight), marked)
        << "the tree's node no longer looks selected";
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, belowRows());
    EXPECT_TRUE(form->state().selectedObjectIds().isEmpty());
    EXPECT_FALSE(form->state().selectionFromTree()) << "the commands act on the list, which has nothing";

    // The row under the pointer has to be selected before the menu is asked for, since the menu's
    // commands act on the selection.
    click("Report", Qt::RightButton);
    EXPECT_EQ(popup.count(), 1);
    EXPECT_EQ(form->state().selectedObjectIds(), QList<qint32>{10});
    // Below the rows the right button still asks for a menu, but it drops the selection first, so
    // no command can act on a row that was not clicked.
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, belowRows());
    EXPECT_EQ(popup.count(), 2);
    EXPECT_TRUE(form->state().selectedObjectIds().isEmpty());

    form->state().ShowFolder("Home\\");
    EXPECT_EQ(tree->palette().color(QPalette::Highlight), marked) << "back in the tree, the mark is back";
}

TEST_F(ItemList, FocusGoneToTheTreeTakesTheListsSelection) {
    click("Report");
    ASSERT_TRUE(list->hasFocus());
    tree->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->state().selectedObjectIds().isEmpty());

    // Focus in the list's own editor (a rename) keeps it.
    click("Report");
    // A child of the viewport takes the focus from the list without leaving it, as a rename editor
    // does. It lives on the stack and is gone before TearDown destroys its parent.
    QWidget editor(list->viewport());
    editor.setFocusPolicy(Qt::StrongFocus);
    editor.show();
    editor.setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->state().selectedObjectIds(), QList<qint32>{10});
}

TEST_F(ItemList, DropsFromOtherProgramsGoToRegistrationOnlyWhileItIsEnabled) {
    const QString dropped = path("dropped.txt");
    // Creates an empty file; the temporary QFile closes it at the end of the statement.
    QFile(dropped).open(QIODevice::WriteOnly);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(dropped), QUrl("https://example.org/page")});
    QMimeData text;
    text.setText("plain words");
    text.setData("text/rtf", "{\\rtf1 rich words}");
    QMimeData other;
    other.setData("application/x-something", "bytes");

    // Without a gate (or with the Register command disabled) nothing is taken.
    EXPECT_FALSE(dropOn(list->viewport(), at("Report"), files));
    bool registerEnabled = false;
    // The gate is asked again for each drag and reads the variable by reference, so setting
    // registerEnabled later takes effect without installing it anew.
    form->setRegisterGate([&] { return registerEnabled; });
    EXPECT_FALSE(dropOn(list->viewport(), at("Report"), files));

    registerEnabled = true;
    // An open gate is not enough: data that holds neither files nor text is still refused.
    EXPECT_FALSE(dropOn(list->viewport(), at("Report"), other));
    QList<std::pair<QString, DroppedData>> registered;
    // The handler refers to the local list registered, so it has to be replaced before the test
    // returns; the empty one installed further down does that.
    InstallDropRegistration([&](const QString& location, const DroppedData& data) {
        registered << std::make_pair(location, data);
    });
    EXPECT_TRUE(dropOn(list->viewport(), at("Report"), files));
    EXPECT_TRUE(dropOn(list->viewport(), belowRows(), text));
    ASSERT_EQ(registered.size(), 2);
    EXPECT_EQ(registered.at(0).first, "Home\\Letters");
    EXPECT_EQ(registered.at(0).second.files, QStringList{dropped}) << "web addresses are no files";
    EXPECT_EQ(form->state().selectedObjectIds(), QList<qint32>{10}) << "the row dropped on is selected";
    EXPECT_TRUE(registered.at(1).second.files.isEmpty());
    EXPECT_TRUE(registered.at(1).second.hasText);
    EXPECT_EQ(registered.at(1).second.richText, "{\\rtf1 rich words}");
    EXPECT_EQ(registered.at(1).second.plainText, "plain words");
    EXPECT_TRUE(registered.at(1).second.hasPlainText);
    // Rich text alone leaves no plain text to fall back on.
    QMimeData richOnly;
    richOnly.setData("text/rtf", "{\\rtf1 rich words}");
    EXPECT_TRUE(dropOn(list->viewport(), belowRows(), richOnly));
    ASSERT_EQ(registered.size(), 3);
    EXPECT_FALSE(registered.at(2).second.hasPlainText);

    // On the tree, the files go to the node they were dropped on, not to the current one.
    registered.clear();
    tree->expandAll();
    const QModelIndex bills = form->state().tree().indexOfKey("Home\\bills\\");
    // The same payload as before, now dropped on a node that is not current. The tree was expanded
    // first so that bills has a rectangle to aim at.
    EXPECT_TRUE(dropOn(tree->viewport(), tree->visualRect(bills).center(), files));
    ASSERT_EQ(registered.size(), 1);
    EXPECT_EQ(registered.at(0).first, "Home\\bills");
    EXPECT_EQ(label2(), "Home\\Letters\\") << "the list keeps its folder";

    // Registering does not exist in this program yet: the drop is refused with a message.
    InstallDropRegistration({});
    prompt.answer(MsgResult::OK);
    // The enter and the drop are still accepted, so dropOn returns true; the refusal follows as a
    // message, for which the OK was queued.
    EXPECT_TRUE(dropOn(list->viewport(), at("Report"), files));
    expectMessages(
        {"Dropped files and text cannot be registered: registering is not available in this version "
         "of Klv."});
}

TEST_F(ItemList, ADragOutCarriesTheStoredDocumentsAndTheItems) {
    // The document lies compressed: the file a program gets is the one on disk.
    QFile::rename(path("report.DOC"), path("report.DOC.klc"));
    // Zebra note is named last and so becomes the current row, although it stands below the other
    // two in the list.
    select({"Report", "!!! Site", "Zebra note"});
    const QList<ListRow> rows = SelectedListRows(form->state());
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0).text, "Zebra note") << "the current row comes first";
    QList<qint32> ids;
    for (const ListRow& r : rows) ids << r.objectId;
    ids << 14;  // a reference to the same document adds no second file
    // The caller owns the returned data, so it goes straight into a unique_ptr.
    std::unique_ptr<QMimeData> data(ItemDragData(ids));
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(path("report.DOC.klc"))});
    // The payload is the database path and then one ObjectID a line: 11 for the current row, 10
    // and 13 in list order, and the added 14. All four are named, though they bring just one file
    // address between them.
    EXPECT_EQ(QString::fromUtf8(data->data(kItemDragFormat)).split('\n'),
              (QStringList{file, "11", "10", "13", "14"}));
}

// A drag payload of the database and the ObjectIDs 1 to n.
QByteArray numbered(qsizetype n) {
    QByteArray bytes = "/d/cat.klv";
    // The line break goes before each number, so numbered(2) is the path, 1 and 2 on three lines
    // with no break at the end.
    for (qsizetype id = 1; id <= n; ++id) bytes += '\n' + QByteArray::number(id);
    return bytes;
}
QList<qint32> firstIds(qsizetype n) {
    QList<qint32> ids;
    for (qsizetype id = 1; id <= n; ++id) ids << qint32(id);
    return ids;
}

TEST(ItemDrag, TheReaderTakesOnlyADatabaseWithObjects) {
    struct Case {
        const char* format;
        QByteArray bytes;
        std::optional<QList<qint32>> ids;  // nothing: the data is not taken
    };
    // Bad lines are skipped without spoiling the rest: of 11, an empty line, x, -3, 0, 99999999999
    // and 12, the reader keeps 11 and 12, as an ObjectID is positive and fits in 32 bits. An empty
    // database line, or no number at all, refuses the whole payload. The last case names a valid
    // 11, so its size alone, with 4 MiB of spaces, is what refuses it.
    const Case cases[] = {
        {kItemDragFormat, "/d/cat.klv\n11\n10", QList<qint32>{11, 10}},
        {kItemDragFormat, "/d/cat.klv\n11\n\nx\n-3\n0\n99999999999\n12", QList<qint32>{11, 12}},
        {kItemDragFormat, "/d/cat.klv", std::nullopt},
        {kItemDragFormat, "\n11", std::nullopt},
        {kItemDragFormat, "", std::nullopt},
        {"text/plain", "/d/cat.klv\n11", std::nullopt},
        // Each object once, in the order first named.
        {kItemDragFormat, "/d/cat.klv\n11\n10\n11\n10\n12", QList<qint32>{11, 10, 12}},
        // The most a drag may carry, with any number of repeats, and one more than that.
        {kItemDragFormat, numbered(kMaxDraggedItems) + "\n1\n2", firstIds(kMaxDraggedItems)},
        {kItemDragFormat, numbered(kMaxDraggedItems + 1), std::nullopt},
        // A payload far beyond what that many numbers take is not even read.
        {kItemDragFormat, "/d/cat.klv\n11\n" + QByteArray(4 << 20, ' '), std::nullopt},
    };
    for (const Case& c : cases) {
        QMimeData data;
        data.setData(c.format, c.bytes);
        const std::optional<DraggedItems> read = ReadItemDragData(data);
        // Has to stop the test on a mismatch: below, both optionals are read without another
        // check.
        ASSERT_EQ(read.has_value(), c.ids.has_value()) << c.bytes.toStdString();
        if (!read) continue;
        EXPECT_EQ(read->database, "/d/cat.klv");
        EXPECT_EQ(read->ids, *c.ids) << c.bytes.toStdString();
    }
}
