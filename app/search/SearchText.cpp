#include "app/search/SearchText.h"

#include "app/database/keywords/SplitKeywords.h"

namespace klv {

namespace {

bool isConnector(const QString& word, QString& which) {
    const QString upper = word.toUpper();
    if (upper != u"AND" && upper != u"OR") return false;
    which = upper;
    return true;
}

}  // namespace

QList<SearchTerm> SearchTerms(const QString& text) {
    const QStringList words = SplitKeywords(text);
    QList<SearchTerm> terms;
    // A later connector replaces an earlier one; after a term the next joins by OR.
    bool pendingAnd = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        QString which;
        if (i > 0 && isConnector(words[i], which)) {
            pendingAnd = which == u"AND";
            continue;
        }
        terms << SearchTerm{words[i], !terms.isEmpty() && pendingAnd};
        pendingAnd = false;
    }
    return terms;
}

QString LikeColumnName(const QString& field) {
    const qsizetype dot = field.indexOf(u'.');
    return dot < 0 ? field : field.mid(dot + 1);
}

LikeCriteria LikeCriteriaFor(const QList<SearchTerm>& terms, const QString& columnName,
                             const QString& expression) {
    LikeCriteria out;
    int n = 1;
    for (const SearchTerm& term : terms) {
        const QString parameter = QStringLiteral("[p%1%2]").arg(columnName).arg(n);
        if (n > 1) out.criteria += term.andWithPrevious ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
        out.criteria += QStringLiteral("( %1 like %2)").arg(expression, parameter);
        if (n > 1) out.declarations += u',';
        out.declarations += QStringLiteral(" %1 string").arg(parameter);
        ++n;
    }
    return out;
}

QString BuildLikeCriteria(const QString& text, const QString& field) {
    const LikeCriteria c = LikeCriteriaFor(SearchTerms(text), LikeColumnName(field), field);
    return c.declarations + u';' + c.criteria;
}

QString WildcardValue(const QString& word) { return u'*' + word + u'*'; }

void BuildWildcardTerms(const QString& text, QVariantList& values) {
    for (const SearchTerm& term : SearchTerms(text)) values << WildcardValue(term.word);
}

bool IsSearchableText(const QString& text) { return QStringView(text).isValidUtf16(); }

}  // namespace klv
