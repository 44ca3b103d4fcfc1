// Web search addresses and the keyword picker's clean-up of its text.
#include <gtest/gtest.h>

#include "app/search/WebSearch.h"
#include "support/QtPrint.h"

using namespace klv;

namespace {

// The text is read as UTF-8, and `address` is the complete expected result, including the fixed
// parameters of the service.
struct AddressCase {
    const char* name;
    const char* text;
    WebService service;
    const char* address;
};

class WebAddressCases : public ::testing::TestWithParam<AddressCase> {};

TEST_P(WebAddressCases, HttpsWithEachWordEncoded) {
    EXPECT_EQ(WebSearchAddress(QString::fromUtf8(GetParam().text), GetParam().service),
              QString::fromUtf8(GetParam().address));
}

// The text is split into terms first, then each is percent-encoded, then they are joined with "+"
// or, for MSN, "%20". So "a&b=c #x?, big red+" is two terms at the comma, and a typed plus becomes
// "%2B", distinct from a joining one. A connector word such as AND is sent like any other word.
INSTANTIATE_TEST_SUITE_P(
    Services, WebAddressCases,
    ::testing::Values(
        AddressCase{"Google", "tax bill", WebService::Google,
                    "https://www.google.com/search?q=tax+bill&start=0&start=0&ie=utf-8&oe=utf-8"},
        AddressCase{"Yahoo", "tax AND bill", WebService::Yahoo,
                    "https://search.yahoo.com/search?p=tax+AND+bill&ei=UTF-8&fr=sfp&fl=0&x=wrt"},
        AddressCase{"Msn", "tax bill", WebService::MSN,
                    "https://search.msn.com/results.aspx?FORM=MSNH&q=tax%20bill"},
        AddressCase{"EmptyTextEmptyQuery", "", WebService::Google,
                    "https://www.google.com/search?q=&start=0&start=0&ie=utf-8&oe=utf-8"},
        // "&", "#", "?", "+" and blanks kept inside a word cannot change the address.
        AddressCase{"AddressCharactersStayInTheWord", "a&b=c #x?, big red+", WebService::MSN,
                    "https://search.msn.com/results.aspx?FORM=MSNH&q=a%26b%3Dc%20%23x%3F%20big%20red%2B"},
        AddressCase{"NonAsciiAsUtf8", "café", WebService::Google,
                    "https://www.google.com/search?q=caf%C3%A9&start=0&start=0&ie=utf-8&oe=utf-8"},
        AddressCase{"NoService", "tax", WebService::None, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The arguments stand in the order Google, Yahoo, MSN. Several may be true at once, and the first
// true one decides.
TEST(WebSearchChoice, FirstChosenInTheOrderGoogleYahooMsn) {
    EXPECT_EQ(ChosenService(false, false, false), WebService::None);
    EXPECT_EQ(ChosenService(false, true, true), WebService::Yahoo);
    EXPECT_EQ(ChosenService(true, true, true), WebService::Google);
}

// Each unwanted character is replaced by one blank and runs are not merged: the "!", "/", tab,
// carriage return and line feed after "d" leave five blanks. That is what keeps the length equal.
TEST(SanitizeKeywordText, KeepsDigitsHyphensAndFullStopsAndTheLength) {
    const QString in = QStringLiteral("2010 e-mail v2.0 \"a\"(b)*c,d!/\t\r\nÄ:z~");
    const QString out = SanitizeKeywordText(in);
    EXPECT_EQ(out, QStringLiteral("2010 e-mail v2.0  a  b  c d     Ä:z~"));
    EXPECT_EQ(out.size(), in.size());
}

}  // namespace
