// A long search text: a thousand words search on every path and in the advanced search's keyword
// and description rows, joined by OR or by AND.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/search/AdvancedSearch.h"
#include "app/search/QuickSearch.h"
#include "app/search/SearchIndex.h"
#include "platform/dao/JetSqlTranslator.h"
#include "tests/app/search/SearchCatalogue.h"
#include "tests/support/RaisedError.h"

using namespace klv;

namespace {

// count words: the word found at position at among others that stand nowhere, joined by connector.
QString manyWords(const QString& found, int count, const QString& connector = QStringLiteral(" "),
                  int at = -1) {
    if (at < 0) at = count / 2;
    QStringList words;
    for (int i = 0; i < count; ++i)
        words << (i == at ? found : QStringLiteral("nowhere%1").arg(i, 4, 10, QLatin1Char('0')));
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

// The engine takes a chain of at most 64 terms; longer ones are cut into chains of chains. A word
// counts wherever it stands among them.
TEST_F(LongSearchText, EveryWordCountsWhereverItStands) {
    SearchIndexKeeper::instance().keep(db);
    SearchIndexKeeper::instance().finish();
    for (int at : {0, 63, 64, 127, 128, 999}) {
        const QString text = manyWords(QStringLiteral("energy"), 1000, QStringLiteral(" OR "), at);
        const TextSearch search{SearchField::Keywords, text, QString::fromLatin1(kAllTypes), QString()};
        ASSERT_TRUE(IndexCandidates(db, search)) << "the index answers";
        for (SearchPath path : {SearchPath::Indexed, SearchPath::Scan})
            EXPECT_EQ(quick(SearchField::Keywords, text, path), QList<qint32>{11})
                << "word " << at << " path " << int(path);
        AdvancedCriteria keywords;
        keywords.keywords = text;
        EXPECT_EQ(advanced(keywords), QList<qint32>{11}) << "word " << at << " advanced";
    }
}

// A search text costs what its words do: binding each of its values finds its parameter through a
// few comparisons of names, however many words there are.
TEST_F(LongSearchText, EachWordOfALongTextIsBoundAtTheSameCost) {
    SearchIndexKeeper::instance().keep(db);
    SearchIndexKeeper::instance().finish();
    const int count = 4000;
    const QString text = manyWords(QStringLiteral("energy"), count);
    const auto perWord = [&](const std::function<QList<qint32>()>& search) {
        const qint64 before = dao::detail::ParamNameComparisons();
        EXPECT_EQ(search(), QList<qint32>{11});
        return (dao::detail::ParamNameComparisons() - before) / count;
    };
    for (SearchPath path : {SearchPath::Indexed, SearchPath::Scan})
        EXPECT_LE(perWord([&] { return quick(SearchField::Keywords, text, path); }), 16) << int(path);
    AdvancedCriteria keywords;
    keywords.keywords = text;
    EXPECT_LE(perWord([&] { return advanced(keywords); }), 16) << "advanced";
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

// Words past what a search takes at once (their set past 1,000,000 bytes in UTF-8) are refused with
// the reason before anything is read, on every path and in the advanced search's rows; as many as
// it takes are searched.
TEST_F(LongSearchText, WordsPastWhatASearchTakesAreRefusedWithTheReason) {
    SearchIndexKeeper::instance().keep(db);
    SearchIndexKeeper::instance().finish();
    // 980,000 bytes of words and 1,034,000 ("|14:*nowhere12345*" is 18 bytes).
    for (const auto& [count, refused] : {std::pair{55000, false}, std::pair{58000, true}}) {
        const QString text = manyWords(QStringLiteral("energy"), count);
        qsizetype bytes = 0;
        for (const QString& word : text.split(u' '))
            bytes += QStringLiteral("|%1:*%2*").arg(word.size() + 2).arg(word).size();
        ASSERT_EQ(bytes > 1000000, refused);
        const QString reason =
            QStringLiteral(
                "Pattern string too long: the words searched for together hold %1 bytes, and "
                "they may hold at most 1000000.")
                .arg(bytes);
        for (SearchPath path : {SearchPath::Indexed, SearchPath::Scan}) {
            SCOPED_TRACE(testing::Message() << count << " words, path " << int(path));
            if (!refused) {
                EXPECT_EQ(quick(SearchField::Keywords, text, path), QList<qint32>{11});
                continue;
            }
            QString description;
            EXPECT_EQ(klvtest::NumberRaised<NumberedError>([&] { quick(SearchField::Keywords, text, path); },
                                                           &description),
                      3075);
            EXPECT_EQ(description, reason);
        }
        AdvancedCriteria keywords;
        keywords.keywords = text;
        if (refused) {
            QString description;
            EXPECT_EQ(klvtest::NumberRaised<NumberedError>([&] { advanced(keywords); }, &description), 3075);
            EXPECT_EQ(description, reason);
        } else {
            EXPECT_EQ(advanced(keywords), QList<qint32>{11});
        }
    }
}

}  // namespace
