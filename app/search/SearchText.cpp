#include "app/search/SearchText.h"

#include "app/database/keywords/SplitKeywords.h"
#include "platform/dao/JetLike.h"

namespace klv {

namespace {

bool isConnector(const QString& word, QString& which) {
    const QString upper = word.toUpper();
    if (upper != u"AND" && upper != u"OR") return false;
    which = upper;
    return true;
}

// The engine refuses an expression nested deeper than 1,000 levels, and each operator of a chain
// is one level: a chain of more terms than this is cut into chains of at most this many, each in
// parentheses, as often as needed. Shorter chains read as typed.
constexpr qsizetype kLongestChain = 64;

QString chain(QStringList items, const QString& op) {
    while (items.size() > kLongestChain) {
        QStringList grouped;
        for (qsizetype i = 0; i < items.size(); i += kLongestChain)
            grouped << u'(' + items.mid(i, kLongestChain).join(op) + u')';
        items = std::move(grouped);
    }
    return items.join(op);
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
    // AND binds before OR: the terms joined by AND form a group, the groups are joined by OR.
    QList<QStringList> groups;
    int n = 1;
    for (const SearchTerm& term : terms) {
        const QString parameter = QStringLiteral("[p%1%2]").arg(columnName).arg(n);
        if (!term.andWithPrevious || groups.isEmpty()) groups.append(QStringList());
        groups.last() << QStringLiteral("( %1 like %2)").arg(expression, parameter);
        if (n > 1) out.declarations += u',';
        out.declarations += QStringLiteral(" %1 string").arg(parameter);
        ++n;
    }
    QStringList alternatives;
    for (const QStringList& group : groups) alternatives << chain(group, QStringLiteral(" AND "));
    out.criteria = chain(alternatives, QStringLiteral(" OR "));
    return out;
}

WordCriteria WordCriteriaFor(const QList<SearchTerm>& terms, const QString& columnName,
                             const QString& expression) {
    WordCriteria out;
    out.parameter = u'p' + columnName;
    // AND binds before OR, as in LikeCriteriaFor.
    QList<QStringList> groups;
    for (const SearchTerm& term : terms) {
        out.patterns << WildcardValue(term.word);
        if (!term.andWithPrevious || groups.isEmpty()) groups.append(QStringList());
        groups.last() << out.patterns.last();
    }
    if (out.patterns.size() == 1) {
        out.criteria = QStringLiteral("(%1 like [%2])").arg(expression, out.parameter);
        out.value = out.patterns.first();
    } else {
        out.criteria = QStringLiteral("klv_likeset(%1, [%2])").arg(expression, out.parameter);
        out.value = dao::jetLikeSetValue(groups);
    }
    return out;
}

QString BuildLikeCriteria(const QString& text, const QString& field) {
    const LikeCriteria c = LikeCriteriaFor(SearchTerms(text), LikeColumnName(field), field);
    return c.declarations + u';' + c.criteria;
}

QString OneLineSearchText(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : out)
        if (c == u'\r' || c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = u' ';
    return out;
}

QString WildcardValue(const QString& word) { return u'*' + word + u'*'; }

void BuildWildcardTerms(const QString& text, QVariantList& values) {
    for (const SearchTerm& term : SearchTerms(text)) values << WildcardValue(term.word);
}

bool IsSearchableText(const QString& text) { return QStringView(text).isValidUtf16(); }

}  // namespace klv
