#include "app/database/keywords/SplitKeywords.h"

namespace klv {

QStringList SplitKeywords(const QString& text) {
    // The rest is always a tail of the trimmed text, read once from left to right: a long text
    // costs its length, not its length times its words.
    qsizetype at = 0;
    qsizetype end = text.size();
    while (at < end && text.at(at) == u' ') ++at;
    while (end > at && text.at(end - 1) == u' ') --end;
    const QStringView trimmed = QStringView(text).left(end);
    // Commas take precedence: blanks before a comma stay inside the fragment.
    const qsizetype lastComma = trimmed.lastIndexOf(u',');
    QStringList words;
    for (;;) {
        const qsizetype separator = trimmed.indexOf(at <= lastComma ? u',' : u' ', at);
        if (separator < 0) break;
        words << trimmed.mid(at, separator - at).toString();
        at = separator + 1;
        while (at < end && text.at(at) == u' ') ++at;
    }
    words << trimmed.mid(at).toString();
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
