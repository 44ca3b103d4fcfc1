#include "platform/dao/JetLike.h"

#include <QChar>
#include <QList>
#include <vector>

#include "platform/dao/JetText.h"
#include "platform/dao/SqliteErrors.h"

namespace dao {

namespace {

std::vector<char32_t> toFolded(QStringView s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (char32_t c : s.toUcs4()) out.push_back(jettext::fold(c));
    return out;
}

}  // namespace

bool jetLike(QStringView text, QStringView pattern) {
    // As long as the engine reads it, in UTF-8.
    if (pattern.size() > jettext::kMaxLikePatternBytes / 3) {
        const qsizetype bytes = pattern.toUtf8().size();
        if (bytes > jettext::kMaxLikePatternBytes) detail::raisePatternTooLong(bytes);
    }
    const QList<uint> t = text.toUcs4();
    const QList<uint> p = pattern.toUcs4();
    const jettext::LikePattern compiled =
        jettext::LikePattern::compile(reinterpret_cast<const char32_t*>(p.constData()), p.size());
    if (!compiled.valid) detail::raiseInvalidPattern();
    return jettext::likeMatch(reinterpret_cast<const char32_t*>(t.constData()), t.size(), compiled);
}

int jetCompare(QStringView a, QStringView b) {
    const std::vector<char32_t> fa = toFolded(a);
    const std::vector<char32_t> fb = toFolded(b);
    const size_t n = std::min(fa.size(), fb.size());
    for (size_t i = 0; i < n; ++i) {
        if (fa[i] != fb[i]) return fa[i] < fb[i] ? -1 : 1;
    }
    return fa.size() == fb.size() ? 0 : (fa.size() < fb.size() ? -1 : 1);
}

QString jetLikeSetValue(const QList<QStringList>& groups) {
    QString out;
    for (const QStringList& group : groups) {
        for (qsizetype k = 0; k < group.size(); ++k) {
            // In code points: a pair of surrogates is one, and so is anything else a unit stands for.
            out += QLatin1Char(k == 0 ? '|' : '&') + QString::number(QStringView(group[k]).toUcs4().size()) +
                   QLatin1Char(':') + group[k];
        }
    }
    // As long as klv_likeset reads it, in UTF-8: refused here, before any search, on every path.
    if (out.size() > jettext::kMaxLikeSetBytes / 3) {
        const qsizetype bytes = out.toUtf8().size();
        if (bytes > jettext::kMaxLikeSetBytes) detail::raiseSetTooLong(bytes);
    }
    return out;
}

QString jetLikePrefix(QStringView pattern) {
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        if (c == u'*' || c == u'?' || c == u'#' || c == u'[') break;
        ++i;
    }
    return pattern.left(i).toString();
}

}  // namespace dao
