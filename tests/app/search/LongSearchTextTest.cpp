// A long search text: a thousand words search on every path and in the advanced search's keyword
// and description rows, joined by OR or by AND.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/search/AdvancedSearch.h"
#include "app/search/QuickSearch.h"
#include "app/search/SearchIndex.h"
#include "tests/app/search/SearchCatalogue.h"

using namespace klv;

namespace {

// count words: the word found among others that stand nowhere, joined by connector.
QString manyWords(const QString& found, int count, const QString& connector = QStringLiteral(" ")) {
    QStringList words;
    for (int i = 0; i < count; ++i)
        words << (i == count / 2 ? found : QStringLiteral("nowhere%1").arg(i, 4, 10, QLatin1Char('0')));
    return words.join(connector);
}

class LongSearchText : public klvtest::SearchCatalogue {
protected:
    QList<qint32> quick(SearchField field, const QString& text, SearchPath path) {
        QList<qint32> ids =
            FindObjects(db, TextSearch{field, text, QString::fromLatin1(kAllTypes), QString()}, path);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    QList<qint32> advanced(const AdvancedCriteria& c) {
        QList<qint32> ids;
        ReadComposed(db, BuildAdvancedQuery(c).query, [&](const dao::RowValues& v) { ids << v.Int(0); });
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

TEST_F(LongSearchText, AThousandWordsSearchOnBothPathsOfEveryField) {
    const struct {
        SearchField field;
        const char* word;
        QList<qint32> ids;
    } cases[] = {{SearchField::Name, "bill", {10, 11}},
                 {SearchField::Keywords, "energy", {11}},
                 {SearchField::Description, "groceries", {12}},
                 {SearchField::Annotation, "amount", {10, 11}}};
    for (bool indexed : {false, true}) {
        if (indexed) {
            SearchIndexKeeper::instance().keep(db);
            SearchIndexKeeper::instance().finish();
        }
        for (const auto& c : cases) {
            const QString text = manyWords(QString::fromLatin1(c.word), 1000);
            for (SearchPath path : {SearchPath::Indexed, SearchPath::Scan})
                EXPECT_EQ(quick(c.field, text, path), c.ids)
                    << c.word << " index " << indexed << " path " << int(path);
        }
    }
}

TEST_F(LongSearchText, AThousandWordsJoinedByAndSearch) {
    QStringList words;
    for (int i = 0; i < 1000; ++i) words << (i % 2 ? QStringLiteral("bill") : QStringLiteral("tax"));
    const QString text = words.join(QStringLiteral(" AND "));
    SearchIndexKeeper::instance().keep(db);
    SearchIndexKeeper::instance().finish();
    for (SearchPath path : {SearchPath::Indexed, SearchPath::Scan})
        EXPECT_EQ(quick(SearchField::Name, text, path), QList<qint32>{10}) << int(path);
    // One word that stands nowhere in the chain, and nothing is found.
    words[700] = QStringLiteral("nowhere");
    for (SearchPath path : {SearchPath::Indexed, SearchPath::Scan})
        EXPECT_EQ(quick(SearchField::Name, words.join(QStringLiteral(" AND ")), path), QList<qint32>{})
            << int(path);
}

TEST_F(LongSearchText, TheAdvancedSearchsKeywordAndDescriptionRowsTakeAThousandWords) {
    AdvancedCriteria keywords;
    keywords.keywords = manyWords(QStringLiteral("energy"), 1000);
    EXPECT_EQ(advanced(keywords), QList<qint32>{11});
    AdvancedCriteria description;
    description.description = manyWords(QStringLiteral("groceries"), 1000, QStringLiteral(" OR "));
    EXPECT_EQ(advanced(description), QList<qint32>{12});
    AdvancedCriteria both = keywords;
    both.description = manyWords(QStringLiteral("excellence"), 1000, QStringLiteral(" AND "));
    both.keywordsOp = SearchOperator::Or;
    // "energy" among the keywords OR every description word: only "excellence" of them stands anywhere.
    EXPECT_EQ(advanced(both), QList<qint32>{11});
}

}  // namespace
