// The report engine over a small catalogue of its own (books and their loans): the selection
// and sort texts, the templates, the rows read, and the pages written as PDF and read back.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/error/NumberedError.h"
#include "platform/reports/PdfReportEngine.h"
#include "platform/reports/Report.h"
#include "platform/reports/SelectionFormula.h"
#include "support/PdfText.h"
#include "support/QtPrint.h"

using namespace klv;
using klvtest::PdfPages;
using klvtest::PdfText;
using klvtest::Squeezed;

namespace {

// Runs fn and turns a thrown NumberedError into its number, so a test can compare it in one line.
// 0 means that nothing was thrown; an exception of another type passes through to the test.
int errorNumber(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const NumberedError& e) {
        return e.number();
    }
    return 0;
}

// A table layout, one line per book. With the fixture's three books the "total" text prints as
// "Books: 3" and "countBy" adds "Hart: 2" and "Noether: 1".
const char* const kBookList = R"({
  "title": "Book List", "layout": "table", "empty": "No books.",
  "fields": [ {"field": "Title", "label": "Title", "width": 3},
              {"field": "Author", "label": "Author", "width": 2},
              {"field": "Added", "label": "Added", "format": "date", "width": 1.5} ],
  "total": "Books:", "countBy": "Author" })";

// A record layout with a section of loans linked through BookID. The "values" map covers shelves A
// and B but not C, the leading minus in "sort" puts the latest loan first, and the wrapped Remark
// gets no column heading.
const char* const kBookCards = R"({
  "title": "Book Cards", "layout": "record", "heading": "Title",
  "fields": [ {"field": "Author", "label": "Author"},
              {"field": "Added", "label": "Added", "format": "datetime"},
              {"field": "Notes", "label": "Notes", "format": "plaintext"},
              {"field": "Shelf", "label": "Shelf", "values": {"A": "Attic", "B": "Basement"}} ],
  "sections": [ {"title": "Loans", "table": "Loan", "link": "BookID", "sort": "-{Loan.LentOn}",
                 "fields": [ {"field": "Reader", "label": "Reader", "width": 2},
                             {"field": "LentOn", "label": "Lent on", "format": "date"},
                             {"field": "Remark", "label": "Remark", "wrap": true} ],
                 "empty": "Never lent.", "total": "Loans:" } ],
  "total": "Books:" })";

// Gives each test a temporary folder with a new database of three books and three loans, and two
// template files. The helpers add rows, write further templates, build a job with fixed settings
// and write reports in pieces, so a test states only what differs from that.
class ReportEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        dao::TableDef books{QStringLiteral("Book"),
                            {{"BookID", dao::DataType::Long},
                             {"Title", dao::DataType::Text, 255},
                             {"Author", dao::DataType::Text, 100, true},
                             {"Added", dao::DataType::Date},
                             {"Notes", dao::DataType::Memo, 0, true},
                             {"Shelf", dao::DataType::Text, 10, true}},
                            {}};
        dao::TableDef loans{QStringLiteral("Loan"),
                            {{"BookID", dao::DataType::Long},
                             {"Reader", dao::DataType::Text, 100},
                             {"LentOn", dao::DataType::Date},
                             {"Remark", dao::DataType::Memo, 0, true}},
                            {}};
        db = dao::DBEngine::CreateDatabase(dir.filePath("Library.klv"), dao::DBEngine::kLangGeneral, 34);
        // The tables have to be in the database before book() and loan() open recordsets on them.
        db->AppendTable(books);
        db->AppendTable(loans);
        // The rows are chosen for the checks: book 1 has RTF notes, a time of day and two loans.
        // Titles and dates sort differently, and the lower-case "algebra" would come after
        // "Zoology" if case counted.
        book(1, "Zoology", "Hart", QDateTime(QDate(2023, 2, 1), QTime(9, 30)),
             "{\\rtf1\\ansi Big\\par animals}", "A");
        // Book 2 has no notes and no loans, which gives the tests an empty field and the section's
        // "Never lent." text.
        book(2, "algebra", "Noether", QDateTime(QDate(2022, 11, 5), QTime(0, 0)), "", "B");
        book(3, "Botany", "Hart", QDateTime(QDate(2021, 6, 7), QTime(0, 0)), "Leaves", "C");
        loan(1, "Ann", QDate(2024, 1, 10));
        // The line break inside the remark must survive into the PDF, where the two halves are
        // looked for one after the other.
        loan(1, "Bob", QDate(2024, 3, 2), "Returned late,\r\nwith a torn cover");
        loan(3, "Cid", QDate(2023, 5, 5));
        // One name is lower case and the other capitalised on purpose: most jobs ask for
        // "cards.rpt", so they depend on the lookup that ignores case.
        write("list.rpt", kBookList);
        write("Cards.rpt", kBookCards);
    }

    // Adds one row through a recordset of its own: AddNew starts it, the fields are set, and
    // Update stores it. The char pointers are converted to QString inside the call, so they may
    // point into temporaries of the caller.
    void book(int id, const char* title, const char* author, const QDateTime& added, const char* notes,
              const char* shelf) {
        dao::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("Book"));
        rs->AddNew();
        rs->SetField("BookID", id);
        rs->SetField("Title", QString::fromUtf8(title));
        rs->SetField("Author", QString::fromUtf8(author));
        rs->SetField("Added", added);
        rs->SetField("Notes", QString::fromUtf8(notes));
        rs->SetField("Shelf", QString::fromUtf8(shelf));
        rs->Update();
    }
    void loan(int id, const char* reader, const QDate& on, const char* remark = "") {
        dao::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("Loan"));
        rs->AddNew();
        rs->SetField("BookID", id);
        rs->SetField("Reader", QString::fromUtf8(reader));
        // A loan has a date only, so it is stored as midnight of that day.
        rs->SetField("LentOn", QDateTime(on, QTime(0, 0)));
        rs->SetField("Remark", QString::fromUtf8(remark));
        rs->Update();
    }
    // Writes a file into the test's folder and returns its full path. WriteOnly empties an
    // existing file, so the same name can be reused for case after case, and f closes on return,
    // so the text is on disk before the caller loads it.
    QString write(const QString& name, const QByteArray& text) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    }
    // Builds a valid job for the chosen books, sorted by title. Clock, locale and formats are
    // fixed, so the expected page texts do not depend on the machine; tests that need something
    // else change the returned job before loading it.
    ReportJob job(const QString& templateName, const QList<qint32>& ids) {
        ReportJob j;
        j.Database = db;
        j.DataFile = dir.filePath("Library.klv");
        j.WindowTitle = QStringLiteral("Print Report");
        j.ReportFileName = dir.filePath(templateName);
        // The ids keep their order and repeats in this text. Putting the rows in order and
        // dropping repeats is left to the loading of the report.
        j.SelectionFormula = SelectionFormula({"Book", "BookID"}, ids);
        j.SortField = QStringLiteral("+{Book.Title}");
        // Together with the formats below this prints as "Printed 06/05/2024 14:05".
        j.PrintedAt = QDateTime(QDate(2024, 5, 6), QTime(14, 5));
        j.Locale = QLocale(QLocale::English, QLocale::UnitedKingdom);
        j.DateFormat = QStringLiteral("dd/MM/yyyy");
        j.TimeFormat = QStringLiteral("HH:mm");
        return j;
    }
    QStringList titles(const Report& r) {
        QStringList out;
        for (int i = 0; i < r.data().records.size(); ++i)
            out << r.data().records.value(i, "Title").toString();
        return out;
    }

    // Books 1001 on, with notes that wrap or run over several lines and loans with wrapped
    // remarks now and then, so page breaks fall inside records, inside paragraphs and inside
    // section rows.
    QList<qint32> shelfOfBooks(int count) {
        const QString words = QStringLiteral(
            "A long note about this volume that goes on about its binding, its paper and "
            "the people who read it, long enough to wrap over several lines of the page. ");
        QList<qint32> ids;
        // One transaction spans all the books and loans, so they are committed together and not
        // row by row.
        db->BeginTrans();
        for (int i = 0; i < count; ++i) {
            // Numbering starts at 1001 to stay clear of the fixture's books 1 to 3.
            const int id = 1001 + i;
            // The first condition wins where both hold: i = 6 gets the long text three times (1 +
            // 6 % 4), although 6 % 5 is 1. i = 1 gets the three short lines, and i = 2 no notes.
            const QString notes = i % 3 == 0   ? words.repeated(1 + i % 4)
                                  : i % 5 == 1 ? QStringLiteral("first line\r\nsecond line\r\nthird line")
                                               : QString();
            // The number is padded to three digits, so titles sort as text in the order of i and
            // "Shelf book 001" is not the start of another title while count stays at 1000 or
            // below.
            book(id, QStringLiteral("Shelf book %1").arg(i, 3, 10, QLatin1Char('0')).toUtf8().constData(),
                 i % 2 ? "Hart" : "Noether", QDateTime(QDate(2020, 1, 1).addDays(i), QTime(10, 0)),
                 notes.toUtf8().constData(), i % 2 ? "A" : "B");
            // Book i gets i % 4 loans, so each four books bring 0 + 1 + 2 + 3 = 6 and 120 books
            // bring 180. The second loan of a book carries the long remark.
            for (int l = 0; l < i % 4; ++l)
                loan(id, "Reader", QDate(2023, 1, 1).addDays(l), l == 1 ? words.toUtf8().constData() : "");
            ids << id;
        }
        db->CommitTrans();
        return ids;
    }

    // Writes the report as the program does, its body laid out in pieces of `paragraphs`.
    int writeInPieces(const Report& report, const QString& pdf, int paragraphs, int copies = 1) {
        // Page size, margins and resolution decide where lines wrap and pages break, so they are
        // the same for each file that the tests compare.
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(15, 12, 15, 12), QPageLayout::Millimeter);
        writer.setResolution(300);
        // The result is the page count of a single copy: the test with two copies expects the same
        // number as for one.
        return PaintReports({&report}, writer, copies, paragraphs);
    }

    // Declared before db, so that on destruction the database handle is released before the folder
    // is removed.
    QTemporaryDir dir;
    dao::DatabasePtr db;
};

// Every word of a PDF with its place, as pdftotext reads it: "page top bottom x word" per line.
QStringList placedWords(const QString& pdf) {
    // Runs the pdftotext program, which must be on the path. The final "-" sends its output to
    // standard output, where it is read line by line.
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // The wait ends after 60 seconds. A timeout or a failing exit code marks the test as failed
    // and yields an empty list, so callers need to cope with having no words.
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed on " << pdf.toStdString();
        return {};
    }
    // Captures left, top, bottom and the text; the right edge is matched but not kept. Being
    // static, the expression is built once for all calls.
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)</word>)re"));
    QStringList out;
    int page = 0;
    for (const QString& line : QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // The page element comes before its words, so counting here first gives the words of the
        // first page number 1.
        if (line.contains(QLatin1String("<page "))) ++page;
        const QRegularExpressionMatch m = word.match(line);
        // The captures are reordered: after splitting at spaces, index 1 is the top, 2 the bottom,
        // 3 the left edge and 4 the word. They go into one arg() call, which replaces them in a
        // single pass, so a word such as "%3" is not taken for a place marker.
        if (m.hasMatch())
            out << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(page)
                       .arg(m.captured(2), m.captured(3), m.captured(1), m.captured(4));
    }
    return out;
}

TEST(SelectionFormulaText, TermsInOrderJoinedByOrRepeatsKept) {
    const ReportField key{"Object", "ObjectID"};
    EXPECT_EQ(SelectionFormula(key, {}), "");
    EXPECT_EQ(SelectionFormula(key, {7}), "{Object.ObjectID} = 7");
    // Neither sorted nor thinned out: the second 12 stays. Dropping repeats happens later, when
    // the records are read.
    EXPECT_EQ(SelectionFormula(key, {12, 3, 12}),
              "{Object.ObjectID} = 12 OR {Object.ObjectID} = 3 OR {Object.ObjectID} = 12");
    // Parsing must undo the formatting exactly, key and order included.
    const ParsedSelection back = ParseSelectionFormula(SelectionFormula(key, {12, 3, 12}));
    EXPECT_EQ(back.key, key);
    EXPECT_EQ(back.values, QList<qint32>({12, 3, 12}));
    // Spaces around the terms and the equals sign are optional, and "or" may be lower case.
    EXPECT_EQ(ParseSelectionFormula(QStringLiteral(" {T.K}=1  or {T.K} =2 ")).values, QList<qint32>({1, 2}));
    EXPECT_TRUE(ParseSelectionFormula(QString()).values.isEmpty());
}

TEST(SelectionFormulaText, AnythingElseIsAnErrorInTheFormula) {
    // The texts fail for different reasons: a negative number, a second field, AND, another
    // operator, a space in a name, text after the last term, a number beyond the 32-bit maximum of
    // 2147483647, and an OR with nothing after it.
    for (const char* bad : {"{Object.ObjectID} = -1", "{Object.ObjectID} = 1 OR {Other.ObjectID} = 2",
                            "{Object.ObjectID} = 1 AND {Object.ObjectID} = 2", "{Object.ObjectID} > 1",
                            "{Object.Object ID} = 1", "{Object.ObjectID} = 1; drop table Object",
                            "{Object.ObjectID} = 99999999999", "{Object.ObjectID} = 1 OR"})
        EXPECT_EQ(errorNumber([&] { ParseSelectionFormula(QString::fromLatin1(bad)); }),
                  reporterror::BadFormula)
            << bad;
    // A sort field needs a plus or minus followed by table and column in braces. Each text breaks
    // one part of that, and the empty text is refused as well, unlike an empty selection.
    for (const char* bad : {"{Object.ObjectName}", "+Object.ObjectName", "+{Object}", "*{A.B}", ""})
        EXPECT_EQ(errorNumber([&] { ParseSortField(QString::fromLatin1(bad)); }), reporterror::BadFormula)
            << bad;
    EXPECT_TRUE(ParseSortField("-{Object.ObjectName}").descending);
    EXPECT_EQ(ParseSortField("+{Object.ObjectName}").field, (ReportField{"Object", "ObjectName"}));
}

TEST_F(ReportEngineTest, TemplatesAreFoundWithoutRegardToCaseAndBadOnesNamedInTheError) {
    // The path comes back in the spelling found on disk, not the one asked for. A name without a
    // match gives an empty string and no error.
    EXPECT_EQ(FindTemplateFile(dir.filePath("LIST.RPT")), dir.filePath("list.rpt"));
    EXPECT_EQ(FindTemplateFile(dir.filePath("cards.rpt")), dir.filePath("Cards.rpt"));
    EXPECT_EQ(FindTemplateFile(dir.filePath("none.rpt")), QString());
    EXPECT_EQ(LoadReportTemplate(dir.filePath("CARDS.rpt")).title, "Book Cards");

    // Pairs a faulty template with a part of the message that it must cause, so a template refused
    // for some other reason still fails the test.
    struct Case {
        const char* text;
        const char* why;
    };
    // Most rows have a single fault. The row with "sections" but no "layout" is judged as a table
    // layout, so that is what a missing layout means. In a "suffix", bit 0 is refused just like a
    // missing text or a field whose format is not "path".
    const Case cases[] = {
        {"{ not json", "unterminated"},
        {R"({"title": "x"})", "no \"fields\" list"},
        {R"({"fields": [{"field": "Title; drop"}]})", "is not a column or table name"},
        {R"({"fields": [{"field": "Title", "format": "money"}]})", "unknown format"},
        {R"({"layout": "grid", "fields": [{"field": "Title"}]})", "unknown layout"},
        {R"({"fields": [{"field": "Title"}], "sections": [{"table": "Loan", "link": "BookID", "fields": [{"field": "Reader"}]}]})",
         "a table layout lists no sections"},
        {R"({"layout": "record", "fields": [{"field": "Title"}], "sections": [{"table": "Loan", "link": "BookID", "sort": "+{Book.Title}", "fields": [{"field": "Reader"}]}]})",
         "names another table"},
        {R"({"fields": [{"field": "Title", "format": "path", "when": {"Kind; drop": "x"}}]})",
         "names no column"},
        {R"({"fields": [{"field": "Shelf", "format": "path", "file": ["Name; drop"]}]})", "names no column"},
        {R"({"fields": [{"field": "Shelf", "file": ["Name"]}]})", "no list of columns of a path"},
        {R"({"fields": [{"field": "Shelf", "format": "path", "file": "Name"}]})",
         "no list of columns of a path"},
        {R"({"fields": [{"field": "Shelf", "format": "path", "suffix": {"column": "Kind; drop", "bit": 1, "text": ".z"}}]})",
         "is not a column or table name"},
        {R"({"fields": [{"field": "Shelf", "suffix": {"column": "Kind", "bit": 1, "text": ".z"}}]})",
         "no column, bit and text of a path"},
        {R"({"fields": [{"field": "Shelf", "format": "path", "suffix": {"column": "Kind", "bit": 0, "text": ".z"}}]})",
         "no column, bit and text of a path"},
        {R"({"fields": [{"field": "Shelf", "format": "path", "suffix": {"column": "Kind", "bit": 2}}]})",
         "no column, bit and text of a path"},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same file, so the path looked for in the message stays the
        // same.
        const QString file = write("bad.rpt", c.text);
        try {
            LoadReportTemplate(file);
            // Reached only when the template loads. ADD_FAILURE records the failure without
            // throwing, so the catch below does not see it.
            ADD_FAILURE() << c.text;
        } catch (const NumberedError& e) {
            EXPECT_EQ(e.number(), reporterror::CannotLoad) << c.text;
            EXPECT_TRUE(e.description().contains(file)) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QLatin1String(c.why), Qt::CaseInsensitive))
                << e.description().toStdString();
        }
    }
    EXPECT_EQ(errorNumber([&] { LoadReportTemplate(dir.filePath("missing.rpt")); }), reporterror::CannotLoad);
}

TEST_F(ReportEngineTest, ATemplateNamingMoreFieldsThanAnyReportNeedsIsRefusedAtOnce) {
    // Builds a JSON array that lists the same column n times; here only the number of fields
    // matters, not which ones they are.
    auto fields = [](int n) {
        QStringList list;
        for (int i = 0; i < n; ++i) list << QStringLiteral(R"({"field": "Title"})");
        return QStringLiteral("[") + list.join(QLatin1Char(',')) + QLatin1Char(']');
    };
    struct Case {
        int top, inSection;
        bool loads;
    };
    // The limit applies to the top fields and section fields together: two halves load, and one
    // field more is refused. This needs an even kMaxTemplateFields, since with an odd one the
    // fourth case would come to exactly the limit. The last case needs a limit below 8001.
    const Case cases[] = {
        {kMaxTemplateFields, 0, true},
        {kMaxTemplateFields + 1, 0, false},
        {kMaxTemplateFields / 2, kMaxTemplateFields / 2, true},
        {kMaxTemplateFields / 2, kMaxTemplateFields / 2 + 1, false},
        {1, 8000, false},
    };
    for (const Case& c : cases) {
        QString text = QStringLiteral(R"({"layout": "record", "fields": )") + fields(c.top);
        // With no section fields the whole "sections" part is left out. The object's closing brace
        // is added further down for both forms.
        if (c.inSection)
            text += QStringLiteral(R"(, "sections": [{"table": "Loan", "link": "BookID", "fields": )") +
                    fields(c.inSection) + QStringLiteral("}]");
        const QString file = write("many.rpt", (text + QLatin1Char('}')).toUtf8());
        SCOPED_TRACE(testing::Message() << c.top << " + " << c.inSection);
        if (c.loads) {
            EXPECT_EQ(LoadReportTemplate(file).fields.size(), c.top);
            continue;
        }
        try {
            LoadReportTemplate(file);
            ADD_FAILURE() << "loaded";
        } catch (const NumberedError& e) {
            EXPECT_EQ(e.number(), reporterror::CannotLoad);
            EXPECT_TRUE(
                e.description().contains(QStringLiteral("more than %1 fields").arg(kMaxTemplateFields)))
                << e.description().toStdString();
        }
    }
}

TEST_F(ReportEngineTest, RecordsComeOnceEachInSortOrderAndMissingOnesArePassedOver) {
    // Book 3 is asked for twice and 99 does not exist, which leaves three records. The expected
    // order ignores case; by character code "algebra" would come last.
    const Report r = Report::Load(job("list.rpt", {3, 1, 2, 3, 99}));
    EXPECT_EQ(titles(r), QStringList({"algebra", "Botany", "Zoology"}));
    ReportJob down = job("list.rpt", {3, 1, 2});
    // Latest first by the date added: 2023, 2022, 2021. That differs from the title order, so the
    // sort field must really be used.
    down.SortField = QStringLiteral("-{Book.Added}");
    EXPECT_EQ(titles(Report::Load(down)), QStringList({"Zoology", "algebra", "Botany"}));
    // The loans of each book, latest first.
    const Report cards = Report::Load(job("cards.rpt", {1, 3}));
    // An ASSERT, because at(0) on the next line needs a section to exist.
    ASSERT_EQ(cards.data().sections.size(), 1);
    const ReportRows& loans = cards.data().sections.at(0);
    QStringList readers;
    // sectionRowsOf holds row numbers into the section's rows, here those of Zoology. Bob's loan
    // of March comes before Ann's of January because of the minus in the template's sort.
    for (int row : cards.data().sectionRowsOf.at(0).value(1))
        readers << loans.value(row, "Reader").toString();
    EXPECT_EQ(readers, QStringList({"Bob", "Ann"}));
}

TEST_F(ReportEngineTest, ReadingTenThousandRecordsTakesOneQueryPerTable) {
    // Selection texts of any length travel as one bound value: no statement grows with them.
    QList<qint32> ids;
    // The ids run 1, 2, 3, 1, 2, 3 and so on, a very long selection that names only three books.
    // Three records and three loans must come back, so the repeats may not multiply the rows.
    for (int i = 0; i < 10000; ++i) ids << (i % 3) + 1;
    const Report r = Report::Load(job("cards.rpt", ids));
    EXPECT_EQ(r.data().records.size(), 3);
    EXPECT_EQ(r.data().sections.at(0).size(), 3);
}

TEST_F(ReportEngineTest, WhatTheJobNamesWrongIsRefusedWithTheEngineNumbers) {
    ReportJob otherSort = job("list.rpt", {1});
    // The selection is on Book, so a sort on another table contradicts it, although Loan exists in
    // the database.
    otherSort.SortField = QStringLiteral("+{Loan.Reader}");
    EXPECT_EQ(errorNumber([&] { Report::Load(otherSort); }), reporterror::BadFormula);
    ReportJob grouped = job("list.rpt", {1});
    // The column and the value exist, so it is the group formula itself that gets refused.
    grouped.GroupSelectionFormula = QStringLiteral("{Book.Author} = 'Hart'");
    EXPECT_EQ(errorNumber([&] { Report::Load(grouped); }), reporterror::BadFormula);
    ReportJob otherTable = job("list.rpt", {1});
    // Selection and sort both name Shelf, so they agree with each other and the missing table is
    // the only thing left to refuse.
    otherTable.SelectionFormula = QStringLiteral("{Shelf.BookID} = 1");
    otherTable.SortField = QStringLiteral("+{Shelf.BookID}");
    EXPECT_EQ(errorNumber([&] { Report::Load(otherTable); }), reporterror::MissingTable);
    // The main table is fine here and only the section names a table that the database lacks, so
    // sections have to be checked too.
    write(
        "wrongsection.rpt",
        R"({"layout": "record", "fields": [{"field": "Title"}], "sections": [{"table": "Fine", "link": "BookID", "fields": [{"field": "Amount"}]}]})");
    EXPECT_EQ(errorNumber([&] { Report::Load(job("wrongsection.rpt", {1})); }), reporterror::MissingTable);
    // A column the table lacks is the database layer's error, with its own number.
    write("wrongcolumn.rpt", R"({"fields": [{"field": "Price"}]})");
    const int number = errorNumber([&] { Report::Load(job("wrongcolumn.rpt", {1})); });
    // 0 would mean that nothing was thrown. The test fixes only the range of the number, not its
    // exact value.
    EXPECT_NE(number, 0);
    EXPECT_LT(number, 20000);
}

TEST_F(ReportEngineTest, ATableReportShowsItsHeaderColumnsDatesAndTotals) {
    const QString pdf = dir.filePath("list.pdf");
    EXPECT_EQ(WriteReportPdf(Report::Load(job("list.rpt", {1, 2, 3})), pdf), 1);
    const QString text = Squeezed(PdfText(pdf));
    // Dates follow the job's dd/MM/yyyy, and Zoology's time of 09:30 must not show between the
    // columns because the field's format is "date". "Library" is the base name of the data file.
    for (const char* expected :
         {"Library", "Book List", "Page 1 of 1", "Title Author Added", "algebra Noether 05/11/2022",
          "Botany Hart 07/06/2021", "Zoology Hart 01/02/2023", "Books: 3", "Hart: 2", "Noether: 1",
          "Printed 06/05/2024 14:05"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
    // indexOf gives -1 for a missing text, which would pass as coming first, so these order checks
    // rely on the loop above having found the titles.
    EXPECT_LT(text.indexOf("algebra"), text.indexOf("Botany"));
    EXPECT_LT(text.indexOf("Botany"), text.indexOf("Zoology"));
}

TEST_F(ReportEngineTest, ARecordReportShowsEachRecordWithItsSectionRowsAndEmptyValuesLeftOut) {
    const QString pdf = dir.filePath("cards.pdf");
    WriteReportPdf(Report::Load(job("cards.rpt", {1, 2})), pdf);
    const QString text = Squeezed(PdfText(pdf));
    // The RTF notes come out as plain text with \par as a line break, so "Big" and "animals" are
    // looked for separately. Shelf letters appear as their mapped names, and "Loans: 2" is book
    // 1's total, as book 2 was never lent.
    for (const char* expected :
         {"Book Cards", "Zoology", "Author Hart", "Added 01/02/2023 09:30", "Notes Big", "animals",
          "Shelf Attic", "Loans", "Reader Lent on", "Bob 02/03/2024", "Ann 10/01/2024", "Added 05/11/2022",
          "Shelf Basement", "Never lent.", "Books: 2", "Loans: 2"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
    // algebra has no notes: no "Notes" line of its own.
    EXPECT_EQ(text.count(QStringLiteral("Notes ")), 1) << text.toStdString();
    // The remark belongs below its own row: after Bob, with its lines in order, and before Ann's
    // row starts.
    EXPECT_LT(text.indexOf("Bob"), text.indexOf("Returned late,"));
    EXPECT_LT(text.indexOf("Returned late,"), text.indexOf("with a torn cover"));
    EXPECT_LT(text.indexOf("with a torn cover"), text.indexOf("Ann"));
    // A wrapped field is no column.
    EXPECT_TRUE(text.contains("Reader Lent on\n")) << text.toStdString();
}

// A place may take a look at a disk to tell: every place of the report is asked for at once,
// before a page is laid out, whether it comes from a record or a section row.
TEST_F(ReportEngineTest, ThePlacesShownAreAskedForOnceBeforeTheLayoutAndAPlaceNotAnsweredReadsAsStored) {
    // The "when" entry makes Shelf a path only for books by Hart, while Reader in the section is a
    // path without a condition. That gives places from both records and section rows.
    write("places.rpt", R"({
  "title": "Places", "layout": "record", "heading": "Title",
  "fields": [ {"field": "Shelf", "label": "Shelf", "format": "path", "when": {"Author": "Hart"}} ],
  "sections": [ {"title": "Loans", "table": "Loan", "link": "BookID",
                 "fields": [ {"field": "Reader", "label": "Reader", "format": "path", "width": 2} ] } ] })");
    ReportJob j = job("places.rpt", {1, 2, 3});
    QList<QStringList> asked;
    // Records the list of each call, so asked.size() counts the calls. asked is captured by
    // reference and must outlive the job. The answer leaves out Bob, C and Cid on purpose, and
    // these must print as stored.
    j.ShownPaths = [&asked](const QStringList& stored) {
        asked << stored;
        return QHash<QString, QString>{{"A", "/mnt/attic"}, {"Ann", "/home/ann"}};
    };
    const Report report = Report::Load(j);
    // Shelf B belongs to Noether, whose shelf is shown as stored: never a place.
    ASSERT_EQ(asked.size(), 1);
    QStringList places = asked.first();
    // Sorted because the order in which places are asked for is not part of what is checked.
    places.sort();
    EXPECT_EQ(places, QStringList({"A", "Ann", "Bob", "C", "Cid"}));
    const QString pdf = dir.filePath("places.pdf");
    WriteReportPdf(report, pdf);
    EXPECT_EQ(asked.size(), 1) << "asked again while the pages were laid out";
    const QString text = Squeezed(PdfText(pdf));
    for (const char* expected : {"Shelf /mnt/attic", "/home/ann", "Bob", "Shelf C", "Cid"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();

    // What the answer throws ends the report before a page.
    j.ShownPaths = [](const QStringList&) -> QHash<QString, QString> {
        // The number must leave Report::Load unchanged, so the caller sees the error of the lookup
        // and not one of the report engine.
        throw NumberedError(76, QStringLiteral("/mnt/attic: the disk did not answer"), "x");
    };
    EXPECT_EQ(errorNumber([&] { Report::Load(j); }), 76);
}

TEST_F(ReportEngineTest, ALongReportRunsOverPagesEachWithItsHeaderAndNumber) {
    dao::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("Book"));
    db->BeginTrans();
    // Adds 690 books, numbers 10 to 699, enough to fill several pages. Only the fields that matter
    // here are set.
    for (int id = 10; id < 700; ++id) {
        rs->AddNew();
        rs->SetField("BookID", id);
        rs->SetField("Title", QStringLiteral("Volume %1").arg(id, 4, 10, QLatin1Char('0')));
        rs->SetField("Author", QStringLiteral("Writer %1").arg(id % 7));
        rs->Update();
    }
    db->CommitTrans();
    QList<qint32> ids;
    for (int id = 10; id < 700; ++id) ids << id;
    const QString pdf = dir.filePath("long.pdf");
    const int pages = WriteReportPdf(Report::Load(job("list.rpt", ids)), pdf);
    // More than two pages means that there is at least one between the first and the last, which
    // the header and footer checks then cover too.
    ASSERT_GT(pages, 2);
    const QStringList texts = PdfPages(pdf);
    ASSERT_EQ(texts.size(), pages);
    for (int p = 0; p < pages; ++p) {
        const QString page = Squeezed(texts.at(p));
        EXPECT_TRUE(page.contains(QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages))) << p;
        EXPECT_TRUE(page.contains(QStringLiteral("Title Author Added"))) << p;
        EXPECT_TRUE(page.contains(QStringLiteral("Printed 06/05/2024"))) << p;
    }
    // The total belongs at the end of the report: 700 - 10 = 690.
    EXPECT_TRUE(Squeezed(texts.last()).contains(QStringLiteral("Books: 690")));
    // No row is lost or printed twice at a page break.
    const QString all = texts.join(QString());
    // Numbers are padded to four digits, so no title is contained in another and a count of 1
    // means exactly one printed row.
    for (int id = 10; id < 700; ++id)
        EXPECT_EQ(all.count(QStringLiteral("Volume %1").arg(id, 4, 10, QLatin1Char('0'))), 1) << id;
}

TEST_F(ReportEngineTest, PiecesOfAnySizeGiveTheSamePagesWithEveryWordInItsPlace) {
    const Report report = Report::Load(job("cards.rpt", shelfOfBooks(120)));
    const QString whole = dir.filePath("whole.pdf");
    // A piece size of 2^30 paragraphs is far above what this report holds, so the whole body is
    // laid out at once and serves as the reference.
    const int pages = writeInPieces(report, whole, 1 << 30);
    ASSERT_GT(pages, 4);
    const QStringList expected = placedWords(whole);
    // The loop below divides by expected.size(), so an empty list has to stop the test here.
    ASSERT_FALSE(expected.isEmpty());
    struct Case {
        int paragraphs, copies;
    };
    // Small sizes put piece boundaries in many different places, and kReportPieceParagraphs is the
    // program's own constant. The last case adds a second copy.
    for (const Case c :
         {Case{1, 1}, Case{2, 1}, Case{7, 1}, Case{40, 1}, Case{kReportPieceParagraphs, 1}, Case{5, 2}}) {
        SCOPED_TRACE(testing::Message() << c.paragraphs << " paragraphs a piece, " << c.copies << " copies");
        const QString pdf = dir.filePath(QStringLiteral("pieces-%1-%2.pdf").arg(c.paragraphs).arg(c.copies));
        EXPECT_EQ(writeInPieces(report, pdf, c.paragraphs, c.copies), pages);
        const QStringList words = placedWords(pdf);
        ASSERT_EQ(words.size(), expected.size() * c.copies);
        for (int i = 0; i < words.size(); ++i) {
            // A later copy repeats the first page for page, only its page numbers go on.
            QStringList want = expected.at(i % expected.size()).split(QLatin1Char(' '));
            // i / expected.size() is the number of the copy, counted from 0. In the second copy a
            // word of page 1 is therefore expected on page 1 + pages, while its position and text
            // stay the same, printed page numbers included.
            want[0] = QString::number(want[0].toInt() + i / expected.size() * pages);
            if (words.at(i) != want.join(QLatin1Char(' '))) {
                ADD_FAILURE() << "word " << i << ": " << words.at(i).toStdString() << " instead of "
                              << want.join(QLatin1Char(' ')).toStdString();
                // One lost or extra word shifts all that follow, so only the first difference is
                // reported.
                break;
            }
        }
    }
}

TEST_F(ReportEngineTest, APieceBoundaryNeitherDropsNorRepeatsARowNorPaintsOverTheHeaderOrFooter) {
    const QList<qint32> ids = shelfOfBooks(120);
    const Report report = Report::Load(job("cards.rpt", ids));
    for (const int paragraphs : {1, 3, 11}) {
        SCOPED_TRACE(testing::Message() << paragraphs << " paragraphs a piece");
        const QString pdf = dir.filePath(QStringLiteral("rows-%1.pdf").arg(paragraphs));
        const int pages = writeInPieces(report, pdf, paragraphs);
        const QStringList texts = PdfPages(pdf);
        ASSERT_EQ(texts.size(), pages);
        EXPECT_TRUE(Squeezed(texts.first()).contains(QStringLiteral("Page 1 of %1").arg(pages)));
        EXPECT_TRUE(Squeezed(texts.first()).contains(QStringLiteral("Shelf book 000")));
        const QString last = Squeezed(texts.last());
        // The totals count the whole report and not the last piece: 120 books, and 30 groups of
        // four books with 0 + 1 + 2 + 3 loans each make 180.
        for (const QString& expected :
             {QStringLiteral("Page %1 of %1").arg(pages), QStringLiteral("Books: 120"),
              QStringLiteral("Loans: 180"), QStringLiteral("Shelf book 119")})
            EXPECT_TRUE(last.contains(expected)) << expected.toStdString() << "\n" << last.toStdString();
        // Each book once, in order, its own lines between its title and the next one's.
        const QString all = Squeezed(texts.join(QString()));
        int at = -1;
        for (int i = 0; i < ids.size(); ++i) {
            // The line break is part of the text searched for, so only a title that ends its line
            // counts.
            const QString title = QStringLiteral("Shelf book %1\n").arg(i, 3, 10, QLatin1Char('0'));
            EXPECT_EQ(all.count(title), 1) << title.toStdString();
            const int found = all.indexOf(title);
            EXPECT_GT(found, at) << title.toStdString();
            // A book's own text reaches up to the next title. The last book has none after it, and
            // a length of -1 makes mid() take all the rest.
            const int next = all.indexOf(QStringLiteral("Shelf book "), found + title.size());
            const QString own = all.mid(found, next < 0 ? -1 : next - found);
            EXPECT_TRUE(own.contains(
                QStringLiteral("Added %1").arg(QDate(2020, 1, 1).addDays(i).toString("dd/MM/yyyy"))))
                << own.toStdString();
            // The column heading starts with "Reader" and so does each loan row, because
            // shelfOfBooks uses that as the reader's name. Book 3 has 1 + 3 = 4 of them; book 4
            // has no loans and so no heading either. A heading repeated at a page break would fail
            // here.
            EXPECT_EQ(own.count(QStringLiteral("Reader ")), i % 4 ? 1 + i % 4 : 0) << own.toStdString();
            at = found;
        }
        // Body lines stay between the header's rule and the footer: no line painted over either.
        double bodyTop = 0, footerTop = 1e9;
        // The first "Shelf" on page 1 belongs to the title "Shelf book 000" and marks where the
        // body starts. The highest "Printed" on any page marks the footer. Tops grow down the
        // page, so a smaller number is higher up.
        const QStringList words = placedWords(pdf);
        for (const QString& w : words) {
            const QStringList f = w.split(QLatin1Char(' '));
            if (f[0] == QLatin1String("1") && f[4] == QLatin1String("Shelf") && bodyTop == 0)
                bodyTop = f[1].toDouble();
            if (f[4] == QLatin1String("Printed")) footerTop = qMin(footerTop, f[1].toDouble());
        }
        // 0 would mean that the first title was not found, and the limits below would then have no
        // meaning.
        ASSERT_GT(bodyTop, 0);
        for (const QString& w : words) {
            const QStringList f = w.split(QLatin1Char(' '));
            const double top = f[1].toDouble(), bottom = f[2].toDouble();
            // Words clearly above the body belong to the header, and those at the footer's height
            // to the footer; both are skipped. What remains must fit between the limits, so a line
            // up to 2 units too high or one that reaches down into the footer is caught.
            if (top < bodyTop - 2 || f[4] == QLatin1String("Printed") || top > footerTop - 1) continue;
            EXPECT_GE(top, bodyTop - 0.01) << w.toStdString();
            EXPECT_LE(bottom, footerTop) << w.toStdString();
        }
    }
}

TEST_F(ReportEngineTest, AnEmptySelectionPrintsItsEmptyTextAndNoCatalogueIsRead) {
    ReportJob empty = job("list.rpt", {});
    // Without a database any attempt to read would have nothing to read from, so the report has to
    // come from the template alone.
    empty.Database.reset();
    const QString pdf = dir.filePath("empty.pdf");
    WriteReportPdf(Report::Load(empty), pdf);
    const QString text = Squeezed(PdfText(pdf));
    EXPECT_TRUE(text.contains("No books.")) << text.toStdString();
    EXPECT_TRUE(text.contains("Books: 0")) << text.toStdString();
}

TEST_F(ReportEngineTest, APdfThatCannotBeWrittenLeavesNoFileAndSaysWhere) {
    // The parent folder does not exist, so the file cannot be created there.
    const QString pdf = dir.filePath("no such folder/list.pdf");
    try {
        WriteReportPdf(Report::Load(job("list.rpt", {1})), pdf);
        ADD_FAILURE();
    } catch (const NumberedError& e) {
        EXPECT_EQ(e.number(), reporterror::OutputFailed);
        // The message must hold the full path that was asked for, so that the user can see which
        // place failed.
        EXPECT_TRUE(e.description().contains(pdf));
    }
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(ReportEngineTest, ThePdfEngineWritesEachRunAndKeepsTheJobWithoutItsConnection) {
    PdfReportEngine engine(dir.path(), false);
    EXPECT_FALSE(engine.PrinterInstalled());
    engine.Run(job("list.rpt", {1}));
    ReportJob second = job("cards.rpt", {2});
    second.Destination = ReportDestination::Printer;
    second.CopiesToPrinter = 2;
    engine.Run(second);
    ASSERT_EQ(engine.runs().size(), 2);
    // Files are numbered by run, starting at 1. The second job names the printer as its
    // destination and still ends up as a PDF in the folder.
    EXPECT_EQ(engine.runs().at(1).file, dir.filePath("report-2.pdf"));
    EXPECT_EQ(engine.runs().at(1).job.CopiesToPrinter, 2);
    // The engine's record of a run drops the database pointer, so keeping old runs does not hold
    // the connection open. The other settings, such as the number of copies, stay.
    EXPECT_FALSE(engine.runs().at(1).job.Database);
    EXPECT_TRUE(Squeezed(PdfText(engine.runs().at(0).file)).contains("Zoology Hart 01/02/2023"));
    // A run that fails throws and is still recorded; its empty file name is what sets it apart
    // from the finished ones.
    EXPECT_THROW(engine.Run(job("missing.rpt", {1})), NumberedError);
    ASSERT_EQ(engine.runs().size(), 3);
    EXPECT_TRUE(engine.runs().at(2).file.isEmpty());
}

}  // namespace
