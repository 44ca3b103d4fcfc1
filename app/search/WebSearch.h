// Sending the typed words to a web search service: the results page's address, opened by the
// desktop through the program's one routine for links.
#pragma once

#include <QString>

namespace klv {

enum class WebService { None, Google, Yahoo, MSN };

// The first chosen service in the order Google, Yahoo, MSN; None when none is chosen.
WebService ChosenService(bool google, bool yahoo, bool msn);

// The service's results page for the words of text (SplitKeywords, none dropped), over https,
// each word percent-encoded as UTF-8 so that "&", "#", "?" and blanks stay part of the word.
// Empty for None.
QString WebSearchAddress(const QString& text, WebService service);

// The message shown instead of opening anything when no service is chosen.
inline constexpr const char* kNoWebService = "Select Google, Yahoo or MSN to search the web.";

// Opens the address of the first chosen service; with none chosen opens nothing and says so.
void WebSearch(const QString& text, bool google, bool yahoo, bool msn);

// The keyword picker's result: control characters and the punctuation "!" to "/" become blanks,
// except "-" and "." (a word such as "e-mail" or "v2.0" stays whole); digits, letters and the
// rest stay. The length is kept.
QString SanitizeKeywordText(const QString& text);

}  // namespace klv
