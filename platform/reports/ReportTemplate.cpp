/*
 * Reads a template file into a ReportTemplate, refusing the whole file at the first thing that
 * does not fit. LoadReportTemplate finds and opens the file, then parse walks the JSON from the
 * top, with fieldsOf building both the main field list and each section's. The helpers throw
 * Malformed with only the reason, and the loader turns it into a CannotLoad error that names the
 * file. One running count of fields passes through these calls, so the limit holds for the whole
 * template.
 */
#include "platform/reports/ReportTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/error/NumberedError.h"
#include "platform/reports/ReportEngine.h"
#include "platform/reports/SelectionFormula.h"

namespace klv {

namespace {

// Thrown while reading; the loader adds the file's name.
struct Malformed {
    QString why;
};

// A missing key and a value that is not a string both read as empty, so callers treat the two
// alike.
QString text(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toString(); }

// Names checked here later become part of a query's text, where a parameter cannot stand for them.
// An empty name passes only when it is optional.
QString identifier(const QJsonObject& o, const char* key, bool required) {
    const QString name = text(o, key);
    if (name.isEmpty() && !required) return name;
    if (!IsReportIdentifier(name))
        throw Malformed{
            QStringLiteral("\"%1\" is not a column or table name: \"%2\"").arg(QLatin1String(key), name)};
    return name;
}

FieldFormat formatOf(const QString& name) {
    static const QHash<QString, FieldFormat> formats{
        {QString(), FieldFormat::Text},
        {QStringLiteral("text"), FieldFormat::Text},
        {QStringLiteral("date"), FieldFormat::Date},
        {QStringLiteral("datetime"), FieldFormat::DateTime},
        {QStringLiteral("plaintext"), FieldFormat::PlainText},
        {QStringLiteral("path"), FieldFormat::Path},
    };
    // The match is exact: "date" is known, "Date" is refused, and a missing format means text.
    const auto it = formats.constFind(name);
    if (it == formats.constEnd()) throw Malformed{QStringLiteral("unknown format \"%1\"").arg(name)};
    return *it;
}

// Counts the fields a template names, so that a damaged file with thousands of them is refused
// before anything is built from them.
void countFields(int& named, qsizetype more) {
    // The cap comes before the narrowing to int, so a huge list cannot overflow the sum: named is
    // at most 200 on entry and grows by at most 201. With 150 counted, a list of 60 gives 210 and
    // is refused.
    named += int(qMin<qsizetype>(more, kMaxTemplateFields + 1));
    if (named > kMaxTemplateFields)
        throw Malformed{QStringLiteral("it names more than %1 fields").arg(kMaxTemplateFields)};
}

QList<TemplateField> fieldsOf(const QJsonObject& o, int& named) {
    const QJsonValue list = o.value(QLatin1String("fields"));
    if (!list.isArray() || list.toArray().isEmpty()) throw Malformed{QStringLiteral("no \"fields\" list")};
    countFields(named, list.toArray().size());
    QList<TemplateField> fields;
    for (const QJsonValue& v : list.toArray()) {
        const QJsonObject f = v.toObject();
        TemplateField field;
        // An entry that is not an object reads as an empty one and fails here, for want of its
        // required name.
        field.field = identifier(f, "field", true);
        field.label = text(f, "label");
        field.format = formatOf(text(f, "format"));
        // A missing width, or one that is not a number, counts as 1, so the text "2" also gives 1.
        // Zero and below are refused.
        field.width = f.value(QLatin1String("width")).toDouble(1);
        if (!(field.width > 0))
            throw Malformed{QStringLiteral("the width of %1 is not positive").arg(field.field)};
        field.wrap = f.value(QLatin1String("wrap")).toBool(false);
        const QJsonObject values = f.value(QLatin1String("values")).toObject();
        for (auto it = values.begin(); it != values.end(); ++it)
            field.values.insert(it.key(), it.value().toString());
        const QJsonObject when = f.value(QLatin1String("when")).toObject();
        for (auto it = when.begin(); it != when.end(); ++it) {
            // The keys end up as columns in the query, so they must pass the same test as field
            // names.
            if (!IsReportIdentifier(it.key()))
                throw Malformed{QStringLiteral("\"when\" names no column: \"%1\"").arg(it.key())};
            field.when.insert(it.key(), it.value().toString());
        }
        const QJsonValue file = f.value(QLatin1String("file"));
        // Only an absent key is passed over; "file": null is defined but no array, and is refused.
        if (!file.isUndefined()) {
            if (field.format != FieldFormat::Path || !file.isArray() || file.toArray().isEmpty())
                throw Malformed{
                    QStringLiteral("\"file\" of %1 is no list of columns of a path").arg(field.field)};
            for (const QJsonValue& column : file.toArray()) {
                if (!IsReportIdentifier(column.toString()))
                    throw Malformed{
                        QStringLiteral("\"file\" names no column: \"%1\"").arg(column.toString())};
                field.fileFrom << column.toString();
            }
        }
        const QJsonValue suffix = f.value(QLatin1String("suffix"));
        if (!suffix.isUndefined()) {
            const QJsonObject s = suffix.toObject();
            field.suffixColumn = identifier(s, "column", true);
            field.suffixBit = s.value(QLatin1String("bit")).toInteger(0);
            field.suffixText = text(s, "text");
            // A bit of 0 stands for no suffix, and a missing or fractional bit also reads as 0, so
            // a suffix given without a usable bit is refused.
            if (field.format != FieldFormat::Path || field.suffixBit <= 0 || field.suffixText.isEmpty())
                throw Malformed{
                    QStringLiteral("\"suffix\" of %1 is no column, bit and text of a path").arg(field.field)};
        }
        fields.append(field);
    }
    return fields;
}

ReportTemplate parse(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw Malformed{error.errorString() + QStringLiteral(" at ") + QString::number(error.offset)};
    if (!doc.isObject()) throw Malformed{QStringLiteral("not a template object")};
    const QJsonObject o = doc.object();
    ReportTemplate t;
    t.title = text(o, "title");
    const QString layout = text(o, "layout");
    if (layout == QLatin1String("record"))
        t.layout = ReportLayout::Record;
    else if (layout.isEmpty() || layout == QLatin1String("table"))
        t.layout = ReportLayout::Table;
    else
        throw Malformed{QStringLiteral("unknown layout \"%1\"").arg(layout)};
    t.heading = identifier(o, "heading", false);
    int named = 0;
    t.fields = fieldsOf(o, named);
    t.emptyText = text(o, "empty");
    t.totalLabel = text(o, "total");
    t.countBy = identifier(o, "countBy", false);
    for (const QJsonValue& v : o.value(QLatin1String("sections")).toArray()) {
        const QJsonObject s = v.toObject();
        TemplateSection section;
        section.title = text(s, "title");
        section.table = identifier(s, "table", true);
        section.link = identifier(s, "link", true);
        section.sort = text(s, "sort");
        // ReadReportData uses only the column of this sort, so a table that differs has to be
        // caught here. The comparison minds case: {migration.ArchMigDate} is refused for the table
        // Migration. A sort text that cannot be parsed throws NumberedError, not Malformed.
        if (!section.sort.isEmpty() && ParseSortField(section.sort).field.table != section.table)
            throw Malformed{QStringLiteral("the sort of %1 names another table").arg(section.table)};
        section.fields = fieldsOf(s, named);
        section.emptyText = text(s, "empty");
        section.totalLabel = text(s, "total");
        t.sections.append(section);
    }
    if (t.layout == ReportLayout::Table && !t.sections.isEmpty())
        throw Malformed{QStringLiteral("a table layout lists no sections")};
    return t;
}

}  // namespace

QString FindTemplateFile(const QString& path) {
    const QFileInfo info(path);
    if (info.isFile()) return info.filePath();
    const QDir folder = info.dir();
    // Reached only when the exact path is no file, as when Summary.json is asked for and the disk
    // holds SUMMARY.JSON under case-sensitive names. If several names differ only in case, the
    // first one listed is taken.
    const QStringList names = folder.entryList(QDir::Files);
    for (const QString& name : names) {
        if (name.compare(info.fileName(), Qt::CaseInsensitive) == 0) return folder.filePath(name);
    }
    return QString();
}

ReportTemplate LoadReportTemplate(const QString& path) {
    const QString source = QStringLiteral("ReportEngine");
    const QString found = FindTemplateFile(path);
    if (found.isEmpty())
        throw NumberedError(reporterror::CannotLoad,
                            QStringLiteral("Unable to load report ") + path + QLatin1Char('.'), source);
    QFile file(found);
    if (!file.open(QIODevice::ReadOnly))
        throw NumberedError(
            reporterror::CannotLoad,
            QStringLiteral("Unable to load report ") + found + QStringLiteral(": ") + file.errorString(),
            source);
    try {
        return parse(file.readAll());
    } catch (const NumberedError& e) {
        // A bad section sort arrives here as BadFormula. It is thrown again as CannotLoad, so the
        // caller sees the number for a malformed template and still gets the reason.
        throw NumberedError(
            reporterror::CannotLoad,
            QStringLiteral("Unable to load report ") + found + QStringLiteral(": ") + e.description(),
            source);
    } catch (const Malformed& m) {
        throw NumberedError(reporterror::CannotLoad,
                            QStringLiteral("Unable to load report ") + found + QStringLiteral(": ") + m.why,
                            source);
    }
}

}  // namespace klv
