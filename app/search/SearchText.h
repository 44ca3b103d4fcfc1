// Typed search text turned into LIKE criteria whose words travel only as bound values.
#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

namespace klv {

// One word of a search text that is searched for: connector words ("AND", "OR" in any letter
// case, anywhere but first) are not terms but say how a term joins the one before it.
struct SearchTerm {
    QString word;                  // exactly as split, blanks and the user's own wildcards kept
    bool andWithPrevious = false;  // " AND " to the term before; " OR " otherwise (and for the first)
};

// The terms of a text in order (SplitKeywords words without the connector words). Never empty:
// an empty text is one empty term.
QList<SearchTerm> SearchTerms(const QString& text);

// The declarations and the criteria of the terms over one column: declarations " [pName1]
// string, [pName2] string", criteria "( expression like [pName1]) OR ( expression like
// [pName2])". columnName names the parameters; expression is how the column is written.
struct LikeCriteria {
    QString declarations;
    QString criteria;
};
LikeCriteria LikeCriteriaFor(const QList<SearchTerm>& terms, const QString& columnName,
                             const QString& expression);

// The terms of a text over one column as the searches read them, in one bound value: one term is
// the engine's own LIKE, criteria "(expression like [pName])" and the term's pattern ("*" + word +
// "*"), which reads a row faster than a set of one pattern does; more terms are one call of
// klv_likeset, criteria "klv_likeset(expression, [pName])" and the patterns in the groups AND and
// OR make of them. The rows found are those of LikeCriteriaFor's terms, each row read once for all
// the words rather than once for each.
struct WordCriteria {
    QString parameter;     // "p" + columnName
    QString criteria;      // no "and" or "or" at its top
    QString value;         // bound to parameter
    QStringList patterns;  // each term's pattern in term order, for checking them before a search
};
WordCriteria WordCriteriaFor(const QList<SearchTerm>& terms, const QString& columnName,
                             const QString& expression);

// The part of a qualified field after its first "." ("Keywords" for "Object.Keywords").
QString LikeColumnName(const QString& field);

// The declaration list, ";" and the criteria text for field ("Object.Keywords"): one LIKE term
// per term of text, parameters numbered from 1 in term order.
QString BuildLikeCriteria(const QString& text, const QString& field);

// Appends the values for those parameters, "*" + word + "*" per term in the same order, at the
// end of values, so that a second column's values follow the first's.
void BuildWildcardTerms(const QString& text, QVariantList& values);

// The value a term binds: the word between two "*".
QString WildcardValue(const QString& word);

// The text of a search box that takes one line of words: each line break in it (CR LF, CR, LF, a
// line or paragraph separator), pasted or typed, becomes a blank, so it separates words as a
// blank does. Every other character stays.
QString OneLineSearchText(const QString& text);

// Whether text can be searched for. Half of a surrogate pair standing alone has no UTF-8 form:
// on its way to the engine it would become "?", the one-character wildcard, and match nearly
// every item. A search refuses such a text with kUnsearchableText.
bool IsSearchableText(const QString& text);
inline constexpr const char* kUnsearchableText =
    "The search text holds a character that is not valid text. Remove it and search again.";

}  // namespace klv
