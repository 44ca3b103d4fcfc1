#include "platform/rtf/RtfLexer.h"

#include <QString>

#include <algorithm>
#include <iterator>

namespace rtf {
namespace {

struct Entry {
    const char* name;
    Kw kw;
};

// Sorted by name (byte order) for the binary search below.
constexpr Entry kKeywords[] = {
    {"aftncn", Kw::SkipDest},
    {"aftnsep", Kw::SkipDest},
    {"aftnsepc", Kw::SkipDest},
    {"annotation", Kw::SkipDest},
    {"ansi", Kw::Ansi},
    {"ansicpg", Kw::Ansicpg},
    {"atnauthor", Kw::SkipDest},
    {"atndate", Kw::SkipDest},
    {"atnid", Kw::SkipDest},
    {"atnref", Kw::SkipDest},
    {"atrfend", Kw::SkipDest},
    {"atrfstart", Kw::SkipDest},
    {"author", Kw::SkipDest},
    {"b", Kw::B},
    {"bin", Kw::Bin},
    {"bkmkend", Kw::SkipDest},
    {"bkmkstart", Kw::SkipDest},
    {"blue", Kw::Blue},
    {"bullet", Kw::Bullet},
    {"cell", Kw::Cell},
    {"cf", Kw::Cf},
    {"colorschememapping", Kw::SkipDest},
    {"colortbl", Kw::ColorTable},
    {"column", Kw::Column},
    {"comment", Kw::SkipDest},
    {"company", Kw::SkipDest},
    {"cpg", Kw::Cpg},
    {"datastore", Kw::SkipDest},
    {"deff", Kw::Deff},
    {"doccomm", Kw::SkipDest},
    {"docvar", Kw::SkipDest},
    {"emdash", Kw::Emdash},
    {"emspace", Kw::Emspace},
    {"endash", Kw::Endash},
    {"enspace", Kw::Enspace},
    {"f", Kw::F},
    {"falt", Kw::SkipDest},
    {"fcharset", Kw::Fcharset},
    {"fi", Kw::Fi},
    {"filetbl", Kw::SkipDest},
    {"fldinst", Kw::SkipDest},
    {"fontemb", Kw::SkipDest},
    {"fontfile", Kw::SkipDest},
    {"fonttbl", Kw::FontTable},
    {"footer", Kw::SkipDest},
    {"footerf", Kw::SkipDest},
    {"footerl", Kw::SkipDest},
    {"footerr", Kw::SkipDest},
    {"footnote", Kw::SkipDest},
    {"fs", Kw::Fs},
    {"ftncn", Kw::SkipDest},
    {"ftnsep", Kw::SkipDest},
    {"ftnsepc", Kw::SkipDest},
    {"generator", Kw::SkipDest},
    {"green", Kw::Green},
    {"header", Kw::SkipDest},
    {"headerf", Kw::SkipDest},
    {"headerl", Kw::SkipDest},
    {"headerr", Kw::SkipDest},
    {"i", Kw::I},
    {"ilvl", Kw::Ilvl},
    {"info", Kw::SkipDest},
    {"keywords", Kw::SkipDest},
    {"latentstyles", Kw::SkipDest},
    {"ldblquote", Kw::Ldblquote},
    {"levelnfc", Kw::LevelNfc},
    {"levelnfcn", Kw::LevelNfc},
    {"levelnorestart", Kw::LevelNoRestart},
    {"levelnumbers", Kw::SkipDest},
    {"levelstartat", Kw::LevelStartAt},
    {"leveltext", Kw::LevelText},
    {"lfolevel", Kw::LfoLevel},
    {"li", Kw::Li},
    {"lin", Kw::Li},
    {"line", Kw::Line},
    {"list", Kw::List},
    {"listid", Kw::ListId},
    {"listlevel", Kw::ListLevel},
    {"listname", Kw::SkipDest},
    {"listoverride", Kw::ListOverride},
    {"listoverridestartat", Kw::ListOverrideStartAt},
    {"listoverridetable", Kw::ListOverrideTable},
    {"listpicture", Kw::SkipDest},
    {"listtable", Kw::ListTable},
    {"listtext", Kw::ListText},
    {"lquote", Kw::Lquote},
    {"ls", Kw::Ls},
    {"mac", Kw::Mac},
    {"manager", Kw::SkipDest},
    {"mmathPr", Kw::SkipDest},
    {"nestcell", Kw::Cell},
    {"nestrow", Kw::NestRow},
    {"nesttableprops", Kw::NestTableProps},
    {"nonesttables", Kw::SkipDest},
    {"nonshppict", Kw::SkipDest},
    {"objclass", Kw::SkipDest},
    {"objdata", Kw::SkipDest},
    {"objname", Kw::SkipDest},
    {"operator", Kw::SkipDest},
    {"page", Kw::Page},
    {"par", Kw::Par},
    {"pard", Kw::Pard},
    {"pc", Kw::Pc},
    {"pca", Kw::Pca},
    {"pgdsctbl", Kw::SkipDest},
    {"pict", Kw::SkipDest},
    {"plain", Kw::Plain},
    {"pn", Kw::Pn},
    {"pndec", Kw::PnDec},
    {"pnlcltr", Kw::PnLcLtr},
    {"pnlcrm", Kw::PnLcRm},
    {"pnlvlblt", Kw::PnLvlBlt},
    {"pnlvlbody", Kw::PnLvlBody},
    {"pnseclvl", Kw::SkipDest},
    {"pntext", Kw::ListText},
    {"pntxta", Kw::SkipDest},
    {"pntxtb", Kw::SkipDest},
    {"pnucltr", Kw::PnUcLtr},
    {"pnucrm", Kw::PnUcRm},
    {"private", Kw::SkipDest},
    {"qc", Kw::Qc},
    {"qd", Kw::Qj},
    {"qj", Kw::Qj},
    {"ql", Kw::Ql},
    {"qmspace", Kw::Qmspace},
    {"qr", Kw::Qr},
    {"rdblquote", Kw::Rdblquote},
    {"red", Kw::Red},
    {"revtbl", Kw::SkipDest},
    {"ri", Kw::Ri},
    {"rin", Kw::Ri},
    {"row", Kw::Row},
    {"rquote", Kw::Rquote},
    {"rsidtbl", Kw::SkipDest},
    {"rtf", Kw::Rtf},
    {"sect", Kw::Sect},
    {"shpinst", Kw::SkipDest},
    {"strike", Kw::Strike},
    {"striked", Kw::Strike},
    {"stylesheet", Kw::SkipDest},
    {"subject", Kw::SkipDest},
    {"tab", Kw::Tab},
    {"tc", Kw::SkipDest},
    {"template", Kw::SkipDest},
    {"themedata", Kw::SkipDest},
    {"title", Kw::SkipDest},
    {"txe", Kw::SkipDest},
    {"u", Kw::U},
    {"uc", Kw::Uc},
    {"ud", Kw::Ud},
    {"ul", Kw::Ul},
    {"ulnone", Kw::UlNone},
    {"upr", Kw::Upr},
    {"userprops", Kw::SkipDest},
    {"v", Kw::V},
    {"xe", Kw::SkipDest},
    {"xmlnstbl", Kw::SkipDest},
    {"zwj", Kw::Zwj},
    {"zwnj", Kw::Zwnj},
};

bool less(const char* a, QByteArrayView b) { return QByteArrayView(a).compare(b) < 0; }

constexpr bool sortedByName() {
    for (std::size_t i = 1; i < std::size(kKeywords); ++i) {
        const char* a = kKeywords[i - 1].name;
        const char* b = kKeywords[i].name;
        while (*a && *a == *b) ++a, ++b;
        if (static_cast<unsigned char>(*a) >= static_cast<unsigned char>(*b)) return false;
    }
    return true;
}
static_assert(sortedByName(), "keyword table must stay sorted");

}  // namespace

Kw LookupKeyword(QByteArrayView name) {
    const auto* end = std::end(kKeywords);
    const auto* it = std::lower_bound(std::begin(kKeywords), end, name,
                                      [](const Entry& e, QByteArrayView n) { return less(e.name, n); });
    if (it != end && QByteArrayView(it->name) == name) return it->kw;
    // The many underline styles (\uld, \uldb, \ulwave ...) all mean underlined here;
    // \ulc is the underline colour, not a style.
    if (name.size() > 2 && name.startsWith("ul") && name != "ulc") return Kw::Ul;
    return Kw::Unknown;
}

bool IsRtf(QByteArrayView data) { return data.startsWith("{\\rtf"); }

bool IsRtf(QStringView text) { return text.startsWith(QLatin1StringView("{\\rtf")); }

}  // namespace rtf
