// The difference list: default checks, group checks through separators, turning a direction,
// the rows that may never run, and the file-copy directions.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "app/sync/DifferenceModel.h"

namespace {

using klv::DifferenceColour;
using klv::DifferenceModel;
using klv::DiffKind;
using klv::DiffRow;
using klv::SyncDirection;

// The two dates lie one hour apart, 10:00 and 11:00. kNew is computed from kOld, so it must stay
// below it: namespace-scope objects in one file are initialised in order of definition.
const QDateTime kOld(QDate(2024, 5, 1), QTime(10, 0));
const QDateTime kNew = kOld.addSecs(3600);

// Builds one row as the model receives it. The defaults describe a source copy from 11:00 and a
// target copy from 10:00, held on both sides, so a plain ToTarget row runs with time. A row with
// the older source has to pass both dates.
DiffRow row(DiffKind kind, SyncDirection d, bool sourceHeld = true, bool targetHeld = true,
            const QDateTime& sourceDate = kNew, const QDateTime& targetDate = kOld) {
    DiffRow r;
    r.kind = kind;
    r.direction = d;
    r.colour = DifferenceColour::Magenta;
    r.source.held = sourceHeld;
    // The source path counts as known even when the source holds nothing, while the target path is
    // known only when held. Tests that need another combination overwrite pathKnown afterwards.
    r.source.pathKnown = true;
    // A side that holds nothing gets a null date, whatever date was passed for it.
    r.source.date = sourceHeld ? sourceDate : QDateTime();
    r.target.held = targetHeld;
    r.target.pathKnown = targetHeld;
    r.target.date = targetHeld ? targetDate : QDateTime();
    return r;
}

class DifferenceModelTest : public ::testing::Test {
protected:
    DifferenceModel model;
    // The tester watches the model through every test in this fixture, and Fatal ends the program
    // on a broken item-model rule. It takes the model's address, so it is declared after it, which
    // also means it is destroyed first.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};

    bool checked(int r) const { return model.isChecked(r); }
    // Goes through setData as a view would, and returns its answer, so a refused check can be told
    // from an accepted one.
    bool setCheck(int r, bool on) {
        return model.setData(model.index(r, 0), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
    QString cell(int r, int c) const { return model.data(model.index(r, c), Qt::DisplayRole).toString(); }
};

// Rows: 0 "*", 1 R =>, 2 D => (origin missing), 3 A <=, 4 A =, 5 "*", 6 R <= , 7 D <=
void fill(DifferenceModel& m) {
    // In the second row the source, which is the origin for ToTarget, is not held. That makes it
    // the row that cannot run until it is turned.
    klv::SyncEntry first{{row(DiffKind::Record, SyncDirection::ToTarget, true, false),
                          row(DiffKind::File, SyncDirection::ToTarget, false, true),
                          row(DiffKind::Annotation, SyncDirection::ToSource, true, true, kOld, kNew),
                          row(DiffKind::Annotation, SyncDirection::Equal)}};
    klv::SyncEntry second{{row(DiffKind::Record, SyncDirection::ToSource, true, true, kOld, kNew),
                           row(DiffKind::File, SyncDirection::ToSource, false, true)}};
    // Each entry gets a separator row in front of its own rows, so 4 + 2 rows become 8, with
    // separators at 0 and 5.
    m.append({first, second});
}

TEST_F(DifferenceModelTest, DefaultChecksFollowTheMaskAndNeverAMissingOrigin) {
    struct Case {
        int mask;
        std::vector<bool> checks;
    };
    // A row starts checked when its direction is in the mask and its origin is held. Row 7 lacks
    // the source file but copies from the target, so it is checked under SyncBothWays and
    // SyncToSource. Separators and the Equal row stay unchecked under all three masks.
    const Case cases[] = {
        {klv::SyncBothWays, {false, true, false, true, false, false, true, true}},
        {klv::SyncToTarget, {false, true, false, false, false, false, false, false}},
        {klv::SyncToSource, {false, false, false, true, false, false, true, true}},
    };
    for (const Case& c : cases) {
        model.clear();
        // The mask is set before the rows go in, so that it is in force when their default checks
        // are worked out.
        model.setDirectionMask(c.mask);
        fill(model);
        ASSERT_EQ(model.rowCount(), 8);
        for (int r = 0; r < 8; ++r) EXPECT_EQ(checked(r), c.checks[r]) << "mask " << c.mask << " row " << r;
    }
    // The file row whose origin is missing can neither run nor be checked by hand.
    EXPECT_FALSE(model.isExecutable(2));
    // The rows of the last round are still in the model here.
    EXPECT_FALSE(setCheck(2, true));
    EXPECT_FALSE(model.flags(model.index(2, 0)).testFlag(Qt::ItemIsUserCheckable));
    EXPECT_EQ(cell(2, DifferenceModel::SourceDate), "????");
}

// A file row that cannot run says why wherever the pointer rests on it.
TEST_F(DifferenceModelTest, AFileRowWhoseOriginIsMissingSaysWhy) {
    DiffRow missingHere = row(DiffKind::File, SyncDirection::ToTarget, false, true);
    missingHere.source.text = "/docs/away.doc";
    DiffRow missingThere = row(DiffKind::File, SyncDirection::ToSource, true, false);
    // The helper leaves the path of an absent target unknown, so it is set by hand; the expected
    // text names that path.
    missingThere.target.pathKnown = true;
    missingThere.target.text = "/there/away.doc";
    DiffRow fine = row(DiffKind::File, SyncDirection::ToTarget);
    fine.source.text = "/docs/fine.doc";
    model.append({klv::SyncEntry{{missingHere}}, klv::SyncEntry{{missingThere}}, klv::SyncEntry{{fine}}});
    const struct {
        int row;
        QString tip;
    } cases[] = {
        {1, "/docs/away.doc does not exist. You may need to restore it."},
        {3, "/there/away.doc does not exist. You may need to restore it."},
        {5, ""},
    };
    // With one row per entry the file rows land on 1, 3 and 5. The empty string stands for no
    // tooltip, since an invalid QVariant also converts to it.
    for (const auto& c : cases) {
        for (int column = 0; column < DifferenceModel::ColumnCount; ++column)
            EXPECT_EQ(model.data(model.index(c.row, column), Qt::ToolTipRole).toString(), c.tip)
                << c.row << " " << column;
    }
}

TEST_F(DifferenceModelTest, ASeparatorChecksItsGroupOnly) {
    fill(model);
    ASSERT_TRUE(setCheck(0, false));
    for (int r = 1; r <= 4; ++r) EXPECT_FALSE(checked(r)) << r;
    EXPECT_TRUE(checked(6));
    EXPECT_TRUE(checked(7));
    ASSERT_TRUE(setCheck(0, true));
    EXPECT_TRUE(checked(1));
    EXPECT_TRUE(checked(3));
    EXPECT_FALSE(checked(2));  // the missing origin stays out
    EXPECT_FALSE(checked(4));  // nothing to copy
    // A record row changes only itself.
    ASSERT_TRUE(setCheck(6, false));
    EXPECT_TRUE(checked(7));
}

TEST_F(DifferenceModelTest, TurningADirectionNeedsTheOtherSideAndRecolours) {
    fill(model);
    // Source newer: to the source is against time (red), back to the target magenta.
    ASSERT_TRUE(model.flipDirection(6));  // the "<=" record with the older source
    // Row 6 has a 10:00 source and an 11:00 target. Turned to the target, the older copy would
    // replace the newer one, hence red; turned back, it runs with time again.
    EXPECT_EQ(model.rowAt(6).direction, SyncDirection::ToTarget);
    EXPECT_EQ(model.rowAt(6).colour, DifferenceColour::Red);
    ASSERT_TRUE(model.flipDirection(6));
    EXPECT_EQ(model.rowAt(6).colour, DifferenceColour::Magenta);
    // The target lacks the record: nothing to copy from there.
    EXPECT_FALSE(model.flipDirection(1));
    // A separator and an Equal row have no direction to turn.
    EXPECT_FALSE(model.flipDirection(0));
    EXPECT_FALSE(model.flipDirection(4));
    // The missing origin turned round copies the target's existing file back, and may run.
    ASSERT_TRUE(model.flipDirection(2));
    // After the turn the target is the origin, and it holds the file, so the row becomes
    // executable.
    EXPECT_EQ(model.rowAt(2).direction, SyncDirection::ToSource);
    EXPECT_TRUE(model.isExecutable(2));
    EXPECT_EQ(cell(2, DifferenceModel::DirectionColumn), "<=");
    // It cannot be turned back towards the missing file.
    EXPECT_FALSE(model.flipDirection(2));
}

// Only a side that receives a new item's document needs a root directory: a document goes with a
// checked item that is new there, even when its own row is unchecked; a newer copy takes the
// place of the old one there and needs none.
TEST_F(DifferenceModelTest, OnlyAnItemNewOnASideNeedsAFolderForItsDocumentThere) {
    // Makes an entry whose record exists only on the origin side. With documentHere false neither
    // side holds the file, though the origin's path is still known.
    const auto newItem = [](SyncDirection d, bool documentHere) {
        const bool toTarget = d == SyncDirection::ToTarget;
        DiffRow record = row(DiffKind::Record, d, toTarget, !toTarget);
        DiffRow file = row(DiffKind::File, d, toTarget && documentHere, !toTarget && documentHere);
        file.source.pathKnown = toTarget;
        file.target.pathKnown = !toTarget;
        return klv::SyncEntry{{record, file}};
    };
    struct Case {
        const char* what;
        klv::SyncEntry entry;
        bool recordChecked, fileChecked;
        int mask;
    };
    // The mask names the receiving side. In the second case the unchecked file row still yields
    // SyncToTarget, because the checked record is new there; in the third the checked file row
    // alone yields 0.
    const Case cases[] = {
        {"new there, both checked", newItem(SyncDirection::ToTarget, true), true, true, klv::SyncToTarget},
        {"new there, its file row unchecked", newItem(SyncDirection::ToTarget, true), true, false,
         klv::SyncToTarget},
        {"new there, its record unchecked", newItem(SyncDirection::ToTarget, true), false, true, 0},
        {"new there, its document missing", newItem(SyncDirection::ToTarget, false), true, false, 0},
        {"new here", newItem(SyncDirection::ToSource, true), true, true, klv::SyncToSource},
        {"new here, its record unchecked", newItem(SyncDirection::ToSource, true), false, true, 0},
        {"held by both, the copy there replaced",
         klv::SyncEntry{
             {row(DiffKind::Record, SyncDirection::Equal), row(DiffKind::File, SyncDirection::ToTarget)}},
         false, true, 0},
        {"held by both, the copy here replaced",
         klv::SyncEntry{
             {row(DiffKind::Record, SyncDirection::ToSource), row(DiffKind::File, SyncDirection::ToSource)}},
         true, true, 0},
        {"held by both, the file row unchecked",
         klv::SyncEntry{
             {row(DiffKind::Record, SyncDirection::ToTarget), row(DiffKind::File, SyncDirection::ToTarget)}},
         true, false, 0},
    };
    for (const Case& c : cases) {
        model.clear();
        model.append({c.entry});
        // Row 1 is the record and row 2 its file. Rows that cannot run, such as an Equal record or
        // a missing document, refuse a check, so they are left as they are.
        if (model.isExecutable(1)) setCheck(1, c.recordChecked);
        if (model.isExecutable(2)) setCheck(2, c.fileChecked);
        EXPECT_EQ(model.fileCopyDirections(), c.mask) << c.what;
    }
}

TEST_F(DifferenceModelTest, LockedChecksDoNotChangeAndSayWhy) {
    fill(model);
    // The spy counts only signals sent after it is connected, so it comes before the refused
    // attempt.
    QSignalSpy refused(&model, &DifferenceModel::checkRefusedWhileLocked);
    model.setLocked(true);
    EXPECT_FALSE(setCheck(1, false));
    EXPECT_TRUE(checked(1));
    EXPECT_EQ(refused.count(), 1);
    EXPECT_TRUE(model.flipDirection(6));  // turning stays possible
}

TEST_F(DifferenceModelTest, LongListsGetTheirDefaultChecksToTheEnd) {
    QList<klv::SyncEntry> entries;
    // Each entry takes two rows, the separator on the even one and the record on the odd one. Both
    // rows checked below are therefore records, 39999 being the last.
    for (int i = 0; i < 20000; ++i)
        entries << klv::SyncEntry{{row(DiffKind::Record, SyncDirection::ToTarget)}};
    model.append(entries);
    ASSERT_EQ(model.rowCount(), 40000);
    EXPECT_TRUE(checked(39999));
    EXPECT_TRUE(checked(32769));
}

TEST_F(DifferenceModelTest, CellsShowSeparatorsAndShortenedAnnotations) {
    DiffRow a = row(DiffKind::Annotation, SyncDirection::ToTarget, true, false);
    // These lengths sit on either side of the limit: 51 characters are cut to 47 plus three dots,
    // 50 in all, while exactly 50 are shown whole.
    a.source.text = QString(51, 'x');
    a.target.text = QString(50, 'y');
    model.append({klv::SyncEntry{{a}}});
    EXPECT_EQ(cell(0, DifferenceModel::SourceName), "* * *     * * *     * * *");
    EXPECT_EQ(cell(0, DifferenceModel::DirectionColumn), "*");
    EXPECT_EQ(cell(1, DifferenceModel::KindColumn), "A");
    EXPECT_EQ(cell(1, DifferenceModel::SourceName), QString(47, 'x') + "...");
    EXPECT_EQ(cell(1, DifferenceModel::TargetName), QString(50, 'y'));
    // The helper gives the row Magenta, which the view receives as full red and blue.
    EXPECT_EQ(model.data(model.index(1, 1), Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 255));
}

}  // namespace
