/*
 * Turns typed words into the address of a web search results page and hands it to the link opener.
 * WebSearch settles on one service from the three flags, stops with a message when none is set,
 * and otherwise joins the percent-encoded words into that service's address. SanitizeKeywordText
 * stands apart from that path and only rewrites a string.
 */
#include "app/search/WebSearch.h"

#include <QUrl>

#include "app/database/keywords/SplitKeywords.h"
#include "app/storage/opening/ShellOpen.h"
#include "platform/prompt/Prompt.h"

namespace klv {

WebService ChosenService(bool google, bool yahoo, bool msn) {
    if (google) return WebService::Google;
    if (yahoo) return WebService::Yahoo;
    if (msn) return WebService::MSN;
    return WebService::None;
}

QString WebSearchAddress(const QString& text, WebService service) {
    struct Service {
        const char* start;
        const char* joiner;
        const char* tail;
    };
    Service s{};
    switch (service) {
        case WebService::None:
            return QString();
        case WebService::Google:
            s = {"https://www.google.com/search?q=", "+", "&start=0&start=0&ie=utf-8&oe=utf-8"};
            break;
        case WebService::Yahoo:
            s = {"https://search.yahoo.com/search?p=", "+", "&ei=UTF-8&fr=sfp&fl=0&x=wrt"};
            break;
        case WebService::MSN:
            s = {"https://search.msn.com/results.aspx?FORM=MSNH&q=", "%20", ""};
            break;
    }
    QStringList words;
    // Encoding each word before joining keeps the joiner unambiguous: the words "R&D" and "c++"
    // become "R%26D+c%2B%2B" for Google. The encoded bytes are plain ASCII, so fromLatin1 loses
    // nothing.
    for (const QString& word : SplitKeywords(text))
        words << QString::fromLatin1(QUrl::toPercentEncoding(word));
    return QLatin1String(s.start) + words.join(QLatin1String(s.joiner)) + QLatin1String(s.tail);
}

void WebSearch(const QString& text, bool google, bool yahoo, bool msn) {
    const WebService service = ChosenService(google, yahoo, msn);
    if (service == WebService::None) {
        MsgBox(QString::fromLatin1(kNoWebService), MsgButtons::OK, MsgIcon::Information);
        return;
    }
    ShellOpenLink(WebSearchAddress(text, service));
}

QString SanitizeKeywordText(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        const bool control = u < 0x20;
        // With these two exceptions "R&D,v2.0" becomes "R D v2.0".
        const bool punctuation = u >= u'!' && u <= u'/' && u != u'-' && u != u'.';
        if (control || punctuation) c = u' ';
    }
    return out;
}

}  // namespace klv
