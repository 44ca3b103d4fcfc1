// What a PDF file shows, read back as a reader sees it: its text as pdftotext lays it out
// (poppler-utils), page by page.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

namespace klvtest {

// The text of the file's pages, in reading layout, pages separated by form feeds, ligatures
// ("ﬁ") read as their letters; "<pdftotext failed>" (and a test failure) when the tool cannot
// read it.
inline QString PdfText(const QString& pdf) {
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                             QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed on " << pdf.toStdString() << ": "
                      << tool.readAllStandardError().toStdString();
        return QStringLiteral("<pdftotext failed>");
    }
    return QString::fromUtf8(tool.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

// The pages of the file's text.
inline QStringList PdfPages(const QString& pdf) {
    QStringList pages = PdfText(pdf).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

// The text with every run of blanks made one blank, so a check does not depend on column widths.
inline QString Squeezed(const QString& text) {
    QString out;
    bool blank = false;
    for (QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (!blank) out += QLatin1Char(' ');
            blank = true;
        } else {
            out += c;
            blank = false;
        }
    }
    return out;
}

}  // namespace klvtest
