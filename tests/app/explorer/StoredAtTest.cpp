// The places already used for paper documents, miscellaneous items and notes.
#include <QSet>

#include "ExplorerFixture.h"
#include "app/database/QueryStrings.h"
#include "app/explorer/StoredAtPlaces.h"
#include "platform/dao/Recordset.h"

using namespace klv;
using explorertest::ExplorerFixture;

using StoredAt = ExplorerFixture;

TEST_F(StoredAt, PlacesOfTheSubtypeOrOfTheThreeTogether) {
    addObject(db, 30, "Deed", "Home\\", "Memo", {{"Type", "PaperDocs"}, {"FilePath", "Safe"}});
    addObject(db, 31, "Lamp", "Home\\", "Memo", {{"Type", "MiscItems"}, {"FilePath", "Attic"}});
    addObject(db, 32, "Lease", "Home\\", "Memo", {{"Type", "PaperDocs"}, {"FilePath", "safe"}});
    addObject(db, 33, "Unplaced", "Home\\", "Memo", {{"Type", "PaperDocs"}});
    EXPECT_EQ(StoredAtPlaces("PaperDocs").size(), 1) << "places compare without regard to case";
    const QStringList all = StoredAtPlaces("*");
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()), QSet<QString>({"Safe", "Attic", "Drawer 2"}))
        << all.join("|").toStdString();
    EXPECT_TRUE(StoredAtPlaces("Reminder").isEmpty());
    EXPECT_TRUE(StoredAtPlaces("paperdocs").isEmpty()) << "subtypes are named exactly";
}

// The places are read a place at a time along an index; they must be those the plain DISTINCT
// query gives, however the texts order, repeat or are missing.
TEST_F(StoredAt, PlacesAreThoseOfTheDistinctQuery) {
    const QList<std::pair<const char*, QVariant>> memos{
        {"PaperDocs", "Safe"},     {"PaperDocs", "safe"},       {"PaperDocs", QVariant()},
        {"PaperDocs", ""},         {"PaperDocs", "Zürich Box"}, {"PaperDocs", "zurich box"},
        {"MiscItems", "Attic"},    {"MiscItems", "SAFE"},       {"MiscItems", "Drawer 10"},
        {"MiscItems", "Drawer 9"}, {"Notes", "attic"},          {"Notes", "Ünder the bed"},
        {"Reminder", "Active"},    {"PaperDocs", "Safe"},       {"Notes", " Attic"}};
    qint32 id = 40;
    for (const auto& [type, place] : memos) {
        addObject(db, id, QString("M%1").arg(id), "Home\\", "Memo", {{"Type", type}, {"FilePath", place}});
        ++id;
    }
    // A file whose Type reads like a memo's is no memo.
    addObject(db, id, "Odd", "Home\\", "Electronic Files", {{"Type", "Notes"}, {"FilePath", "/tmp/odd"}});
    for (const char* subtype : {"PaperDocs", "MiscItems", "Notes", "*"}) {
        QStringList distinct;
        const dao::RecordsetPtr rs = QueryStorageLocations(db, subtype);
        for (; !rs->IsEOF(); rs->MoveNext()) {
            const QVariant place = rs->Field(0);
            if (!place.isNull()) distinct << place.toString();
        }
        const QStringList places = StoredAtPlaces(subtype);
        // Without regard to case the two hold the same places once each.
        auto folded = [](const QStringList& list) {
            QStringList out;
            for (const QString& p : list) out << p.toCaseFolded();
            out.sort();
            return out;
        };
        EXPECT_EQ(folded(places), folded(distinct)) << subtype << ": " << places.join("|").toStdString();
        EXPECT_EQ(places.size(), QSet<QString>(places.begin(), places.end()).size()) << subtype;
    }
    EXPECT_EQ(StoredAtPlaces("PaperDocs"), QStringList({"", "Safe", "zurich box", "Zürich Box"}));
}
