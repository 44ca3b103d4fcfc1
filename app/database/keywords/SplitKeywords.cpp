#include "app/database/keywords/SplitKeywords.h"

namespace klv {

namespace {

QString trimBlanks(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) == u' ') ++start;
    while (end > start && text.at(end - 1) == u' ') --end;
    return text.mid(start, end - start);
}

}  // namespace

QStringList SplitKeywords(const QString& text) {
    QStringList words;
    QString rest = trimBlanks(text);
    for (;;) {
        // Commas take precedence: blanks before a comma stay inside the fragment.
        qsizetype separator = rest.indexOf(u',');
        if (separator < 0) separator = rest.indexOf(u' ');
        if (separator < 0) break;
        words << rest.left(separator);
        rest = trimBlanks(rest.mid(separator + 1));
    }
    words << rest;
    return words;
}

QStringList NonEmptyKeywords(const QStringList& keywords) {
    QStringList out;
    for (const QString& k : keywords) {
        if (!k.isEmpty()) out << k;
    }
    return out;
}

}  // namespace klv
