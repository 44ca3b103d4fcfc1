// Cabinets, folders, links and memos: each Add writes one row in its own transaction, with an id
// taken inside it, refuses duplicates and names that cannot be used, and announces what it wrote.
#include "RegistrationFixture.h"
#include "app/registration/NewContainers.h"
#include "app/registration/RegisterItems.h"

using namespace klv;
using registrationtest::RegistrationFixture;

namespace {

// Adds nothing to the fixture and only gives these tests a suite name of their own.
class Containers : public RegistrationFixture {};

// Without a location the result suits AddCabinet; AddFolder needs the key of an existing
// container. The fixed date is what RegisteredOn is compared with below.
NewContainer container(const QString& name, const QString& location = QString()) {
    NewContainer c;
    c.name = name;
    c.location = location;
    c.keywords = "k1";
    c.date = QDate(2024, 5, 6);
    return c;
}

}  // namespace

TEST_F(Containers, ACabinetAndAFolderAreWrittenWithTheNextIdAndAnnounced) {
    const qint32 next = maxId() + 1;
    const ContainerAdded cabinet = AddCabinet(container("  Work "));
    ASSERT_EQ(cabinet.result, ContainerAdded::Added) << cabinet.text.toStdString();
    EXPECT_EQ(cabinet.id, next);
    EXPECT_EQ(cabinet.key, "Work\\");
    EXPECT_EQ(rows(QString("ObjectID = %1").arg(next), "ObjectType"), QStringList{"Cabinet"});
    // A cabinet stands at the top and has no container. The rows helper shows a null column as
    // <null>, which keeps it apart from an empty string.
    EXPECT_EQ(rows(QString("ObjectID = %1").arg(next), "ObjectContainer"), QStringList{"<null>"});

    // Quotes and wildcards are plain characters in a name.
    const QString odd = "it's \"50%\" *_[x]?";
    // The cabinet's key serves as the folder's location, so this step depends on the one above.
    // The single quote in the name would end an SQL literal if it were not escaped.
    const ContainerAdded folder = AddFolder(container(odd, "Work\\"));
    ASSERT_EQ(folder.result, ContainerAdded::Added) << folder.text.toStdString();
    EXPECT_EQ(folder.id, next + 1);
    EXPECT_EQ(folder.key, "Work\\" + odd + "\\");
    EXPECT_EQ(rows(QString("ObjectID = %1").arg(next + 1), "ObjectName"), QStringList{odd});
    EXPECT_EQ(db->OpenRecordset(QString("SELECT RegisteredOn FROM Object WHERE ObjectID = %1").arg(next + 1))
                  ->Field("RegisteredOn")
                  .toDateTime(),
              QDateTime(QDate(2024, 5, 6), QTime(0, 0)));
    // Stops the test when an announcement is missing, since at(1) would otherwise reach past the
    // end of the list.
    ASSERT_EQ(added.size(), 2);
    EXPECT_EQ(added.at(1).at(0).value<QList<qint32>>(), QList<qint32>{next + 1});
    // A sibling whose name only the wildcards would match is no duplicate.
    EXPECT_EQ(AddFolder(container("it's \"50%\" a_[x]?", "Work\\")).result, ContainerAdded::Added);
}

TEST_F(Containers, DuplicatesAndUnusableNamesAndLocationsWriteNothing) {
    struct Case {
        const char* name;
        const char* location;  // null: a cabinet
        ContainerAdded::Result result;
        // Null leaves the wording open: the loop then asks only that some text is given.
        const char* text;
    };
    // Names are compared without regard to case, so home collides with Home. A backslash is
    // refused because it separates the levels of a container key, and a name of spaces is empty
    // once trimmed.
    const Case cases[] = {
        {"home", nullptr, ContainerAdded::Duplicate, "home  already exists."},
        {"LETTERS", "Home\\", ContainerAdded::Duplicate, "LETTERS  already exists."},
        // Any item of that name in the location, not only a folder.
        {"report", "Home\\Letters\\", ContainerAdded::Duplicate, "report  already exists."},
        {"a\\b", "Home\\", ContainerAdded::Refused, nullptr},
        {"   ", nullptr, ContainerAdded::Refused, nullptr},
        {"New", "Gone\\", ContainerAdded::Refused, "Folder: 'Gone\\' does not exist."},
    };
    const int before = count("1 = 1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null location selects AddCabinet, any other AddFolder, so both functions run through
        // the same checks.
        const ContainerAdded out =
            c.location ? AddFolder(container(c.name, c.location)) : AddCabinet(container(c.name));
        EXPECT_EQ(out.result, c.result);
        EXPECT_FALSE(out.text.isEmpty());
        if (c.text) {
            EXPECT_EQ(out.text, c.text);
        }
    }
    EXPECT_EQ(count("1 = 1"), before);
    EXPECT_TRUE(added.isEmpty());
}

TEST_F(Containers, AFailingInsertAddsNoRowAndNoNode) {
    refuseInserts("New");
    const int before = count("1 = 1");
    // A database failure leaves AddFolder as an exception, while duplicates and refusals come back
    // in the result. Callers have to handle both ways.
    EXPECT_ANY_THROW(AddFolder(container("New", "Home\\")));
    EXPECT_EQ(count("1 = 1"), before);
    EXPECT_TRUE(added.isEmpty());
}

TEST_F(Containers, ALinkIsNamedByItsAddressWhenUnnamedAndAnAddressIsNotRegisteredTwice) {
    // The name is left unset, so the address has to serve as ObjectName as well as FilePath.
    NewLink link;
    link.url = "https://Example.com/a?b='c'";
    link.location = "Home\\Letters\\";
    link.registeredOn = QDateTime(QDate(2024, 1, 2), QTime(3, 4));
    const ItemAdded first = AddInternetLink(link);
    ASSERT_EQ(first.result, ItemAdded::Added) << first.text.toStdString();
    EXPECT_EQ(rows(QString("ObjectID = %1").arg(first.id), "ObjectName"), QStringList{link.url});
    EXPECT_EQ(rows(QString("ObjectID = %1").arg(first.id), "FilePath"), QStringList{link.url});
    EXPECT_EQ(rows(QString("ObjectID = %1").arg(first.id), "ObjectType"), QStringList{"Internet Links"});

    // The new name rules out a clash of names, so only the address can make this a duplicate. It
    // differs from the first in case alone, and the message quotes the stored spelling, not the
    // one typed.
    link.name = "Other";
    link.url = "HTTPS://example.com/A?B='C'";
    const ItemAdded again = AddInternetLink(link);
    EXPECT_EQ(again.result, ItemAdded::Duplicate);
    EXPECT_EQ(again.text, "https://Example.com/a?b='c' already exists.");

    // The same name under another address is stored, with a warning.
    link.name = "Site";
    link.url = "https://example.net";
    const ItemAdded named = AddInternetLink(link);
    EXPECT_EQ(named.result, ItemAdded::Added);
    EXPECT_EQ(named.warning, "Site already exists.");
    link.location = "Gone\\";
    // A fresh address, so that the refusal can come only from the missing location.
    link.url = "https://example.edu";
    EXPECT_EQ(AddInternetLink(link).result, ItemAdded::Refused);
    // Two of the four calls wrote a row, and the duplicate and the refused link are not announced.
    EXPECT_EQ(added.size(), 2);
}

// Columns are shared between subtypes: for a reminder, reschedule goes to Status and stickyNote to
// Arguments, while placedAt is dropped. For paper documents placedAt goes to FilePath and the
// sticky flag is dropped.
TEST_F(Containers, AMemoKeepsItsSubtypesColumns) {
    NewMemo reminder;
    reminder.subtype = memotype::Reminder;
    reminder.name = "Dentist";
    reminder.location = "Home\\";
    reminder.first = QDateTime(QDate(2024, 6, 1), QTime(9, 0));
    reminder.second = QDateTime(QDate(2024, 6, 1), QTime(10, 0));
    reminder.reschedule = 3;
    reminder.stickyNote = true;
    reminder.placedAt = "ignored";
    reminder.now = QDateTime(QDate(2024, 5, 1), QTime(8, 0));
    const ItemAdded r = AddMemo(reminder);
    ASSERT_EQ(r.result, ItemAdded::Added) << r.text.toStdString();
    const QString where = QString("ObjectID = %1").arg(r.id);
    EXPECT_EQ(rows(where, "Type"), QStringList{"Reminder"});
    EXPECT_EQ(rows(where, "Status"), QStringList{"3"});
    EXPECT_EQ(rows(where, "Arguments"), QStringList{"Yes"});
    EXPECT_EQ(rows(where, "FilePath"), QStringList{""});

    // The copy keeps stickyNote set, so the empty Arguments below shows that the subtype decides
    // and not the flag.
    NewMemo note = reminder;
    note.subtype = memotype::PaperDocs;
    note.name = "Deeds";
    note.placedAt = "Drawer 1";
    const ItemAdded n = AddMemo(note);
    ASSERT_EQ(n.result, ItemAdded::Added);
    EXPECT_EQ(rows(QString("ObjectID = %1").arg(n.id), "FilePath"), QStringList{"Drawer 1"});
    EXPECT_EQ(rows(QString("ObjectID = %1").arg(n.id), "Arguments"), QStringList{""});

    // Differs from Deeds in case only, which is enough to be a duplicate in the same location.
    note.name = "DEEDS";
    EXPECT_EQ(AddMemo(note).result, ItemAdded::Duplicate);
    note.name = QString(256, 'n');
    EXPECT_EQ(AddMemo(note).result, ItemAdded::Refused);
}

TEST_F(Containers, NamesAndKeywordsOf255CharactersAreTheLongestStored) {
    struct Case {
        int nameLength, keywordsLength;
        ItemAdded::Result result;
    };
    const Case cases[] = {
        {255, 255, ItemAdded::Added},
        {256, 1, ItemAdded::Refused},
        {1, 256, ItemAdded::Refused},
    };
    // Each case gets its own letter, so no memo can be refused as a duplicate of an earlier one.
    char letter = 'a';
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nameLength << " " << c.keywordsLength);
        NewMemo memo;
        memo.subtype = memotype::PaperDocs;
        memo.location = "Home\\";
        memo.now = QDateTime(QDate(2024, 5, 1), QTime(8, 0));
        memo.first = memo.second = memo.now;
        memo.name = QString(c.nameLength, QLatin1Char(letter++));
        memo.keywords = QString(c.keywordsLength, QLatin1Char('k'));
        const ItemAdded out = AddMemo(memo);
        EXPECT_EQ(out.result, c.result) << out.text.toStdString();
        // The count by full name shows that the 255 characters were stored uncut, and that a
        // refused memo left no row.
        EXPECT_EQ(count(QString("ObjectName = '%1'").arg(memo.name)), c.result == ItemAdded::Added ? 1 : 0);
    }
}
