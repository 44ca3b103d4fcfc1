// Relabelling a medium: the records under its label in one transaction, the label file, the
// refusals, and labels that must never act as query text.
#include <QSignalSpy>

#include "app/storage/media/RelabelMedia.h"
#include "tests/app/storage/MediaDbSupport.h"

using namespace klv;
using mediatest::MediaDbTest;

namespace {

// Runs the relabel functions against a database seeded with four Object rows and two Migration
// rows, and checks which of them changed. SetUp mounts a removable volume STICK whose label file
// reads "STICK:Tax". Rows 1 and 2 and the version of object 1 lie under "Tax"; the other rows are
// there to show what stays. A test queues its prompt answers before the call that asks, then
// compares the rows through labels() and, where the medium matters, the label file through
// readFile.
class Relabel : public MediaDbTest {
protected:
    void SetUp() override {
        MediaDbTest::SetUp();
        mount("usb", DriveType::Removable, "STICK");
        label("usb", "STICK:Tax");
        writeFile("usb/a.doc", "a");
        addFile(1, "a", "usb/a.doc", "STICK", "Tax");
        // A second record of the same file under the same label, so a relabel has to reach more
        // than one Object row.
        addFile(2, "a ref", "usb/a.doc", "STICK", "Tax", 1);
        addFile(3, "b", "disk/b.doc", "DISK", "Other");
        // Put between double quotes in a query, this label would read "Tax" or "x" = "x", a
        // condition true for each row.
        addFile(4, "c", "disk/c.doc", "DISK", "Tax\" or \"x\" = \"x");
        addVersion(1, "usb/v1.doc", "STICK", "Tax");
        // No Object row carries "MigOnly", so a check that finds it must have looked in Migration.
        addVersion(3, "old/v1.doc", "OLD", "MigOnly");
        sample = at("usb/a.doc");
    }
    // Adds a version row for an object. Source, Storetype and Attributes are filler; the tests
    // read back the volume name, the label and the path made from Destination.
    void addVersion(int id, const QString& destination, const QString& volName, const QString& lbl) {
        addRow("Migration", {{"ObjectID", id},
                             {"Source", "x"},
                             {"Destination", stored(destination)},
                             {"Storetype", "x"},
                             {"Attributes", "x"},
                             {"Type", "A"},
                             {"VolName", volName},
                             {"Label", lbl}});
    }
    // Takes a snapshot as "VolName:Label" in fixed order: Object rows 1 to 4, then the versions of
    // objects 1 and 3. Expected lists match by position, so the fifth entry is the version of
    // object 1.
    QStringList labels() const {
        QStringList out;
        for (int id : {1, 2, 3, 4}) out << objectField(id, "VolName") + ":" + objectField(id, "Label");
        out << migrationField(1, "VolName") + ":" + migrationField(1, "Label");
        out << migrationField(3, "VolName") + ":" + migrationField(3, "Label");
        return out;
    }
    QString sample;
};

}  // namespace

TEST_F(Relabel, EveryRowUnderTheLabelAndTheLabelFileTakeTheNewLabel) {
    // The spy records only signals emitted after it is made, so it has to come before the relabel.
    QSignalSpy news(&currentDatabase(), &CurrentDatabase::objectsChanged);
    EXPECT_EQ(RelabelMedium(sample, "Tax", "STICK", "STICK", "Tax 2005"), RelabelResult::Relabelled);
    EXPECT_EQ(labels(), QStringList({"STICK:Tax 2005", "STICK:Tax 2005", "DISK:Other",
                                     "DISK:Tax\" or \"x\" = \"x", "STICK:Tax 2005", "OLD:MigOnly"}));
    EXPECT_EQ(readFile("usb/klv.lbl"), "STICK:Tax 2005");
    ASSERT_EQ(news.size(), 1);
    // One signal names both Object rows. The version row belongs to object 1 and adds no further
    // id.
    EXPECT_EQ(news[0][0].value<QList<qint32>>(), QList<qint32>({1, 2}));
    EXPECT_TRUE(prompt.questions().isEmpty());
}

TEST_F(Relabel, RefusalsChangeNothing) {
    const QString blank = "New Volume Label is blank, specify a volume label.";
    auto duplicate = [](const QString& l) {
        return "Volume Label: '" + l + "' exists.\r\nDuplicate labels are not allowed.";
    };
    // The message quotes the label as typed, so "TAX" is reported as 'TAX' although the rows hold
    // "Tax". "MigOnly" shows that labels of versions count as duplicates too.
    struct Case {
        QString newLabel;
        QString message;
    };
    // Labels compare without regard to case, so "TAX" is the label "Tax" again.
    const QList<Case> cases = {{"", blank},
                               {"Other", duplicate("Other")},
                               {"MigOnly", duplicate("MigOnly")},
                               {"TAX", duplicate("TAX")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newLabel.toStdString());
        const QStringList before = labels();
        prompt.answer(MsgResult::OK);
        EXPECT_EQ(RelabelMedium(sample, "Tax", "STICK", "STICK", c.newLabel), RelabelResult::Refused);
        // value(0) gives an empty string when no message was shown, so a missing message fails the
        // comparison instead of reading past the list.
        EXPECT_EQ(prompt.messageTexts().value(0), c.message);
        EXPECT_EQ(labels(), before);
        EXPECT_EQ(readFile("usb/klv.lbl"), "STICK:Tax");
        prompt.clear();
    }
}

TEST_F(Relabel, ALabelIsAValueNeverQueryText) {
    const QString odd = "Tax\" or \"x\" = \"x";
    ASSERT_TRUE(ReadRecordedLabel(odd));
    // Row 4 is the only one with this label and its volume is DISK. Read as a condition, the label
    // would match the STICK rows as well.
    EXPECT_EQ(ReadRecordedLabel(odd)->volName, "DISK");
    // Relabelling it touches its own row only.
    ASSERT_TRUE(RelabelRecords(odd, QString(), "Quoted \"one\"", "DISK", "DISK"));
    // Only the fourth entry differs from the seeded list.
    EXPECT_EQ(labels(), QStringList({"STICK:Tax", "STICK:Tax", "DISK:Other", "DISK:Quoted \"one\"",
                                     "STICK:Tax", "OLD:MigOnly"}));
}

TEST_F(Relabel, TheLabelFilesOwnLabelIsRelabelledToo) {
    // Replaces the "STICK:Tax" file from SetUp. The medium now says "Other" while the call names
    // "Tax", and row 3 is recorded under "Other".
    label("usb", "STICK:Other");
    prompt.answer(MsgResult::OK);  // the label file differs: go on
    ASSERT_EQ(RelabelMedium(sample, "Tax", "STICK", "STICK", "Tax 2005"), RelabelResult::Relabelled);
    // The third entry was "DISK:Other": the row found through the label file takes the volume name
    // as well as the new label.
    EXPECT_EQ(labels(), QStringList({"STICK:Tax 2005", "STICK:Tax 2005", "STICK:Tax 2005",
                                     "DISK:Tax\" or \"x\" = \"x", "STICK:Tax 2005", "OLD:MigOnly"}));
}

TEST_F(Relabel, AMediumWithoutANameTakesTheTypedOneInItsLabelFile) {
    mount("usb", DriveType::Removable);  // no volume name of its own now
    prompt.answer(MsgResult::OK);        // the label file carries the name
    // Only the name changes: no duplicate check, the label stays.
    ASSERT_EQ(RelabelMedium(sample, "Tax", "STICK", "SALES", "Tax"), RelabelResult::Relabelled);
    EXPECT_EQ(objectField(1, "VolName") + ":" + objectField(1, "Label"), "SALES:Tax");
    // The version row takes the new name together with its Object row, so the two keep naming the
    // same medium.
    EXPECT_EQ(migrationField(1, "VolName"), "SALES");
    EXPECT_EQ(readFile("usb/klv.lbl"), "SALES:Tax");
}

TEST_F(Relabel, ANamedVolumeKeepsItsName) {
    prompt.answer(MsgResult::OK);
    // Both a new name and a new label are asked for. Only the name is turned down: the rows end as
    // "STICK:Tax 2005", not "SALES:Tax 2005".
    ASSERT_EQ(RelabelMedium(sample, "Tax", "STICK", "SALES", "Tax 2005"), RelabelResult::Relabelled);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.question(0).text, "Klv does not rename volumes: the medium at " + at("usb") +
                                           " keeps its volume name \"STICK\".");
    EXPECT_EQ(objectField(1, "VolName") + ":" + objectField(1, "Label"), "STICK:Tax 2005");
}

TEST_F(Relabel, NoLabelFileOrNoMediumChangesNothing) {
    const QStringList before = labels();
    QFile::remove(at("usb/klv.lbl"));
    EXPECT_EQ(RelabelMedium(sample, "Tax", "STICK", "STICK", "New"), RelabelResult::NotReached);
    EXPECT_EQ(labels(), before);

    // Puts the label file back, so the second half fails for the missing volume and not for the
    // missing file.
    label("usb", "STICK:Tax");
    fake.remove(at("usb"));
    QString elsewhere = at("gone/a.doc");
    prompt.answer(MsgResult::Abort);  // the mount prompt, given up
    EXPECT_EQ(RelabelMedium(elsewhere, "Tax", "STICK", "STICK", "New"), RelabelResult::NotReached);
    EXPECT_EQ(labels(), before);
}

TEST_F(Relabel, AFailedRewriteIsRolledBack) {
    // Table Migration cannot be written: the Object rows already rewritten go back.
    db()->Execute("DROP TABLE Migration");
    EXPECT_FALSE(RelabelRecords("Tax", QString(), "Tax 2005", "NEWVOL", "STICK"));
    // Both rows must read "Tax" again; keeping the half that worked would split one medium's
    // records between two labels.
    EXPECT_EQ(objectField(1, "Label"), "Tax");
    EXPECT_EQ(objectField(2, "Label"), "Tax");
}

TEST_F(Relabel, ALabelOnlyAVersionRecordsShowsTheVersion) {
    // The search ignores case: "migonly" finds the version recorded as "MigOnly". With no Object
    // row to show, the sample path comes from the version's Destination, given as a full path.
    const std::optional<RecordedLabel> r = ReadRecordedLabel("migonly");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->volName, "OLD");
    EXPECT_EQ(r->samplePath, at("old/v1.doc"));
    EXPECT_FALSE(ReadRecordedLabel("nothing"));
}

// The recorded label and name come first, then the new ones. Case counts here, so "tax" is a new
// value for "Tax", even though RelabelMedium refuses a label that differs only in case. An empty
// label is no bar as long as the name is new.
TEST_F(Relabel, OkNeedsANewValue) {
    EXPECT_FALSE(RelabelOkAllowed("Tax", "STICK", "Tax", "STICK"));
    EXPECT_FALSE(RelabelOkAllowed("Tax", "STICK", "", ""));
    EXPECT_TRUE(RelabelOkAllowed("Tax", "STICK", "tax", "STICK"));
    EXPECT_TRUE(RelabelOkAllowed("Tax", "STICK", "", "SALES"));
}
