#pragma once

#include "platform/rtf/RtfReader.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <gtest/gtest.h>

#include <ostream>

// Failures show texts, not bytes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '"' << l.join(u'|').toStdString() << '"';
}

namespace rtftest {

inline QByteArray fixture(const char* name) {
    QFile f(klvtest::dataDir() + QStringLiteral("/rtf/") + QLatin1StringView(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// The character format of the first letter of `word` in the document.
inline QTextCharFormat formatOf(const QTextDocument& doc, const QString& word) {
    const QTextCursor found = doc.find(word);
    EXPECT_FALSE(found.isNull()) << word.toStdString();
    QTextCursor at(const_cast<QTextDocument*>(&doc));
    at.setPosition(found.isNull() ? 0 : found.selectionStart() + 1);
    return at.charFormat();
}

inline QTextBlock blockWith(const QTextDocument& doc, const QString& word) {
    const QTextCursor found = doc.find(word);
    EXPECT_FALSE(found.isNull()) << word.toStdString();
    return found.block();
}

inline QString family(const QTextCharFormat& f) {
    const QStringList families = f.fontFamilies().toStringList();
    return families.isEmpty() ? QString() : families.front();
}

// The label a list item shows, written out here rather than taken from Qt, which
// numbers every list from 1: the item's number counted from the list's start in
// the list's style, between its prefix and suffix; bullets by their names; ""
// outside lists. Numbers up to 39 are enough for the tests.
inline QString label(const QTextBlock& block) {
    const QTextList* list = block.textList();
    if (!list) return {};
    const QTextListFormat f = list->format();
    const int start = f.hasProperty(rtf::kListStartProperty) ? f.intProperty(rtf::kListStartProperty) : 1;
    const int n = list->itemNumber(block) + start;
    static const char* const ones[] = {"", "i", "ii", "iii", "iv", "v", "vi", "vii", "viii", "ix"};
    static const char* const tens[] = {"", "x", "xx", "xxx"};
    QString number;
    switch (f.style()) {
        case QTextListFormat::ListDisc:
            return "disc";
        case QTextListFormat::ListCircle:
            return "circle";
        case QTextListFormat::ListSquare:
            return "square";
        case QTextListFormat::ListDecimal:
            number = QString::number(n);
            break;
        case QTextListFormat::ListLowerAlpha:
        case QTextListFormat::ListUpperAlpha:
            number = QChar(u'a' + (n - 1) % 26);
            break;
        case QTextListFormat::ListLowerRoman:
        case QTextListFormat::ListUpperRoman:
            number = QLatin1StringView(tens[n / 10]) + QLatin1StringView(ones[n % 10]);
            break;
        default:
            return "?";
    }
    if (f.style() == QTextListFormat::ListUpperAlpha || f.style() == QTextListFormat::ListUpperRoman)
        number = number.toUpper();
    const QString prefix = f.hasProperty(QTextFormat::ListNumberPrefix) ? f.numberPrefix() : QString();
    const QString suffix =
        f.hasProperty(QTextFormat::ListNumberSuffix) ? f.numberSuffix() : QStringLiteral(".");
    return prefix + number + suffix;
}

// The labels of all paragraphs, joined by blanks; "-" for a paragraph outside lists.
inline QString labels(const QTextDocument& doc) {
    QStringList all;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) all.append(b.textList() ? label(b) : "-");
    return all.join(u' ');
}

}  // namespace rtftest
