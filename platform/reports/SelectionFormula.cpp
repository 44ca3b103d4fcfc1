/*
 * Converts between lists of record keys and formulas such as {Table.Key} = 5 OR {Table.Key} = 9,
 * and reads sort fields. Both parsers hand the part in braces to ParseFieldReference and throw
 * BadFormula on text they cannot read.
 */
#include "platform/reports/SelectionFormula.h"

#include <QRegularExpression>

#include "platform/error/NumberedError.h"
#include "platform/reports/ReportEngine.h"

namespace klv {

namespace {

const QString kSource = QStringLiteral("ReportEngine");

[[noreturn]] void badFormula(const QString& text) {
    throw NumberedError(reporterror::BadFormula, QStringLiteral("Error in formula: ") + text.left(200),
                        kSource);
}

const QRegularExpression& termPattern() {
    static const QRegularExpression re(QStringLiteral("^\\s*(\\{[^}]*\\})\\s*=\\s*(\\d{1,10})\\s*$"));
    return re;
}

}  // namespace

// The first character must be a letter or underscore, so Arch_2 passes, while 2Arch and an empty
// name fail.
bool IsReportIdentifier(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

// Sets out only on success; when it returns false, out is as it was.
bool ParseFieldReference(const QString& text, ReportField& out) {
    const QString t = text.trimmed();
    if (!t.startsWith(QLatin1Char('{')) || !t.endsWith(QLatin1Char('}'))) return false;
    const QStringList parts = t.mid(1, t.size() - 2).split(QLatin1Char('.'));
    if (parts.size() != 2 || !IsReportIdentifier(parts.at(0)) || !IsReportIdentifier(parts.at(1)))
        return false;
    out = {parts.at(0), parts.at(1)};
    return true;
}

QString SelectionFormula(const ReportField& key, const QList<qint32>& values) {
    const QString head = QStringLiteral("{%1.%2} = ").arg(key.table, key.field);
    QString formula;
    for (qint32 value : values) {
        if (!formula.isEmpty()) formula += QStringLiteral(" OR ");
        formula += head + QString::number(value);
    }
    return formula;
}

ParsedSelection ParseSelectionFormula(const QString& formula) {
    ParsedSelection parsed;
    // Blank text selects nothing and is no error.
    if (formula.trimmed().isEmpty()) return parsed;
    static const QRegularExpression orSeparator(QStringLiteral("\\s+OR\\s+"),
                                                QRegularExpression::CaseInsensitiveOption);
    const QStringList terms = formula.split(orSeparator);
    parsed.values.reserve(terms.size());
    for (const QString& term : terms) {
        const QRegularExpressionMatch m = termPattern().match(term);
        ReportField field;
        if (!m.hasMatch() || !ParseFieldReference(m.captured(1), field)) badFormula(term);
        // The first term fixes the key, and a later term on another column is refused. Repeated
        // values stay in the list; ReadReportData drops them.
        if (parsed.values.isEmpty())
            parsed.key = field;
        else if (!(field == parsed.key))
            badFormula(term);
        bool ok = false;
        const qlonglong value = m.captured(2).toLongLong(&ok);
        // Ten digits reach 9999999999, so the value is read as 64 bits and refused above
        // 2147483647 before the cast to qint32.
        if (!ok || value > std::numeric_limits<qint32>::max()) badFormula(term);
        parsed.values.append(qint32(value));
    }
    return parsed;
}

SortOrder ParseSortField(const QString& text) {
    const QString t = text.trimmed();
    SortOrder order;
    // The sign is required and an empty text is an error, so a caller whose sort is optional tests
    // for empty first.
    if (t.size() < 2 || (t.at(0) != QLatin1Char('+') && t.at(0) != QLatin1Char('-')) ||
        !ParseFieldReference(t.mid(1), order.field))
        badFormula(text);
    order.descending = t.at(0) == QLatin1Char('-');
    return order;
}

}  // namespace klv
